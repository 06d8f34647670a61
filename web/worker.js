// The Web Worker that runs convcast, so that the page stays responsive.
//
// The program is the WebAssembly build of the command-line program itself
// (createConvcast from convcast.js, or from the same script as this one when
// the page is opened as a file). Each command is its main() called with the
// command's arguments on the module's in-memory file system, exactly as on a
// console: the plain run in the case folder, then `plot`, `indices --json`,
// `indices` and `trace` on the same folder.
//
// Messages from the page:
//   {type: 'run', id, sounding: {name, bytes, asIs}, settings: bytes}
//   {type: 'check-settings', id, settings: bytes, sounding: bytes}
// Messages to the page:
//   {type: 'ready'} | {type: 'fatal', message}
//   {type: 'progress', id, fraction, text}
//   {type: 'step', id, step, status, stdout, stderr, files: {name: bytes}, ms}
//   {type: 'done', id} | {type: 'checked', id, status, stderr}
/* global createConvcast, importScripts */
'use strict';

const folderName = (name) => {
  const stem = String(name).replace(/^.*[\\/]/, '').replace(/\.[^.]*$/, '');
  const safe = stem.replace(/[^A-Za-z0-9_.-]+/g, '_').replace(/^[.-]+/, '');
  return safe || 'case';
};
const fileName = (name) => {
  const base = String(name).replace(/^.*[\\/]/, '').replace(/[^A-Za-z0-9_.-]+/g, '_').replace(/^[.-]+/, '');
  return base || 'sounding';
};

let modulePromise = null;
let stdout = [];
let stderr = [];

function loadModule() {
  if (!modulePromise) {
    if (typeof createConvcast === 'undefined') importScripts('convcast.js');
    modulePromise = createConvcast({
      stdout: (byte) => { if (byte !== null) stdout.push(byte); },
      stderr: (byte) => { if (byte !== null) stderr.push(byte); },
      print: () => {},
      printErr: () => {},
    });
  }
  return modulePromise;
}

const utf8 = (bytes) => new TextDecoder('utf-8').decode(new Uint8Array(bytes));

// One command: main(arguments) in `folder`; its status and console output.
function command(m, folder, args) {
  stdout = [];
  stderr = [];
  m.FS.chdir(folder);
  const start = performance.now();
  let status;
  try {
    status = m.callMain(args);
  } catch (e) {
    // The module itself stopped (out of memory, say): a fresh one next time.
    modulePromise = null;
    stderr.push(...new TextEncoder().encode(`convcast: the program stopped: ${e && e.message ? e.message : e}\n`));
    status = 5;
  }
  try { m._fflush(0); } catch (e) { /* a stopped module has no stdio left to flush */ }
  return { folder, args, status, stdout: utf8(stdout), stderr: utf8(stderr), ms: performance.now() - start };
}

function removeTree(m, path) {
  let names;
  try { names = m.FS.readdir(path); } catch (e) { return; }
  for (const name of names) {
    if (name === '.' || name === '..') continue;
    const full = `${path}/${name}`;
    if (m.FS.isDir(m.FS.stat(full).mode)) removeTree(m, full);
    else m.FS.unlink(full);
  }
  m.FS.rmdir(path);
}

function readIfThere(m, path) {
  try { return m.FS.readFile(path); } catch (e) { return null; }
}

function freshFolder(m, path) {
  m.FS.chdir('/');
  removeTree(m, path);
  let at = '';
  for (const part of path.split('/').filter(Boolean)) {
    at += `/${part}`;
    try { m.FS.mkdir(at); } catch (e) { /* there already */ }
  }
}

async function run(message) {
  const { id } = message;
  const m = await loadModule();
  const progress = (fraction, text) => postMessage({ type: 'progress', id, fraction, text });
  const step = (name, result, files = {}) => {
    const transfer = Object.values(files).filter(Boolean).map((b) => b.buffer);
    postMessage({ type: 'step', id, step: name, ...result, files }, transfer);
  };

  const caseName = message.sounding.caseName || folderName(message.sounding.name);
  const folder = `/cases/${caseName}`;
  freshFolder(m, '/upload');
  freshFolder(m, folder);
  m.FS.writeFile(`${folder}/in_settings.dat`, new Uint8Array(message.settings));

  if (message.sounding.asIs) {
    m.FS.writeFile(`${folder}/input.dat`, new Uint8Array(message.sounding.bytes));
  } else {
    progress(0.02, 'Importing the sounding (convcast import)');
    const source = fileName(message.sounding.name);
    m.FS.writeFile(`/upload/${source}`, new Uint8Array(message.sounding.bytes));
    const imported = command(m, '/upload', ['import', source, '-o', `${folder}/input.dat`]);
    step('import', imported, { 'input.dat': readIfThere(m, `${folder}/input.dat`) });
    if (imported.status !== 0) return;
  }

  progress(0.08, 'Running the model (convcast)');
  const plain = command(m, folder, []);
  step('run', plain, {
    'output.dat': readIfThere(m, `${folder}/output.dat`),
    'error.log': readIfThere(m, `${folder}/error.log`),
    'fort.99': readIfThere(m, `${folder}/fort.99`),
  });
  const completed = plain.status === 0 || plain.status === 3;

  progress(0.3, 'Computing the indices (convcast indices)');
  step('indices-json', command(m, folder, ['indices', '--json']));
  step('indices', command(m, folder, ['indices']));
  if (!completed) return;

  progress(0.4, 'Drawing the page (convcast plot)');
  const plot = command(m, folder, ['plot', '-o', `${folder}/case.svg`]);
  step('plot', plot, { 'case.svg': readIfThere(m, `${folder}/case.svg`) });

  progress(0.65, 'Writing the time-height trace (convcast trace)');
  const trace = command(m, folder, ['trace', '-o', `${folder}/trace.csv`]);
  step('trace', trace, { 'trace.csv': readIfThere(m, `${folder}/trace.csv`) });
  try { m.FS.unlink(`${folder}/trace.csv`); } catch (e) { /* not written */ }
}

// A settings file checked by the program: the plain run of the given sounding
// with it; its message, if any, is what the program says of the file.
async function checkSettings(message) {
  const m = await loadModule();
  const folder = '/check';
  freshFolder(m, folder);
  m.FS.writeFile(`${folder}/in_settings.dat`, new Uint8Array(message.settings));
  m.FS.writeFile(`${folder}/input.dat`, new Uint8Array(message.sounding));
  const result = command(m, folder, []);
  postMessage({ type: 'checked', id: message.id, status: result.status, stderr: result.stderr });
}

let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data;
  queue = queue.then(async () => {
    try {
      if (message.type === 'run') await run(message);
      else if (message.type === 'check-settings') await checkSettings(message);
    } catch (e) {
      postMessage({ type: 'fatal', id: message.id, message: `convcast could not run: ${e && e.message ? e.message : e}` });
    }
    if (message.type === 'run') postMessage({ type: 'done', id: message.id });
  });
};

loadModule().then(
  () => postMessage({ type: 'ready' }),
  (e) => postMessage({ type: 'fatal', message: `convcast could not be loaded: ${e && e.message ? e.message : e}` }));
