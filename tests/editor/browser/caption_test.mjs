// Every caption of every map class's rollouts fits its control: the page opens an example of
// each class with `varnex edit`, opens all of the map's rollouts, and finds each static text,
// check box, radio button and group caption whose text runs past its control's rectangle (or,
// for a static text, wraps below it).
//
// VARNEX_BIN: the build's bin folder; VARNEX_BROWSER_DRIVER: where playwright-core is installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, startEditor } from './browser.mjs';

const bin = process.env.VARNEX_BIN || 'build/bin';
const driver = process.env.VARNEX_BROWSER_DRIVER || 'build/editor-browser';

// An example holding a map of each class.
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

// The captions of the shown rollouts that do not fit, as "rollout: caption (how)".
const overflowingCaptions = (page) => page.evaluate(() => {
  const found = [];
  const captions = '.ctl.static, .ctl.checkbox, .ctl.radio, .ctl.group > span';
  for (const el of document.querySelectorAll(`#rollouts ${captions}`)) {
    if (!el.textContent.trim() || el.offsetParent === null) continue;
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
    if (how.length) found.push(`${el.closest('.rollout').dataset.title}: "${el.textContent}" (${how.join(', ')})`);
  }
  return found;
});

test('every caption of every map class fits its control', async () => {
  const failures = [];
  for (const [cls, scene] of examples) {
    const { child, url } = await startEditor(bin, scene);
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    try {
      page.on('pageerror', (e) => failures.push(`${cls}: page error ${e.message}`));
      await page.goto(url);
      await page.waitForSelector('#tree .node');
      const node = page.locator('#tree .node', { has: page.locator('.cls', { hasText: new RegExp(`^${cls}$`) }) }).first();
      await node.click();
      await page.waitForFunction((c) => {
        const n = document.querySelector('#tree .node.current .cls');
        return n && n.textContent === c && document.querySelector('.rollout');
      }, cls);
      // Open every rollout, one at a time, as each opening is answered by the tool.
      for (;;) {
        const closed = page.locator('.rollout.closed > .title').first();
        if (await closed.count() === 0) break;
        const title = await closed.textContent();
        await closed.click();
        await page.waitForFunction((t) => ![...document.querySelectorAll('.rollout.closed > .title')].some((e) => e.textContent === t), title);
      }
      for (const f of await overflowingCaptions(page)) failures.push(`${cls} ${f}`);
    } finally {
      await page.close();
      child.kill('SIGTERM');
    }
  }
  assert.deepEqual(failures, [], 'captions that do not fit their controls:\n' + failures.join('\n'));
});
