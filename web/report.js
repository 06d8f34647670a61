// The program writes its report (output.dat) and its log (error.log) in
// Russian; this gives the same lines in English, line for line, keeping the
// numbers as the program wrote them. A line it does not know is kept as it is.
//
// Loaded as a classic script in the page (ConvcastReport) and required by
// the node tests.
(function (root, factory) {
  const api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.ConvcastReport = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  // [Russian pattern, English replacement]; $1... are the numbers as written.
  const LINES = [
    [/^Максимальное значение высоты верхней границы облака:(.*) км$/, 'Highest cloud top:$1 km'],
    [/^Максимальное значение вертикальной мощности облака:(.*) км$/, 'Largest cloud thickness:$1 km'],
    [/^Максимальное значение вертикальной скорости:(.*) м\/с$/, 'Strongest updraft:$1 m/s'],
    [/^Слой опасного града:$/, 'Layer of dangerous hail:'],
    [/^Слой особо опасного града:$/, 'Layer of especially dangerous hail:'],
    [/^(.*-.*) км$/, '$1 km'],
    [/^Град опасного размера в облаке отсутствует$/, 'No hail of dangerous size in the cloud'],
    [/^Град особо опасного размера в облаке отсутствует$/, 'No hail of especially dangerous size in the cloud'],
    [/^Прогноз грозы:$/, 'Thunderstorm forecast:'],
    [/^Гроза прогнозируется\.$/, 'A thunderstorm is forecast.'],
    [/^Гроза не прогнозируется\.$/, 'No thunderstorm is forecast.'],
    // error.log
    [/^Расчет окончен\.$/, 'Computation finished.'],
    [/^ОШИБКА\. Точка росы не может быть выше, чем температура\.$/, 'ERROR. The dew point cannot be above the temperature.'],
    [/^Строка:(.*) Значение температуры:(.*) Значение точки росы:(.*)$/, 'Level:$1 Temperature:$2 Dew point:$3'],
    [/^ОШИБКА\. Нарушен порядок следования точек\.$/, 'ERROR. The levels are out of order.'],
    [/^Давление должно монотонно убывать\.$/, 'The pressure must decrease from level to level.'],
    [/^ОШИБКА\. Давление должно быть сугубо положительной величиной\.$/, 'ERROR. The pressure must be strictly positive.'],
    [/^ОШИБКА\. Зондирование должно содержать не менее двух уровней\.$/, 'ERROR. The sounding must hold at least two levels.'],
    [/^Прочитано уровней:(.*)$/, 'Levels read:$1'],
    [/^ПРЕДУПРЕЖДЕНИЕ\. Странное значение температуры\.$/, 'WARNING. Strange value of the temperature.'],
    [/^ПРЕДУПРЕЖДЕНИЕ\. Странное значение температуры точки росы\.$/, 'WARNING. Strange value of the dew point.'],
    [/^Строка:(.*) Значение:(.*)$/, 'Level:$1 Value:$2'],
    [/^ОШИБКА\. После прореживания осталось слишком много уровней зондирования\.$/,
      'ERROR. Too many sounding levels are left after thinning.'],
    [/^Уровней:(.*) допустимо не более 40; увеличьте минимальный шаг прореживания по давлению\.$/,
      'Levels:$1, at most 40 are allowed; raise the smallest pressure step of the thinning.'],
    [/^ОШИБКА\. Профиль атмосферы не удается построить: слишком много уровней\.$/,
      'ERROR. The profile of the atmosphere cannot be built: too many levels.'],
    [/^Слой зондирования:(.*) Уровней профиля:(.*)$/, 'Sounding layer:$1 Profile levels:$2'],
    [/^ПРЕДУПРЕЖДЕНИЕ\. Расчет неустойчив: получено нечисловое значение\.$/,
      'WARNING. The computation is unstable: a value is not a number.'],
    [/^Шаг:(.*) Уровень:(.*)$/, 'Step:$1 Level:$2'],
  ];

  function englishLine(line) {
    if (line.trim() === '') return line;
    for (const [pattern, english] of LINES) if (pattern.test(line)) return line.replace(pattern, english);
    return line;
  }

  // Windows-1251 bytes to text, CRLF or LF line ends to "\n".
  function decode(bytes) {
    return new TextDecoder('windows-1251').decode(bytes).replace(/\r\n/g, '\n');
  }

  const english = (text) => text.split('\n').map(englishLine).join('\n');

  // error.log: each entry begins with a line of one space; the completion
  // line stands by itself at the end. [{lines: [...], severity}], and the
  // lines outside any entry.
  function logEntries(text) {
    const entries = [];
    const other = [];
    let current = null;
    for (const line of text.split('\n')) {
      if (line === ' ') {
        current = { lines: [] };
        entries.push(current);
      } else if (line === '') {
        current = null;
      } else if (current && current.lines.length < 2 && !/^Расчет окончен\.$/.test(line)) {
        current.lines.push(line);
      } else {
        current = null;
        other.push(line);
      }
    }
    for (const e of entries) e.severity = /^ОШИБКА/.test(e.lines[0] || '') ? 'error' : 'warning';
    return { entries, other };
  }

  // The notes of a run on the console ("convcast: note: ..." lines of its
  // standard error), without that prefix.
  function notes(stderr) {
    const prefix = 'convcast: note: ';
    return String(stderr || '').split('\n').filter((line) => line.startsWith(prefix))
      .map((line) => line.slice(prefix.length).trimEnd());
  }

  return { englishLine, english, decode, logEntries, notes };
});
