// The rollouts of every map class are laid out without clipping or overlap in the page's fonts:
// the page opens an example of each class with `varnex edit` (a new scene of a class no example
// holds), opens all of the map's rollouts, and finds each caption, button text and edit box
// value that runs past its control's rectangle (a static text that wraps below it), each two
// controls of a rollout that overlap (a group box's frame counted as its edges), and each label
// of the map tree that is cut off.
//
// VARNEX_BIN: the build's bin folder; VARNEX_BROWSER_DRIVER: where playwright-core is installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, startEditor } from './browser.mjs';

const bin = process.env.VARNEX_BIN || 'build/bin';
const driver = process.env.VARNEX_BROWSER_DRIVER || 'build/editor-browser';

// An example holding a map of each class; a class the tool offers beyond these gets a new scene.
const examples = [
  ['VarnexNoise', 'examples/noise_marble.json'],
  ['VarnexWood', 'examples/radial_wood.json'],
  ['VarnexTile', 'examples/tile_brick_wall.json'],
  ['VarnexGradient', 'examples/gradient_radial.json'],
  ['VarnexMapping', 'examples/distorted_bricks.json'],
  ['Quiltex', 'examples/quiltex_brick_wall.json'],
];

let browser;
before(async () => { browser = await launchChromium(driver); });
after(async () => { if (browser) await browser.close(); });

// What does not fit in the rollouts shown, as "rollout: what (how)".
const layoutFaults = (page) => page.evaluate(() => {
  const found = [];
  const where = (el) => el.closest('.rollout').dataset.title;
  const shownEl = (el) => el.offsetParent !== null && getComputedStyle(el).visibility !== 'hidden';
  const measure = document.createElement('canvas').getContext('2d');
  const captions = '.ctl.static, .ctl.checkbox, .ctl.radio, .ctl.group > span';
  for (const el of document.querySelectorAll(`#pages ${captions}`)) {
    if (!el.textContent.trim() || !shownEl(el)) continue;
    const control = el.classList.contains('ctl') ? el : el.parentElement;
    const box = control.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(el);
    const text = range.getBoundingClientRect();
    const how = [];
    if (el.scrollWidth > el.clientWidth) how.push(`scroll width ${el.scrollWidth} > ${el.clientWidth}`);
    if (text.right > box.right + 0.5) how.push(`text ends at ${text.right.toFixed(1)} past ${box.right.toFixed(1)}`);
    if (control.classList.contains('static') && text.bottom > box.bottom + 0.5)
      how.push(`text reaches ${text.bottom.toFixed(1)} below ${box.bottom.toFixed(1)}`);
    if (how.length) found.push(`${where(el)}: "${el.textContent}" (${how.join(', ')})`);
  }
  // Buttons' texts and edit boxes' values.
  for (const el of document.querySelectorAll('#pages button.ctl.button, #pages button.ctl.checkbutton, #pages .curve-reset')) {
    if (shownEl(el) && el.textContent.trim() && el.scrollWidth > el.clientWidth)
      found.push(`${where(el)}: button "${el.textContent}" (${el.scrollWidth} > ${el.clientWidth})`);
  }
  for (const el of document.querySelectorAll('#pages input.ctl.edit')) {
    if (!shownEl(el) || !el.value) continue;
    const cs = getComputedStyle(el);
    measure.font = cs.font;
    const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
    const width = measure.measureText(el.value).width;
    if (width > room + 0.5) found.push(`${where(el)}: value "${el.value}" (${width.toFixed(1)} > ${room.toFixed(1)})`);
  }
  // Overlaps: every two controls of a rollout (a frame without text, such as the curve's,
  // holds what is drawn over it), and controls that cross a group box's edge.
  for (const body of document.querySelectorAll('#pages .rollout:not(.closed) > .body')) {
    const all = [...body.querySelectorAll(':scope > .ctl, :scope > canvas.curve, :scope > .curve-reset')].filter(shownEl);
    const frame = (el) => el.classList.contains('static') && !el.textContent.trim();
    const leaves = all.filter((el) => !el.classList.contains('group') && !frame(el));
    const rect = (el) => el.getBoundingClientRect();
    const name = (el) => `${el.className.replace(/\s+/g, '.')}${el.dataset.id ? '#' + el.dataset.id : ''} "${(el.textContent || el.value || '').trim().slice(0, 24)}"`;
    for (let i = 0; i < leaves.length; ++i) {
      for (let j = i + 1; j < leaves.length; ++j) {
        const a = rect(leaves[i]), b = rect(leaves[j]);
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left), h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
        if (w > 1 && h > 1) found.push(`${where(body)}: ${name(leaves[i])} overlaps ${name(leaves[j])} (${w.toFixed(0)} x ${h.toFixed(0)})`);
      }
    }
    for (const g of all.filter((el) => el.classList.contains('group'))) {
      const r = rect(g);
      const frameTop = r.top + 6;  // the frame runs through the middle of the caption
      for (const el of leaves) {
        const c = rect(el);
        const inside = c.left >= r.left - 0.5 && c.right <= r.right + 0.5 && c.top >= frameTop - 0.5 && c.bottom <= r.bottom + 0.5;
        const apart = c.right <= r.left + 0.5 || c.left >= r.right - 0.5 || c.bottom <= frameTop + 0.5 || c.top >= r.bottom - 0.5;
        if (!inside && !apart) found.push(`${where(body)}: ${name(el)} crosses the frame of group "${g.textContent.trim()}"`);
      }
    }
  }
  for (const el of document.querySelectorAll('#tree .node')) {
    if (el.scrollWidth > el.clientWidth + 0.5 || el.getBoundingClientRect().right > document.getElementById('tree').getBoundingClientRect().right + 0.5)
      found.push(`map tree: "${el.textContent}" is cut off`);
  }
  return found;
});

// Opens every rollout, one at a time, as each opening is answered by the tool.
async function openAll(page) {
  for (;;) {
    const closed = page.locator('.rollout.closed > .title').first();
    if (await closed.count() === 0) return;
    const title = await closed.textContent();
    await closed.click();
    await page.waitForFunction((t) => ![...document.querySelectorAll('.rollout.closed > .title')].some((e) => e.textContent === t), title);
  }
}

test('no text is cut off and no two controls overlap in the rollouts of any map class', async () => {
  const failures = [];
  const seen = new Set();
  let classes = [];
  for (const [cls, scene] of examples) {
    const { child, url } = await startEditor(bin, scene);
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    try {
      page.on('pageerror', (e) => failures.push(`${cls}: page error ${e.message}`));
      await page.goto(url);
      await page.waitForSelector('#tree .node');
      classes = await page.evaluate(() => state.classes);
      const node = page.locator('#tree .node', { has: page.locator('.cls', { hasText: new RegExp(`^${cls}$`) }) }).first();
      await node.click();
      await page.waitForFunction((c) => state.currentClass === c && document.querySelector('.rollout'), cls);
      await openAll(page);
      seen.add(cls);
      for (const f of await layoutFaults(page)) failures.push(`${cls} ${f}`);
      // The classes no example holds, each as a new scene of the tool's own folder copy.
      if (cls === examples[examples.length - 1][0]) {
        for (const other of classes.filter((c) => !seen.has(c))) {
          await page.locator('#new').click();
          await page.locator('#menu div', { hasText: new RegExp(`: ${other}$`) }).click();
          await page.waitForFunction((c) => state.currentClass === c, other);
          await openAll(page);
          seen.add(other);
          for (const f of await layoutFaults(page)) failures.push(`${other} ${f}`);
        }
      }
    } finally {
      await page.close();
      child.kill('SIGTERM');
    }
  }
  assert.deepEqual([...seen].sort(), [...classes].sort(), 'every class the tool offers was looked at');
  assert.deepEqual(failures, [], 'texts cut off and controls that overlap:\n' + failures.join('\n'));
});
