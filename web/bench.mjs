// The time of one plain run of the example case (Norman, 17 June 1997),
// natively, under node and in headless Chromium (the page's worker), as
// docs/web.md gives it:
//
//   node web/bench.mjs [RUNS]      (after bash web/build.sh; CONVCAST_BINARY, CHROMIUM as for the tests)
//
// Prints the median and the range of RUNS runs (default 11) of each, and the
// first run in the browser, which includes compiling the module's code.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, copyFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { loadProgram, root, buildDir } = require('./tests/program.cjs');
const { serve } = require('./tests/static-server.cjs');
const runs = Number(process.argv[2] || 11);
const example = join(root, 'examples', 'oun_19970617_00z');
const stats = (ms) => {
  const sorted = [...ms].sort((a, b) => a - b);
  return `median ${sorted[sorted.length >> 1].toFixed(0)} ms (${sorted[0].toFixed(0)} to ${sorted[sorted.length - 1].toFixed(0)})`;
};

const native = [process.env.CONVCAST_BINARY, ...['build-test', 'build', 'build-native'].map((d) => join(root, d, 'convcast'))]
  .find((p) => p && existsSync(p));
if (native) {
  const dir = mkdtempSync(join(tmpdir(), 'convcast-bench-'));
  for (const f of ['input.dat', 'in_settings.dat']) copyFileSync(join(example, f), join(dir, f));
  const ms = [];
  for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    spawnSync(native, [], { cwd: dir });
    ms.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  rmSync(dir, { recursive: true, force: true });
  console.log(`native process (${native}): ${stats(ms)}`);
}

const program = await loadProgram();
program.folder('/case', { 'input.dat': require('node:fs').readFileSync(join(example, 'input.dat')),
  'in_settings.dat': require('node:fs').readFileSync(join(example, 'in_settings.dat')) });
const nodeMs = [];
for (let i = 0; i < runs; ++i) {
  const start = performance.now();
  program.run('/case');
  nodeMs.push(performance.now() - start);
}
console.log(`WebAssembly under node ${process.version}: first ${nodeMs[0].toFixed(0)} ms, ${stats(nodeMs.slice(1))}`);

const chromium = process.env.CHROMIUM || ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
if (chromium) {
  const puppeteer = (await import('puppeteer-core')).default;
  const server = await serve(join(buildDir, 'site'));
  const profile = mkdtempSync(join(tmpdir(), 'convcast-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args });
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => document.getElementById('run-status').textContent === 'Ready.', { timeout: 120000 });
  const plain = [];
  const whole = [];
  for (let i = 0; i < runs; ++i) {
    await page.click('#run');
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, { timeout: 300000 }, i);
    plain.push(await page.evaluate(() => Number(document.body.dataset.runMs)));
    whole.push(1000 * Number(/ (\d+\.\d) s\.$/.exec(await page.$eval('#run-status', (e) => e.textContent))[1]));
  }
  const version = await browser.version();
  await browser.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
  console.log(`WebAssembly in ${version}, one call of the core in the worker (the run, its page and trace): first ${plain[0]} ms, ${stats(plain.slice(1))}`);
  console.log(`  a click, as the page shows it: ${stats(whole.slice(1))}`);
}
