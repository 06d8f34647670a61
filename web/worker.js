// The Web Worker that calls the library core (web/core.cpp compiled to
// WebAssembly), so that the page stays responsive while the model runs.
//
// The core is createConvcastCore from convcast-core.js, or from the same
// script as this one when the page is opened as a file. Every message is one
// call of the core; a run is one call, which runs the model once.
//
// Messages from the page: {id, call, args: [...]}, call one of settingsFile,
// settingValue, settingsBytes, checkSettings, readSounding, run.
// Messages to the page: {type: 'ready', settings: [the 53 settings]} |
// {type: 'fatal', message} | {type: 'answer', id, answer, ms, modelRuns}.
/* global createConvcastCore, importScripts */
'use strict';

let corePromise = null;
let modelRuns = 0;  // calls of the core's run, each one run of the model: the page shows the count

function loadCore() {
  if (!corePromise) {
    if (typeof createConvcastCore === 'undefined') importScripts('convcast-core.js');
    corePromise = createConvcastCore({ print: () => {}, printErr: () => {} });
  }
  return corePromise;
}

const CALLS = ['settingsFile', 'settingValue', 'settingsBytes', 'checkSettings', 'readSounding', 'run'];

self.onmessage = async (event) => {
  const { id, call, args } = event.data;
  let core;
  try {
    core = await loadCore();
  } catch (e) {
    postMessage({ type: 'fatal', message: `convcast could not be loaded: ${e && e.message ? e.message : e}` });
    return;
  }
  const start = performance.now();
  let answer;
  try {
    if (!CALLS.includes(call)) throw new Error(`no call ${call}`);
    if (call === 'run') ++modelRuns;
    answer = core[call](...args);
  } catch (e) {
    // The module itself stopped (out of memory, say): a fresh one next time.
    corePromise = null;
    answer = { ok: false, message: `convcast stopped: ${e && e.message ? e.message : e}` };
  }
  const ms = performance.now() - start;
  const transfer = [];
  const walk = (value) => {
    if (value instanceof Uint8Array) transfer.push(value.buffer);
    else if (value && typeof value === 'object' && !Array.isArray(value)) Object.values(value).forEach(walk);
  };
  walk(answer);
  postMessage({ type: 'answer', id, answer, ms, modelRuns }, transfer);
};

loadCore().then(
  (core) => postMessage({ type: 'ready', settings: core.settingList() }),
  (e) => postMessage({ type: 'fatal', message: `convcast could not be loaded: ${e && e.message ? e.message : e}` }));
