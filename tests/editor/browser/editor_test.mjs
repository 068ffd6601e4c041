// The editor page in the system's headless chromium, driven by playwright-core: the tool
// serves a copy of the brick-wall example, the test edits it as a user would (a spinner, a
// drop-down and its enable rule, a sub-map, a new map in a slot, the curve, a key at another
// time, a scene node in another scene of the folder), saves, and reads the saved scene back
// with `varnex scene`.
//
// VARNEX_BIN: the build's bin folder; VARNEX_BROWSER_DRIVER: where playwright-core is installed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { editCopy, finalPreview as finalOf, openFile } from './browser.mjs';

const bin = process.env.VARNEX_BIN || 'build/bin';
const driver = process.env.VARNEX_BROWSER_DRIVER || 'build/editor-browser';

let opened, folder, tool, url, browser, page;

before(async () => {
  opened = await editCopy(bin, driver, 'examples/tile_brick_wall.json', 'wall.json');
  ({ folder, tool, url, browser, page } = opened);
});

after(async () => { if (opened) await opened.close(); });

async function finalPreview(after = null) {
  await finalOf(page, after);
  return page.evaluate(() => Number(document.body.dataset.previewGeneration));
}
const generation = () => page.evaluate(() => Number(document.body.dataset.generation));

const control = (param, kind) => page.locator(`.ctl.${kind}[data-param="${param}"]`);
const previewPixels = () => page.evaluate(() => {
  const c = document.getElementById('preview');
  return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 97 === 0));
});

async function typeInto(param, text) {
  const box = control(param, 'edit');
  await box.fill(text);
  await box.press('Enter');
  await page.waitForFunction(([p, t]) => {
    const e = document.querySelector(`.ctl.edit[data-param="${p}"]`);
    return e && document.activeElement !== e ? true : e && e.value === t;
  }, [param, text]);
}

test('a spinner edit reaches the map and the preview follows it', async () => {
  const shown = await generation();
  const before = await previewPixels();
  await typeInto('tileWidth', '8');
  await page.locator('body').click({ position: { x: 5, y: 880 } });
  await finalPreview(shown);
  assert.equal(await control('tileWidth', 'edit').inputValue(), '8');
  assert.notDeepEqual(await previewPixels(), before, 'the preview shows the wider bricks');
});

test('dragging a spinner sends values and the preview refines after it', async () => {
  const shown = await generation();
  const spin = control('edgeWidth', 'spinner');
  const box = await spin.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + 2);
  await page.mouse.down();
  for (let dy = 1; dy <= 20; ++dy) await page.mouse.move(box.x + box.width / 2, box.y + 2 - dy);
  await page.mouse.up();
  await finalPreview(shown);
  const value = Number(await control('edgeWidth', 'edit').inputValue());
  assert.ok(value > 0.2, `edge width grew from 0.2 to ${value}`);
});

test('a colour swatch sets its colour', async () => {
  await control('color2', 'swatch').fill('#ff8000');
  await page.waitForFunction(() => {
    const c = state && state.pages.flatMap((p) => p.controls).find((k) => k.param && k.param.name === 'color2' && k.kind === 'swatch');
    return c && Math.abs(c.color[0] - 1) < 1e-6 && Math.abs(c.color[1] - 128 / 255) < 1e-6 && c.color[2] === 0;
  });
});

test('a drop-down edit applies the enable rule of the rollout procedure', async () => {
  assert.equal(await control('softenRad', 'edit').isDisabled(), false);
  await control('soften', 'dropdown').selectOption({ label: 'None' });
  await page.waitForFunction(() => document.querySelector('.ctl.edit[data-param="softenRad"]').disabled);
  await control('soften', 'dropdown').selectOption({ label: 'Round' });
  await page.waitForFunction(() => !document.querySelector('.ctl.edit[data-param="softenRad"]').disabled);
});

test('a map button opens its sub-map, whose lists come from its own fills', async () => {
  await control('map1', 'mapbutton').click();
  await page.waitForFunction(() => document.querySelector('#tree .node.current').dataset.map === 'brick');
  const items = await control('noise_function', 'dropdown').locator('option').allTextContents();
  assert.ok(items.length === 7 && items.some((t) => /Worley/.test(t)), items.join(', '));
  assert.equal(await control('worleySpread', 'edit').isDisabled(), true);
  await control('noise_function', 'dropdown').selectOption({ index: items.findIndex((t) => /Worley/.test(t)) });
  await page.waitForFunction(() => !document.querySelector('.ctl.edit[data-param="worleySpread"]').disabled);
});

test('the curve control takes a new point and draws the curve through it', async () => {
  const curvePage = page.locator('.rollout', { has: page.locator('canvas.curve') });
  if (await curvePage.evaluate((e) => e.classList.contains('closed'))) {
    await curvePage.locator('.title').click();
    await page.waitForFunction(() => !document.querySelector('.rollout:has(canvas.curve)').classList.contains('closed'));
  }
  const canvas = curvePage.locator('canvas.curve');
  const box = await canvas.boundingBox();
  await canvas.click({ position: { x: box.width / 2, y: box.height * 0.8 } });
  await page.waitForFunction(() => document.querySelector('canvas.curve').dataset.points === '3');
});

test('a new map of a plug-in class goes into an empty slot', async () => {
  await page.locator('#tree .node[data-map="wall"]').click();
  await page.waitForFunction(() => document.querySelector('#tree .node.current').dataset.map === 'wall');
  await control('map2', 'mapbutton').click();
  await page.locator('#menu div', { hasText: 'New VarnexWood' }).click();
  await page.waitForFunction(() => document.querySelector('.ctl.mapbutton[data-param="map2"]').classList.contains('has-map'));
  await page.locator('#tree .node[data-map="wood1"]').waitFor();
});

test('with Auto Key on, an edit at another time sets a key the time line shows', async () => {
  await page.locator('#animate').click();
  await page.waitForFunction(() => document.getElementById('animate').classList.contains('on'));
  await page.locator('#time').fill('4800');
  await page.waitForFunction(() => /4800 ticks/.test(document.getElementById('time-text').textContent));
  await typeInto('edgeheight', '0.5');
  await page.waitForFunction(() => document.querySelector('.ctl.edit[data-param="edgeheight"]').classList.contains('keyed'));
  assert.ok(await page.locator('#key-marks i').count() >= 1);
  await page.locator('#animate').click();
  await page.locator('#time').fill('0');
  await page.waitForFunction(() => /\b0 ticks/.test(document.getElementById('time-text').textContent));
});

test('save writes the scene that varnex scene reads back', async () => {
  await page.locator('#save').click();
  await page.waitForFunction(() => /saved wall\.json/.test(document.getElementById('message').textContent));
  const text = execFileSync(path.join(bin, 'varnex'), ['scene', path.join(folder, 'wall.json'), '-o', '-'], { encoding: 'utf8' });
  const scene = JSON.parse(text);
  const wall = scene.maps.wall;
  assert.equal(wall.params.tileWidth, 8);
  assert.equal(wall.maps.map2, 'wood1');
  assert.equal(scene.maps.wood1.class, 'VarnexWood');
  assert.ok(wall.params.edgeheight.keys.some(([t, v]) => t === 4800 && Math.abs(v - 0.5) < 1e-6), JSON.stringify(wall.params.edgeheight));
  assert.match(JSON.stringify(scene.maps.brick.params.noise_function), /Worley/);
  assert.deepEqual(wall.params.color2.map((v) => Math.round(v * 255)), [255, 128, 0]);
});

test('save as writes another file of the folder and asks before it replaces one', async () => {
  await page.locator('#save-name').fill('copy.json');
  await page.locator('#save-as').click();
  await page.waitForFunction(() => /saved copy\.json/.test(document.getElementById('message').textContent));
  assert.ok(fs.existsSync(path.join(folder, 'copy.json')));
  await typeInto('tileWidth', '6');
  await page.waitForFunction(() => document.title.startsWith('* copy.json'));
  await page.locator('#save-name').fill('wall.json');
  await page.locator('#save-as').click();
  await page.locator('#dialog[open]').waitFor();
  assert.match(await page.locator('#dialog .text').textContent(), /wall\.json exists/);
  await page.locator('#dialog button', { hasText: 'Replace' }).click();
  await page.waitForFunction(() => /saved wall\.json/.test(document.getElementById('message').textContent));
  assert.equal(JSON.parse(fs.readFileSync(path.join(folder, 'wall.json'), 'utf8')).maps.wall.params.tileWidth, 6);
  assert.equal(await page.title(), 'wall.json \u2014 Varnex material editor');
});

test('a node pick button offers the scene\'s nodes and the picked one is saved', async () => {
  fs.copyFileSync('examples/gradient_distance_to_node.json', path.join(folder, 'ripples.json'));
  // The state the tool answers is waited for, not a time: on a loaded machine the list of
  // files and the opening each take what they take.
  const open = async (file) => {
    await openFile(page, file);
    await page.waitForFunction((f) => state.file === f && document.title.startsWith(f), file);
  };
  await open('ripples.json');
  const pick = control('node', 'button');
  assert.equal(await pick.textContent(), 'beacon');
  const shown = await finalPreview();
  await pick.click();
  assert.deepEqual(await page.locator('#menu div').allTextContents(), ['water', 'buoy', 'beacon', 'None']);
  await page.locator('#menu').getByText('buoy', { exact: true }).click();
  await page.waitForFunction(() => document.querySelector('.ctl.button[data-param="node"]').textContent === 'buoy');
  await finalPreview(shown);
  await page.locator('#save').click();
  await page.waitForFunction(() => /saved ripples\.json/.test(document.getElementById('message').textContent));
  const scene = JSON.parse(execFileSync(path.join(bin, 'varnex'), ['scene', path.join(folder, 'ripples.json'), '-o', '-'], { encoding: 'utf8' }));
  assert.equal(scene.maps.ripples.params.node, 'buoy');
  await open('wall.json');
});

test('a request from the page without the token or from another origin is refused', async () => {
  const statuses = await page.evaluate(async () => {
    const noToken = await fetch('/api/state');
    const wrong = await fetch('/api/save', { method: 'POST', headers: { 'X-Varnex-Token': 'x' }, body: '{}' });
    return [noToken.status, wrong.status];
  });
  assert.deepEqual(statuses, [403, 403]);
  const other = await fetch(url.replace(/\/\?token=(.*)$/, '/api/state'), {
    headers: { 'X-Varnex-Token': url.split('token=')[1], Origin: 'http://evil.example' },
  });
  assert.equal(other.status, 403);
});

test('closing the page while the preview renders leaves the server whole', async () => {
  const second = await browser.newPage();
  await second.goto(url);
  await second.locator('.ctl.edit[data-param="tileWidth"]').fill('5');
  await second.locator('.ctl.edit[data-param="tileWidth"]').press('Enter');
  await second.close();
  const token = url.split('token=')[1];
  const state = await fetch(url.replace(/\/\?token=.*$/, '/api/state'), { headers: { 'X-Varnex-Token': token } });
  assert.equal(state.status, 200);
  const exited = new Promise((resolve) => tool.on('exit', (code, signal) => resolve({ code, signal })));
  tool.kill('SIGTERM');
  assert.deepEqual(await exited, { code: 0, signal: null });
});
