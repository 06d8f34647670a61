// The page's own code: the English of every line the program writes into output.dat and
// error.log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const R = require('../report.js');
const { loadProgram, haveBuild, root, buildDir } = require('./program.cjs');

const exampleSettings = readFileSync(join(root, 'examples', 'oun_19970617_00z', 'in_settings.dat'));

const cyrillic = /[\u0400-\u04ff]/;

test('the report and the log of all 34 soundings in English', () => {
  const references = join(root, 'tests', 'cases', 'reference');
  for (const name of readdirSync(references)) {
    for (const file of ['output.dat', 'error.log']) {
      const english = R.english(R.decode(readFileSync(join(references, name, file))));
      assert.doesNotMatch(english, cyrillic, `${name}/${file}: ${english}`);
    }
  }
  const report = R.english(R.decode(readFileSync(join(references, 'oun_19970617_00z', 'output.dat'))));
  assert.equal(report, [
    'Highest cloud top: 14.2 km', '', 'Largest cloud thickness: 12.8 km', '', 'Strongest updraft:  39.7 m/s', '',
    'Layer of dangerous hail:', '  5.6  -   14.0 km', 'Layer of especially dangerous hail:', '  6.0  -   13.8 km', '',
    'Thunderstorm forecast:', 'A thunderstorm is forecast.', ''].join('\n'));
});

test('every error and warning of a bad sounding in English', { skip: haveBuild() ? false : `no WebAssembly build in ${buildDir}` }, async () => {
  const program = await loadProgram();
  const settings = (values) => {
    const lines = exampleSettings.toString('latin1').split('\r\n');
    for (const [position, text] of Object.entries(values)) lines[3 * Number(position) - 1] = text;
    return Buffer.from(lines.join('\r\n'), 'latin1');
  };
  const many = Array.from({ length: 60 }, (_, i) => `${1000 - 15 * i} ${25 - i} ${20 - i}`).join('\n');
  const cases = [
    ['dew point above the temperature', '1000 20 25\n900 15 5\n', {}, /^ERROR\. The dew point cannot be above/],
    ['levels out of order', '1000 20 10\n900 15 5\n950 10 0\n', {}, /^ERROR\. The levels are out of order\./],
    ['a pressure not positive', '1000 20 10\n0 15 5\n', {}, /^ERROR\. The pressure must be strictly positive\./],
    ['one level', '1000 20 10\n', {}, /^ERROR\. The sounding must hold at least two levels\./],
    ['strange values', '1000 60 -120\n900 15 5\n800 10 0\n', {}, /^WARNING\. Strange value of the temperature\./],
    ['too many levels', many, { 3: '0' }, /^ERROR\. Too many sounding levels are left after thinning\./],
    ['a time step too long', readFileSync(join(root, 'examples', 'oun_19970617_00z', 'input.dat')), { 14: '60.0' },
      /^WARNING\. The computation is unstable/],
  ];
  for (const [what, sounding, values, pattern] of cases) {
    const folder = `/bad/${what.replace(/ /g, '_')}`;
    program.folder(folder, { 'in_settings.dat': settings(values), 'input.dat': Buffer.from(sounding) });
    program.run(folder);
    const { entries } = R.logEntries(R.decode(program.read(`${folder}/error.log`)));
    assert.ok(entries.length > 0, what);
    const english = entries.map((e) => e.lines.map(R.englishLine).join('\n')).join('\n');
    assert.match(english, pattern, what);
    assert.doesNotMatch(english, cyrillic, `${what}: ${english}`);
  }
});

test('the notes of a run are the "convcast: note:" lines of its console', () => {
  const stderr = 'convcast: settings for this run: nz=101 (in_settings.dat is not rewritten)\n' +
    'convcast: note: input.dat: the sounding ends at 9.24 km (300 hPa), below the model\'s top at 16.00 km\r\n' +
    'convcast: input.dat: the sounding is unusable\n' +
    'convcast: note: in_settings.dat:18: entry 6 (t_surface_c): "30,9" is read as 30\n';
  assert.deepEqual(R.notes(stderr), [
    'input.dat: the sounding ends at 9.24 km (300 hPa), below the model\'s top at 16.00 km',
    'in_settings.dat:18: entry 6 (t_surface_c): "30,9" is read as 30']);
  assert.deepEqual(R.notes(''), []);
  assert.deepEqual(R.notes(undefined), []);
});
