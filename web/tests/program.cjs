// The WebAssembly build of convcast in node, for the tests: each command is
// main() called with its arguments on the module's in-memory file system, as
// the page's worker calls it.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const buildDir = process.env.CONVCAST_WEB_BUILD || path.join(root, 'build-web');

// A module of the command-line program (convcast.js and convcast.wasm). The
// wasm is handed over as bytes: this loader would otherwise fetch() it, which
// node cannot do with a path.
async function loadProgram() {
  const script = path.join(buildDir, 'convcast.js');
  const createConvcast = require(script);
  let stdout = [];
  let stderr = [];
  const options = {
    stdout: (byte) => { if (byte !== null) stdout.push(byte); },
    stderr: (byte) => { if (byte !== null) stderr.push(byte); },
  };
  options.wasmBinary = fs.readFileSync(path.join(buildDir, 'convcast.wasm'));
  const m = await createConvcast(options);
  return {
    FS: m.FS,
    // Runs `convcast ARGS...` in `folder`: {status, stdout, stderr}.
    run(folder, args = []) {
      stdout = [];
      stderr = [];
      m.FS.chdir(folder);
      const status = m.callMain(args);
      m._fflush(0);
      process.exitCode = undefined;  // the module sets the process's status as if it had exited
      return { status, stdout: Buffer.from(stdout).toString('utf8'), stderr: Buffer.from(stderr).toString('utf8') };
    },
    // Makes `folder` holding the given files ({name: bytes}).
    folder(folder, files) {
      let at = '';
      for (const part of folder.split('/').filter(Boolean)) {
        at += `/${part}`;
        try { m.FS.mkdir(at); } catch (e) { /* there already */ }
      }
      for (const [name, bytes] of Object.entries(files)) m.FS.writeFile(`${folder}/${name}`, bytes);
    },
    read(file) { return Buffer.from(m.FS.readFile(file)); },
  };
}

// The library core for the page (web/core.cpp), as the worker loads it: the
// split build, or the single-file one of a page opened as a file.
async function loadCore({ singleFile = false } = {}) {
  const script = path.join(buildDir, singleFile ? 'convcast-core-single.js' : 'convcast-core.js');
  const create = require(script);
  const options = {};
  if (!singleFile) options.wasmBinary = fs.readFileSync(path.join(buildDir, 'convcast-core.wasm'));
  return create(options);
}

function haveBuild() {
  return ['convcast.js', 'convcast.wasm', 'convcast-core.js', 'convcast-core.wasm', 'convcast-core-single.js']
    .every((f) => fs.existsSync(path.join(buildDir, f)));
}

module.exports = { loadProgram, loadCore, haveBuild, root, buildDir };
