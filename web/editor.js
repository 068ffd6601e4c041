// The editor's page: a view of the rollouts the tool holds. Every control is drawn from its
// dialog template (dialog units scaled to pixels) and every edit goes to the tool, which
// applies it through the map's rollouts and answers the whole new state; the page keeps
// nothing of its own but what is being dragged.
'use strict';

const TOKEN = document.querySelector('meta[name="varnex-token"]').content;
// Dialog units of the host's 8-point dialog font: a quarter of the average character width
// (6 px) across, an eighth of its height (13 px) down.
const DU_X = 1.5, DU_Y = 1.625;
const TICKS_PER_FRAME = 160;  // 4800 ticks a second at 30 frames a second

const $ = (id) => document.getElementById(id);
let state = null;
let layoutKey = '';
const controls = new Map();  // "page:id" -> { el, update(control) }

// ---------------------------------------------------------------------------------------
// Requests

function message(text, error) {
  const m = $('message');
  m.textContent = text || '';
  m.classList.toggle('error', !!error);
}

async function api(path, body) {
  const r = await fetch(path, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'X-Varnex-Token': TOKEN, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const j = await r.json().catch(() => ({ error: `answer ${r.status}` }));
  if (!r.ok) throw Object.assign(new Error(j.error || `answer ${r.status}`), { status: r.status });
  return j;
}

// Edits go out one at a time in order; while one is under way, a newer edit of the same
// control replaces the one waiting, so a drag sends only as fast as the tool answers.
const waiting = new Map();
let sending = false;
function send(path, body, key = path + JSON.stringify(body)) {
  waiting.delete(key);
  waiting.set(key, { path, body });
  pump();
}
async function pump() {
  if (sending || waiting.size === 0) return;
  const [key, req] = waiting.entries().next().value;
  waiting.delete(key);
  sending = true;
  try {
    const s = await api(req.path, req.body);
    message(s.saved ? `saved ${s.saved}` : '');
    show(s);
  } catch (e) {
    message(e.message, true);
    refresh();
  } finally {
    sending = false;
    pump();
  }
}
async function refresh() {
  try { show(await api('/api/state')); } catch (e) { message(e.message, true); }
}

// ---------------------------------------------------------------------------------------
// The preview: the newest pass of the newest edit, never one of an older edit.

let wanted = 0;               // the generation of the last state shown
let have = { generation: 0, pass: -1 };
const offscreen = document.createElement('canvas');

async function previewLoop() {
  for (;;) {
    try {
      const r = await fetch(`/api/preview?generation=${have.generation}&pass=${have.pass}&wait=5000`,
                            { headers: { 'X-Varnex-Token': TOKEN } });
      if (r.status === 200) {
        const g = Number(r.headers.get('X-Preview-Generation'));
        const p = Number(r.headers.get('X-Preview-Pass'));
        const w = Number(r.headers.get('X-Preview-Width')), h = Number(r.headers.get('X-Preview-Height'));
        const bytes = new Uint8ClampedArray(await r.arrayBuffer());
        have = { generation: g, pass: p };
        if (g >= wanted && bytes.length === w * h * 4) drawPreview(g, p, r.headers.get('X-Preview-Final') === '1', w, h, bytes);
      } else if (r.status !== 204) {
        await new Promise((ok) => setTimeout(ok, 500));
      }
    } catch (e) {
      await new Promise((ok) => setTimeout(ok, 500));
    }
  }
}

function drawPreview(g, pass, final, w, h, bytes) {
  offscreen.width = w;
  offscreen.height = h;
  offscreen.getContext('2d').putImageData(new ImageData(bytes, w, h), 0, 0);
  const c = $('preview');
  const side = Math.max(w, h);
  const scale = 512 / side;
  c.width = Math.round(w * scale);
  c.height = Math.round(h * scale);
  const ctx = c.getContext('2d');
  ctx.imageSmoothingEnabled = true;
  ctx.drawImage(offscreen, 0, 0, c.width, c.height);
  $('preview-status').textContent = `${w} \u00d7 ${h}${final ? '' : ' \u2026'}`;
  document.body.dataset.previewGeneration = g;
  document.body.dataset.previewPass = pass;
  document.body.dataset.previewFinal = final ? '1' : '0';
}

// ---------------------------------------------------------------------------------------
// The map tree

function showTree(s) {
  const byName = new Map(s.maps.map((m) => [m.name, m]));
  // Each map with the slots that hold a sub-map, the sub-map under its slot's name.
  const node = (m, seen, slot) => {
    const li = document.createElement('li');
    const label = document.createElement('div');
    label.className = 'node' + (m.name === s.current ? ' current' : '');
    label.dataset.map = m.name;
    if (slot) label.append(Object.assign(document.createElement('span'), { className: 'slot', textContent: slot + ': ' }));
    label.append(m.name + ' ', Object.assign(document.createElement('span'), { className: 'cls', textContent: m.class }));
    label.onclick = () => send('/api/select', { map: m.name });
    li.append(label);
    const ul = document.createElement('ul');
    for (const sl of m.slots) {
      const child = sl.map && byName.get(sl.map);
      if (child && !seen.has(child.name)) ul.append(node(child, new Set([...seen, child.name]), sl.slot));
    }
    if (ul.children.length) li.append(ul);
    return li;
  };
  const root = document.createElement('ul');
  for (const m of s.maps) if (m.root) root.append(node(m, new Set([m.name])));
  $('tree').replaceChildren(root);
}

// ---------------------------------------------------------------------------------------
// Rollouts

// Whole pixels, as the host's dialogs place their controls.
const px = (c) => ({ left: Math.trunc(c.x * DU_X) + 'px', top: Math.trunc(c.y * DU_Y) + 'px',
                     width: Math.trunc(c.w * DU_X) + 'px', height: Math.trunc(c.h * DU_Y) + 'px' });
const hex = (v) => Math.round(Math.min(1, Math.max(0, v)) * 255).toString(16).padStart(2, '0');
const toHex = (rgb) => '#' + rgb.map(hex).join('');
const fromHex = (h) => [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16) / 255);

function keyNow(c) {
  return c.param && c.param.keys && c.param.keys.includes(state.time);
}

function spinStep(c) {
  if (c.step > 0) return c.step;
  if (c.param && c.param.integer) return 1;
  // Automatic step: a hundredth of the value's size, at least a thousandth.
  return Math.max(0.001, Math.pow(10, Math.floor(Math.log10(Math.max(Math.abs(c.value), 0.1)))) / 100);
}

function clampTo(c, v) {
  if (c.low !== undefined) v = Math.max(c.low, v);
  if (c.high !== undefined) v = Math.min(c.high, v);
  return c.param && c.param.integer ? Math.round(v) : v;
}

// A check box or radio button with its caption: the label, the input and what shows a state.
function labelledInput(type) {
  const label = document.createElement('label');
  const input = Object.assign(document.createElement('input'), { type });
  const text = document.createElement('span');
  label.append(input, text);
  const update = (k) => { input.checked = !!k.checked; input.disabled = !k.enabled; text.textContent = k.text; };
  return [label, input, update];
}

function makeControl(page, c) {
  const key = `${page.index}:${c.id}`;
  // An edit of a parameter is an undo step; the edits of one gesture (a spinner's drag, a
  // colour picked in its dialog) are one step.
  const edit = (value, gesture) => {
    record(page.index, el._control, value, gesture);
    send('/api/control', { page: page.index, id: c.id, value }, 'control:' + key);
  };
  let el, update;
  switch (c.kind) {
    case 'group': {
      el = document.createElement('div');
      el.append(Object.assign(document.createElement('span'), { textContent: c.text }));
      update = () => {};
      break;
    }
    case 'static': {
      el = document.createElement('div');
      update = (k) => { el.textContent = k.text; };
      break;
    }
    case 'edit': {
      el = document.createElement('input');
      el.type = 'text';
      el.spellcheck = false;
      const commit = () => {
        const k = el._control;
        if (k.param && k.param.isText) edit(el.value);
        else {
          const v = Number(el.value);
          if (el.value.trim() === '' || !Number.isFinite(v)) { update(k); return; }
          edit(v);
        }
      };
      el.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); commit(); } });
      el.addEventListener('change', commit);
      update = (k) => {
        if (document.activeElement !== el) el.value = k.text;
        el.classList.toggle('keyed', !!(k.param && k.param.keys));
        el.classList.toggle('key-now', !!keyNow(k));
      };
      break;
    }
    case 'spinner': {
      el = document.createElement('div');
      el.append(Object.assign(document.createElement('div'), { textContent: '\u25b2' }),
                Object.assign(document.createElement('div'), { textContent: '\u25bc' }));
      // A press steps once; a drag moves the value a step per pixel, as the host's spinners do.
      el.addEventListener('mousedown', (e) => {
        e.preventDefault();
        const k = el._control;
        const up = e.offsetY < el.clientHeight / 2;
        const start = e.clientY, from = k.value, step = spinStep(k), gesture = {};
        let dragged = false;
        const move = (m) => {
          const d = start - m.clientY;
          if (Math.abs(d) < 2 && !dragged) return;
          dragged = true;
          edit(clampTo(k, from + d * step), gesture);
        };
        const end = () => {
          document.removeEventListener('mousemove', move);
          document.removeEventListener('mouseup', end);
          if (!dragged) edit(clampTo(k, from + (up ? step : -step)), gesture);
        };
        document.addEventListener('mousemove', move);
        document.addEventListener('mouseup', end);
      });
      update = () => {};
      break;
    }
    case 'checkbox': {
      let box;
      [el, box, update] = labelledInput('checkbox');
      box.addEventListener('change', () => edit(box.checked));
      break;
    }
    case 'checkbutton': {
      el = document.createElement('button');
      el.addEventListener('click', () => {
        const k = el._control;
        edit(k.param ? !k.checked : true);
      });
      update = (k) => { el.textContent = k.text; el.classList.toggle('on', !!k.checked); };
      break;
    }
    case 'button': {
      el = document.createElement('button');
      // A node pick button offers the scene's nodes, as the host's pick mode does.
      el.addEventListener('click', (e) => {
        const k = el._control;
        if (k.param && 'node' in k.param) nodeMenu(e, k, edit);
        else edit(true);
      });
      update = (k) => { el.textContent = k.text; };
      break;
    }
    case 'swatch': {
      el = document.createElement('input');
      el.type = 'color';
      let picking = null;
      el.addEventListener('input', () => edit(fromHex(el.value), picking = picking || {}));
      el.addEventListener('change', () => { picking = null; });
      update = (k) => { if (document.activeElement !== el) el.value = toHex(k.color); };
      break;
    }
    case 'mapbutton': {
      el = document.createElement('button');
      el.addEventListener('click', (e) => {
        const k = el._control;
        if (k.param && k.param.map) send('/api/select', { map: k.param.map });
        else mapMenu(e, page, k);
      });
      el.addEventListener('contextmenu', (e) => { e.preventDefault(); mapMenu(e, page, el._control); });
      update = (k) => {
        el.textContent = k.text;
        el.title = k.param && k.param.map ? `${k.param.map}: click to open, right-click to replace` : 'click to choose a map';
        el.classList.toggle('has-map', !!(k.param && k.param.map));
      };
      break;
    }
    case 'dropdown': {
      el = document.createElement('select');
      el.addEventListener('change', () => edit(el.selectedIndex));
      update = (k) => {
        if (el.options.length !== k.items.length || [...el.options].some((o, i) => o.text !== k.items[i]))
          el.replaceChildren(...k.items.map((t) => Object.assign(document.createElement('option'), { text: t })));
        el.selectedIndex = k.selection;
      };
      break;
    }
    case 'radio': {
      // One button of a group bound to an int parameter: a click checks it through the rollout.
      let dot;
      [el, dot, update] = labelledInput('radio');
      dot.addEventListener('click', (e) => { e.preventDefault(); if (!el._control.checked) edit(true); });
      break;
    }
    case 'picture': {
      // The module's bitmap when the tool has it, else the picture's frame.
      el = c.bitmap ? document.createElement('canvas') : document.createElement('div');
      update = (k) => { if (k.bitmap) paintWindow(el, k.bitmap); };
      break;
    }
    case 'custom': {
      if (!c.window) {
        el = document.createElement('div');
        update = () => {};
        break;
      }
      el = windowCanvas(page, c);
      update = (k) => { if (k.window) paintWindow(el, k.window); };
      break;
    }
    default: {
      el = document.createElement('div');
      update = () => {};
    }
  }
  el.classList.add('ctl', c.kind);
  el.dataset.page = page.index;
  el.dataset.id = c.id;
  if (c.param) el.dataset.param = c.param.name;
  const pos = px(c);
  // A window keeps the size its own painting has, pixel for pixel.
  if (c.window) Object.assign(pos, { width: c.window.width + 'px', height: c.window.height + 'px' });
  // A drop-down's height in a template includes its open list.
  if (c.kind === 'dropdown') pos.height = 10 * DU_Y + 'px';
  Object.assign(el.style, pos);
  const full = (k) => {
    el._control = k;
    update(k);
    el.style.display = k.visible ? '' : 'none';
    if ('disabled' in el && c.kind !== 'checkbox' && c.kind !== 'radio') el.disabled = !k.enabled;
    el.classList.toggle('disabled', !k.enabled);
  };
  full(c);
  controls.set(key, { el, update: full });
  return el;
}

// A custom control's window (the gradient key editor): its own pixels on a canvas, and the
// mouse forwarded as the window's messages. The right button's release asks the tool for the
// window's pop-up menu, shows it, and sends the choice with the same release.
function windowCanvas(page, c) {
  const canvas = document.createElement('canvas');
  canvas.className = 'window';
  const at = (e) => ({ x: Math.round(e.clientX - canvas.getBoundingClientRect().left),
                       y: Math.round(e.clientY - canvas.getBoundingClientRect().top) });
  const event = (kind, e, extra = {}) => Object.assign({ page: page.index, id: c.id, event: kind, alt: e.altKey }, at(e), extra);
  canvas.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    send('/api/window', event('down', e));
    const move = (m) => send('/api/window', event('move', m), 'window-move');
    const up = (u) => {
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', up);
      send('/api/window', event('up', u));
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
  });
  canvas.addEventListener('contextmenu', async (e) => {
    e.preventDefault();
    const release = event('menu', e);
    try {
      const s = await api('/api/window', release);
      show(s);
      showMenu(e, (s.menu || []).map((item) => menuItem(item.text.replace(/&/g, ''),
        () => send('/api/window', Object.assign({}, release, { command: item.command })))));
      $('menu').hidden = !(s.menu && s.menu.length);
    } catch (err) {
      message(err.message, true);
    }
  });
  return canvas;
}

function paintWindow(canvas, w) {
  canvas.width = w.width;
  canvas.height = w.height;
  const bytes = Uint8ClampedArray.from(atob(w.pixels), (ch) => ch.charCodeAt(0));
  canvas.getContext('2d').putImageData(new ImageData(bytes, w.width, w.height), 0, 0);
  canvas.dataset.painted = (Number(canvas.dataset.painted || 0) + 1).toString();
}

// A menu item that hides the menu and does what it says.
function menuItem(text, action) {
  const d = document.createElement('div');
  d.textContent = text;
  d.onclick = () => { $('menu').hidden = true; action(); };
  return d;
}

function showMenu(e, entries) {
  const menu = $('menu');
  menu.replaceChildren(...entries);
  menu.style.left = e.clientX + 'px';
  menu.style.top = e.clientY + 'px';
  menu.hidden = false;
}

function mapMenu(e, page, c) {
  if (!c.enabled) return;
  const item = (text, body) => menuItem(text, () => send('/api/assign', Object.assign({ page: page.index, id: c.id }, body)));
  const entries = state.classes.map((k) => item(`New ${k}`, { class: k }));
  entries.push(document.createElement('hr'));
  for (const m of state.maps) if (m.name !== state.current) entries.push(item(`Use ${m.name}`, { map: m.name }));
  entries.push(item('None', { map: null }));
  showMenu(e, entries);
}

function nodeMenu(e, c, edit) {
  if (!c.enabled) return;
  const entries = state.nodes.map((n) => menuItem(n, () => edit(n)));
  entries.push(document.createElement('hr'), menuItem('None', () => edit(null)));
  showMenu(e, entries);
}
document.addEventListener('mousedown', (e) => { if (!$('menu').contains(e.target)) $('menu').hidden = true; });

// Captions in the page's font can be longer than in the host's dialog font the templates were
// laid out for: a caption that runs past its control's rectangle (or, for a static text, wraps
// below it) is set smaller until it fits, that caption alone. A caption is measured once it
// shows and again when its text changes.
const CAPTIONS = '.ctl.static, .ctl.checkbox > span, .ctl.radio > span, .ctl.group > span';
const SMALLEST_CAPTION = 6;  // px

function captionOverflows(el) {
  const box = (el.classList.contains('ctl') ? el : el.parentElement).getBoundingClientRect();
  const range = document.createRange();
  range.selectNodeContents(el);
  const text = range.getBoundingClientRect();
  return text.right > box.right + 0.5 || text.left < box.left - 0.5 ||
         (el.classList.contains('static') && text.bottom > box.bottom + 0.5);
}

function fitCaptions(root) {
  for (const el of root.querySelectorAll(CAPTIONS)) {
    const text = el.textContent;
    if (el._fitted === text || !text.trim() || el.offsetParent === null) continue;
    el.style.fontSize = '';
    let size = parseFloat(getComputedStyle(el).fontSize);
    while (size > SMALLEST_CAPTION && captionOverflows(el)) {
      size -= 0.25;
      el.style.fontSize = size + 'px';
    }
    el._fitted = text;
  }
}

function showRollouts(s) {
  const key = s.current + '|' + s.pages.map((p) => p.title + ':' + p.controls.length).join('|');
  if (key === layoutKey) {
    for (const p of s.pages) {
      for (const c of p.controls) {
        const k = controls.get(`${p.index}:${c.id}`);
        if (k && c.id >= 0) k.update(c);
      }
      const div = document.querySelector(`.rollout[data-page="${p.index}"]`);
      if (div) div.classList.toggle('closed', p.closed);
    }
    fitCaptions($('rollouts'));
    return;
  }
  layoutKey = key;
  controls.clear();
  const pages = s.pages.map((p) => {
    const div = document.createElement('div');
    div.className = 'rollout' + (p.closed ? ' closed' : '');
    div.dataset.page = p.index;
    div.dataset.title = p.title;
    const title = Object.assign(document.createElement('div'), { className: 'title', textContent: p.title });
    title.onclick = () => send('/api/rollup', { page: p.index, open: div.classList.contains('closed') });
    const body = document.createElement('div');
    body.className = 'body';
    // Some templates hold controls below their stated height.
    const bottom = Math.max(p.height, ...p.controls.filter((c) => c.kind !== 'dropdown').map((c) => c.y + c.h)) + 3;
    body.style.height = bottom * DU_Y + 'px';
    body.style.width = p.width * DU_X + 'px';
    for (const c of p.controls) body.append(makeControl(p, c));
    div.append(title, body);
    return div;
  });
  $('rollouts').replaceChildren(...pages);
  fitCaptions($('rollouts'));
}

// ---------------------------------------------------------------------------------------
// Undo and redo of parameter edits. A step holds the map, the rollout, and the control with
// its value before and after the edit; undoing it sends the value before as an edit of its
// own, so the tool applies it through the rollout, the preview follows and a save writes it.
// A map that is not shown is selected first, and the time of the edit is gone back to (an
// animated parameter's value at that time is the one brought back). Curve points, key editor drags and map slots
// are not parameter edits and have no steps.

const undoSteps = [], redoSteps = [];

// The control and value that restore what a control shows now, or undefined for one that
// sets no parameter (a plain button).
function valueNow(pageIndex, k) {
  if (!k || !k.param) return undefined;
  switch (k.kind) {
    case 'edit': return { id: k.id, value: k.param.isText ? k.text : k.value };
    case 'spinner': return { id: k.id, value: k.value };
    case 'checkbox': case 'checkbutton': return { id: k.id, value: !!k.checked };
    case 'swatch': return { id: k.id, value: k.color };
    case 'dropdown': return { id: k.id, value: k.selection };
    case 'button': return 'node' in k.param ? { id: k.id, value: k.param.node } : undefined;
    case 'radio': {
      // The group's button that is checked now is the one to check again.
      const p = state.pages.find((q) => q.index === pageIndex);
      const on = p && p.controls.find((c) => c.kind === 'radio' && c.checked && c.param && c.param.name === k.param.name);
      return on ? { id: on.id, value: true } : undefined;
    }
    default: return undefined;
  }
}

function record(pageIndex, k, value, gesture) {
  const before = valueNow(pageIndex, k);
  if (!before) return;
  const after = { id: k.id, value };
  const last = undoSteps[undoSteps.length - 1];
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  // The same edit sent again (an edit box's Enter and its change) is no step of its own.
  if (last && last.map === state.current && last.page === pageIndex && last.after.id === after.id && same(last.after.value, value)) return;
  if (gesture && last && last.gesture === gesture) last.after = after;
  else if (before.id !== after.id || !same(before.value, value))
    undoSteps.push({ map: state.current, time: state.time, page: pageIndex, name: k.param.name, before, after, gesture });
  else return;
  redoSteps.length = 0;
  showUndo();
}

function replay(from, to) {
  const s = from.pop();
  if (!s) return;
  if (!state.maps.some((m) => m.name === s.map)) {
    message(`${s.map} is no longer in the scene`, true);
    showUndo();
    return;
  }
  s.gesture = null;
  to.push(s);
  const v = from === undoSteps ? s.before : s.after;
  if (state.current !== s.map) send('/api/select', { map: s.map });
  if (state.time !== s.time) send('/api/time', { time: s.time }, 'time');
  send('/api/control', { page: s.page, id: v.id, value: v.value });
  showUndo();
}
const undoEdit = () => replay(undoSteps, redoSteps);
const redoEdit = () => replay(redoSteps, undoSteps);

function showUndo() {
  const u = undoSteps[undoSteps.length - 1], r = redoSteps[redoSteps.length - 1];
  $('undo').disabled = !u;
  $('redo').disabled = !r;
  $('undo').title = u ? `Undo ${u.name} of ${u.map} (Ctrl+Z)` : 'Nothing to undo';
  $('redo').title = r ? `Redo ${r.name} of ${r.map} (Ctrl+Shift+Z, Ctrl+Y)` : 'Nothing to redo';
}

function clearUndo() {
  undoSteps.length = 0;
  redoSteps.length = 0;
  showUndo();
}

document.addEventListener('keydown', (e) => {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  const key = e.key.toLowerCase();
  const undo = key === 'z' && !e.shiftKey, redo = (key === 'z' && e.shiftKey) || (key === 'y' && !e.shiftKey);
  if (!undo && !redo) return;
  // A text box being typed in keeps its own undo of the typing; one whose text was entered
  // lets go, so that it shows the value the step brings back.
  const a = document.activeElement;
  if (a && a.tagName === 'INPUT' && a.type === 'text') {
    if (!a._control || a.value !== a._control.text) return;
    a.blur();
  }
  e.preventDefault();
  if (undo) undoEdit(); else redoEdit();
});

// ---------------------------------------------------------------------------------------
// The curve control, drawn over its frame from the curve's own values.

let curveDrag = null;

function showCurve(s) {
  document.querySelectorAll('canvas.curve, .curve-reset').forEach((e) => e.remove());
  const cv = s.curve;
  if (!cv) return;
  const frame = controls.get(`${cv.page}:${cv.frame}`);
  if (!frame) return;
  const canvas = document.createElement('canvas');
  canvas.className = 'curve';
  canvas.dataset.page = cv.page;
  canvas.dataset.points = cv.points.length;
  const f = frame.el;
  Object.assign(canvas.style, { left: f.style.left, top: f.style.top, width: f.style.width, height: f.style.height });
  canvas.width = parseFloat(f.style.width);
  canvas.height = parseFloat(f.style.height);
  f.parentElement.append(canvas);
  const reset = Object.assign(document.createElement('button'), { className: 'curve-reset', textContent: 'Reset' });
  Object.assign(reset.style, { left: parseFloat(f.style.left) + canvas.width - 40 + 'px', top: parseFloat(f.style.top) + 2 + 'px' });
  reset.onclick = () => send('/api/curve', { op: 'reset' });
  f.parentElement.append(reset);

  const pad = 8;
  const [x0, x1] = cv.xRange, [y0, y1] = cv.yRange;
  const W = canvas.width - 2 * pad, H = canvas.height - 2 * pad;
  const toPx = (x, y) => [pad + (x - x0) / (x1 - x0) * W, pad + (1 - (y - y0) / (y1 - y0)) * H];
  const fromPx = (u, v) => [x0 + (u - pad) / W * (x1 - x0), y0 + (1 - (v - pad) / H) * (y1 - y0)];
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.strokeStyle = '#ddd';
  for (let i = 0; i <= 10; ++i) {
    ctx.beginPath();
    ctx.moveTo(pad + W * i / 10, pad); ctx.lineTo(pad + W * i / 10, pad + H);
    ctx.moveTo(pad, pad + H * i / 10); ctx.lineTo(pad + W, pad + H * i / 10);
    ctx.stroke();
  }
  ctx.strokeStyle = '#000';
  ctx.beginPath();
  cv.values.forEach((y, i) => {
    const [u, v] = toPx(x0 + (x1 - x0) * i / (cv.values.length - 1), y);
    if (i) ctx.lineTo(u, v); else ctx.moveTo(u, v);
  });
  ctx.stroke();
  ctx.fillStyle = '#000';
  const spots = cv.points.map((p) => toPx(p.x, p.y));
  for (const [u, v] of spots) ctx.fillRect(u - 3, v - 3, 6, 6);

  const near = (e) => spots.findIndex(([u, v]) => Math.abs(u - e.offsetX) <= 5 && Math.abs(v - e.offsetY) <= 5);
  canvas.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    const i = near(e);
    if (i > 0 && i < spots.length - 1) send('/api/curve', { op: 'delete', index: i });
  });
  canvas.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    const i = near(e);
    const [x, y] = fromPx(e.offsetX, e.offsetY);
    if (i < 0) { send('/api/curve', { op: 'insert', x, y }); return; }
    const rect = canvas.getBoundingClientRect();
    curveDrag = { index: i, rect };
    const move = (m) => {
      const [mx, my] = fromPx(m.clientX - curveDrag.rect.left, m.clientY - curveDrag.rect.top);
      send('/api/curve', { op: 'move', index: curveDrag.index, x: mx, y: my }, 'curve-move');
    };
    const end = () => {
      curveDrag = null;
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', end);
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', end);
  });
}

// ---------------------------------------------------------------------------------------
// Time, preview settings, files

function showTimeline(s) {
  const t = $('time');
  t.min = s.timeRange[0];
  t.max = s.timeRange[1];
  if (document.activeElement !== t) t.value = s.time;
  $('time-text').textContent = `frame ${Math.round(s.time / TICKS_PER_FRAME)} (${s.time} ticks)`;
  $('animate').classList.toggle('on', s.animate);
  const keys = new Set();
  for (const p of s.pages) for (const c of p.controls) if (c.param && c.param.keys) c.param.keys.forEach((k) => keys.add(k));
  const span = s.timeRange[1] - s.timeRange[0] || 1;
  $('key-marks').replaceChildren(...[...keys].map((k) => {
    const i = document.createElement('i');
    i.style.left = `calc(${(k - s.timeRange[0]) / span * 100}% - 1px)`;
    i.title = `key at ${k} ticks`;
    return i;
  }));
}

function fillSelect(sel, items, value) {
  if (sel.options.length !== items.length) sel.replaceChildren(...items.map((t) => Object.assign(document.createElement('option'), { text: t, value: t })));
  sel.value = value;
}

function show(s) {
  state = s;
  wanted = Math.max(wanted, s.preview.generation);
  document.body.dataset.generation = s.preview.generation;
  $('file').textContent = s.file + (s.modified ? ' *' : '');
  document.title = `${s.modified ? '* ' : ''}${s.file} \u2014 Varnex material editor`;
  showTree(s);
  showRollouts(s);
  if (!curveDrag) showCurve(s);
  showTimeline(s);
  fillSelect($('view'), s.preview.views, s.preview.view);
  fillSelect($('output'), s.preview.outputs, s.preview.output);
}

$('time').addEventListener('input', (e) => send('/api/time', { time: Number(e.target.value) }, 'time'));
$('animate').addEventListener('click', () => send('/api/animate', { on: !state.animate }));
$('view').addEventListener('change', (e) => send('/api/preview', { view: e.target.value }));
$('output').addEventListener('change', (e) => send('/api/preview', { output: e.target.value }));
$('save').addEventListener('click', () => send('/api/save', {}));
// Save as: a file that exists already is replaced once the user agrees.
$('save-as').addEventListener('click', async () => {
  const file = $('save-name').value.trim();
  if (!file) return;
  try {
    show(await api('/api/save', { file }));
    message(`saved ${file}`);
  } catch (e) {
    if (e.status !== 409 || !confirm(`${file} exists. Replace it?`)) { message(e.message, true); return; }
    send('/api/save', { file, overwrite: true });
  }
});
// Leaving the page with edits that were not saved asks first.
window.addEventListener('beforeunload', (e) => { if (state && state.modified) { e.preventDefault(); e.returnValue = ''; } });
$('open').addEventListener('click', () => { const n = $('open-list').value; if (n) { clearUndo(); send('/api/open', { file: n }); } });
$('undo').addEventListener('click', undoEdit);
$('redo').addEventListener('click', redoEdit);
$('open-list').addEventListener('focus', async () => {
  try { fillSelect($('open-list'), await api('/api/files'), state && state.file); } catch (e) { message(e.message, true); }
});

refresh().then(() => api('/api/files').then((f) => fillSelect($('open-list'), f, state.file))).catch(() => {});
previewLoop();
