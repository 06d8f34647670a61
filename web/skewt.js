// The page's own Skew-T log-p diagram and hodograph, drawn as SVG from what
// a run gives (the observed sounding, the model's sounding after the
// adjustment, the parcels, the cloud at its highest top, the winds), with a
// readout of the level under the pointer. The SVG scales with its box, so
// that it reads on a phone as on a desk.
//
// Loaded as a classic script in the page (ConvcastSkewT).
(function (root, factory) {
  const api = factory();
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.ConvcastSkewT = api;
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';

  const NS = 'http://www.w3.org/2000/svg';
  const W = 500;       // the diagram's width and height in its own units
  const H = 560;
  const LEFT = 44;     // room for the pressure labels
  const RIGHT = 46;    // room for the wind barbs
  const BOTTOM = 30;
  const P_BOTTOM = 1050;
  const P_TOP = 100;
  const T_LEFT = -40;  // °C at the bottom left and right
  const T_RIGHT = 45;
  const PLOT_W = W - LEFT - RIGHT;
  const PLOT_H = H - BOTTOM;

  const y = (p) => PLOT_H * (Math.log(p) - Math.log(P_TOP)) / (Math.log(P_BOTTOM) - Math.log(P_TOP));
  const x = (t, p) => LEFT + (t - T_LEFT) / (T_RIGHT - T_LEFT) * PLOT_W + 0.75 * (PLOT_H - y(p));
  const pOf = (py) => Math.exp(Math.log(P_TOP) + py / PLOT_H * (Math.log(P_BOTTOM) - Math.log(P_TOP)));

  function el(name, attrs, parent) {
    const e = document.createElementNS(NS, name);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, String(v));
    if (parent) parent.appendChild(e);
    return e;
  }
  const points = (ps, ts) => ps.map((p, i) => `${x(ts[i], p).toFixed(1)},${y(p).toFixed(1)}`).join(' ');
  function line(parent, ps, ts, attrs) {
    if (!ps || ps.length < 2) return null;
    return el('polyline', { points: points(ps, ts), fill: 'none', ...attrs }, parent);
  }
  function text(parent, content, attrs) {
    const t = el('text', attrs, parent);
    t.textContent = content;
    return t;
  }

  // A value at pressure p of a profile given by pressures (falling) and values, linear in ln p.
  function at(ps, vs, p) {
    if (!ps || ps.length === 0 || p > ps[0] || p < ps[ps.length - 1]) return null;
    for (let i = 1; i < ps.length; ++i) {
      if (p >= ps[i]) {
        const f = (Math.log(ps[i - 1]) - Math.log(p)) / (Math.log(ps[i - 1]) - Math.log(ps[i]));
        return vs[i - 1] + f * (vs[i] - vs[i - 1]);
      }
    }
    return vs[vs.length - 1];
  }

  // A wind barb at (cx, cy): the staff toward where the wind blows from,
  // a pennant for 50, a barb for 10 and a half barb for 5 (knots).
  function barb(parent, cx, cy, direction, speedKt) {
    const g = el('g', { transform: `translate(${cx.toFixed(1)},${cy.toFixed(1)}) rotate(${direction})`, class: 'barb' }, parent);
    if (speedKt < 2.5) { el('circle', { r: 3, fill: 'none' }, g); return; }
    const length = 26;
    el('line', { x1: 0, y1: 0, x2: 0, y2: -length }, g);
    let rest = Math.round(speedKt / 5) * 5;
    let at = -length;
    while (rest >= 50) { el('polygon', { points: `0,${at} 10,${at + 3} 0,${at + 6}` }, g); at += 7; rest -= 50; }
    while (rest >= 10) { el('line', { x1: 0, y1: at, x2: 10, y2: at - 4 }, g); at += 4; rest -= 10; }
    if (rest >= 5) { if (at === -length) at += 4; el('line', { x1: 0, y1: at, x2: 5, y2: at - 2 }, g); }
  }

  function skewT(container, { observed, plot, units, fmt, readout }) {
    container.textContent = '';
    const svg = el('svg', { viewBox: `0 0 ${W} ${H}`, role: 'img', class: 'skewt-svg',
      'aria-label': 'Skew-T log-p diagram of the sounding: temperature and dew point, observed and as the model takes them, the lifted parcels and the modelled cloud' });
    container.appendChild(svg);
    el('title', {}, svg).textContent = 'Skew-T log-p diagram';
    const defs = el('defs', {}, svg);
    const clip = el('clipPath', { id: 'skewt-clip' }, defs);
    el('rect', { x: LEFT, y: 0, width: PLOT_W, height: PLOT_H }, clip);
    el('rect', { x: LEFT, y: 0, width: PLOT_W, height: PLOT_H, class: 'frame' }, svg);
    const g = el('g', { 'clip-path': 'url(#skewt-clip)' }, svg);

    // The grid: isotherms, isobars, dry adiabats.
    for (let t = -120; t <= 50; t += 10)
      el('line', { x1: x(t, P_BOTTOM), y1: y(P_BOTTOM), x2: x(t, P_TOP), y2: y(P_TOP), class: t === 0 ? 'iso zero' : 'iso' }, g);
    for (let theta = -30; theta <= 170; theta += 10) {
      const ps = [];
      for (let p = P_BOTTOM; p >= P_TOP; p -= 25) ps.push(p);
      line(g, ps, ps.map((p) => (theta + 273.15) * Math.pow(p / 1000, 0.2857) - 273.15), { class: 'adiabat' });
    }
    for (const p of [1000, 850, 700, 500, 400, 300, 250, 200, 150, 100]) {
      el('line', { x1: LEFT, y1: y(p), x2: LEFT + PLOT_W, y2: y(p), class: 'isobar' }, svg);
      text(svg, String(p), { x: LEFT - 4, y: y(p) + 5, class: 'label', 'text-anchor': 'end' });
    }
    for (let t = -40; t <= 50; t += 10) {
      const shown = fmt.t(t, units);
      text(svg, `${Math.round(shown)}`, { x: x(t, P_BOTTOM), y: PLOT_H + 18, class: 'label', 'text-anchor': 'middle' });
    }
    text(svg, units.t, { x: W - 4, y: PLOT_H + 18, class: 'label', 'text-anchor': 'end' });

    // The first parcel's CAPE (red) between its LFC and EL, its CIN (blue) below the LFC.
    const model = plot.model;
    const parcel = plot.parcels[0];
    if (parcel && parcel.pressure.length > 1) {
      for (let i = 1; i < parcel.pressure.length; ++i) {
        const p0 = parcel.pressure[i - 1];
        const p1 = parcel.pressure[i];
        const e0 = at(model.pressure, model.temperature, p0);
        const e1 = at(model.pressure, model.temperature, p1);
        if (e0 === null || e1 === null) continue;
        const excess = (parcel.temperature[i - 1] - e0 + parcel.temperature[i] - e1) / 2;
        const mid = (p0 + p1) / 2;
        let kind = null;
        if (parcel.lfc !== null && excess > 0 && mid <= parcel.lfc && (parcel.el === null || mid >= parcel.el)) kind = 'cape';
        else if (parcel.lfc !== null && excess < 0 && mid > parcel.lfc) kind = 'cin';
        if (!kind) continue;
        el('polygon', { points: points([p0, p1, p1, p0], [parcel.temperature[i - 1], parcel.temperature[i], e1, e0]), class: kind }, g);
      }
    }

    // The profiles.
    if (observed) {
      line(g, observed.pressure, observed.temperature, { class: 'observed t' });
      line(g, observed.pressure, observed.dewPoint, { class: 'observed td' });
    }
    line(g, model.pressure, model.temperature, { class: 'model t' });
    line(g, model.pressure, model.dewPoint, { class: 'model td' });
    plot.parcels.forEach((pc, i) => line(g, pc.pressure, pc.temperature, { class: `parcel parcel-${i}` }));
    if (plot.cloud) line(g, plot.cloud.pressure, plot.cloud.temperature, { class: 'cloud' });

    // LCL, LFC, EL of the first parcel.
    if (parcel) {
      let lastLabel = Infinity;  // labels at least 15 units apart, upward
      for (const [key, label] of [['lcl', 'LCL'], ['lfc', 'LFC'], ['el', 'EL']]) {
        const p = parcel[key];
        if (p === null || p < P_TOP) continue;
        const t = at(parcel.pressure, parcel.temperature, p);
        if (t === null) continue;
        const px = Math.min(x(t, p), LEFT + PLOT_W - 40);
        el('line', { x1: px + 4, y1: y(p), x2: px + 16, y2: y(p), class: 'level-mark' }, svg);
        const ly = Math.min(y(p) + 5, lastLabel - 15);
        lastLabel = ly;
        text(svg, label, { x: px + 18, y: ly, class: 'label level' });
      }
    }

    // Wind barbs, at most one every 12 units of height.
    let lastY = -Infinity;
    const winds = plot.winds.filter((w) => w.pressure >= P_TOP && w.pressure <= P_BOTTOM);
    for (let i = 0; i < winds.length; ++i) {
      const w = winds[i];
      if (Math.abs(y(w.pressure) - lastY) < 16) continue;
      lastY = y(w.pressure);
      barb(svg, W - RIGHT / 2, y(w.pressure), w.direction, w.speed * 3600 / 1852);
    }

    // The legend.
    const legend = [['model t', 'temperature (model)'], ['model td', 'dew point (model)'], ['observed t', 'observed'],
      ['parcel parcel-0', plot.parcels[0] ? plot.parcels[0].name : 'parcel'], ['cloud', 'cloud at its highest top']];
    legend.forEach(([cls, label], i) => {
      el('line', { x1: LEFT + 8, y1: 16 + i * 17, x2: LEFT + 30, y2: 16 + i * 17, class: cls }, svg);
      text(svg, label, { x: LEFT + 35, y: 21 + i * 17, class: 'label legend' });
    });

    // The readout under the pointer.
    const cursor = el('line', { x1: LEFT, x2: LEFT + PLOT_W, y1: -10, y2: -10, class: 'cursor' }, svg);
    const show = (event) => {
      const box = svg.getBoundingClientRect();
      const py = (event.clientY - box.top) / box.height * H;
      if (py < 0 || py > PLOT_H) return;
      const p = pOf(py);
      cursor.setAttribute('y1', py);
      cursor.setAttribute('y2', py);
      const z = at(plot.levelPressure, plot.levelHeightKm, p);
      const t = at(model.pressure, model.temperature, p);
      const td = at(model.pressure, model.dewPoint, p);
      const ot = observed ? at(observed.pressure, observed.temperature, p) : null;
      const pt = parcel ? at(parcel.pressure, parcel.temperature, p) : null;
      let wind = null;
      for (const w of plot.winds) if (!wind || Math.abs(w.pressure - p) < Math.abs(wind.pressure - p)) wind = w;
      const deg = (c) => (c === null ? '–' : `${fmt.t(c, units).toFixed(1)} ${units.t}`);
      const parts = [`${p.toFixed(0)} hPa`];
      if (z !== null) parts.push(`${fmt.z(z, units).toFixed(2)} ${units.z} above the ground`);
      parts.push(`T ${deg(t)}`, `Td ${deg(td)}`);
      if (ot !== null && t !== null && Math.abs(ot - t) > 0.05) parts.push(`observed T ${deg(ot)}`);
      if (pt !== null) parts.push(`parcel ${deg(pt)}`);
      if (wind && Math.abs(wind.pressure - p) < 30)
        parts.push(`wind ${Math.round(wind.direction)}° ${fmt.v(wind.speed, units).toFixed(0)} ${units.v}`);
      readout(parts.join(' · '));
    };
    svg.addEventListener('pointermove', show);
    svg.addEventListener('pointerdown', show);
    return svg;
  }

  function hodograph(container, { hodograph: h, units, fmt }) {
    container.textContent = '';
    const size = 300;
    const c = size / 2;
    const speeds = h.u.map((u, i) => Math.hypot(u, h.v[i]));
    const extra = [h.rightU, h.leftU].filter((v) => v !== null).map((v, i) => Math.hypot(v, i ? h.leftV : h.rightV));
    const ringStep = units.v === 'kt' ? 10 * 1852 / 3600 : 10;  // rings every 10 of the shown unit
    const rings = Math.max(2, Math.ceil(Math.max(...speeds, ...extra, 1) / ringStep));
    const scale = (c - 14) / (rings * ringStep);
    const svg = el('svg', { viewBox: `0 0 ${size} ${size}`, role: 'img', class: 'hodo-svg',
      'aria-label': 'Hodograph of the winds from the lowest level up, with the storm motions' });
    container.appendChild(svg);
    for (let r = 1; r <= rings; ++r) {
      el('circle', { cx: c, cy: c, r: r * ringStep * scale, class: 'ring' }, svg);
      if (r % 2 === 0 || rings <= 4) text(svg, `${r * 10}`, { x: c + r * ringStep * scale * 0.71 + 2, y: c - r * ringStep * scale * 0.71, class: 'label' });
    }
    el('line', { x1: 0, y1: c, x2: size, y2: c, class: 'axis' }, svg);
    el('line', { x1: c, y1: 0, x2: c, y2: size, class: 'axis' }, svg);
    text(svg, units.v, { x: size - 4, y: c - 4, class: 'label', 'text-anchor': 'end' });
    const px = (u) => c + u * scale;
    const py = (v) => c - v * scale;
    const bands = [[0, 3000, 'band-0'], [3000, 6000, 'band-1'], [6000, 9000, 'band-2'], [9000, Infinity, 'band-3']];
    for (let i = 1; i < h.u.length; ++i) {
      const band = bands.find(([lo, hi]) => h.heightM[i - 1] >= lo && h.heightM[i - 1] < hi) || bands[3];
      el('line', { x1: px(h.u[i - 1]), y1: py(h.v[i - 1]), x2: px(h.u[i]), y2: py(h.v[i]), class: `hodo ${band[2]}` }, svg);
    }
    for (const [u, v, label] of [[h.rightU, h.rightV, 'R'], [h.leftU, h.leftV, 'L']]) {
      if (u === null || v === null) continue;
      el('circle', { cx: px(u), cy: py(v), r: 4, class: 'motion' }, svg);
      text(svg, label, { x: px(u) + 6, y: py(v) + 5, class: 'label motion-label' });
    }
    [['band-0', '0–3 km'], ['band-1', '3–6 km'], ['band-2', '6–9 km'], ['band-3', 'above']].forEach(([cls, label], i) => {
      el('line', { x1: 6, y1: 12 + i * 15, x2: 24, y2: 12 + i * 15, class: `hodo ${cls}` }, svg);
      text(svg, label, { x: 28, y: 16 + i * 15, class: 'label' });
    });
    return svg;
  }

  return { skewT, hodograph, at };
});
