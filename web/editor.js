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
    if (s.chooser) chooseImages(s.chooser, req.body);
    if (s.opened) showOpened(s.opened);
  } catch (e) {
    message(e.message, true);
    refresh();
  } finally {
    sending = false;
    pump();
  }
}
// Resolves once every edit handed to send has been answered.
function settled() {
  return new Promise((resolve) => {
    const check = () => (sending || waiting.size ? setTimeout(check, 20) : resolve());
    check();
  });
}
let gestures = 0;
const newGesture = () => `g${++gestures}`;
let requests = 0;
// A request that is never merged with another (each undo is one).
const sendOnce = (path, body) => send(path, body, `${path}#${++requests}`);

async function refresh() {
  try { show(await api('/api/state')); } catch (e) { message(e.message, true); }
}

// ---------------------------------------------------------------------------------------
// The preview: the newest pass of the newest edit, never one of an older edit.

let wanted = 0;               // the generation of the last state shown
let have = { generation: 0, pass: -1 };
// The preview's zoom: null fits it into the panel; a number is page pixels per pixel of the
// render, about the point pan from the panel's centre.
const view = { zoom: null, panX: 0, panY: 0 };

function fullSize() {
  const p = state && state.preview;
  // The geometry is the render's: its size in pixels, whatever the size of the pass shown.
  return p && p.renderWidth ? [p.renderWidth, p.renderHeight] : [$('preview').width, $('preview').height];
}

function fitScale() {
  const box = $('preview-box');
  const [w, h] = fullSize();
  return Math.min(box.clientWidth / w, box.clientHeight / h);
}

function placePreview() {
  const c = $('preview'), box = $('preview-box');
  const [w, h] = fullSize();
  const scale = view.zoom === null ? fitScale() : view.zoom;
  const cw = w * scale, ch = h * scale;
  // A zoomed image keeps some of itself in the panel, however far it is panned.
  const limitX = Math.max(0, (cw - box.clientWidth) / 2 + 16), limitY = Math.max(0, (ch - box.clientHeight) / 2 + 16);
  view.panX = Math.max(-limitX, Math.min(limitX, view.panX));
  view.panY = Math.max(-limitY, Math.min(limitY, view.panY));
  Object.assign(c.style, {
    width: cw + 'px', height: ch + 'px',
    left: (box.clientWidth - cw) / 2 + (view.zoom === null ? 0 : view.panX) + 'px',
    top: (box.clientHeight - ch) / 2 + (view.zoom === null ? 0 : view.panY) + 'px',
  });
  // Pixels stay square and sharp from 1:1 up; a fitted or coarse pass is smoothed.
  c.style.imageRendering = view.zoom !== null && scale * c.width / w >= 1 ? 'pixelated' : 'auto';
  $('zoom-text').textContent = view.zoom === null ? 'Fit' : `${Math.round(view.zoom * 100)}%`;
}

// 1:1 and every zoom asks the tool for the pass at the scene's own size; fit for the
// preview size.
function setZoom(zoom) {
  view.zoom = zoom;
  if (zoom === null) view.panX = view.panY = 0;
  const size = zoom === null ? 'fit' : 'full';
  if (state && state.preview.size !== size) send('/api/preview', { size });
  placePreview();
}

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

// A pass is drawn pixel for pixel on the canvas; the canvas is shown at the size of the full
// pass, fitted into the panel with the render's aspect, or zoomed (1:1 shows one pixel of the
// render per pixel of the page) and panned.
function drawPreview(g, pass, final, w, h, bytes) {
  const c = $('preview');
  c.width = w;
  c.height = h;
  c.getContext('2d').putImageData(new ImageData(bytes, w, h), 0, 0);
  placePreview();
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

// Whole pixels, as the host's dialogs place their controls; sx widens a rollout whose texts
// do not fit at the page's font.
const px = (c, sx = 1) => ({ left: Math.trunc(c.x * DU_X * sx) + 'px', top: Math.trunc(c.y * DU_Y) + 'px',
                             width: Math.trunc(c.w * DU_X * sx) + 'px', height: Math.trunc(c.h * DU_Y) + 'px' });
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
    const body = { page: page.index, id: c.id, value };
    if (gesture) body.gesture = gesture.id = gesture.id || newGesture();
    send('/api/control', body, 'control:' + key);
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
      // A picture with an id of its own tells the rollout of a click (a banner opens a page).
      if (c.id >= 0) {
        el.classList.add('clickable');
        el.addEventListener('click', () => edit(true));
      }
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
  el._template = c;
  placeControl(el, 1);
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

function placeControl(el, sx) {
  const c = el._template;
  const pos = px(c, sx);
  // A window keeps the size its own painting has, pixel for pixel.
  if (c.window) Object.assign(pos, { width: c.window.width + 'px', height: c.window.height + 'px' });
  // A drop-down's height in a template includes its open list.
  if (c.kind === 'dropdown') pos.height = 10 * DU_Y + 'px';
  Object.assign(el.style, pos);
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
    // A press, its drag and its release are one undo step.
    const gesture = newGesture();
    send('/api/window', event('down', e, { gesture }));
    const move = (m) => send('/api/window', event('move', m, { gesture }), 'window-move');
    const up = (u) => {
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', up);
      send('/api/window', event('up', u, { gesture }));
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

// Texts in the page's font can be longer than in the host's dialog font the templates were
// laid out for. A rollout whose caption, button text or edit box value does not fit is laid
// out wider (every control's place and width scaled across by the same factor, so nothing
// comes to overlap what it did not), and its column widens with it; only past the widest
// layout is a caption set smaller.
const CAPTIONS = '.ctl.static, .ctl.checkbox > span, .ctl.radio > span, .ctl.group > span';
const TEXTS = `${CAPTIONS}, button.ctl.button, button.ctl.checkbutton, input.ctl.edit`;
const WIDEST = 1.8;          // a rollout is laid out at most this much wider than its template
const SMALLEST_CAPTION = 6;  // px
const measurer = document.createElement('canvas').getContext('2d');

// Does el's text run past its box (for a static text, wrap below it)?
function textOverflows(el) {
  if (el.tagName === 'INPUT') {
    const cs = getComputedStyle(el);
    measurer.font = cs.font;
    const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
    return measurer.measureText(el.value).width > room + 0.5;
  }
  if (el.tagName === 'BUTTON') return el.scrollWidth > el.clientWidth;
  const box = (el.classList.contains('ctl') ? el : el.parentElement).getBoundingClientRect();
  const range = document.createRange();
  range.selectNodeContents(el);
  const text = range.getBoundingClientRect();
  return text.right > box.right + 0.5 || text.left < box.left - 0.5 ||
         (el.classList.contains('static') && text.bottom > box.bottom + 0.5);
}

const shownTexts = (div) => [...div.querySelectorAll(TEXTS)].filter((el) =>
  el.offsetParent !== null && (el.tagName === 'INPUT' ? el.value : el.textContent).trim());

function layoutPage(div, sx) {
  div._sx = sx;
  const body = div.querySelector('.body');
  body.style.width = Math.ceil(div._width * DU_X * sx) + 'px';
  for (const el of body.children) if (el._template) placeControl(el, sx);
}

function fitPage(div) {
  if (div.classList.contains('closed') || div.offsetParent === null) return;
  const texts = shownTexts(div);
  const key = texts.map((el) => (el.tagName === 'INPUT' ? el.value : el.textContent)).join('\u0001');
  if (div._fitKey === key) return;
  div._fitKey = key;
  for (const el of texts) el.style.fontSize = '';
  let sx = 1;
  layoutPage(div, sx);
  while (sx < WIDEST && texts.some(textOverflows)) layoutPage(div, sx = Math.min(WIDEST, sx * 1.06));
  for (const el of texts) {
    if (el.tagName === 'INPUT' || el.tagName === 'BUTTON') continue;
    let size = parseFloat(getComputedStyle(el).fontSize);
    while (size > SMALLEST_CAPTION && textOverflows(el)) {
      size -= 0.25;
      el.style.fontSize = size + 'px';
    }
  }
}

function fitCaptions(root) {
  for (const div of root.querySelectorAll('.rollout[data-page]')) fitPage(div);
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
    fitCaptions($('pages'));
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
    div._width = p.width;
    for (const c of p.controls) body.append(makeControl(p, c));
    div.append(title, body);
    return div;
  });
  $('pages').replaceChildren(...pages);
  fitCaptions($('pages'));
}

// ---------------------------------------------------------------------------------------
// Undo and redo. The tool keeps the steps: every edit of the scene (a parameter, a curve
// point, a gradient key, a sub-map, a key Auto Key set, the images of a set) is one, the
// values of one drag one together; undoing one brings back the scene before it, shows the map
// it edited at the time it was made, and the preview follows.

const undoEdit = () => { if (state && state.undo) sendOnce('/api/undo', {}); };
const redoEdit = () => { if (state && state.redo) sendOnce('/api/redo', {}); };

function showUndo(s) {
  $('undo').disabled = !s.undo;
  $('redo').disabled = !s.redo;
  $('undo').title = s.undo ? `Undo ${s.undo} (Ctrl+Z)` : 'Nothing to undo';
  $('redo').title = s.redo ? `Redo ${s.redo} (Ctrl+Shift+Z, Ctrl+Y)` : 'Nothing to redo';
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
  // The Reset button has a strip of the frame to itself, below the graph, so that it hides
  // no point of the curve.
  const strip = 17;
  Object.assign(canvas.style, { left: f.style.left, top: f.style.top, width: f.style.width,
                                height: parseFloat(f.style.height) - strip + 'px' });
  canvas.width = parseFloat(f.style.width);
  canvas.height = parseFloat(f.style.height) - strip;
  f.parentElement.append(canvas);
  const reset = Object.assign(document.createElement('button'), { className: 'curve-reset', textContent: 'Reset' });
  Object.assign(reset.style, { right: `calc(100% - ${parseFloat(f.style.left) + canvas.width}px)`,
                               top: parseFloat(f.style.top) + canvas.height + 1 + 'px', height: strip - 2 + 'px' });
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
    curveDrag = { index: i, rect, gesture: newGesture() };
    const move = (m) => {
      const [mx, my] = fromPx(m.clientX - curveDrag.rect.left, m.clientY - curveDrag.rect.top);
      send('/api/curve', { op: 'move', index: curveDrag.index, x: mx, y: my, gesture: curveDrag.gesture }, 'curve-move');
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
  if (sel.options.length !== items.length || [...sel.options].some((o, i) => o.value !== items[i]))
    sel.replaceChildren(...items.map((t) => Object.assign(document.createElement('option'), { text: t, value: t })));
  sel.value = value;
}

function show(s) {
  const previous = state;
  state = s;
  wanted = Math.max(wanted, s.preview.generation);
  document.body.dataset.generation = s.preview.generation;
  $('file').textContent = s.file + (s.modified ? ' *' : '');
  document.title = `${s.modified ? '* ' : ''}${s.file} \u2014 Varnex material editor`;
  showTree(s);
  showRollouts(s);
  if (!curveDrag) showCurve(s);
  showTimeline(s);
  showUndo(s);
  showImages(s);
  fillSelect($('view'), s.preview.views, s.preview.view);
  fillSelect($('output'), s.preview.outputs, s.preview.output);
  $('context').checked = s.preview.context;
  $('context-box').hidden = !s.preview.parent;
  $('context-box').title = s.preview.parent ? `Show ${s.current} in the render of ${s.preview.parent}, the map that holds it` : '';
  $('message').title = s.autosaveError || '';
  if (s.autosaveError) message(s.autosaveError, true);
  if (!previous || previous.preview.renderWidth !== s.preview.renderWidth || previous.preview.renderHeight !== s.preview.renderHeight)
    placePreview();
  if (s.autosave && (!previous || previous.autosave !== s.autosave || previous.file !== s.file)) offerAutosave(s);
}

// ---------------------------------------------------------------------------------------
// Questions in the page: a text and its buttons; answers the button pressed (Escape: the last).

function ask(text, buttons, content) {
  return new Promise((resolve) => {
    const box = $('dialog');
    box.querySelector('.text').textContent = text;
    box.querySelector('.content').replaceChildren(...(content ? [content] : []));
    box.querySelector('.buttons').replaceChildren(...buttons.map((b) => {
      const e = Object.assign(document.createElement('button'), { textContent: b });
      e.onclick = () => { box.onclose = null; box.close(); resolve(b); };
      return e;
    }));
    box.onclose = () => resolve(buttons[buttons.length - 1]);
    box.showModal();
  });
}

// Before the open scene is replaced: its edits that are not saved are saved, dropped or kept
// (the scene stays). Answers null to stay, else the request's "discard".
async function leaveScene(what) {
  await settled();
  if (!state.modified) return { discard: false };
  const answer = await ask(`${state.file} has edits that are not saved. Save them before you ${what}?`,
                           ['Save', 'Discard', 'Cancel']);
  if (answer === 'Cancel') return null;
  if (answer === 'Discard') return { discard: true };
  try {
    show(await api('/api/save', {}));
    message(`saved ${state.file}`);
    return { discard: false };
  } catch (e) {
    message(e.message, true);
    return null;
  }
}

async function offerAutosave(s) {
  const answer = await ask(`${s.file} has edits that were not saved when the editor last ended (kept in ${s.autosave}). ` +
                           'Restore them?', ['Restore', 'Discard']);
  sendOnce('/api/autosave', { restore: answer === 'Restore' });
}

// ---------------------------------------------------------------------------------------
// A map's set of images: its list with thumbnails (drag to reorder, x to remove), and the
// chooser over the scene folder that the map's own "Open files" asks for.

const thumbs = new Map();  // file -> Promise of a canvas's pixels

function thumbnail(file) {
  if (!thumbs.has(file)) thumbs.set(file, api(`/api/thumbnail?file=${encodeURIComponent(file)}&size=64`).catch(() => null));
  const canvas = document.createElement('canvas');
  canvas.className = 'thumb';
  canvas.width = canvas.height = 1;
  thumbs.get(file).then((t) => {
    if (t) paintWindow(canvas, t); else canvas.classList.add('missing');
    canvas.dataset.loaded = '1';
  });
  return canvas;
}

let imageKey = '';
function showImages(s) {
  const panel = $('images');
  const set = s.images;
  const key = JSON.stringify([s.current, set]);
  if (key === imageKey) return;
  imageKey = key;
  panel.hidden = !set;
  if (!set) { panel.replaceChildren(); return; }
  const title = Object.assign(document.createElement('div'), { className: 'title', textContent: `Images (${set.length})` });
  const list = document.createElement('ol');
  list.className = 'image-list';
  const order = set.map((e) => e.index);
  const arrange = (o) => send('/api/arrange', { order: o });
  set.forEach((e, at) => {
    const li = document.createElement('li');
    li.draggable = true;
    li.dataset.index = e.index;
    li.title = e.error ? `${e.file}: ${e.error}` : (e.file || e.name || '');
    const name = Object.assign(document.createElement('span'), { className: 'name', textContent: e.file || e.name || '(none)' });
    const up = Object.assign(document.createElement('button'), { textContent: '\u2191', title: 'Move up', disabled: at === 0 });
    const down = Object.assign(document.createElement('button'), { textContent: '\u2193', title: 'Move down', disabled: at === set.length - 1 });
    const drop = Object.assign(document.createElement('button'), { textContent: '\u00d7', title: 'Remove from the set', className: 'remove' });
    const moved = (from, to) => { const o = order.slice(); o.splice(to, 0, o.splice(from, 1)[0]); return o; };
    up.onclick = () => arrange(moved(at, at - 1));
    down.onclick = () => arrange(moved(at, at + 1));
    drop.onclick = () => arrange(order.filter((_, k) => k !== at));
    li.addEventListener('dragstart', (d) => d.dataTransfer.setData('text/plain', String(at)));
    li.addEventListener('dragover', (d) => d.preventDefault());
    li.addEventListener('drop', (d) => {
      d.preventDefault();
      const from = Number(d.dataTransfer.getData('text/plain'));
      if (from !== at) arrange(moved(from, at));
    });
    if (e.error) li.classList.add('error');
    li.append(e.inFolder ? thumbnail(e.file) : Object.assign(document.createElement('canvas'), { className: 'thumb missing' }),
              name, up, down, drop);
    list.append(li);
  });
  panel.replaceChildren(title, list);
}

// The chooser a press asked for: the folder's images with thumbnails; the press is sent again
// with the files chosen, in the order they were picked.
async function chooseImages(asked, press) {
  let files;
  try { files = await api('/api/images'); } catch (e) { message(e.message, true); return; }
  const grid = document.createElement('div');
  grid.className = 'chooser';
  const picked = [];
  const mark = () => grid.querySelectorAll('.choice').forEach((d) => {
    const n = picked.indexOf(d.dataset.file);
    d.classList.toggle('picked', n >= 0);
    d.querySelector('.order').textContent = n >= 0 && asked.multiple ? String(n + 1) : '';
  });
  for (const f of files) {
    const d = document.createElement('div');
    d.className = 'choice';
    d.dataset.file = f;
    d.title = f;
    d.append(thumbnail(f), Object.assign(document.createElement('span'), { className: 'file', textContent: f }),
             Object.assign(document.createElement('span'), { className: 'order' }));
    d.onclick = () => {
      const n = picked.indexOf(f);
      if (n >= 0) picked.splice(n, 1);
      else if (asked.multiple) picked.push(f);
      else picked.splice(0, picked.length, f);
      mark();
    };
    grid.append(d);
  }
  if (!files.length) grid.append('The scene folder holds no images.');
  const all = Object.assign(document.createElement('button'), { textContent: 'Pick all', className: 'pick-all' });
  all.onclick = () => { picked.splice(0, picked.length, ...files); mark(); };
  const content = document.createElement('div');
  if (asked.multiple && files.length) content.append(all);
  content.append(grid);
  const answer = await ask(`${asked.title || 'Open'}: images of the scene folder`, ['Open', 'Cancel'], content);
  if (answer === 'Open' && picked.length) send('/api/control', Object.assign({}, press, { value: { files: picked.slice() } }));
}

// What a button asked the system to open is shown, not opened: the editor may run where no
// browser of the user's would open it.
function showOpened(address) {
  const link = Object.assign(document.createElement('a'), { href: address, textContent: address, target: '_blank', rel: 'noopener noreferrer' });
  const content = document.createElement('p');
  content.append(link);
  ask('This button opens the page:', ['Close'], content);
}

// ---------------------------------------------------------------------------------------
// The bar and the panels

$('time').addEventListener('input', (e) => send('/api/time', { time: Number(e.target.value) }, 'time'));
$('animate').addEventListener('click', () => send('/api/animate', { on: !state.animate }));
$('view').addEventListener('change', (e) => send('/api/preview', { view: e.target.value }));
$('output').addEventListener('change', (e) => send('/api/preview', { output: e.target.value }));
$('context').addEventListener('change', (e) => send('/api/preview', { context: e.target.checked }));
$('zoom-fit').addEventListener('click', () => setZoom(null));
$('zoom-one').addEventListener('click', () => { view.panX = view.panY = 0; setZoom(1); });
$('preview-box').addEventListener('wheel', (e) => {
  e.preventDefault();
  const box = $('preview-box').getBoundingClientRect();
  const old = view.zoom === null ? fitScale() : view.zoom;
  const zoom = Math.max(0.05, Math.min(16, old * (e.deltaY < 0 ? 1.25 : 0.8)));
  // The point under the mouse stays where it is.
  const mx = e.clientX - box.left - box.width / 2, my = e.clientY - box.top - box.height / 2;
  const px0 = view.zoom === null ? 0 : view.panX, py0 = view.zoom === null ? 0 : view.panY;
  view.panX = mx - (mx - px0) * zoom / old;
  view.panY = my - (my - py0) * zoom / old;
  setZoom(zoom);
}, { passive: false });
$('preview-box').addEventListener('mousedown', (e) => {
  if (e.button !== 0 || view.zoom === null) return;
  e.preventDefault();
  const x0 = e.clientX - view.panX, y0 = e.clientY - view.panY;
  const move = (m) => { view.panX = m.clientX - x0; view.panY = m.clientY - y0; placePreview(); };
  const up = () => { document.removeEventListener('mousemove', move); document.removeEventListener('mouseup', up); };
  document.addEventListener('mousemove', move);
  document.addEventListener('mouseup', up);
});
new ResizeObserver(() => placePreview()).observe($('preview-box'));
$('save').addEventListener('click', () => send('/api/save', {}));
// Save as: a file that exists already is replaced once the user agrees.
$('save-as').addEventListener('click', async () => {
  const file = $('save-name').value.trim();
  if (!file) return;
  await settled();
  try {
    show(await api('/api/save', { file }));
    message(`saved ${file}`);
  } catch (e) {
    if (e.status !== 409 || (await ask(`${file} exists. Replace it?`, ['Replace', 'Cancel'])) !== 'Replace') {
      message(e.message, true);
      return;
    }
    send('/api/save', { file, overwrite: true });
  }
});
// Leaving the page with edits that were not saved asks first (the browser's own question: a
// page may not offer more than leave or stay); the autosave keeps them either way.
window.addEventListener('beforeunload', (e) => { if (state && state.modified) { e.preventDefault(); e.returnValue = ''; } });
$('open').addEventListener('click', async () => {
  const file = $('open-list').value;
  if (!file) return;
  const go = await leaveScene(`open ${file}`);
  if (go) send('/api/open', Object.assign({ file }, go));
});
$('new').addEventListener('click', (e) => {
  const entries = state.classes.map((k) => menuItem(`New scene: ${k}`, async () => {
    const go = await leaveScene('make a new scene');
    if (go) send('/api/new', Object.assign({ class: k }, go));
  }));
  showMenu(e, entries);
});
$('undo').addEventListener('click', undoEdit);
$('redo').addEventListener('click', redoEdit);
// The list of scene files is read again each time it is opened; the file the user picked
// stays picked.
$('open-list').addEventListener('focus', async () => {
  const sel = $('open-list');
  try {
    const files = await api('/api/files');
    fillSelect(sel, files, files.includes(sel.value) ? sel.value : state && state.file);
  } catch (e) { message(e.message, true); }
});

refresh().then(() => api('/api/files').then((f) => fillSelect($('open-list'), f, state.file))).catch(() => {});
previewLoop();
