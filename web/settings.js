// in_settings.dat in the page: the 53 entries by name, type and unit, read
// from the file's bytes as the program reads them, and written back by
// changing only the value of an entry whose number changed, so that every
// other byte (the Windows-1251 comments, the line ends, a remark after a
// value) stays as it was.
//
// Loaded as a classic script in the page (ConvcastSettings) and required by
// the node tests.
(function (root, factory) {
  const api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.ConvcastSettings = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  // Position order, as the program reads them. int: digits only; real: any number.
  const FIELDS = [
    ['reserved_01', 'int', 'Reserved (not used)'],
    ['reserved_02', 'int', 'Reserved (not used)'],
    ['thinning_on', 'int', 'Thinning of the sounding'],
    ['thinning_min_dp_hpa', 'real', 'Smallest pressure step kept by the thinning'],
    ['t_adjust_on', 'int', 'Surface temperature adjustment'],
    ['t_surface_c', 'real', 'Surface temperature of the adjustment'],
    ['t_adjust_top_hpa', 'real', 'Pressure where the temperature adjustment falls to zero'],
    ['td_adjust_on', 'int', 'Surface dew-point adjustment'],
    ['td_surface_c', 'real', 'Surface dew point of the adjustment'],
    ['td_adjust_top_hpa', 'real', 'Pressure where the dew-point adjustment falls to zero'],
    ['ice_phase_on', 'int', 'Ice phase of the microphysics'],
    ['dz_m', 'real', 'Height step of the model'],
    ['nz', 'int', 'Number of model levels'],
    ['dt_s', 'real', 'Time step of the model'],
    ['step_count', 'int', 'Number of time steps'],
    ['surface_excess_k', 'real', 'Temperature excess of the lowest level at the start'],
    ['surface_excess_end_min', 'real', 'Time when the initial excess is removed'],
    ['surface_cooling_on', 'int', 'Cooling of the lowest level'],
    ['surface_cooling_end_min', 'real', 'Last moment of the cooling'],
    ['surface_cooling_period_min', 'real', 'Period over which the cooling accumulates'],
    ['surface_cooling_k', 'real', 'Cooling over the period'],
    ['impulse_bottom_level', 'int', 'Lowest level of the updraft impulse'],
    ['impulse_top_level', 'int', 'Highest level of the updraft impulse'],
    ['impulse_time_min', 'real', 'Time of the updraft impulse'],
    ['impulse_updraft_ms', 'real', 'Amplitude of the updraft impulse'],
    ['forcing_level', 'int', 'Level of the constant acceleration'],
    ['forcing_accel', 'real', 'Constant acceleration at that level'],
    ['forcing_end_min', 'real', 'Last moment of the constant acceleration'],
    ['bottom_updraft_ms', 'real', 'Vertical velocity at the lowest level'],
    ['moisture_bottom_level', 'int', 'Lowest level of the moisture impulse'],
    ['moisture_top_level', 'int', 'Highest level of the moisture impulse'],
    ['moisture_time_min', 'real', 'Time of the moisture impulse'],
    ['cloud_radius_m', 'real', 'Cloud radius'],
    ['mixing_coefficient', 'real', 'Lateral mixing coefficient'],
    ['mixing_thickness_km', 'real', 'Cloud thickness above which the mixing weakens'],
    ['reserved_36', 'int', 'Reserved (not used)'],
    ['hail_density_gcm3', 'real', 'Hail density'],
    ['hail_collection_eff', 'real', 'Collection efficiency of cloud droplets by hail'],
    ['riming_loss_fraction', 'real', 'Fraction lost in riming'],
    ['melt_rate_factor', 'real', 'Factor of the hail melting rate'],
    ['rain_evap_factor', 'real', 'Factor of the rain evaporation rate'],
    ['hail_evap_factor', 'real', 'Factor of the hail evaporation rate'],
    ['humidity_from_rh', 'int', 'Humidity recomputed from the relative humidity'],
    ['transfer_step', 'real', 'Step of the transfer of cloud water into rain'],
    ['transfer_bottom_m', 'real', 'Bottom of the transfer layer'],
    ['transfer_top_m', 'real', 'Top of the transfer layer'],
    ['transfer_fraction', 'real', 'Fraction of the cloud water turned into rain'],
    ['reserved_48', 'int', 'Reserved (not used)'],
    ['band_bottom_m', 'real', 'Bottom of the accelerated layer'],
    ['band_top_m', 'real', 'Top of the accelerated layer'],
    ['band_start_min', 'real', 'Start of the acceleration in the layer'],
    ['band_end_min', 'real', 'End of the acceleration in the layer'],
    ['band_accel', 'real', 'Acceleration in the layer'],
  ].map(([name, type, label], i) => ({ position: i + 1, name, type, label, unit: unitOf(name) }));

  // The unit of a setting: from the suffix of its name, else from this table.
  function unitOf(name) {
    const named = {
      nz: 'levels', step_count: 'steps', transfer_step: 'step number',
      forcing_accel: 'm/s²', band_accel: 'm/s²',
    };
    if (named[name]) return named[name];
    if (/^reserved_/.test(name)) return '';
    if (/_on$/.test(name) || name === 'humidity_from_rh') return '0 off, else on';
    if (/_level$/.test(name)) return 'model level';
    const suffixes = [
      ['_hpa', 'hPa'], ['_gcm3', 'g/cm³'], ['_min', 'min'], ['_ms', 'm/s'], ['_km', 'km'],
      ['_c', '°C'], ['_k', 'K'], ['_m', 'm'], ['_s', 's'],
    ];
    for (const [suffix, unit] of suffixes) if (name.endsWith(suffix)) return unit;
    return '1';  // a factor, a fraction or a coefficient
  }

  const isBlank = (c) => c === 0x20 || c === 0x09 || c === 0x0d;

  // The lines of the file: the offsets of each line's text (without "\n" and
  // the "\r" before it), numbered from 1.
  function splitLines(bytes) {
    const lines = [];
    let start = 0, number = 0;
    while (start < bytes.length) {
      let end = bytes.indexOf(0x0a, start);
      if (end < 0) end = bytes.length;
      let textEnd = end;
      if (textEnd > start && bytes[textEnd - 1] === 0x0d) --textEnd;
      lines.push({ number: ++number, start, end: textEnd });
      start = end + 1;
    }
    return lines;
  }

  const asciiOf = (bytes, start, end) => String.fromCharCode.apply(null, bytes.subarray(start, end));

  // The program's number grammar: sign, digits with a point, exponent e/E/d/D.
  const REAL = /^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$/;
  const INTEGER = /^[+-]?\d+$/;

  // The value of an item, or null when the program would refuse it.
  function parseValue(text, type) {
    if (type === 'int') {
      if (!INTEGER.test(text)) return null;
      const value = Number(text);
      return value >= -2147483648 && value <= 2147483647 ? value : null;
    }
    if (!REAL.test(text)) return null;
    const value = Number(text.replace(/[dD]/, 'e'));
    return Number.isFinite(value) ? value : null;
  }

  // Reads the entries as the program does: blank lines passed over, two
  // comment lines, then the value, the first item of its line (ended by a
  // blank or a comma). Throws an Error naming the entry when the file ends
  // early or a value cannot be read (the program's own message is the one
  // shown; this one only says that the file is not usable).
  function parse(bytes) {
    bytes = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const lines = splitLines(bytes);
    let next = 0;
    const nextLine = () => {
      while (next < lines.length) {
        const line = lines[next++];
        let blank = true;
        for (let i = line.start; i < line.end; ++i) if (!isBlank(bytes[i])) { blank = false; break; }
        if (!blank) return line;
      }
      return null;
    };
    const decoder = new TextDecoder('windows-1251');
    const entries = FIELDS.map((field) => {
      const comments = [];
      for (let c = 0; c < 2; ++c) {
        const line = nextLine();
        if (!line) throw new Error(`the file ends before entry ${field.position} (${field.name})`);
        comments.push(decoder.decode(bytes.subarray(line.start, line.end)));
      }
      const line = nextLine();
      if (!line) throw new Error(`the file ends before the value of entry ${field.position} (${field.name})`);
      let itemStart = line.start;
      while (itemStart < line.end && isBlank(bytes[itemStart])) ++itemStart;
      let itemEnd = itemStart;
      while (itemEnd < line.end && !isBlank(bytes[itemEnd]) && bytes[itemEnd] !== 0x2c) ++itemEnd;
      const text = asciiOf(bytes, itemStart, itemEnd);
      const value = parseValue(text, field.type);
      if (value === null)
        throw new Error(`line ${line.number}: entry ${field.position} (${field.name}): "${text}" is not ${field.type === 'int' ? 'an integer' : 'a number'}`);
      return { ...field, comments, line: line.number, itemStart, itemEnd, text, value };
    });
    return { bytes, entries };
  }

  // std::to_chars of a double: the fewest significant digits that read back
  // as the value, in fixed or exponent form, whichever is shorter (fixed on a
  // tie); a whole number in fixed form with all the digits of its exact value.
  function shortestText(value) {
    if (value === 0) return Object.is(value, -0) ? '-0' : '0';
    const negative = value < 0;
    const [mantissa, exponentText] = Math.abs(value).toExponential().split('e');
    const digits = mantissa.replace('.', '');
    const exponent = Number(exponentText);
    const magnitude = Math.abs(exponent);
    const exponentForm = digits[0] + (digits.length > 1 ? '.' + digits.slice(1) : '') +
      (exponent < 0 ? 'e-' : 'e+') + (magnitude < 10 ? '0' : '') + magnitude;
    let fixedForm;
    if (exponent >= digits.length - 1) fixedForm = BigInt(Math.abs(value)).toString();
    else if (exponent >= 0) fixedForm = digits.slice(0, exponent + 1) + '.' + digits.slice(exponent + 1);
    else fixedForm = '0.' + '0'.repeat(-exponent - 1) + digits;
    return (negative ? '-' : '') + (fixedForm.length <= exponentForm.length ? fixedForm : exponentForm);
  }

  // A value as the program's settings writer puts it: integers as digits,
  // reals by their shortest text, always with a decimal point.
  function valueText(value, type) {
    if (type === 'int') return String(value);
    let text = shortestText(value);
    if (!/[.ni]/.test(text)) {
      const e = text.indexOf('e');
      text = e < 0 ? text + '.0' : text.slice(0, e) + '.0' + text.slice(e);
    }
    return text;
  }

  // The file's bytes with the entries whose value differs from `values`
  // (a map of name to number) rewritten; every other byte as it was.
  function withValues(parsed, values) {
    const pieces = [];
    let at = 0;
    for (const entry of parsed.entries) {
      if (!(entry.name in values)) continue;
      const value = values[entry.name];
      if (Object.is(value, entry.value)) continue;
      if (parseValue(valueText(value, entry.type), entry.type) === null)
        throw new Error(`entry ${entry.position} (${entry.name}): ${value} cannot be written`);
      pieces.push(parsed.bytes.subarray(at, entry.itemStart));
      pieces.push(new TextEncoder().encode(valueText(value, entry.type)));
      at = entry.itemEnd;
    }
    pieces.push(parsed.bytes.subarray(at));
    const length = pieces.reduce((sum, p) => sum + p.length, 0);
    const out = new Uint8Array(length);
    let offset = 0;
    for (const p of pieces) { out.set(p, offset); offset += p.length; }
    return out;
  }

  return { FIELDS, unitOf, parse, parseValue, shortestText, valueText, withValues, splitLines };
});
