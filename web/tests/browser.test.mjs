// The page in a real browser: puppeteer-core drives the machine's Chromium
// (headless) through the page as a forecaster uses it, once served by a
// local static server and once opened as a file, and compares what the page
// gives with the native program run on the same inputs.
//
// Needs the site (bash web/build.sh), a native convcast (CONVCAST_BINARY, or
// build-test/, build/ or build-native/), Chromium (CHROMIUM, or chromium on
// PATH) and puppeteer-core (npm install in web/); skips with the reason when
// one is missing.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, delimiter } from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { serve } = require('./static-server.cjs');
const { root, buildDir } = require('./program.cjs');
const R = require('../report.js');

const site = join(buildDir, 'site');
const soundings = join(root, 'tests', 'data', 'soundings');
const exampleSettings = readFileSync(join(root, 'examples', 'oun_19970617_00z', 'in_settings.dat'));
// The picture of the page: into the build folder, or over docs/images/web_page.png
// with CONVCAST_UPDATE_SCREENSHOT=1 (so that a test run leaves the tree as it was).
const screenshot = (name) => (process.env.CONVCAST_UPDATE_SCREENSHOT === '1'
  ? join(root, 'docs', 'images', name) : join(buildDir, name));

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(delimiter))
    for (const name of names) if (dir && existsSync(join(dir, name))) return join(dir, name);
  return null;
}
const chromium = process.env.CHROMIUM || process.env.CHROME_BIN || process.env.PUPPETEER_EXECUTABLE_PATH ||
  findOnPath(['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']);
const native = [process.env.CONVCAST_BINARY, ...['build-test', 'build', 'build-native'].map((d) => join(root, d, 'convcast'))]
  .find((p) => p && existsSync(p));
let puppeteer = null;
try { puppeteer = (await import('puppeteer-core')).default; } catch (e) { /* reported below */ }

const skip = !existsSync(join(site, 'index.html')) ? `no site in ${site} (bash web/build.sh)`
  : !chromium ? 'no Chromium (install Debian\'s chromium, or set CHROMIUM)'
    : !native ? 'no native convcast (build it, or set CONVCAST_BINARY)'
      : !puppeteer ? 'no puppeteer-core (npm ci in web/)' : false;

// in_settings.dat with the values of some entries replaced, every other byte kept.
function settingsWith(values) {
  const lines = exampleSettings.toString('latin1').split('\r\n');
  for (const [position, text] of Object.entries(values)) lines[3 * Number(position) - 1] = text;
  return Buffer.from(lines.join('\r\n'), 'latin1');
}

// The native program's plain run of a case folder made from these files.
function nativeRun(files, importFrom, args = []) {
  const dir = mkdtempSync(join(tmpdir(), 'convcast-native-'));
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
  if (importFrom) execFileSync(native, ['import', importFrom, '-o', 'input.dat'], { cwd: dir, stdio: 'pipe' });
  const run = spawnSync(native, args, { cwd: dir });
  const read = (name) => (existsSync(join(dir, name)) ? readFileSync(join(dir, name)) : null);
  const result = { status: run.status, stderr: run.stderr.toString('utf8'), output: read('output.dat'), log: read('error.log'),
    fort99: read('fort.99') };
  rmSync(dir, { recursive: true, force: true });
  return result;
}

// The pressure of the lowest level of an input.dat's text.
const lowestPressure = (text) => Number(String(text).trim().split(/\s+/)[0]);
// A real as the settings writer puts it.
const realText = (value) => (Number.isInteger(value) ? `${value}.0` : String(value));

const cp1251 = (bytes) => new TextDecoder('windows-1251').decode(bytes).replace(/\r\n/g, '\n').replace(/\n$/, '');

describe('the page in Chromium', { skip }, () => {
  let browser;
  let server;
  let downloads;
  const profile = mkdtempSync(join(tmpdir(), 'convcast-chromium-'));

  before(async () => {
    server = await serve(site);
    downloads = mkdtempSync(join(tmpdir(), 'convcast-downloads-'));
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'];
    // Chromium's sandbox cannot start as root; a user's machine keeps it.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args });
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(downloads, { recursive: true, force: true });
  });

  // A new tab on the page, its errors collected, downloads into a folder of their own.
  async function openPage(url, viewport = { width: 1600, height: 1100 }) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.setViewport(viewport);
    const folder = mkdtempSync(join(downloads, 'tab-'));
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('run-status').textContent === 'Ready.', { timeout: 120000 });
    return { page, errors, folder };
  }

  // Clicks a download link or button and returns the bytes of the file it saves.
  async function download(tab, selector, name) {
    await tab.page.click(selector);
    const file = join(tab.folder, name);
    for (let i = 0; i < 600 && !(existsSync(file) && !readdirSync(tab.folder).some((f) => f.endsWith('.crdownload'))); ++i)
      await new Promise((resolve) => setTimeout(resolve, 100));
    assert.ok(existsSync(file), `${name} was not downloaded`);
    const bytes = readFileSync(file);
    rmSync(file);
    return bytes;
  }

  // Runs with the keyboard (the Run button focused, Enter) and waits for the run to end.
  async function runForecast(page) {
    const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
    await page.focus('#run');
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout: 300000 }, runs);
  }

  const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

  async function forecastFromFile(tab, soundingFile, temperature) {
    const { page } = tab;
    const input = await page.$('#sounding-file');
    await input.uploadFile(soundingFile);
    await page.waitForFunction(() => /^Sounding: /.test(document.getElementById('sounding-status').textContent) &&
      document.getElementById('example').value === '');
    await page.click('#t-max');
    await page.keyboard.type(temperature);
    await page.keyboard.press('Tab');
    await runForecast(page);
  }

  test('served: a SPC file imported, the surface temperature raised, output.dat as the native run writes it', async () => {
    const tab = await openPage(server.url);
    const { page } = tab;
    // A forecaster's copy of the SPC file, named after the case.
    const dir = mkdtempSync(join(tmpdir(), 'convcast-upload-'));
    const source = join(dir, 'lzk_19990122_00z.txt');
    copyFileSync(join(soundings, 'lzk_19990122_00z', 'source.txt'), source);
    await forecastFromFile(tab, source, '26.5');
    assert.match(await text(page, '#run-status'), /^The run completed/);

    const settings = await download(tab, '#save-settings', 'in_settings.dat');
    const imported = await download(tab, '#downloads a[data-file="input.dat"]', 'input.dat');
    // The adjustment fades to zero 150 hPa above the lowest level, as --surface has it.
    const top = realText(lowestPressure(imported) - 150);
    assert.equal(await page.$eval('#taper', (e) => e.value), String(lowestPressure(imported) - 150));
    assert.ok(settings.equals(settingsWith({ 5: '1', 6: '26.5', 7: top })), 'in_settings.dat: entries 5 to 7 changed, nothing else');
    const expected = nativeRun({ 'in_settings.dat': settings, 'source.txt': readFileSync(join(soundings, 'lzk_19990122_00z', 'source.txt')) },
      'source.txt');
    assert.equal(expected.status, 0);
    assert.ok(!expected.output.equals(readFileSync(join(root, 'tests', 'cases', 'reference', 'lzk_19990122_00z', 'output.dat'))),
      'the adjustment changes the forecast');

    assert.equal(await text(page, '#report-ru'), cp1251(expected.output));
    assert.match(await text(page, '#report-en'), /^Highest cloud top: +\d+\.\d km\n/);
    assert.ok((await download(tab, '#downloads a[data-file="output.dat"]', 'output.dat')).equals(expected.output));
    assert.ok((await download(tab, '#downloads a[data-file="error.log"]', 'error.log')).equals(expected.log));
    assert.ok((await download(tab, '#downloads a[data-file="fort.99"]', 'fort.99')).equals(expected.fort99));
    await page.waitForSelector('#downloads a[data-file="trace.csv"]:not([hidden])', { timeout: 120000 });
    const svg = (await download(tab, '#downloads a[data-file="case.svg"]', 'case.svg')).toString('utf8');
    assert.match(svg, /<svg[^]*<title>convcast: lzk_19990122_00z: LZK 1999-01-22 00 UTC<\/title>[^]*<\/svg>/);  // named after the file, the station and time
    const windDat = await download(tab, '#downloads a[data-file="wind.dat"]', 'wind.dat');
    const nativeWinds = mkdtempSync(join(tmpdir(), 'convcast-winds-'));
    copyFileSync(source, join(nativeWinds, 'source.txt'));
    execFileSync(native, ['import', 'source.txt', '-o', 'input.dat'], { cwd: nativeWinds, stdio: 'pipe' });
    assert.ok(windDat.equals(readFileSync(join(nativeWinds, 'wind.dat'))), 'wind.dat as convcast import writes it');
    assert.ok(imported.equals(readFileSync(join(nativeWinds, 'input.dat'))), 'input.dat as convcast import writes it');
    rmSync(nativeWinds, { recursive: true, force: true });
    const indices = await page.$$eval('#indices table', (tables) => tables.map((t) => t.caption.textContent));
    assert.deepEqual(indices, ['Parcels of the sounding as observed', 'Parcels of the sounding as adjusted by the settings',
      'Stability indices', `Wind parameters (${windDat.toString().trim().split('\n').length} winds)`]);
    assert.match(await text(page, '.winds-table'), /0–6 km bulk shear[^]*SHIP[^]*SCP[^]*STP/);
    assert.deepEqual(tab.errors, []);

    rmSync(dir, { recursive: true, force: true });
    await page.close();
  });

  test('from a file: input.dat chosen, the surface temperature set, output.dat as the native run writes it', async () => {
    const tab = await openPage(pathToFileURL(join(site, 'index.html')).href);
    const { page } = tab;
    const sounding = join(soundings, 'tbw_20000721_00z', 'input.dat');
    await forecastFromFile(tab, sounding, '33');
    assert.match(await text(page, '#run-status'), /^The run completed/);
    const top = realText(lowestPressure(readFileSync(sounding)) - 150);
    const expected = nativeRun({ 'in_settings.dat': settingsWith({ 5: '1', 6: '33.0', 7: top }), 'input.dat': readFileSync(sounding) });
    assert.equal(await text(page, '#report-ru'), cp1251(expected.output));
    assert.ok((await download(tab, '#downloads a[data-file="output.dat"]', 'output.dat')).equals(expected.output));
    assert.deepEqual(tab.errors, []);
    await page.close();
  });

  test('a broken sounding shows the program\'s own message and its log entry', async () => {
    const tab = await openPage(server.url);
    const { page } = tab;
    const dir = mkdtempSync(join(tmpdir(), 'convcast-broken-'));
    const broken = Buffer.from('1000 25 20\n850 15 10\n900 10 5\n500 -10 -20\n');
    writeFileSync(join(dir, 'broken.dat'), broken);
    await forecastFromFile(tab, join(dir, 'broken.dat'), '');
    const expected = nativeRun({ 'in_settings.dat': exampleSettings, 'input.dat': broken });
    assert.equal(expected.status, 2);
    assert.match(await text(page, '#run-status'), /stopped \(exit status 2\)/);
    assert.equal(await text(page, '#message'), expected.stderr.trim().split('\n').pop());
    assert.match(await text(page, '#message'), /^convcast: input\.dat: the sounding is unusable: the pressure does not decrease/);
    // Where the eye is: in view, and focused.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'message');
    assert.ok(await page.$eval('#message', (e) => { const r = e.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; }));
    assert.match(await text(page, '#log'), /ОШИБКА\. Нарушен порядок следования точек\.[^]*ERROR\. The levels are out of order\./);
    assert.equal(await page.$eval('#report-box', (e) => e.hidden), true);

    // A file that convcast import cannot read: its message too.
    writeFileSync(join(dir, 'notes.txt'), 'no sounding here\n');
    await forecastFromFile(tab, join(dir, 'notes.txt'), '');
    assert.match(await text(page, '#message'), /^notes\.txt: line 1: found "no sounding here", expected a sounding/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'message');
    rmSync(dir, { recursive: true, force: true });
    assert.deepEqual(tab.errors, []);
    await page.close();
  });

  test('a sounding that ends low: the run completes and the page shows the program\'s note', async () => {
    const tab = await openPage(server.url);
    const { page } = tab;
    const dir = mkdtempSync(join(tmpdir(), 'convcast-low-'));
    const whole = readFileSync(join(soundings, 'oun_19970617_00z', 'input.dat'), 'latin1');
    const cut = Buffer.from(whole.split('\n').filter((line) => line && Number(line.split(/\s+/)[0]) >= 500).join('\n') + '\n');
    writeFileSync(join(dir, 'cut.dat'), cut);
    assert.equal(await page.$eval('#notes', (e) => e.hidden), true);
    await forecastFromFile(tab, join(dir, 'cut.dat'), '');
    const expected = nativeRun({ 'in_settings.dat': exampleSettings, 'input.dat': cut });
    assert.equal(expected.status, 0);
    assert.match(await text(page, '#run-status'), /^The run completed/);
    assert.equal(await page.$eval('#notes', (e) => e.hidden), false);
    const shown = await page.$$eval('#notes-list li', (items) => items.map((li) => li.textContent));
    assert.deepEqual(shown, R.notes(expected.stderr));
    assert.match(shown[0], /^input\.dat: the cloud top reached 7\.60 km, at or above the sounding's top at 5\.42 km \(500 hPa\)/);
    assert.ok((await download(tab, '#downloads a[data-file="error.log"]', 'error.log')).equals(expected.log));
    rmSync(dir, { recursive: true, force: true });
    assert.deepEqual(tab.errors, []);
    await page.close();
  });

  test('in_settings.dat loaded, shown, saved byte for byte; a broken one gets the program\'s message', async () => {
    const tab = await openPage(server.url);
    const { page } = tab;
    const dir = mkdtempSync(join(tmpdir(), 'convcast-settings-'));
    // Blank lines between entries and a remark after a value, as a hand-edited file may have.
    const own = Buffer.concat([Buffer.from('\r\n'), settingsWith({ 11: '0', 33: '2500.0 m, a narrow cell' }), Buffer.from('\r\n\r\n')]);
    writeFileSync(join(dir, 'in_settings.dat'), own);
    await (await page.$('#settings-file')).uploadFile(join(dir, 'in_settings.dat'));
    await page.waitForFunction(() => /^Settings loaded/.test(document.getElementById('settings-status').textContent));
    assert.equal(await page.$eval('#radius', (e) => e.value), '2500');
    assert.equal(await page.$eval('#ice', (e) => e.checked), false);
    assert.equal(await page.$eval('#settings-table input[data-name="cloud_radius_m"]', (e) => e.value), '2500.0');
    assert.ok((await download(tab, '#save-settings', 'in_settings.dat')).equals(own), 'saved as loaded');

    await page.focus('#ice');
    await page.keyboard.press('Space');
    const withIce = Buffer.from(own.toString('latin1').replace('\r\n0\r\n12. ', '\r\n1\r\n12. '), 'latin1');
    assert.ok(!withIce.equals(own));
    assert.ok((await download(tab, '#save-settings', 'in_settings.dat')).equals(withIce), 'only entry 11 changed');

    const broken = settingsWith({ 13: '81.0' });
    writeFileSync(join(dir, 'in_settings.dat'), broken);
    await (await page.$('#settings-file')).uploadFile(join(dir, 'in_settings.dat'));
    await page.waitForFunction(() => !document.getElementById('settings-errors').hidden);
    const expected = nativeRun({ 'in_settings.dat': broken, 'input.dat': readFileSync(join(soundings, 'oun_19970617_00z', 'input.dat')) });
    assert.equal(expected.status, 2);
    assert.equal(await text(page, '#settings-errors'), `in_settings.dat was not loaded. ${expected.stderr.trim().split('\n').pop()}`);
    assert.match(expected.stderr, /entry 13 \(nz\): found "81\.0", expected an integer/);
    assert.equal(await page.$eval('#radius', (e) => e.value), '2500', 'the settings in the page are kept');
    rmSync(dir, { recursive: true, force: true });
    assert.deepEqual(tab.errors, []);
    await page.close();
  });


  // Denver's lowest level is at 838 hPa: the afternoon's values fade to zero at 688 hPa, as --surface has them.
  async function denverForecast(tab) {
    const { page } = tab;
    const sounding = join(soundings, 'den_20160730_12z', 'input.dat');
    await (await page.$('#sounding-file')).uploadFile(sounding);
    await page.waitForFunction(() => /^Sounding: .*838 hPa/.test(document.getElementById('sounding-status').textContent));
    await page.type('#t-max', '33');
    await page.type('#td-max', '12');
    await page.keyboard.press('Tab');
    const before = await page.evaluate(() => Number(document.body.dataset.modelRuns || 0));
    await runForecast(page);
    const after = await page.evaluate(() => Number(document.body.dataset.modelRuns || 0));
    return { sounding, modelRuns: after - before };
  }

  test('Denver 12Z at 33/12: the forecast of --surface 33,12, from one model run; the Skew-T and hodograph in the page', async () => {
    const tab = await openPage(server.url, { width: 1400, height: 1000 });
    const { page } = tab;
    const { sounding, modelRuns } = await denverForecast(tab);
    assert.equal(modelRuns, 1, 'a click runs the model once');
    assert.equal(await page.$eval('#taper', (e) => e.value), '688');
    const expected = nativeRun({ 'in_settings.dat': exampleSettings, 'input.dat': readFileSync(sounding) }, null, ['--surface', '33,12']);
    assert.equal(expected.status, 0);
    assert.match(cp1251(expected.output), /Гроза прогнозируется\./);
    assert.equal(await text(page, '#report-ru'), cp1251(expected.output));
    assert.ok((await download(tab, '#downloads a[data-file="output.dat"]', 'output.dat')).equals(expected.output));
    assert.ok((await download(tab, '#downloads a[data-file="error.log"]', 'error.log')).equals(expected.log));
    assert.match(await text(page, '#summary'), /Thunderstormforecast/);
    assert.deepEqual(await page.$$eval('#notes-list li', (items) => items.map((li) => li.textContent)), R.notes(expected.stderr));

    // The diagram: both profiles, the parcels with their shading and levels, the cloud.
    for (const selector of ['.skewt-svg .observed.t', '.skewt-svg .model.t', '.skewt-svg .model.td', '.skewt-svg .parcel', '.skewt-svg .cloud', '.skewt-svg .cape'])
      assert.ok(await page.$(selector), `${selector} is drawn`);
    const labels = await page.$$eval('.skewt-svg text.level', (t) => t.map((e) => e.textContent));
    assert.deepEqual(labels, ['LCL', 'LFC', 'EL']);
    await page.$eval('.skewt-svg', (e) => e.scrollIntoView({ block: 'start' }));
    const at = await page.$eval('.skewt-svg', (e) => { const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height * 0.6 }; });
    await page.mouse.move(at.x, at.y);
    assert.match(await text(page, '#readout'), /^\d+ hPa · \d+\.\d\d km above the ground · T -?\d+\.\d °C · Td -?\d+\.\d °C.* · parcel -?\d+\.\d °C/);

    // Other units in the page, the same files.
    await page.select('#units', 'us');
    await page.mouse.move(at.x, at.y + 1);
    assert.match(await text(page, '#summary'), /Highest cloud top\d+\.\d kft/);
    assert.match(await text(page, '#readout'), /kft above the ground · T -?\d+\.\d °F/);
    assert.ok((await download(tab, '#downloads a[data-file="output.dat"]', 'output.dat')).equals(expected.output));
    await page.select('#units', 'metric');

    mkdirSync(join(root, 'docs', 'images'), { recursive: true });
    await page.evaluate(() => { document.activeElement.blur(); window.scrollTo(0, 0); });
    await page.mouse.move(at.x, at.y);
    await page.screenshot({ path: screenshot('web_page.png') });
    assert.deepEqual(tab.errors, []);
    await page.close();
  });

  test('on a phone: quick fields keep the table closed, Run stays in view, changes mark the results out of date, values checked before the run', async () => {
    const tab = await openPage(server.url, { width: 390, height: 844, isMobile: true, hasTouch: true });
    const { page } = tab;
    await denverForecast(tab);
    assert.match(await text(page, '#run-status'), /^The run completed/);
    const inView = () => page.$eval('#run', (e) => { const r = e.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; });
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    assert.ok(await inView(), 'Run is in view at the end of the page');
    await page.evaluate(() => { const svg = document.querySelector('.skewt-svg'); window.scrollTo(0, svg.getBoundingClientRect().top + scrollY); });
    await page.screenshot({ path: screenshot('web_page_phone.png') });
    const svgWidth = await page.$eval('.skewt-svg', (e) => e.getBoundingClientRect().width);
    assert.ok(svgWidth >= 340, `the Skew-T is ${svgWidth} px wide on the phone`);

    // The radius cleared: a message beside the field, the table closed, the results out of date.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.click('#radius', { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => !document.getElementById('settings-errors').hidden);
    assert.match(await text(page, '#settings-errors'), /entry 33 \(cloud_radius_m\): empty/);
    assert.equal(await page.$eval('#all-settings', (e) => e.open), false);
    assert.equal(await page.$eval('#stale', (e) => e.hidden), false);
    assert.ok(await inView(), 'Run is in view beside the quick fields');

    // Out of range: refused before the run, which does not start.
    await page.type('#radius', '-5');
    await page.waitForFunction(() => /positive cloud radius/.test(document.getElementById('settings-errors').textContent));
    const runs = await page.evaluate(() => Number(document.body.dataset.modelRuns));
    await runForecast(page);
    assert.match(await text(page, '#message'), /^The run did not start: .*entry 33 \(cloud_radius_m\).*positive cloud radius/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'message');
    assert.equal(await page.evaluate(() => Number(document.body.dataset.modelRuns)), runs, 'no model run');

    // A decimal comma is a decimal point.
    await page.click('#radius', { clickCount: 3 });
    await page.type('#radius', '2500,5');
    await page.click('#t-max', { clickCount: 3 });
    await page.type('#t-max', '30,9');
    await page.waitForFunction(() => document.getElementById('settings-errors').hidden);
    const saved = await download(tab, '#save-settings', 'in_settings.dat');
    assert.ok(saved.equals(settingsWith({ 5: '1', 6: '30.9', 7: '688.0', 8: '1', 9: '12.0', 10: '688.0', 33: '2500.5' })));
    assert.deepEqual(tab.errors, []);
    await page.close();
  });

  test('a bulletin of seven soundings lists them and the chosen one titles the results; netCDF and BUFR get a plain message', async () => {
    const tab = await openPage(server.url);
    const { page } = tab;
    const bulletin = join(root, 'tests', 'data', 'formats', 'temp', 'A_USJP01RJTD050000_C_RJTD_20191105012317_50.txt');
    await (await page.$('#sounding-file')).uploadFile(bulletin);
    await page.waitForFunction(() => !document.getElementById('choice-box').hidden);
    const options = await page.$$eval('#sounding-choice option', (o) => o.map((e) => e.textContent));
    assert.equal(options.length, 7);
    assert.match(options[1], /^2: 47412, day 05, 00 UTC, \d+ levels$/);
    await page.select('#sounding-choice', '2');
    await page.waitForFunction(() => /sounding 2 of 7/.test(document.getElementById('sounding-status').textContent));
    await runForecast(page);
    assert.equal(await text(page, '#forecast-title'), 'Forecast — 47412, day 05, 00 UTC');
    const imported = await download(tab, '#downloads a[data-file="input.dat"]', 'input.dat');
    const dir = mkdtempSync(join(tmpdir(), 'convcast-bulletin-'));
    execFileSync(native, ['import', bulletin, '--index', '2', '-o', join(dir, 'input.dat')], { stdio: 'pipe' });
    assert.ok(imported.equals(readFileSync(join(dir, 'input.dat'))), 'the second sounding, as convcast import --index 2 writes it');
    rmSync(dir, { recursive: true, force: true });

    await (await page.$('#sounding-file')).uploadFile(join(root, 'tests', 'data', 'formats', 'bufr', 'IUSD40_OKLI.bufr'));
    await page.waitForFunction(() => /cannot read/.test(document.getElementById('message').textContent));
    assert.match(await text(page, '#message'), /^IUSD40_OKLI\.bufr is a BUFR TEMP file, which the page cannot read\. On a computer, the command-line program reads it: convcast import IUSD40_OKLI\.bufr -o input\.dat/);
    assert.doesNotMatch(await text(page, '#message'), /-DCONVCAST/);
    assert.deepEqual(tab.errors, []);
    await page.close();
  });

  test('a pasted sounding, and the page\'s address reproduces the run', async () => {
    const tab = await openPage(server.url);
    const { page } = tab;
    const sounding = readFileSync(join(soundings, 'tbw_20000721_00z', 'input.dat'));
    await page.click('#paste-box summary');
    await page.$eval('#paste', (e, t) => { e.value = t; }, sounding.toString('latin1'));
    await page.click('#use-paste');
    await page.waitForFunction(() => /^Sounding: the pasted text/.test(document.getElementById('sounding-status').textContent));
    await page.type('#t-max', '31');
    await page.keyboard.press('Tab');
    await runForecast(page);
    const report = await text(page, '#report-ru');
    const expected = nativeRun({ 'in_settings.dat': await download(tab, '#save-settings', 'in_settings.dat'), 'input.dat': sounding });
    assert.equal(report, cp1251(expected.output));
    const address = await page.$eval('#permalink', (a) => a.href);
    assert.match(address, /#.*sounding=.*set=t_adjust_on%3A1%2Ct_surface_c%3A31%2Ct_adjust_top_hpa%3A/);
    await page.close();

    const again = await openPage(address);
    await again.page.waitForFunction(() => /^Sounding: /.test(document.getElementById('sounding-status').textContent));
    assert.equal(await again.page.$eval('#t-max', (e) => e.value), '31');
    await runForecast(again.page);
    assert.equal(await text(again.page, '#report-ru'), report);
    assert.deepEqual([...tab.errors, ...again.errors], []);
    await again.page.close();
  });

  test('every control has a label, and the page fits a phone', async () => {
    const tab = await openPage(server.url, { width: 390, height: 844, isMobile: true, hasTouch: true });
    const { page } = tab;
    await page.click('#all-settings summary');
    const unlabelled = await page.$$eval('input, select, button, textarea', (controls) => controls
      .filter((c) => !(c.labels && c.labels.length) && !c.getAttribute('aria-label') &&
        !(c.getAttribute('aria-labelledby') || '').split(' ').some((id) => id && document.getElementById(id)) &&
        !(c.tagName === 'BUTTON' && c.textContent.trim()))
      .map((c) => c.id || c.outerHTML.slice(0, 80)));
    assert.deepEqual(unlabelled, []);
    assert.equal(await page.$$eval('#settings-table tbody tr', (rows) => rows.length), 53);
    await runForecast(page);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the page is ${overflow} px wider than the phone`);
    assert.deepEqual(tab.errors, []);
    await page.close();
  });
});
