// The browser build writes what the native program writes: every observed
// sounding of tests/data/soundings, run with the example's settings, gives
// output.dat, error.log and fort.99 byte for byte as the native references in
// tests/cases/reference/, and the same model state (its digest).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { loadProgram, loadCore, haveBuild, root, buildDir } = require('./program.cjs');

const soundings = join(root, 'tests', 'data', 'soundings');
const references = join(root, 'tests', 'cases', 'reference');
const settings = readFileSync(join(root, 'examples', 'oun_19970617_00z', 'in_settings.dat'));
const cases = readdirSync(soundings).filter((name) => existsSync(join(soundings, name, 'input.dat'))).sort();
const skip = haveBuild() ? false : `no WebAssembly build in ${buildDir} (bash web/build.sh)`;

test('the 34 observed soundings give the native files byte for byte', { skip }, async () => {
  assert.equal(cases.length, 34);
  const program = await loadProgram();
  for (const name of cases) {
    const folder = `/cases/${name}`;
    program.folder(folder, { 'in_settings.dat': settings, 'input.dat': readFileSync(join(soundings, name, 'input.dat')) });
    const result = program.run(folder);
    assert.equal(result.status, 0, `${name}: ${result.stderr}`);
    assert.equal(result.stdout, 'Расчет окончен.\n', name);
    for (const file of ['output.dat', 'error.log', 'fort.99'])
      assert.ok(program.read(`${folder}/${file}`).equals(readFileSync(join(references, name, file))), `${name}/${file} differs`);
  }
});

test('the 34 observed soundings give the native model state bit for bit', { skip }, async () => {
  // The digest of the whole state after every step, against the references
  // of the native state tests: the model's own elementary functions give the
  // same bits in WebAssembly (on musl's C library) as natively.
  const program = await loadProgram();
  for (const name of cases) {
    const folder = `/digests/${name}`;
    program.folder(folder, { 'in_settings.dat': settings, 'input.dat': readFileSync(join(soundings, name, 'input.dat')) });
    const result = program.run(folder, ['digest']);
    assert.equal(result.status, 0, `${name}: ${result.stderr}`);
    const reference = readFileSync(join(references, name, 'state_digest.txt'), 'utf8');
    assert.equal(program.read(`${folder}/state_digest.txt`).toString('utf8'), reference, `${name}: the model state differs`);
  }
});

test('the library core of the page gives the native files of the 34 soundings, split and single-file', { skip }, async () => {
  for (const singleFile of [false, true]) {
    const core = await loadCore({ singleFile });
    for (const name of singleFile ? ['oun_19970617_00z', 'lzk_19990122_00z'] : cases) {
      const answer = core.run({ settings, assignments: [], inputDat: readFileSync(join(soundings, name, 'input.dat')),
        windDat: '', caseName: name, station: '', time: '', trace: false });
      assert.equal(answer.status, 0, `${name}: ${answer.message}`);
      const files = { 'output.dat': answer.report, 'error.log': answer.errorLog, 'fort.99': answer.fort99 };
      for (const [file, bytes] of Object.entries(files))
        assert.ok(Buffer.from(bytes).equals(readFileSync(join(references, name, file))), `${name}/${file} differs`);
    }
  }
});

test('the core\'s page and trace are those of convcast plot and trace', { skip }, async () => {
  const core = await loadCore();
  const program = await loadProgram();
  const name = 'oun_19970617_00z';
  const input = readFileSync(join(soundings, name, 'input.dat'));
  const answer = core.run({ settings, assignments: [{ name: 'cloud_radius_m', value: 2500 }], inputDat: input,
    windDat: '', caseName: name, station: '', time: '', trace: true });
  const folder = `/plot/${name}`;
  program.folder(folder, { 'in_settings.dat': Buffer.from(answer.settingsFile), 'input.dat': input });
  assert.equal(program.run(folder, ['plot', '-o', 'case.svg']).status, 0);
  assert.equal(program.run(folder, ['trace', '-o', 'trace.csv']).status, 0);
  assert.ok(Buffer.from(answer.svg).equals(program.read(`${folder}/case.svg`)), 'case.svg differs');
  assert.ok(Buffer.from(answer.trace).equals(program.read(`${folder}/trace.csv`)), 'trace.csv differs');
  assert.match(Buffer.from(answer.settingsFile).toString('latin1'), /\r\n2500\.0\r\n/);
});

test('the core reads, checks and writes the settings: the program\'s grammar, ranges and messages', { skip }, async () => {
  const core = await loadCore();
  const fields = readFileSync(join(root, 'src', 'common', 'settings.cpp'), 'utf8');
  const names = [...fields.matchAll(/SettingField\{(\d+), "(\w+)"/g)].map(([, position, n]) => [Number(position), n]);
  assert.deepEqual(core.settingList().map((f) => [f.position, f.name]), names);
  assert.equal(core.settingList().find((f) => f.name === 't_surface_c').unit, '°C');  // the table's text, as it is
  const file = core.settingsFile(settings, 'in_settings.dat');
  assert.equal(file.entries[12].text, '81');
  assert.ok(file.entries[12].comment.startsWith('13. Число уровней модели.'), file.entries[12].comment);
  assert.ok(Buffer.from(core.settingsBytes(settings, []).bytes).equals(settings), 'no change, every byte kept');
  const cases = [
    ['cloud_radius_m', '30,9', { ok: true, value: 30.9, comma: true }],
    ['cloud_radius_m', ' 2.5e3 ', { ok: true, value: 2500, comma: false }],
    ['nz', '81.0', { ok: false }],
    ['nz', '30,9', { ok: false }],
    ['t_surface_c', '', { ok: false }],
  ];
  for (const [name, text, expected] of cases) {
    const answer = core.settingValue(name, text);
    for (const [key, value] of Object.entries(expected)) assert.equal(answer[key], value, `${name} "${text}": ${key}`);
  }
  assert.deepEqual(core.checkSettings(settings, [{ name: 'nz', value: 101 }]), { ok: true });
  assert.match(core.checkSettings(settings, [{ name: 'cloud_radius_m', value: -5 }]).message,
    /^in_settings\.dat: entry 33 \(cloud_radius_m\) is -5; expected a positive cloud radius/);
  assert.match(core.settingsFile(Buffer.from('1\r\n'), 'mine.dat').message, /^mine\.dat/);
});

test('a bad sounding ends with the program\'s message and status 2', { skip }, async () => {
  const program = await loadProgram();
  program.folder('/bad', { 'in_settings.dat': settings, 'input.dat': Buffer.from('1000 20 10\n900 15 5\n950 10 0\n') });
  const result = program.run('/bad');
  assert.equal(result.status, 2);
  assert.match(result.stderr, /^convcast: input\.dat: the sounding is unusable: the pressure does not decrease strictly/);
  // The module runs the next command as a fresh process would.
  program.folder('/good', { 'in_settings.dat': settings, 'input.dat': readFileSync(join(soundings, 'oun_19970617_00z', 'input.dat')) });
  assert.equal(program.run('/good').status, 0);
});

test('import, plot, trace and indices run in the browser build', { skip }, async () => {
  const program = await loadProgram();
  const name = 'oax_20140616_19z';
  program.folder('/upload', { 'source.txt': readFileSync(join(soundings, name, 'source.txt')) });
  program.folder(`/cases/${name}`, { 'in_settings.dat': settings });
  const imported = program.run('/upload', ['import', 'source.txt', '-o', `/cases/${name}/input.dat`]);
  assert.equal(imported.status, 0, imported.stderr);
  assert.ok(program.read(`/cases/${name}/input.dat`).equals(readFileSync(join(soundings, name, 'input.dat'))));

  const folder = `/cases/${name}`;
  assert.equal(program.run(folder, ['plot', '-o', `${folder}/case.svg`]).status, 0);
  assert.match(program.read(`${folder}/case.svg`).toString('utf8'), /^<\?xml[^]*<svg[^]*<\/svg>\s*$/);
  const trace = program.run(folder, ['trace', '-o', `${folder}/trace.csv`, '--every', '100']);
  assert.equal(trace.status, 0, trace.stderr);
  assert.match(program.read(`${folder}/trace.csv`).toString('utf8'), /^[a-z_]+(,[a-z_0-9]+)+\r?\n/);
  const indices = program.run(folder, ['indices', '--json']);
  assert.equal(indices.status, 0);
  assert.equal(typeof JSON.parse(indices.stdout).mixed_layer.cape_jkg, 'number');
  for (const file of ['output.dat', 'error.log', 'fort.99'])
    assert.ok(program.read(`${folder}/${file}`).equals(readFileSync(join(references, name, file))), `${file} differs`);
});

test('convcast run takes one case after the other where no thread can start', { skip }, async () => {
  const program = await loadProgram();
  const names = ['oun_19970617_00z', 'tbw_20000721_00z', 'boi_20101209_12z'];
  for (const name of names)
    program.folder(`/batch/${name}`, { 'in_settings.dat': settings, 'input.dat': readFileSync(join(soundings, name, 'input.dat')) });
  const result = program.run('/batch', ['run', '-j', '4', '--quiet', ...names]);
  assert.equal(result.status, 0, result.stderr);
  for (const name of names)
    assert.ok(program.read(`/batch/${name}/output.dat`).equals(readFileSync(join(references, name, 'output.dat'))), name);
});
