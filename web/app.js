// The page: chooses the sounding and the settings, hands them to the worker
// that runs convcast, and shows what the program wrote.
/* global ConvcastSettings, ConvcastReport, CONVCAST_EXAMPLES */
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const S = ConvcastSettings;
  const R = ConvcastReport;

  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const defaultSettings = fromBase64(CONVCAST_EXAMPLES.settings);

  const state = {
    sounding: null,      // {name, bytes, asIs, caseName, label}
    parsed: null,        // the settings file as read (template of what is saved)
    settingsName: 'in_settings.dat',
    texts: {},           // name -> the text in its input
    runId: 0,
    running: false,
    ready: false,
    urls: [],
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

  // Served over HTTP: worker.js, which loads convcast.js and its .wasm. Opened
  // as a file, nothing can be fetched and no worker script loaded by its
  // address: the worker is made from one script that holds the program too.
  async function startWorker() {
    if (location.protocol === 'file:') {
      await loadScript('convcast-inline.js');
      const blob = new Blob([self.CONVCAST_WORKER_SOURCE], { type: 'text/javascript' });
      return new Worker(URL.createObjectURL(blob));
    }
    return new Worker('worker.js');
  }

  let worker = null;
  const pending = new Map();  // id -> handler of that job's messages

  async function setUpWorker() {
    try {
      worker = await startWorker();
    } catch (e) {
      fatal(`convcast could not be started: ${e.message}`);
      return;
    }
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'ready') {
        state.ready = true;
        $('run').disabled = false;
        $('run-status').textContent = 'Ready.';
        return;
      }
      if (message.type === 'fatal' && message.id === undefined) {
        fatal(message.message);
        return;
      }
      const handler = pending.get(message.id);
      if (handler) handler(message);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const text = `convcast stopped: ${event.message || 'the worker failed'}`;
      // The jobs it had end with that message, and a new worker takes the next ones.
      for (const handler of [...pending.values()]) {
        handler({ type: 'fatal', message: text });
        handler({ type: 'done' });
      }
      pending.clear();
      worker.terminate();
      state.ready = false;
      fatal(text);
      setUpWorker();
    };
  }

  function fatal(text) {
    state.running = false;
    $('progress-box').hidden = true;
    $('run').disabled = !state.ready;
    $('run-status').textContent = text;
    $('no-results').hidden = true;
    showMessage(text);
  }

  function job(message, onMessage) {
    const id = ++state.runId;
    return new Promise((resolve) => {
      pending.set(id, (m) => {
        if (onMessage(m)) {
          pending.delete(id);
          resolve();
        }
      });
      worker.postMessage({ ...message, id });
    });
  }

  // ---- the sounding -----------------------------------------------------

  function chooseSounding(sounding) {
    state.sounding = sounding;
    const how = sounding.asIs ? 'read as input.dat' : 'read by convcast import';
    $('sounding-status').textContent = `Sounding: ${sounding.label || sounding.name} (${sounding.bytes.length} bytes, ${how}).`;
  }

  function setUpExamples() {
    const select = $('example');
    const none = new Option('—', '');
    select.add(none);
    CONVCAST_EXAMPLES.soundings.forEach((example, i) => select.add(new Option(example.label, String(i))));
    select.addEventListener('change', () => {
      if (select.value === '') return;
      const example = CONVCAST_EXAMPLES.soundings[Number(select.value)];
      $('sounding-file').value = '';
      chooseSounding({
        name: example.file, caseName: example.case, label: example.label,
        bytes: fromBase64(example.base64), asIs: example.file.endsWith('.dat'),
      });
    });
    select.value = '0';
    select.dispatchEvent(new Event('change'));
  }

  async function fileChosen(file) {
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    $('example').value = '';
    chooseSounding({ name: file.name, bytes, asIs: /\.dat$/i.test(file.name) });
  }

  function setUpSoundingFile() {
    const input = $('sounding-file');
    input.addEventListener('change', () => fileChosen(input.files[0]));
    const zone = $('drop-zone');
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('dragging');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
    // A file dropped anywhere on the page is the sounding (not a page the browser opens instead).
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('dragging');
      if (event.dataTransfer.files.length) fileChosen(event.dataTransfer.files[0]);
    });
  }

  // ---- the settings -----------------------------------------------------

  const entry = (name) => state.parsed.entries.find((e) => e.name === name);
  const inputOf = (name) => document.querySelector(`#settings-table input[data-name="${name}"]`);

  // The value of a setting as it stands in the page, or null when its text is not a number of its type.
  function valueOf(name) {
    const e = entry(name);
    const text = state.texts[name].trim();
    return text === e.text ? e.value : S.parseValue(text, e.type);
  }

  function useSettings(parsed, name) {
    state.parsed = parsed;
    state.settingsName = name;
    state.texts = {};
    for (const e of parsed.entries) state.texts[e.name] = e.text;
    buildTable();
    showQuick();
    checkSettings();
  }

  function buildTable() {
    const body = $('settings-table').tBodies[0];
    body.textContent = '';
    for (const e of state.parsed.entries) {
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
      input.inputMode = e.type === 'int' ? 'numeric' : 'decimal';
      input.dataset.name = e.name;
      input.value = state.texts[e.name];
      input.setAttribute('aria-labelledby', `setting-${e.name}`);
      input.setAttribute('aria-describedby', `unit-${e.name} meaning-${e.name}`);
      input.addEventListener('input', () => {
        state.texts[e.name] = input.value;
        showQuick();
        checkSettings();
      });
      row.insertCell().appendChild(input);
      const unit = row.insertCell();
      unit.id = `unit-${e.name}`;
      unit.textContent = e.unit || '—';
      const meaning = row.insertCell();
      meaning.id = `meaning-${e.name}`;
      meaning.textContent = e.label + (e.type === 'int' ? ' (integer)' : '');
      const comment = row.insertCell();
      comment.lang = 'ru';
      comment.className = 'comment';
      comment.textContent = e.comments.join(' ');
    }
  }

  function setText(name, text) {
    state.texts[name] = text;
    const input = inputOf(name);
    if (input) input.value = text;
  }

  // The quick fields show the entries they stand for.
  function showQuick() {
    const on = (name) => { const v = valueOf(name); return v !== null && v !== 0; };
    $('t-max').value = on('t_adjust_on') && valueOf('t_surface_c') !== null ? String(valueOf('t_surface_c')) : '';
    $('td-max').value = on('td_adjust_on') && valueOf('td_surface_c') !== null ? String(valueOf('td_surface_c')) : '';
    const radius = valueOf('cloud_radius_m');
    if (document.activeElement !== $('radius')) $('radius').value = radius === null ? '' : String(radius);
    $('ice').checked = on('ice_phase_on');
  }

  function setUpQuick() {
    const adjust = (field, switchName, valueName) => {
      $(field).addEventListener('change', () => {
        const text = $(field).value.trim();
        if (text === '') {
          setText(switchName, '0');
        } else {
          if (valueOf(switchName) === 0 || valueOf(switchName) === null) setText(switchName, '1');
          setText(valueName, text);
        }
        checkSettings();
      });
    };
    adjust('t-max', 't_adjust_on', 't_surface_c');
    adjust('td-max', 'td_adjust_on', 'td_surface_c');
    $('radius').addEventListener('input', () => {
      setText('cloud_radius_m', $('radius').value.trim());
      checkSettings();
    });
    $('ice').addEventListener('change', () => {
      const now = valueOf('ice_phase_on');
      if ($('ice').checked) { if (now === 0 || now === null) setText('ice_phase_on', '1'); }
      else setText('ice_phase_on', '0');
      checkSettings();
    });
  }

  // The entries whose text is no number of their type; shown, and the run waits for them.
  function checkSettings() {
    const bad = [];
    for (const e of state.parsed.entries) {
      const ok = valueOf(e.name) !== null;
      const input = inputOf(e.name);
      if (input) input.setAttribute('aria-invalid', ok ? 'false' : 'true');
      if (!ok) bad.push(`entry ${e.position} (${e.name}): "${state.texts[e.name]}", expected ` +
        (e.type === 'int' ? 'an integer (digits, no decimal point or exponent)' : 'a finite real number'));
    }
    const box = $('settings-errors');
    box.hidden = bad.length === 0;
    box.textContent = bad.join('; ');
    if (bad.length) $('all-settings').open = true;
    return bad.length === 0;
  }

  function settingsBytes() {
    const values = {};
    for (const e of state.parsed.entries) values[e.name] = valueOf(e.name);
    return S.withValues(state.parsed, values);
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
    $('save-settings').addEventListener('click', () => {
      if (!checkSettings()) return;
      download(settingsBytes(), 'in_settings.dat');
    });
    $('reset-settings').addEventListener('click', () => {
      useSettings(S.parse(defaultSettings), 'in_settings.dat');
      $('settings-status').textContent = 'The default settings.';
    });
    const input = $('settings-file');
    input.addEventListener('change', async () => {
      const file = input.files[0];
      if (!file) return;
      const bytes = new Uint8Array(await file.arrayBuffer());
      input.value = '';
      let parsed;
      try {
        parsed = S.parse(bytes);
      } catch (e) {
        // The program says what is wrong with the file.
        const sounding = state.sounding && state.sounding.asIs ? state.sounding.bytes
          : fromBase64(CONVCAST_EXAMPLES.soundings[0].base64);
        let said = '';
        if (worker && state.ready) {
          await job({ type: 'check-settings', settings: bytes, sounding }, (m) => {
            if (m.type === 'checked') { said = m.stderr.trim(); return true; }
            return m.type === 'fatal';
          });
        }
        $('settings-status').textContent = '';
        showSettingsError(`${file.name} was not loaded. ${said || `convcast: in_settings.dat: ${e.message}`}`);
        return;
      }
      useSettings(parsed, file.name);
      $('settings-status').textContent = `Settings loaded from ${file.name}.`;
    });
  }

  function showSettingsError(text) {
    const box = $('settings-errors');
    box.hidden = false;
    box.textContent = text;
  }

  // ---- the run ----------------------------------------------------------

  function showMessage(text) {
    const box = $('message');
    box.hidden = !text;
    box.textContent = text || '';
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

  function clearResults() {
    for (const url of state.urls) URL.revokeObjectURL(url);
    state.urls = [];
    for (const id of ['report-box', 'log-box', 'plot-box', 'indices-box', 'downloads-box', 'indices-notes-box'])
      $(id).hidden = true;
    for (const a of document.querySelectorAll('#downloads a')) { a.hidden = true; a.removeAttribute('href'); }
    $('console').textContent = '';
    $('log').textContent = '';
    $('indices').textContent = '';
    $('trace-status').textContent = '';
    showMessage('');
    showNotes([]);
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

  function printed(step, m) {
    const lines = [`${m.folder}$ ${['convcast', ...m.args].join(' ')}  → exit status ${m.status}  (${Math.round(m.ms)} ms)`];
    if (m.stdout && step !== 'indices-json' && step !== 'indices') lines.push(m.stdout.trimEnd());
    if (m.stderr) lines.push(m.stderr.trimEnd());
    $('console').textContent += lines.join('\n') + '\n\n';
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
      item.className = 'done';
      const ru = document.createElement('span');
      ru.lang = 'ru';
      ru.textContent = line;
      item.append(ru, ` (${R.englishLine(line)})`);
      list.appendChild(item);
    }
    if (!entries.length && !other.length) {
      const item = document.createElement('li');
      item.textContent = 'error.log is empty.';
      list.appendChild(item);
    }
    $('log-box').hidden = false;
  }

  const INDEX_ROWS = [
    ['start_pressure_hpa', 'start pressure', 'hPa'], ['cape_jkg', 'CAPE', 'J/kg'], ['cin_jkg', 'CIN', 'J/kg'],
    ['lcl_pressure_hpa', 'LCL pressure', 'hPa'], ['lcl_temperature_k', 'LCL temperature', 'K'],
    ['lcl_height_m', 'LCL height', 'm'], ['lfc_pressure_hpa', 'LFC pressure', 'hPa'], ['lfc_height_m', 'LFC height', 'm'],
    ['el_pressure_hpa', 'EL pressure', 'hPa'], ['el_height_m', 'EL height', 'm'],
    ['mean_potential_temperature_k', 'mean potential temperature', 'K'], ['mean_mixing_ratio_gkg', 'mean mixing ratio', 'g/kg'],
  ];
  const INDEX_VALUES = [
    ['lifted_index', 'lifted index', 'K'], ['lifted_index_virtual', 'lifted index (virtual temperature)', 'K'],
    ['showalter_index', 'Showalter index', 'K'], ['k_index', 'K index', ''], ['cross_totals', 'cross totals', ''],
    ['vertical_totals', 'vertical totals', ''], ['totals_totals', 'totals totals', ''],
    ['precipitable_water_mm', 'precipitable water', 'mm'], ['thickness_1000_500_m', '1000–500 hPa thickness', 'm'],
    ['freezing_level_m', 'freezing level', 'm'], ['wet_bulb_zero_m', 'wet-bulb zero', 'm'],
  ];
  const PARCELS = [['surface', 'surface'], ['mixed_layer', 'mixed layer'], ['most_unstable', 'most unstable']];

  const cellText = (value) => (value === null || value === undefined ? '–' : String(value));

  function table(caption, headers, rows) {
    const t = document.createElement('table');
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
        td.textContent = cellText(cell);
        td.className = 'number';
      }
    }
    const scroll = document.createElement('div');
    scroll.className = 'table-scroll';
    scroll.appendChild(t);
    return scroll;
  }

  function showIndices(json) {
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
    $('indices-box').hidden = false;
  }

  function showIndicesNotes(text) {
    const at = text.indexOf('Missing values:');
    if (at < 0) return;
    $('indices-notes').textContent = text.slice(at + 'Missing values:'.length).replace(/^\n/, '').trimEnd();
    $('indices-notes-box').hidden = false;
  }

  async function run() {
    if (state.running || !state.ready) return;
    if (!state.sounding) {
      showMessage('Choose a sounding file or an example first.');
      $('no-results').hidden = true;
      return;
    }
    if (!checkSettings()) return;
    state.running = true;
    $('run').disabled = true;
    clearResults();
    $('no-results').hidden = true;
    $('progress-box').hidden = false;
    $('progress').value = 0;
    const started = performance.now();
    const messages = [];
    let status = null;
    const say = (text) => { $('run-status').textContent = text; $('progress-text').textContent = text; };
    say('Starting');

    const settings = settingsBytes();
    await job({ type: 'run', sounding: state.sounding, settings }, (m) => {
      if (m.type === 'progress') {
        $('progress').value = Math.round(m.fraction * 100);
        say(`${m.text}…`);
        return false;
      }
      if (m.type === 'fatal') { messages.push(m.message); return false; }
      if (m.type === 'done') return true;
      if (m.type !== 'step') return false;
      printed(m.step, m);
      const files = m.files || {};
      if (m.step === 'import') {
        if (m.status !== 0) { messages.push(m.stderr.trim()); status = m.status; }
        if (files['input.dat']) offer('input.dat', files['input.dat']);
      } else if (m.step === 'run') {
        status = m.status;
        showNotes(R.notes(m.stderr));
        if (m.status !== 0) messages.push(m.stderr.trim() || `convcast ended with exit status ${m.status}`);
        if (files['output.dat'] && (m.status === 0 || m.status === 3)) {
          showReport(files['output.dat']);
          offer('output.dat', files['output.dat']);
        }
        if (files['error.log']) { showLog(files['error.log']); offer('error.log', files['error.log']); }
        if (files['fort.99']) offer('fort.99', files['fort.99']);
        $('results-heading').focus();
      } else if (m.step === 'indices-json') {
        // Numbers kept as the program wrote them ("294.10", not 294.1).
        if (m.status === 0) showIndices(JSON.parse(m.stdout.replace(/(:\s*)(-?\d[\d.eE+-]*)/g, '$1"$2"')));
      } else if (m.step === 'indices') {
        if (m.status === 0) showIndicesNotes(m.stdout);
      } else if (m.step === 'plot') {
        if (m.status !== 0 && m.status !== 3) messages.push(m.stderr.trim());
        if (files['case.svg']) {
          const url = offer('case.svg', files['case.svg'], 'image/svg+xml');
          const img = $('plot');
          img.src = url;
          $('plot-link').href = url;
          img.alt = `The page that convcast plot draws for ${state.sounding.caseName || state.sounding.name}: ` +
            'a Skew-T diagram of the sounding, a time-height section of the cloud and the report.';
          $('plot-box').hidden = false;
        }
        $('trace-status').textContent = 'Writing trace.csv…';
      } else if (m.step === 'trace') {
        if (files['trace.csv']) offer('trace.csv', files['trace.csv'], 'text/csv');
        $('trace-status').textContent = m.status === 0 || m.status === 3 ? '' : m.stderr.trim();
      }
      showMessage(messages.filter(Boolean).join('\n'));
      return false;
    });
    state.running = false;
    $('run').disabled = false;
    $('progress-box').hidden = true;
    const seconds = ((performance.now() - started) / 1000).toFixed(1);
    const outcome = status === 0 ? 'completed' : status === 3 ? 'completed, but the model became unstable'
      : status === null ? 'did not run' : `stopped (exit status ${status})`;
    $('run-status').textContent = `The run ${outcome}, ${seconds} s.`;
    document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
  }

  // ---- start ------------------------------------------------------------

  setUpExamples();
  setUpSoundingFile();
  setUpQuick();
  setUpSettingsButtons();
  useSettings(S.parse(defaultSettings), 'in_settings.dat');
  $('run').addEventListener('click', run);
  setUpWorker();
})();
