// No edit is lost in the page: Open and New ask before unsaved edits go (save, discard,
// cancel), undo covers the edits that are not parameters (a curve point, a gradient key's
// drag), Auto Key keys the old value at 0 and the new one at the frame, and an editor that
// ends without saving leaves an autosave that the next one offers back.
//
// VARNEX_BIN: the build's bin folder; VARNEX_BROWSER_DRIVER: where playwright-core is installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { editCopy, finalPreview, openFile, startEditor } from './browser.mjs';

const bin = process.env.VARNEX_BIN || 'build/bin';
const driver = process.env.VARNEX_BROWSER_DRIVER || 'build/editor-browser';

// A ramp of three keys on the plane.
const RAMP = {
  varnex: 1,
  maps: { ramp: { class: 'VarnexGradient', keys: [[0, [0.1, 0.2, 0.6]], [1, [0.95, 0.85, 0.2]], [0.5, [0.8, 0.1, 0.1]]] } },
  render: { map: 'ramp', view: 'plane', width: 128, height: 128 },
};

let opened, folder, page;

before(async () => {
  opened = await editCopy(bin, driver, 'examples/tile_brick_wall.json', 'wall.json');
  ({ folder, page } = opened);
  fs.writeFileSync(path.join(folder, 'ramp.json'), JSON.stringify(RAMP));
});

after(async () => { if (opened) await opened.close(); });

const onDisk = (file) => JSON.parse(fs.readFileSync(path.join(folder, file), 'utf8'));
const paramOf = (name) => page.evaluate((n) => {
  const c = state.pages.flatMap((p) => p.controls).find((k) => k.param && k.param.name === n && k.kind === 'edit');
  return c && c.value;
}, name);

async function typeInto(param, text) {
  const box = page.locator(`.ctl.edit[data-param="${param}"]`);
  await box.fill(text);
  await box.press('Enter');
  await page.waitForFunction(([p, v]) => state.pages.flatMap((q) => q.controls)
    .some((k) => k.param && k.param.name === p && k.kind === 'edit' && Math.abs(k.value - v) < 1e-6), [param, Number(text)]);
}

// Answers the page's question with the named button, after checking what it asks.
async function answer(button, asks) {
  await page.locator('#dialog[open]').waitFor();
  assert.match(await page.locator('#dialog .text').textContent(), asks);
  await page.locator('#dialog .buttons button', { hasText: button }).click();
  await page.locator('#dialog[open]').waitFor({ state: 'detached' });
}

const showing = (file, modified) => page.waitForFunction(([f, m]) => state.file === f && state.modified === m, [file, modified]);

test('Open and New with unsaved edits ask first: cancel keeps them, discard drops them, save writes them', async () => {
  const saved = onDisk('wall.json');
  await typeInto('tileWidth', '8');
  await showing('wall.json', true);

  await openFile(page, 'ramp.json');
  await answer('Cancel', /wall\.json has edits that are not saved/);
  assert.equal(await paramOf('tileWidth'), 8, 'the edit is still there');
  await page.locator('#new').click();
  await page.locator('#menu div', { hasText: 'VarnexNoise' }).click();
  await answer('Cancel', /not saved/);
  await showing('wall.json', true);

  await openFile(page, 'ramp.json');
  await answer('Discard', /not saved/);
  await showing('ramp.json', false);
  assert.deepEqual(onDisk('wall.json'), saved, 'the dropped edit never reached the file');
  assert.ok(!fs.existsSync(path.join(folder, '.wall.json~')), 'nor does its autosave stay');

  // Unmodified, a scene is left without a question.
  await openFile(page, 'wall.json');
  await showing('wall.json', false);
  await typeInto('tileWidth', '6');
  await openFile(page, 'ramp.json');
  await answer('Save', /not saved/);
  await showing('ramp.json', false);
  assert.equal(onDisk('wall.json').maps.wall.params.tileWidth, 6);
});

test('undo takes back a new curve point and a gradient key drag, redo puts them back', async () => {
  await openFile(page, 'wall.json');
  await showing('wall.json', false);
  await page.locator('#tree .node[data-map="brick"]').click();
  await page.waitForFunction(() => state.current === 'brick' && document.querySelector('canvas.curve'));
  const curvePage = page.locator('.rollout', { has: page.locator('canvas.curve') });
  if (await curvePage.evaluate((e) => e.classList.contains('closed'))) {
    await curvePage.locator('.title').click();
    await page.waitForFunction(() => !document.querySelector('.rollout:has(canvas.curve)').classList.contains('closed'));
  }
  const canvas = curvePage.locator('canvas.curve');
  const box = await canvas.boundingBox();
  await canvas.click({ position: { x: box.width / 2, y: box.height * 0.8 } });
  await page.waitForFunction(() => state.curve.points.length === 3 && state.undo === 'a new curve point');
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => state.curve.points.length === 2 && !state.undo && state.redo);
  await page.locator('#redo').click();
  await page.waitForFunction(() => state.curve.points.length === 3);
  await page.locator('#save').click();
  await showing('wall.json', false);

  // The ramp's middle key dragged to the left is one step, however many moves it sent.
  await openFile(page, 'ramp.json');
  await showing('ramp.json', false);
  await finalPreview(page);
  const editor = page.locator('canvas.window');
  const at = await editor.boundingBox();
  const column = (p) => at.x + Math.trunc((at.width - 12) * p) + 6;
  const y = at.y + at.height / 2;
  await page.mouse.move(column(0.5), y);
  await page.mouse.down();
  for (let x = column(0.5); x >= column(0.3); x -= 4) await page.mouse.move(x, y);
  await page.mouse.move(column(0.3), y);
  await page.mouse.up();
  await page.waitForFunction(() => state.modified);
  // Back to the scene as saved, in one step.
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => !state.modified && !state.undo);
  await page.keyboard.press('Control+y');
  await page.waitForFunction(() => state.modified);
  await page.locator('#save').click();
  await showing('ramp.json', false);
  const positions = onDisk('ramp.json').maps.ramp.keys.map(([p]) => p).sort((a, b) => a - b);
  assert.ok(Math.abs(positions[1] - 0.3) < 0.01, `the middle key is at 0.3 again after redo: ${positions}`);
});

test('Auto Key at frame 30 keys the old value at 0 and the new at 30; a later edit keys its own frame', async () => {
  await openFile(page, 'wall.json');
  await showing('wall.json', false);
  const old = await paramOf('edgeheight');
  await page.locator('#animate').click();
  await page.waitForFunction(() => state.animate);
  await page.locator('#time').fill('4800');
  await page.waitForFunction(() => state.time === 4800);
  await typeInto('edgeheight', '0.5');
  await page.waitForFunction(() => document.querySelectorAll('#key-marks i').length === 2);
  await page.locator('#time').fill('9600');
  await page.waitForFunction(() => state.time === 9600);
  await typeInto('edgeheight', '0.7');
  await page.waitForFunction(() => document.querySelectorAll('#key-marks i').length === 3);
  await page.locator('#save').click();
  await showing('wall.json', false);
  const keys = onDisk('wall.json').maps.wall.params.edgeheight.keys;
  assert.deepEqual(keys.map(([t]) => t), [0, 4800, 9600], JSON.stringify(keys));
  keys.forEach(([t, v], i) => assert.ok(Math.abs(v - [old, 0.5, 0.7][i]) < 1e-6, `the key at ${t} holds ${v}`));
  // Undo of the first keyed edit takes both its keys back.
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => !state.undo && document.querySelectorAll('#key-marks i').length === 0);
  await page.locator('#animate').click();
  await page.waitForFunction(() => !state.animate);
});

test('an editor that ends with unsaved edits leaves an autosave the next one offers back', async () => {
  await page.locator('#time').fill('0');
  await page.waitForFunction(() => state.time === 0);
  await typeInto('tileWidth', '3');
  await showing('wall.json', true);
  const autosave = path.join(folder, '.wall.json~');
  assert.equal(JSON.parse(fs.readFileSync(autosave, 'utf8')).maps.wall.params.tileWidth, 3);
  const onFile = onDisk('wall.json');
  // The editor is killed as a crash would end it: nothing is saved on the way out.
  const ended = new Promise((resolve) => opened.tool.on('exit', resolve));
  opened.tool.kill('SIGKILL');
  await ended;

  const again = await startEditor(bin, path.join(folder, 'wall.json'));
  opened.tool = again.child;
  await page.goto(again.url);
  await answer('Restore', /wall\.json has edits that were not saved.*\.wall\.json~/);
  await page.waitForFunction(() => state.modified && !state.autosave);
  assert.equal(await paramOf('tileWidth'), 3);
  assert.deepEqual(onDisk('wall.json'), onFile, 'the file stays as it was until saved');
  await page.locator('#save').click();
  await showing('wall.json', false);
  assert.equal(onDisk('wall.json').maps.wall.params.tileWidth, 3);
  assert.ok(!fs.existsSync(autosave), 'a save removes the autosave');
});
