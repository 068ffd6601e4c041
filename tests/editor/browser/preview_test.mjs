// The preview shows what the render shows: the render's aspect, fitted into the panel or at 1:1
// pixel for pixel (wheel and drag zoom and pan), the output chosen, and a sub-map in the render
// of the map that holds it.
//
// VARNEX_BIN: the build's bin folder; VARNEX_BROWSER_DRIVER: where playwright-core is installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { editCopy, finalPreview, openFile } from './browser.mjs';

const bin = process.env.VARNEX_BIN || 'build/bin';
const driver = process.env.VARNEX_BROWSER_DRIVER || 'build/editor-browser';

let opened, page;

before(async () => {
  opened = await editCopy(bin, driver, 'examples/tile_brick_wall.json', 'wall.json');
  page = opened.page;
  fs.copyFileSync('examples/gradient_fresnel.json', path.join(opened.folder, 'fresnel.json'));
});

after(async () => { if (opened) await opened.close(); });

// The canvas: its pixels' size and the size it is shown at in the page.
const shown = () => page.evaluate(() => {
  const c = document.getElementById('preview');
  const r = c.getBoundingClientRect();
  return { width: c.width, height: c.height, shownWidth: r.width, shownHeight: r.height, left: r.left };
});
// The final pass of the state shown now (a state newer than the one passed).
async function settledPreview() {
  await page.waitForFunction(() => !document.getElementById('dialog').open);
  await finalPreview(page);
}
const pixels = () => page.evaluate(() => {
  const c = document.getElementById('preview');
  return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
});
// The mean of each channel over the preview's pixels.
const means = (px) => [0, 1, 2].map((k) => px.filter((_, i) => i % 4 === k).reduce((a, b) => a + b, 0) / (px.length / 4));

test('the preview keeps the render\'s aspect, fitted or at 1:1, and zooms and pans', async () => {
  await openFile(page, 'fresnel.json');
  await page.waitForFunction(() => state.file === 'fresnel.json');
  await settledPreview();
  const render = await page.evaluate(() => [state.preview.renderWidth, state.preview.renderHeight]);
  assert.deepEqual(render, [720, 400]);
  let s = await shown();
  assert.ok(Math.abs(s.width / s.height - 720 / 400) < 0.01, `the pass keeps the aspect: ${s.width} x ${s.height}`);
  assert.ok(Math.abs(s.shownWidth / s.shownHeight - 720 / 400) < 0.01, `and so does the page: ${s.shownWidth} x ${s.shownHeight}`);

  // 1:1: the pass at the scene's own size, one pixel of it to a pixel of the page.
  const before = await page.evaluate(() => state.preview.generation);
  await page.locator('#zoom-one').click();
  await page.waitForFunction((g) => state.preview.size === 'full' && state.preview.generation > g, before);
  await settledPreview();
  s = await shown();
  assert.deepEqual([s.width, s.height, s.shownWidth, s.shownHeight], [720, 400, 720, 400]);
  // The wheel zooms about the pointer; a drag pans the image larger than the panel.
  const box = await page.locator('#preview-box').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(() => document.getElementById('zoom-text').textContent === '125%');
  s = await shown();
  assert.equal(Math.round(s.shownWidth), 900);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - 60, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  assert.ok(Math.abs((await shown()).left - (s.left - 60)) < 1, 'the drag moved the image by 60 pixels');
  await page.locator('#zoom-fit').click();
  await page.waitForFunction(() => state.preview.size === 'fit');
  s = await shown();
  const panel = await page.locator('#preview-box').boundingBox();
  assert.ok(s.shownWidth <= panel.width + 0.5 && s.shownHeight <= panel.height + 0.5, 'fitted into the panel');
});

test('the preview shows the output chosen', async () => {
  await openFile(page, 'wall.json');
  await page.waitForFunction(() => state.file === 'wall.json');
  await settledPreview();
  const colour = means(await pixels());
  for (const [output, check] of [
    ['normal', ([r, g, b]) => b > r + 40 && b > g + 40],  // a tangent-space normal map: mostly +Z
    ['mono', ([r, g, b]) => r === g && g === b],
  ]) {
    await page.locator('#output').selectOption(output);
    await page.waitForFunction((o) => state.preview.output === o, output);
    await settledPreview();
    const m = means(await pixels());
    assert.ok(check(m), `${output}: channel means ${m.map((v) => v.toFixed(1))}, the colour's ${colour.map((v) => v.toFixed(1))}`);
  }
  await page.locator('#output').selectOption('color');
  await page.waitForFunction(() => state.preview.output === 'color');
});

test('a sub-map previews in the render of the map that holds it, or alone', async () => {
  await settledPreview();
  const wall = await pixels();
  await page.locator('#tree .node[data-map="brick"]').click();
  await page.waitForFunction(() => state.current === 'brick' && state.preview.parent === 'wall');
  assert.equal(await page.locator('#context').isChecked(), true);
  await settledPreview();
  assert.deepEqual(await pixels(), wall, 'in context the brick noise is shown in the wall it tones');
  await page.locator('#context').uncheck();
  await page.waitForFunction(() => !state.preview.context);
  await settledPreview();
  assert.notDeepEqual(await pixels(), wall, 'alone it is the noise by itself');
  await page.locator('#context').check();
  await page.waitForFunction(() => state.preview.context);
});
