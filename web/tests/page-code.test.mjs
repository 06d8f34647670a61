// The page's own code: the settings it reads and writes as the program does,
// and the English of every line the program writes into output.dat and
// error.log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const S = require('../settings.js');
const R = require('../report.js');
const { loadProgram, haveBuild, root, buildDir } = require('./program.cjs');

const exampleSettings = readFileSync(join(root, 'examples', 'oun_19970617_00z', 'in_settings.dat'));

test('the 53 settings by the names, order and types of the program', () => {
  const fields = readFileSync(join(root, 'src', 'common', 'settings.cpp'), 'utf8');
  const names = [...fields.matchAll(/SettingField\{(\d+), "(\w+)", &Settings::(\w+)[,}]/g)];
  assert.equal(names.length, 53);
  const header = readFileSync(join(root, 'src', 'common', 'settings.h'), 'utf8');
  const types = Object.fromEntries([...header.matchAll(/^\s+(std::int32_t|double) (\w+) = 0;/gm)]
    .map(([, type, name]) => [name, type === 'double' ? 'real' : 'int']));
  assert.deepEqual(S.FIELDS.map((f) => [f.position, f.name, f.type]),
    names.map(([, position, name, member]) => [Number(position), name, types[member]]));
  for (const f of S.FIELDS) assert.notEqual(f.unit, undefined, f.name);
  assert.equal(S.FIELDS.find((f) => f.name === 't_surface_c').unit, '°C');
  assert.equal(S.FIELDS.find((f) => f.name === 'hail_density_gcm3').unit, 'g/cm³');
  assert.equal(S.FIELDS.find((f) => f.name === 'band_accel').unit, 'm/s²');
});

test('in_settings.dat read as the program reads it, and written back byte for byte', () => {
  const parsed = S.parse(exampleSettings);
  const value = (name) => parsed.entries.find((e) => e.name === name).value;
  assert.equal(value('nz'), 81);
  assert.equal(value('cloud_radius_m'), 3000);
  assert.equal(value('band_end_min'), -1);
  assert.equal(parsed.entries[12].comments[0], '13. Число уровней модели.');
  const all = Object.fromEntries(parsed.entries.map((e) => [e.name, e.value]));
  assert.ok(Buffer.from(S.withValues(parsed, all)).equals(exampleSettings), 'unchanged values keep every byte');

  // A remark after a value and blank lines are kept; only the number changes.
  const edited = Buffer.from(exampleSettings.toString('latin1').replace('\r\n3000.0\r\n', '\r\n\r\n  3000.0, m\r\n'), 'latin1');
  const written = Buffer.from(S.withValues(S.parse(edited), { cloud_radius_m: 2500, t_adjust_on: 1, t_surface_c: 31.5 }));
  const lines = exampleSettings.toString('latin1').split('\r\n');
  lines[3 * 5 - 1] = '1';
  lines[3 * 6 - 1] = '31.5';
  lines[3 * 33 - 1] = '\r\n  2500.0, m';
  assert.equal(written.toString('latin1'), lines.join('\r\n'));

  assert.throws(() => S.parse(Buffer.from(exampleSettings.toString('latin1').replace('\r\n81\r\n', '\r\n81.0\r\n'), 'latin1')),
    /entry 13 \(nz\)/);
  assert.throws(() => S.parse(exampleSettings.subarray(0, 200)), /the file ends before/);
});

test('reals written as the program writes them: std::to_chars, with a decimal point', () => {
  // What std::to_chars writes for each (checked with GCC's library), then the settings text.
  const cases = [
    [25, '25', '25.0'], [-1, '-1', '-1.0'], [0, '0', '0.0'], [-0, '-0', '-0.0'], [0.1, '0.1', '0.1'],
    [9999, '9999', '9999.0'], [0.1 + 0.2, '0.30000000000000004', '0.30000000000000004'], [1e22, '1e+22', '1.0e+22'],
    [1.5e-7, '1.5e-07', '1.5e-07'], [100000, '1e+05', '1.0e+05'], [123456, '123456', '123456.0'], [0.0001, '1e-04', '1.0e-04'],
    [0.000123, '0.000123', '0.000123'], [12345678901234567890, '12345678901234567168', '12345678901234567168.0'],
    [123456789012345680000, '123456789012345683968', '123456789012345683968.0'], [6.02214076e23, '6.02214076e+23', '6.02214076e+23'],
    [5e-324, '5e-324', '5.0e-324'], [1.7976931348623157e308, '1.7976931348623157e+308', '1.7976931348623157e+308'],
    [1234567.125, '1234567.125', '1234567.125'], [2.5e-5, '2.5e-05', '2.5e-05'],
  ];
  for (const [value, shortest, setting] of cases) {
    assert.equal(S.shortestText(value), shortest, String(value));
    assert.equal(S.valueText(value, 'real'), setting, String(value));
  }
  assert.equal(S.valueText(81, 'int'), '81');
  assert.equal(S.parseValue('1.5d3', 'real'), 1500);
  assert.equal(S.parseValue('.5', 'real'), 0.5);
  assert.equal(S.parseValue('5.', 'real'), 5);
  assert.equal(S.parseValue('1e999', 'real'), null);
  assert.equal(S.parseValue('2147483648', 'int'), null);
  assert.equal(S.parseValue('1e3', 'int'), null);
});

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
