// Undo and redo of parameter edits in the page: each undo is an edit the tool applies, so the
// preview shows the state brought back and a save writes it. The tool serves a copy of the
// brick-wall example; the test edits it with the keyboard, a drag, a drop-down and a sub-map,
// then goes back and forth with the keys and the buttons.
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
  opened = await editCopy(bin, driver, 'examples/tile_brick_wall.json', 'wall.json');
  ({ folder, page } = opened);
});

after(async () => { if (opened) await opened.close(); });

const control = (param, kind) => page.locator(`.ctl.${kind}[data-param="${param}"]`);
// What the tool answered last: the current map and the values of its parameters' controls.
const shown = () => page.evaluate(() => {
  const v = {};
  for (const p of state.pages) for (const c of p.controls) {
    if (!c.param) continue;
    if (c.kind === 'edit') v[c.param.name] = c.value;
    if (c.kind === 'dropdown') v[c.param.name] = c.selection;
  }
  return { map: state.current, values: v };
});
const previewPixels = async () => {
  await finalPreview(page);
  return page.evaluate(() => {
    const c = document.getElementById('preview');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 97 === 0));
  });
};
// Waits until the tool's answer shows the map with the given values.
const showing = (map, values) => page.waitForFunction(([m, v]) => {
  if (!state || state.current !== m) return false;
  const all = state.pages.flatMap((p) => p.controls).filter((c) => c.param);
  return Object.entries(v).every(([n, x]) => all.some((c) => c.param.name === n &&
    (c.kind === 'edit' ? Math.abs(c.value - x) < 1e-6 : c.kind === 'dropdown' ? c.selection === x : false)));
}, [map, values]);
// Saves and answers the maps of the written scene.
const savedMaps = async () => {
  await page.evaluate(() => { document.getElementById('message').textContent = ''; });
  await page.locator('#save').click();
  await page.waitForFunction(() => /saved wall\.json/.test(document.getElementById('message').textContent));
  return JSON.parse(fs.readFileSync(path.join(folder, 'wall.json'), 'utf8')).maps;
};

test('undo brings back each edit in turn, the preview and the saved scene follow, redo goes forward again', async () => {
  assert.equal(await page.locator('#undo').isDisabled(), true, 'nothing to undo at the start');
  const start = await shown();
  const startPixels = await previewPixels();
  const startMaps = await savedMaps();

  // Four steps: a typed value, a spinner drag (one step however many values it sent), a
  // drop-down, and an edit of a sub-map.
  const box = control('tileWidth', 'edit');
  await box.fill('8');
  await box.press('Enter');
  await showing('wall', { tileWidth: 8 });
  const spin = await control('edgeWidth', 'spinner').boundingBox();
  await page.mouse.move(spin.x + spin.width / 2, spin.y + 2);
  await page.mouse.down();
  for (let dy = 1; dy <= 12; ++dy) await page.mouse.move(spin.x + spin.width / 2, spin.y + 2 - dy);
  await page.mouse.up();
  await page.waitForFunction(() => state.pages.flatMap((p) => p.controls).some((c) => c.param && c.param.name === 'edgeWidth' && c.value > 0.2));
  await control('style', 'dropdown').selectOption({ index: 0 });
  await control('map1', 'mapbutton').click();
  await page.waitForFunction(() => state.current === 'brick');
  const brickSize = (await shown()).values.size;
  await control('size', 'edit').fill(String(brickSize * 2));
  await control('size', 'edit').press('Enter');
  await showing('brick', { size: brickSize * 2 });
  const edited = await page.evaluate(() => state.pages.flatMap((p) => p.controls).find((c) => c.param && c.param.name === 'size' && c.kind === 'edit').value);
  assert.equal(edited, brickSize * 2);
  await page.locator('#tree .node[data-map="wall"]').click();
  await page.waitForFunction(() => state.current === 'wall');
  const wallEdited = (await shown()).values;

  // Ctrl+Z undoes the sub-map's edit, showing that map; the next undoes the drop-down on the wall.
  await page.keyboard.press('Control+z');
  await showing('brick', { size: brickSize });
  await page.keyboard.press('Control+z');
  await showing('wall', { style: start.values.style, tileWidth: 8 });
  // The drag is one step; the typed value the last.
  await page.locator('#undo').click();
  await showing('wall', { edgeWidth: start.values.edgeWidth, tileWidth: 8 });
  await page.keyboard.press('Control+z');
  await showing('wall', start.values);
  assert.equal(await page.locator('#undo').isDisabled(), true, 'every step undone');
  assert.deepEqual(await previewPixels(), startPixels, 'the preview is the one of the scene as it was');
  assert.deepEqual(await savedMaps(), startMaps, 'the saved scene is the one before the edits');

  // Redo with each of its keys and its button, up to the last step.
  await page.keyboard.press('Control+Shift+z');
  await showing('wall', { tileWidth: 8, edgeWidth: start.values.edgeWidth });
  await page.keyboard.press('Control+y');
  await showing('wall', { edgeWidth: wallEdited.edgeWidth });
  await page.locator('#redo').click();
  await showing('wall', { style: wallEdited.style });
  await page.keyboard.press('Control+y');
  await showing('brick', { size: brickSize * 2 });
  assert.equal(await page.locator('#redo').isDisabled(), true, 'every step redone');
  const redone = await savedMaps();
  assert.equal(redone.wall.params.tileWidth, 8);
  assert.equal(redone.brick.params.size, brickSize * 2);

  // A new edit after an undo drops the steps that were undone.
  await page.keyboard.press('Control+z');
  await showing('brick', { size: brickSize });
  await control('size', 'edit').fill(String(brickSize * 3));
  await control('size', 'edit').press('Enter');
  await showing('brick', { size: brickSize * 3 });
  assert.equal(await page.locator('#redo').isDisabled(), true);
});

test('in a text box being typed in, Ctrl+Z undoes the typing, not an edit', async () => {
  const box = control('size', 'edit');
  const before = await shown();
  await box.fill('');
  await box.type('123');
  await page.keyboard.press('Control+z');
  await page.waitForTimeout(200);
  assert.deepEqual(await shown(), before, 'no edit went to the tool');
  assert.notEqual(await box.inputValue(), '123', 'the box took back its typing');
});
