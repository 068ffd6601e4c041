// The gradient key editor in the page, in the system's headless chromium: its canvas shows
// the widget's own painting pixel for pixel (compared with `varnex keys` through idiff), and
// a drag, an Alt-click and the pop-up menu edit the map's keys as the widget's messages do.
//
// VARNEX_BIN: the build's bin folder; VARNEX_BROWSER_DRIVER: where playwright-core is installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium, startEditor, finalPreview } from './browser.mjs';

const bin = process.env.VARNEX_BIN || 'build/bin';
const driver = process.env.VARNEX_BROWSER_DRIVER || 'build/editor-browser';
const varnex = path.join(bin, 'varnex');

// Three keys: blue at 0, yellow at 1, red at 0.5.
const SCENE = {
  varnex: 1,
  maps: { ramp: { class: 'VarnexGradient', keys: [[0, [0.1, 0.2, 0.6]], [1, [0.95, 0.85, 0.2]], [0.5, [0.8, 0.1, 0.1]]] } },
  render: { map: 'ramp', view: 'plane', width: 256, height: 256 },
};
const BORDER = 6;  // the widget's grey border round its ramp strip, in pixels

let folder, scene, tool, browser, page, editor;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'varnex-keys-'));
  scene = path.join(folder, 'ramp.json');
  fs.writeFileSync(scene, JSON.stringify(SCENE));
  const started = await startEditor(bin, scene);
  tool = started.child;
  browser = await launchChromium(driver);
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(started.url);
  await finalPreview(page);
  editor = page.locator('canvas.window');
});

after(async () => {
  if (browser) await browser.close();
  if (tool && tool.exitCode === null) tool.kill('SIGTERM');
  if (!process.env.KEEP) fs.rmSync(folder, { recursive: true, force: true });
});

// The column of the marker of a key at position p, as the widget places it.
async function column(p) {
  const width = await editor.evaluate((c) => c.width);
  return Math.trunc((width - 2 * BORDER) * p) + BORDER;
}

// Waits until the canvas has been painted again after the action.
async function repainted(action) {
  const before = await editor.evaluate((c) => Number(c.dataset.painted));
  await action();
  await page.waitForFunction((n) => Number(document.querySelector('canvas.window').dataset.painted) > n, before);
}

// The page's canvas against the widget's painting of the scene file as saved.
function expectWidgetPixels(label) {
  const shot = path.join(folder, `${label}_page.png`), own = path.join(folder, `${label}_widget.png`);
  return async () => {
    await editor.screenshot({ path: shot });
    execFileSync(varnex, ['keys', scene, '-o', own]);
    const diff = spawnSync('idiff', ['-fail', '0', '-warn', '0', own, shot], { encoding: 'utf8' });
    assert.equal(diff.status, 0, `${label}: the page's key editor differs from the widget's painting\n${diff.stdout}`);
  };
}

async function save() {
  await page.locator('#save').click();
  await page.waitForFunction(() => /saved/.test(document.getElementById('message').textContent));
  await page.evaluate(() => { document.getElementById('message').textContent = ''; });
  return JSON.parse(execFileSync(varnex, ['scene', scene, '-o', '-'], { encoding: 'utf8' })).maps.ramp.keys;
}
const positions = (keys) => keys.map(([p]) => p).sort((a, b) => a - b);

test('the key editor shows the pixels of the widget\'s own painting', expectWidgetPixels('opened'));

test('dragging a key moves it', async () => {
  const from = await column(0.5), to = await column(0.7);
  const box = await editor.boundingBox();
  const y = box.y + box.height / 2;
  await repainted(async () => {
    await page.mouse.move(box.x + from, y);
    await page.mouse.down();
    for (let x = from; x <= to; x += 4) await page.mouse.move(box.x + x, y);
    await page.mouse.move(box.x + to, y);
    await page.mouse.up();
  });
  const moved = positions(await save());
  assert.equal(moved.length, 3);
  assert.ok(Math.abs(moved[1] - 0.7) < 0.01, `the middle key moved to 0.7: ${moved}`);
});

test('an Alt-click on the ramp adds a key there', async () => {
  const x = await column(0.25);
  const box = await editor.boundingBox();
  await repainted(() => editor.click({ position: { x, y: box.height / 2 }, modifiers: ['Alt'] }));
  const keys = positions(await save());
  assert.equal(keys.length, 4);
  assert.ok(keys.some((p) => Math.abs(p - 0.25) < 0.01), `a key near 0.25: ${keys}`);
});

test('the pop-up menu removes the key under the pointer', async () => {
  const x = await column(0.25);
  const box = await editor.boundingBox();
  await editor.click({ position: { x, y: box.height / 2 }, button: 'right' });
  const remove = page.locator('#menu').getByText('Remove key', { exact: true });
  await remove.waitFor({ timeout: 5000 }).catch(async (e) => {
    throw new Error(`${e.message}; the page says: ${await page.locator('#message').textContent()}`);
  });
  const items = await page.locator('#menu div').allTextContents();
  assert.ok(items.includes('Add key') && items.includes('Reset'), items.join(', '));
  await repainted(() => remove.click());
  const keys = positions(await save());
  assert.equal(keys.length, 3);
  assert.ok(!keys.some((p) => Math.abs(p - 0.25) < 0.01), `no key near 0.25: ${keys}`);
});

test('after the edits the page still shows the widget\'s pixels', async () => {
  // A press on the first key selects it, as a newly read map has it selected.
  const box = await editor.boundingBox();
  const x = await column(0);
  await repainted(() => editor.click({ position: { x, y: box.height / 2 } }));
  await save();
  await expectWidgetPixels('edited')();
});
