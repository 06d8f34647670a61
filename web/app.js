// The page: chooses the sounding and the settings, hands them to the worker,
// which calls the library core, and shows what one run gives. The settings
// are read, checked and written by the core; the page keeps their texts and
// values only.
/* global ConvcastReport, ConvcastSkewT, CONVCAST_EXAMPLES */
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const R = ConvcastReport;

  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const toBase64Url = (bytes) => btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  const fromBase64Url = (text) => fromBase64(text.replace(/-/g, '+').replace(/_/g, '/'));
  const defaultSettings = fromBase64(CONVCAST_EXAMPLES.settings);

  const state = {
    fields: [],          // the 53 settings as the core lists them
    file: null,          // {bytes, name, entries}: the settings file the values are written into
    values: {},          // name -> the value in the page
    errors: {},          // name -> why the text in its field is no value of the setting
    taperAuto: true,     // the adjustments' top follows the sounding (150 hPa above its lowest level)
    taper: null,         // the top in the taper field, hPa
    sounding: null,      // {name, bytes, asIs, caseName, label, index, info}
    ready: false,
    running: false,
    hasResults: false,
    urls: [],
    last: null,          // the last run's answer, for the units
    checkMessage: '',
  };

  // ---- the worker -------------------------------------------------------

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`${src} could not be loaded`));
      document.head.appendChild(script);
    });
  }

  // Served over HTTP: worker.js, which loads convcast-core.js and its .wasm.
  // Opened as a file, nothing can be fetched: the worker is made from one
  // script that holds the core too.
  async function startWorker() {
    if (location.protocol === 'file:') {
      await loadScript('convcast-inline.js');
      const blob = new Blob([self.CONVCAST_WORKER_SOURCE], { type: 'text/javascript' });
      return new Worker(URL.createObjectURL(blob));
    }
    return new Worker('worker.js');
  }

  let worker = null;
  let nextId = 0;
  const pending = new Map();
  let readyResolve;
  const workerReady = new Promise((resolve) => { readyResolve = resolve; });

  async function setUpWorker() {
    try {
      worker = await startWorker();
    } catch (e) {
      fatal(`convcast could not be started: ${e.message}`);
      return;
    }
    worker.onmessage = (event) => {
      const m = event.data;
      if (m.type === 'ready') {
        state.fields = m.settings;
        state.ready = true;
        readyResolve();
        return;
      }
      if (m.type === 'fatal') { fatal(m.message); return; }
      if (m.modelRuns !== undefined) document.body.dataset.modelRuns = String(m.modelRuns);
      const resolve = pending.get(m.id);
      pending.delete(m.id);
      if (resolve) resolve(m);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const text = `convcast stopped: ${event.message || 'the worker failed'}`;
      for (const resolve of pending.values()) resolve({ answer: { ok: false, message: text }, ms: 0 });
      pending.clear();
      worker.terminate();
      fatal(text);
      setUpWorker();
    };
  }

  // One call of the core: {answer, ms}.
  function call(name, ...args) {
    return new Promise((resolve) => {
      const id = ++nextId;
      pending.set(id, resolve);
      worker.postMessage({ id, call: name, args });
    });
  }
  const ask = async (name, ...args) => (await call(name, ...args)).answer;

  // The edits of the fields, one after the other in the order they were
  // made; the run and the save wait for them.
  let edits = Promise.resolve();
  const edit = (fn) => { edits = edits.then(fn, fn); return edits; };

  function fatal(text) {
    state.running = false;
    $('run').disabled = true;
    $('run-status').textContent = text;
    showFailure(text);
  }

  // ---- messages where the eye is ---------------------------------------

  function showFailure(text) {
    const box = $('message');
    box.hidden = !text;
    box.textContent = text || '';
    $('no-results').hidden = true;
    if (text) {
      box.focus({ preventScroll: true });
      box.scrollIntoView({ block: 'center' });
    }
  }

  function showNotes(notes) {
    const list = $('notes-list');
    list.textContent = '';
    for (const note of notes) {
      const item = document.createElement('li');
      item.textContent = note;
      list.appendChild(item);
    }
    $('notes').hidden = notes.length === 0;
  }

  // The results of the last run no longer answer what the page holds.
  function markStale() {
    if (!state.hasResults) return;
    $('stale').hidden = false;
    $('results').classList.add('stale');
    $('run-status').textContent = 'The sounding or the settings changed: run again.';
  }

  // ---- the sounding -----------------------------------------------------

  async function chooseSounding(sounding) {
    state.sounding = sounding;
    markStale();
    $('sounding-status').textContent = `Reading ${sounding.label || sounding.name}…`;
    await workerReady;
    const info = await ask('readSounding', sounding.bytes, sounding.name, sounding.asIs, sounding.index || 0);
    if (state.sounding !== sounding) return;
    sounding.info = info.ok ? info : null;
    const choice = $('sounding-choice');
    if (!info.ok) {
      $('choice-box').hidden = true;
      $('sounding-status').textContent = `Sounding: ${sounding.label || sounding.name}: not usable.`;
      showFailure(info.message);
      updateHash();
      return;
    }
    if ($('message').textContent === sounding.lastFailure) showFailure('');
    if (info.soundings && info.soundings.length > 1) {
      choice.textContent = '';
      for (const s of info.soundings) {
        const label = s.fault ? `${s.number}: not usable (${s.fault})`
          : `${s.number}: ${s.station || 'station unknown'}, ${s.time || 'time unknown'}, ${s.levels} levels`;
        const option = new Option(label, String(s.number));
        option.disabled = Boolean(s.fault);
        choice.add(option);
      }
      choice.value = String(info.number);
      $('choice-box').hidden = false;
    } else if (!sounding.index) {
      $('choice-box').hidden = true;
    }
    const where = [info.station || info.description, info.time].filter(Boolean).join(', ');
    const how = sounding.asIs ? 'read as input.dat' : `${info.format}${info.count > 1 ? `, sounding ${info.number} of ${info.count}` : ''}`;
    $('sounding-status').textContent = `Sounding: ${sounding.label || sounding.name}${where ? ` — ${where}` : ''} ` +
      `(${info.levels} levels from ${info.lowestPressure} hPa; ${how}).`;
    if (state.taperAuto && info.lowestPressure !== null) setTaper(info.lowestPressure - info.surfaceDepth);
    showQuick();
    updateHash();
  }

  function setUpExamples() {
    const select = $('example');
    select.add(new Option('—', ''));
    CONVCAST_EXAMPLES.soundings.forEach((example, i) => select.add(new Option(example.label, String(i))));
    select.addEventListener('change', () => {
      if (select.value === '') return;
      const example = CONVCAST_EXAMPLES.soundings[Number(select.value)];
      $('sounding-file').value = '';
      chooseSounding({
        name: example.file, caseName: example.case, label: example.label, example: Number(select.value),
        bytes: fromBase64(example.base64), asIs: example.file.endsWith('.dat'),
      });
    });
  }

  const caseOf = (name) => String(name).replace(/^.*[\\/]/, '').replace(/\.[^.]*$/, '')
    .replace(/[^A-Za-z0-9_.-]+/g, '_').replace(/^[.-]+/, '') || 'case';

  async function fileChosen(file) {
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    $('example').value = '';
    chooseSounding({ name: file.name, caseName: caseOf(file.name), bytes, asIs: /\.dat$/i.test(file.name) });
  }

  // Pasted text: input.dat when its first line is three numbers, else a source for import.
  function pasted(text) {
    const bytes = new TextEncoder().encode(text);
    const first = text.split('\n').find((line) => line.trim() !== '') || '';
    const asIs = /^\s*[-+]?[\d.,]+(\s+[-+]?[\d.,eE+-]+){2}\s*$/.test(first);
    $('example').value = '';
    $('sounding-file').value = '';
    chooseSounding({ name: asIs ? 'input.dat' : 'pasted.txt', caseName: 'pasted', label: 'the pasted text', bytes, asIs });
  }

  function setUpSoundingInputs() {
    const input = $('sounding-file');
    input.addEventListener('change', () => fileChosen(input.files[0]));
    const zone = $('drop-zone');
    zone.addEventListener('dragover', (event) => { event.preventDefault(); zone.classList.add('dragging'); });
    zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('dragging');
      if (event.dataTransfer.files.length) fileChosen(event.dataTransfer.files[0]);
    });
    $('use-paste').addEventListener('click', () => {
      const text = $('paste').value;
      if (text.trim() === '') { showFailure('The paste box is empty: paste the text of a sounding first.'); return; }
      pasted(text);
    });
    $('sounding-choice').addEventListener('change', () => {
      const s = state.sounding;
      chooseSounding({ ...s, index: Number($('sounding-choice').value), info: null });
    });
  }

  // ---- the settings -----------------------------------------------------

  const fieldOf = (name) => state.fields.find((f) => f.name === name);
  const entryOf = (name) => state.file.entries.find((e) => e.name === name);
  const tableInput = (name) => document.querySelector(`#settings-table input[data-name="${name}"]`);

  // The values that differ from the file's: what is written into it.
  function assignments() {
    const list = [];
    for (const e of state.file.entries) {
      const value = state.values[e.name];
      if (value !== null && value !== undefined && !Object.is(value, e.value)) list.push({ name: e.name, value });
    }
    return list;
  }

  function useSettings(file) {
    state.file = file;
    state.values = {};
    state.errors = {};
    for (const e of file.entries) state.values[e.name] = e.value;
    const on = (name) => state.values[name] !== 0;
    state.taperAuto = !(on('t_adjust_on') || on('td_adjust_on'));
    buildTable();
    const info = state.sounding && state.sounding.info;
    if (state.taperAuto && info && info.lowestPressure !== null) {
      state.taper = info.lowestPressure - info.surfaceDepth;
      $('taper').value = String(state.taper);
    } else if (!state.taperAuto) {
      state.taper = state.values.t_adjust_on ? state.values.t_adjust_top_hpa : state.values.td_adjust_top_hpa;
    }
    showQuick();
    markStale();
    checkSettings();
  }

  function buildTable() {
    const body = $('settings-table').tBodies[0];
    body.textContent = '';
    for (const e of state.file.entries) {
      const field = fieldOf(e.name);
      const row = body.insertRow();
      row.insertCell().textContent = e.position;
      const nameCell = document.createElement('th');
      nameCell.scope = 'row';
      nameCell.id = `setting-${e.name}`;
      nameCell.textContent = e.name;
      row.appendChild(nameCell);
      const input = document.createElement('input');
      input.type = 'text';
      input.autocomplete = 'off';
      input.spellcheck = false;
      input.inputMode = field.integer ? 'numeric' : 'decimal';
      input.dataset.name = e.name;
      input.value = e.text;
      input.setAttribute('aria-labelledby', `setting-${e.name}`);
      input.setAttribute('aria-describedby', `unit-${e.name} meaning-${e.name}`);
      input.addEventListener('input', () => edit(async () => {
        await setFromText(e.name, input.value);
        showQuick();
      }));
      row.insertCell().appendChild(input);
      const unit = row.insertCell();
      unit.id = `unit-${e.name}`;
      unit.textContent = field.unit || '—';
      const meaning = row.insertCell();
      meaning.id = `meaning-${e.name}`;
      meaning.textContent = field.description + (field.integer ? ' (integer)' : '');
      const comment = row.insertCell();
      comment.lang = 'ru';
      comment.className = 'comment';
      comment.textContent = e.comment;
    }
  }

  // A text typed for a setting, read by the core as the setting's type.
  async function setFromText(name, text, { table = true } = {}) {
    markStale();
    const entry = entryOf(name);
    let answer;
    if (text.trim() === entry.text) answer = { ok: true, value: entry.value };
    else answer = await ask('settingValue', name, text);
    if (answer.ok) {
      state.values[name] = answer.value;
      delete state.errors[name];
    } else {
      state.values[name] = null;
      state.errors[name] = answer.message;
    }
    const input = tableInput(name);
    if (input) {
      if (!table) input.value = answer.ok ? (Object.is(answer.value, entry.value) ? entry.text : answer.text) : text;
      input.setAttribute('aria-invalid', answer.ok ? 'false' : 'true');
    }
    await checkSettings();
    return answer;
  }

  function setValue(name, value) {
    state.values[name] = value;
    delete state.errors[name];
    const entry = entryOf(name);
    const input = tableInput(name);
    if (input) {
      input.value = Object.is(value, entry.value) ? entry.text : String(value);
      input.setAttribute('aria-invalid', 'false');
    }
  }

  function setTaper(pressure) {
    state.taper = pressure;
    if (document.activeElement !== $('taper')) $('taper').value = String(pressure);
    for (const [on, top] of [['t_adjust_on', 't_adjust_top_hpa'], ['td_adjust_on', 'td_adjust_top_hpa']])
      if (state.values[on] !== 0 && state.values[on] !== null) setValue(top, pressure);
    checkSettings();
  }

  // The quick fields show the entries they stand for (not the one being typed in).
  function showQuick() {
    const show = (id, text) => { if (document.activeElement !== $(id)) $(id).value = text; };
    const v = state.values;
    const on = (name) => v[name] !== null && v[name] !== 0;
    show('t-max', on('t_adjust_on') && v.t_surface_c !== null ? String(v.t_surface_c) : '');
    show('td-max', on('td_adjust_on') && v.td_surface_c !== null ? String(v.td_surface_c) : '');
    const top = on('t_adjust_on') ? v.t_adjust_top_hpa : on('td_adjust_on') ? v.td_adjust_top_hpa : null;
    if (!state.taperAuto && top !== null) { show('taper', String(top)); state.taper = top; }
    if (v.cloud_radius_m !== null) show('radius', String(v.cloud_radius_m));
    $('ice').checked = on('ice_phase_on');
    const info = state.sounding && state.sounding.info;
    $('taper-help').textContent = info && info.lowestPressure !== null
      ? `As --surface: 150 hPa above the lowest level (${info.lowestPressure} hPa), ${info.lowestPressure - info.surfaceDepth} hPa.`
      : 'As --surface: 150 hPa above the lowest level.';
  }

  const quickErrors = {};

  function setUpQuick() {
    const adjustment = (id, on, value, top) => {
      $(id).addEventListener('input', () => edit(async () => {
        const text = $(id).value;
        if (text.trim() === '') {
          setValue(on, 0);
          delete quickErrors[id];
          markStale();
        } else {
          const answer = await ask('settingValue', value, text);
          if (!answer.ok) {
            quickErrors[id] = `${$(id).labels[0].textContent}: ${answer.message}`;
            $(id).setAttribute('aria-invalid', 'true');
          } else {
            delete quickErrors[id];
            $(id).setAttribute('aria-invalid', 'false');
            if (state.values[on] === 0 || state.values[on] === null) setValue(on, 1);
            setValue(value, answer.value);
            if (state.taper !== null) setValue(top, state.taper);
          }
          markStale();
        }
        await checkSettings();
      }));
    };
    adjustment('t-max', 't_adjust_on', 't_surface_c', 't_adjust_top_hpa');
    adjustment('td-max', 'td_adjust_on', 'td_surface_c', 'td_adjust_top_hpa');
    $('taper').addEventListener('input', () => edit(async () => {
      state.taperAuto = false;
      const answer = await ask('settingValue', 't_adjust_top_hpa', $('taper').value);
      if (!answer.ok) {
        quickErrors.taper = `${$('taper').labels[0].textContent}: ${answer.message}`;
        $('taper').setAttribute('aria-invalid', 'true');
      } else {
        delete quickErrors.taper;
        $('taper').setAttribute('aria-invalid', 'false');
        setTaper(answer.value);
      }
      markStale();
      await checkSettings();
    }));
    $('radius').addEventListener('input', () => edit(async () => {
      const answer = await setFromText('cloud_radius_m', $('radius').value, { table: false });
      $('radius').setAttribute('aria-invalid', answer.ok ? 'false' : 'true');
    }));
    $('ice').addEventListener('change', () => {
      const now = state.values.ice_phase_on;
      if ($('ice').checked) { if (now === 0 || now === null) setValue('ice_phase_on', 1); }
      else setValue('ice_phase_on', 0);
      markStale();
      checkSettings();
    });
    $('units').addEventListener('change', () => {
      if (state.last) showRun(state.last, { unitsOnly: true });
      updateHash();
    });
  }

  // What keeps the run from starting: texts that are no values, and the
  // core's checks of the settings (ranges, levels within the model). Shown
  // beside the quick fields; the table stays as the person left it.
  let checking = 0;
  async function checkSettings() {
    const mine = ++checking;
    const bad = [...Object.values(quickErrors), ...Object.values(state.errors)];
    let message = '';
    if (!bad.length && state.ready) {
      const answer = await ask('checkSettings', state.file.bytes, assignments());
      if (mine !== checking) return state.checkMessage === '';
      if (!answer.ok) message = answer.message;
    }
    state.checkMessage = [...bad, message].filter(Boolean).join('\n');
    const box = $('settings-errors');
    box.hidden = state.checkMessage === '';
    box.textContent = state.checkMessage;
    return state.checkMessage === '';
  }

  function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type: type || 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function setUpSettingsButtons() {
    $('save-settings').addEventListener('click', async () => {
      await edits;
      if (!(await checkSettings())) return;
      const answer = await ask('settingsBytes', state.file.bytes, assignments());
      if (answer.ok) download(answer.bytes, 'in_settings.dat');
      else showFailure(answer.message);
    });
    $('reset-settings').addEventListener('click', async () => {
      const file = await ask('settingsFile', defaultSettings, 'in_settings.dat');
      useSettings({ ...file, bytes: defaultSettings, name: 'in_settings.dat' });
      $('settings-status').textContent = 'The default settings.';
    });
    $('all-settings-link').addEventListener('click', () => { $('all-settings').open = true; });
    const input = $('settings-file');
    input.addEventListener('change', async () => {
      const file = input.files[0];
      if (!file) return;
      const bytes = new Uint8Array(await file.arrayBuffer());
      input.value = '';
      const answer = await ask('settingsFile', bytes, 'in_settings.dat');
      if (!answer.ok) {
        $('settings-status').textContent = '';
        const box = $('settings-errors');
        box.hidden = false;
        box.textContent = `${file.name} was not loaded. convcast: ${answer.message}`;
        return;
      }
      useSettings({ ...answer, bytes, name: file.name });
      $('settings-status').textContent = `Settings loaded from ${file.name}.` +
        (answer.notes.length ? ` ${answer.notes.join(' ')}` : '');
    });
  }

  // ---- the page's address: the settings and the sounding of a run --------

  function updateHash() {
    if (!state.file) return;
    const params = new URLSearchParams();
    const s = state.sounding;
    if (s && s.example !== undefined) params.set('example', String(s.example));
    else if (s && s.bytes.length <= 4000) { params.set('sounding', toBase64Url(s.bytes)); params.set('name', s.name); }
    if (s && s.index) params.set('index', String(s.index));
    const set = assignments().map((a) => `${a.name}:${a.value}`).join(',');
    if (set) params.set('set', set);
    if ($('units').value !== 'metric') params.set('units', $('units').value);
    const hash = `#${params.toString()}`;
    history.replaceState(null, '', hash);
    $('permalink').href = hash;
    $('permalink').hidden = !(s && (s.example !== undefined || s.bytes.length <= 4000));
  }

  async function fromHash() {
    const params = new URLSearchParams(location.hash.slice(1));
    if (params.get('units')) $('units').value = params.get('units');
    for (const item of (params.get('set') || '').split(',').filter(Boolean)) {
      const [name, value] = item.split(':');
      if (entryOf(name) && Number.isFinite(Number(value))) setValue(name, Number(value));
    }
    if (params.has('set')) {
      const v = state.values;
      state.taperAuto = !(v.t_adjust_on || v.td_adjust_on);
    }
    const index = Number(params.get('index') || 0);
    if (params.has('sounding')) {
      const name = params.get('name') || 'input.dat';
      $('example').value = '';
      await chooseSounding({ name, caseName: caseOf(name), bytes: fromBase64Url(params.get('sounding')),
        asIs: /\.dat$/i.test(name), index });
    } else {
      const example = Number(params.get('example') || 0);
      $('example').value = String(example);
      const e = CONVCAST_EXAMPLES.soundings[example] || CONVCAST_EXAMPLES.soundings[0];
      await chooseSounding({ name: e.file, caseName: e.case, label: e.label, example,
        bytes: fromBase64(e.base64), asIs: e.file.endsWith('.dat'), index });
    }
    showQuick();
  }

  // ---- the results ------------------------------------------------------

  function clearResults() {
    for (const url of state.urls) URL.revokeObjectURL(url);
    state.urls = [];
    for (const id of ['report-box', 'log-box', 'plot-box', 'indices-box', 'downloads-box', 'indices-notes-box',
      'forecast-box', 'diagram-box', 'stale'])
      $(id).hidden = true;
    $('results').classList.remove('stale');
    for (const a of document.querySelectorAll('#downloads a')) { a.hidden = true; a.removeAttribute('href'); }
    $('log').textContent = '';
    $('indices').textContent = '';
    showFailure('');
    showNotes([]);
    state.hasResults = false;
  }

  function offer(name, bytes, type) {
    const a = document.querySelector(`#downloads a[data-file="${name}"]`);
    const url = URL.createObjectURL(new Blob([bytes], { type: type || 'application/octet-stream' }));
    state.urls.push(url);
    a.href = url;
    a.download = name;
    a.hidden = false;
    a.textContent = `${name} (${bytes.length.toLocaleString('en')} bytes)`;
    $('downloads-box').hidden = false;
    return url;
  }

  function showReport(bytes) {
    const text = R.decode(bytes).replace(/\n$/, '');
    $('report-ru').textContent = text;
    $('report-en').textContent = R.english(text);
    $('report-box').hidden = false;
  }

  function showLog(bytes) {
    const { entries, other } = R.logEntries(R.decode(bytes));
    const list = $('log');
    list.textContent = '';
    for (const e of entries) {
      const item = document.createElement('li');
      item.className = e.severity;
      const ru = document.createElement('p');
      ru.lang = 'ru';
      ru.textContent = e.lines.join(' — ');
      const en = document.createElement('p');
      en.className = 'english';
      en.textContent = e.lines.map(R.englishLine).join(' — ');
      item.append(ru, en);
      list.appendChild(item);
    }
    for (const line of other) {
      const item = document.createElement('li');
      const ru = document.createElement('span');
      ru.lang = 'ru';
      ru.textContent = line;
      item.append(ru, ` (${R.englishLine(line)})`);
      list.appendChild(item);
    }
    $('log-box').hidden = false;
  }

  // ---- units (shown only; the files keep theirs) --------------------------

  const UNITS = {
    metric: { t: '°C', v: 'm/s', z: 'km' },
    us: { t: '°F', v: 'kt', z: 'kft' },
    aviation: { t: '°C', v: 'kt', z: 'kft' },
  };
  const units = () => UNITS[$('units').value] || UNITS.metric;
  const fmt = {
    t: (c, u = units()) => (u.t === '°F' ? c * 9 / 5 + 32 : c),
    v: (ms, u = units()) => (u.v === 'kt' ? ms * 3600 / 1852 : ms),
    z: (km, u = units()) => (u.z === 'kft' ? km / 0.3048 : km),
  };
  const num = (value, decimals) => (value === null || value === undefined ? '–' : Number(value).toFixed(decimals));

  function showSummary(answer) {
    const s = answer.summary;
    const u = units();
    const box = $('summary');
    box.textContent = '';
    const hail = (layer) => (layer ? `${num(fmt.z(layer.bottomKm), 1)}–${num(fmt.z(layer.topKm), 1)} ${u.z}` : 'none');
    const items = [
      ['Thunderstorm', s.thunderstorm ? 'forecast' : 'not forecast'],
      ['Highest cloud top', `${num(fmt.z(s.maxTopKm), 1)} ${u.z}`],
      ['Largest cloud thickness', `${num(fmt.z(s.maxThicknessKm), 1)} ${u.z}`],
      ['Strongest updraft', `${num(fmt.v(s.maxUpdraftMs), 1)} ${u.v}`],
      ['Dangerous hail (≥ 0.5 mm mean radius)', hail(s.dangerousHail)],
      ['Especially dangerous hail (≥ 1 mm)', hail(s.especiallyDangerousHail)],
      ['Freezing level', `${num(fmt.z(s.freezingLevelKm), 1)} ${u.z}`],
    ];
    for (const [term, value] of items) {
      const div = document.createElement('div');
      const dt = document.createElement('dt');
      dt.textContent = term;
      const dd = document.createElement('dd');
      dd.textContent = value;
      div.append(dt, dd);
      box.appendChild(div);
    }
    box.classList.toggle('storm', s.thunderstorm);
    $('forecast-box').hidden = false;
  }

  const INDEX_ROWS = [
    ['cape_jkg', 'CAPE', 'J/kg'], ['cin_jkg', 'CIN', 'J/kg'],
    ['lcl_pressure_hpa', 'LCL pressure', 'hPa'], ['lcl_height_m', 'LCL height', 'm'],
    ['lfc_pressure_hpa', 'LFC pressure', 'hPa'], ['lfc_height_m', 'LFC height', 'm'],
    ['el_pressure_hpa', 'EL pressure', 'hPa'], ['el_height_m', 'EL height', 'm'],
    ['start_pressure_hpa', 'start pressure', 'hPa'],
  ];
  const INDEX_VALUES = [
    ['lifted_index', 'lifted index', 'K'], ['showalter_index', 'Showalter index', 'K'], ['k_index', 'K index', ''],
    ['totals_totals', 'totals totals', ''], ['precipitable_water_mm', 'precipitable water', 'mm'],
    ['thickness_1000_500_m', '1000–500 hPa thickness', 'm'], ['freezing_level_m', 'freezing level', 'm'],
    ['wet_bulb_zero_m', 'wet-bulb zero', 'm'],
  ];
  const WIND_VALUES = [
    ['bulk_shear_0_1_ms', '0–1 km bulk shear', 'v'], ['bulk_shear_0_3_ms', '0–3 km bulk shear', 'v'],
    ['bulk_shear_0_6_ms', '0–6 km bulk shear', 'v'], ['effective_bulk_shear_ms', 'effective bulk shear', 'v'],
    ['srh_0_1_m2s2', '0–1 km storm-relative helicity', 'm²/s²'], ['srh_0_3_m2s2', '0–3 km storm-relative helicity', 'm²/s²'],
    ['effective_srh_m2s2', 'effective helicity', 'm²/s²'],
    ['right_mover', 'Bunkers right mover', 'motion'], ['left_mover', 'Bunkers left mover', 'motion'],
    ['effective_inflow', 'effective inflow layer', 'layer'],
    ['lapse_rate_700_500_kkm', '700–500 hPa lapse rate', 'K/km'],
    ['ship', 'SHIP (significant hail)', ''], ['scp', 'SCP (supercell composite)', ''], ['stp', 'STP (significant tornado)', ''],
  ];
  const PARCELS = [['surface', 'surface'], ['mixed_layer', 'mixed layer'], ['most_unstable', 'most unstable']];

  function table(caption, headers, rows, className) {
    const t = document.createElement('table');
    if (className) t.className = className;
    t.createCaption().textContent = caption;
    const head = t.createTHead().insertRow();
    for (const h of headers) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = h;
      head.appendChild(th);
    }
    const body = t.createTBody();
    for (const row of rows) {
      const tr = body.insertRow();
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = row[0];
      tr.appendChild(th);
      for (const cell of row.slice(1)) {
        const td = tr.insertCell();
        td.textContent = cell === null || cell === undefined ? '–' : String(cell);
        td.className = 'number';
      }
    }
    const scroll = document.createElement('div');
    scroll.className = 'table-scroll';
    scroll.appendChild(t);
    return scroll;
  }

  function windCell(w, key, kind) {
    const u = units();
    if (kind === 'v') return w[key] === null ? null : `${num(fmt.v(Number(w[key])), 1)} ${u.v}`;
    if (kind === 'motion') {
      const d = w[`${key}_direction_deg`];
      const s = w[`${key}_speed_ms`];
      return d === null || s === null ? null : `from ${d}° at ${num(fmt.v(Number(s)), 1)} ${u.v}`;
    }
    if (kind === 'layer') {
      const b = w[`${key}_bottom_hpa`];
      const t = w[`${key}_top_hpa`];
      return b === null || t === null ? null : `${b}–${t} hPa`;
    }
    return w[key] === null ? null : `${w[key]}${kind ? ` ${kind}` : ''}`;
  }

  function showIndices(json, tableText) {
    const sets = [['as observed', json]];
    if (json.adjusted) sets.push(['as adjusted by the settings', json.adjusted]);
    const box = $('indices');
    box.textContent = '';
    for (const [name, set] of sets) {
      const rows = INDEX_ROWS
        .filter(([key]) => PARCELS.some(([p]) => set[p] && key in set[p]))
        .map(([key, label, unit]) => [`${label}${unit ? ` (${unit})` : ''}`, ...PARCELS.map(([p]) => (set[p] ? set[p][key] : null))]);
      box.appendChild(table(`Parcels of the sounding ${name}`, ['', ...PARCELS.map(([, l]) => l)], rows));
    }
    const rows = INDEX_VALUES.map(([key, label, unit]) => [`${label}${unit ? ` (${unit})` : ''}`, ...sets.map(([, set]) => set[key])]);
    box.appendChild(table('Stability indices', ['', ...sets.map(([name]) => name)], rows));
    const windSets = sets.filter(([, set]) => set.winds);
    if (windSets.length) {
      const windRows = WIND_VALUES.map(([key, label, kind]) => [label, ...windSets.map(([, set]) => windCell(set.winds, key, kind))]);
      box.appendChild(table(`Wind parameters (${json.winds.wind_level_count} winds)`, ['', ...windSets.map(([name]) => name)],
        windRows, 'winds-table'));
    }
    $('indices-box').hidden = false;
    const at = tableText ? tableText.indexOf('Missing values:') : -1;
    if (at >= 0) {
      $('indices-notes').textContent = tableText.slice(at + 'Missing values:'.length).replace(/^\n/, '').trimEnd();
      $('indices-notes-box').hidden = false;
    }
  }

  function showDiagrams(answer) {
    const u = units();
    ConvcastSkewT.skewT($('skewt'), {
      observed: answer.observed, plot: answer.plot, units: u, fmt,
      readout: (text) => { $('readout').textContent = text; },
    });
    const hodo = answer.plot.hodograph;
    $('hodo-figure').hidden = !hodo;
    if (hodo) ConvcastSkewT.hodograph($('hodograph'), { hodograph: hodo, units: u, fmt });
    $('diagram-box').hidden = false;
  }

  // What a run gave: the whole of it, or again in other units.
  function showRun(answer, { unitsOnly = false } = {}) {
    const completed = answer.status === 0 || answer.status === 3;
    if (completed && answer.summary) showSummary(answer);
    if (answer.indicesJson) showIndices(JSON.parse(answer.indicesJson.replace(/(:\s*)(-?\d[\d.eE+-]*)/g, '$1"$2"')), answer.indicesTable);
    if (completed && answer.plot) showDiagrams(answer);
    if (unitsOnly) return;
    if (answer.report && completed) { showReport(answer.report); offer('output.dat', answer.report); }
    if (answer.errorLog) { showLog(answer.errorLog); offer('error.log', answer.errorLog); }
    if (answer.fort99) offer('fort.99', answer.fort99);
    if (answer.trace) offer('trace.csv', answer.trace, 'text/csv');
    if (answer.svg) {
      const url = offer('case.svg', answer.svg, 'image/svg+xml');
      $('plot').src = url;
      $('plot-link').href = url;
      $('plot').alt = 'The page that convcast plot draws: a Skew-T diagram of the sounding, a time-height section of the cloud and the report.';
      $('plot-box').hidden = false;
    }
    const info = state.sounding.info;
    if (!state.sounding.asIs) offer('input.dat', info.inputDat);
    if (info.windDat) offer('wind.dat', new TextEncoder().encode(info.windDat));
    if (answer.settingsFile) offer('in_settings.dat', answer.settingsFile);
  }

  async function run() {
    if (state.running || !state.ready) return;
    const s = state.sounding;
    if (!s) { showFailure('Choose a sounding file or an example first.'); return; }
    state.running = true;
    $('run').disabled = true;
    await edits;
    clearResults();
    $('no-results').hidden = true;
    $('run-status').textContent = 'Running the model…';
    const started = performance.now();
    let status = null;
    try {
      if (!s.info) {
        const info = await ask('readSounding', s.bytes, s.name, s.asIs, s.index || 0);
        if (!info.ok) { showFailure(info.message); return; }
        s.info = info;
      }
      if (!(await checkSettings())) {
        showFailure(`The run did not start: ${state.checkMessage}`);
        return;
      }
      const info = s.info;
      const { answer, ms } = await call('run', {
        settings: state.file.bytes, assignments: assignments(), inputDat: info.inputDat, windDat: info.windDat || '',
        caseName: s.caseName || caseOf(s.name), station: info.station || info.description || '', time: info.time || '',
        trace: true,
      });
      if (!answer.ok) { showFailure(answer.message); return; }
      status = answer.status;
      state.last = answer;
      state.hasResults = true;
      const where = [info.station || info.description, info.time].filter(Boolean).join(', ');
      $('forecast-title').textContent = `Forecast — ${where || s.label || s.name}`;
      showNotes(answer.notes);
      showRun(answer);
      if (answer.message) showFailure(`convcast: ${answer.message}`);
      else $('results-heading').focus({ preventScroll: true });
      document.body.dataset.runMs = String(Math.round(ms));
    } finally {
      state.running = false;
      $('run').disabled = false;
      const seconds = ((performance.now() - started) / 1000).toFixed(1);
      const outcome = status === 0 ? 'completed' : status === 3 ? 'completed, but the model became unstable'
        : status === null ? 'did not start' : `stopped (exit status ${status})`;
      $('run-status').textContent = `The run ${outcome}, ${seconds} s.`;
      updateHash();
      document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
    }
  }

  // ---- start ------------------------------------------------------------

  setUpExamples();
  setUpSoundingInputs();
  setUpQuick();
  setUpSettingsButtons();
  $('run').addEventListener('click', run);
  setUpWorker();
  workerReady.then(async () => {
    const file = await ask('settingsFile', defaultSettings, 'in_settings.dat');
    useSettings({ ...file, bytes: defaultSettings, name: 'in_settings.dat' });
    await fromHash();
    state.hasResults = false;
    $('run').disabled = false;
    $('run-status').textContent = 'Ready.';
  });
})();
