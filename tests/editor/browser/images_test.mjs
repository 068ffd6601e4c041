// A map's set of images in the page (Quiltex): listed with thumbnails, reordered and reduced
// (undo brings them back), chosen in the page's own chooser over the scene folder's images,
// read again by Reload files; the banner shows the page it would open.
//
// VARNEX_BIN: the build's bin folder; VARNEX_BROWSER_DRIVER: where playwright-core is installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { editCopy, finalPreview } from './browser.mjs';

const bin = process.env.VARNEX_BIN || 'build/bin';
const driver = process.env.VARNEX_BROWSER_DRIVER || 'build/editor-browser';

let opened, folder, page;

before(async () => {
  opened = await editCopy(bin, driver, 'examples/quiltex_brick_wall.json', 'quilt.json', ['examples/images']);
  ({ folder, page } = opened);
  await page.locator('#tree .node[data-map="photos"]').click();
  await page.waitForFunction(() => state.current === 'photos' && state.images);
});

after(async () => { if (opened) await opened.close(); });

const listed = () => page.locator('#images li .name').allTextContents();
const bricks = [1, 2, 3, 4, 5, 6].map((n) => `images/bricks/brick_${n}.jpg`);
const button = (text) => page.locator('.rollout .ctl.button', { hasText: text });

test('the set is listed with thumbnails, reordered and reduced, and undo brings it back', async () => {
  assert.deepEqual(await listed(), bricks);
  await page.waitForFunction(() => [...document.querySelectorAll('#images canvas.thumb')].every((c) => c.dataset.loaded === '1'));
  const sizes = await page.locator('#images canvas.thumb').evaluateAll((cs) => cs.map((c) => [c.width, c.height]));
  assert.ok(sizes.every(([w, h]) => Math.max(w, h) === 64), `thumbnails of 64 pixels: ${JSON.stringify(sizes)}`);

  await page.locator('#images li').nth(0).locator('button[title="Move down"]').click();
  await page.waitForFunction(() => state.images[0].file.endsWith('brick_2.jpg'));
  await page.locator('#images li').nth(5).locator('button.remove').click();
  await page.waitForFunction(() => state.images.length === 5);
  assert.deepEqual(await listed(), [bricks[1], bricks[0], ...bricks.slice(2, 5)]);
  await page.locator('#save').click();
  await page.waitForFunction(() => !state.modified);
  const saved = JSON.parse(fs.readFileSync(path.join(folder, 'quilt.json'), 'utf8'));
  assert.ok(!JSON.stringify(saved).includes('brick_6'), 'the image removed is not in the saved scene');

  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => state.images.length === 6 && state.images[0].file.endsWith('brick_1.jpg'));
  assert.deepEqual(await listed(), bricks);
});

test('Open files chooses images of the scene folder in the page, in the order picked', async () => {
  await button('Open files').click();
  await page.locator('#dialog[open] .choice').first().waitFor();
  const offered = await page.locator('#dialog .choice').evaluateAll((ds) => ds.map((d) => d.dataset.file));
  assert.deepEqual(offered, [...bricks, ...[1, 2, 3, 4, 5, 6].map((n) => `images/planks/plank_${n}.jpg`)],
                   'every image of the folder and its folders, and nothing else');
  await page.locator('#dialog .choice[data-file="images/planks/plank_2.jpg"]').click();
  await page.locator('#dialog .choice[data-file="images/planks/plank_1.jpg"]').click();
  assert.deepEqual(await page.locator('#dialog .choice.picked .order').allTextContents(), ['2', '1']);
  await page.locator('#dialog .buttons button', { hasText: 'Open' }).click();
  await page.waitForFunction(() => state.images.length === 2);
  assert.deepEqual(await listed(), ['images/planks/plank_2.jpg', 'images/planks/plank_1.jpg']);
  // Cancel chooses nothing.
  await button('Open files').click();
  await page.locator('#dialog .buttons button', { hasText: 'Cancel' }).click();
  assert.equal(await page.evaluate(() => state.images.length), 2);
});

test('Reload files reads the images again, and the banner shows the page it would open', async () => {
  await finalPreview(page);
  const before = await page.evaluate(() => state.preview.generation);
  const pixels = () => page.evaluate(() => {
    const c = document.getElementById('preview');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 29 === 0));
  });
  const shown = await pixels();
  // Both images of the set replaced on disk by a brick: only a reload shows it.
  for (const n of [1, 2]) fs.copyFileSync(path.join(folder, bricks[4]), path.join(folder, `images/planks/plank_${n}.jpg`));
  await button('Reload files').click();
  await page.waitForFunction((g) => state.preview.generation > g, before);
  await finalPreview(page, before);
  assert.notDeepEqual(await pixels(), shown, 'the preview shows the files as they are now');

  await page.locator('.rollout .ctl.picture').click();
  await page.locator('#dialog[open] a').waitFor();
  assert.equal(await page.locator('#dialog a').getAttribute('href'), 'https://varnex.example/quiltex');
  await page.locator('#dialog .buttons button').click();
});
