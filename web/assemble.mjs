// Puts the page together in a folder that can be copied anywhere:
//
//   node web/assemble.mjs BUILD_DIR SITE_DIR
//
// BUILD_DIR holds the WebAssembly build of the library core (convcast-core.js,
// convcast-core.wasm, convcast-core-single.js). Besides the page's own files, the folder gets
//   examples.js          the example soundings and the default settings, in
//                        the page itself, as a file page cannot fetch them
//   convcast-inline.js   the worker and the single-file core as one text,
//                        from which a page opened as a file makes its worker
import { readFileSync, writeFileSync, mkdirSync, rmSync, copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = dirname(fileURLToPath(import.meta.url));
const root = dirname(web);
const [buildDir, siteDir] = process.argv.slice(2);
if (!buildDir || !siteDir) {
  console.error('usage: node web/assemble.mjs BUILD_DIR SITE_DIR');
  process.exit(1);
}

// The example soundings: input.dat as the program reads it, or a source
// file that the page imports first.
const examples = [
  ['oun_19970617_00z', 'input.dat', 'Norman, OK — 17 June 1997 00 UTC (5.5 in hail)'],
  ['lzk_19990122_00z', 'input.dat', 'Little Rock, AR — 22 January 1999 00 UTC (5 in hail)'],
  ['tbw_20000721_00z', 'input.dat', 'Tampa Bay, FL — 21 July 2000 00 UTC'],
  ['oax_20140616_19z', 'source.txt', 'Omaha, NE — 16 June 2014 19 UTC, SPC %RAW% file (imported)'],
  ['oun_19990504_00z', 'source.txt', 'Norman, OK — 4 May 1999 00 UTC, Wyoming TEXT:LIST page (imported)'],
  ['boi_20101209_12z', 'input.dat', 'Boise, ID — 9 December 2010 12 UTC (winter)'],
];

rmSync(siteDir, { recursive: true, force: true });
mkdirSync(siteDir, { recursive: true });
for (const file of ['index.html', 'style.css', 'app.js', 'report.js', 'skewt.js', 'worker.js'])
  copyFileSync(join(web, file), join(siteDir, file));
for (const file of ['convcast-core.js', 'convcast-core.wasm']) copyFileSync(join(buildDir, file), join(siteDir, file));

const base64 = (path) => readFileSync(path).toString('base64');
const bundle = {
  settings: base64(join(root, 'examples', 'oun_19970617_00z', 'in_settings.dat')),
  soundings: examples.map(([name, file, label]) => ({
    case: name,
    file: file === 'input.dat' ? 'input.dat' : `${name}.txt`,
    label,
    base64: base64(join(root, 'tests', 'data', 'soundings', name, file)),
  })),
};
writeFileSync(join(siteDir, 'examples.js'),
  '// The example soundings and the default settings (base64), made by web/assemble.mjs.\n' +
  `self.CONVCAST_EXAMPLES = ${JSON.stringify(bundle, null, 1)};\n`);

const workerSource = readFileSync(join(buildDir, 'convcast-core-single.js'), 'utf8') + '\n' +
  readFileSync(join(web, 'worker.js'), 'utf8');
writeFileSync(join(siteDir, 'convcast-inline.js'),
  '// The worker with the program inside, for a page opened as a file; made by web/assemble.mjs.\n' +
  `self.CONVCAST_WORKER_SOURCE = ${JSON.stringify(workerSource)};\n`);
console.log(`site written to ${siteDir}`);
