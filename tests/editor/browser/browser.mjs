// What the editor's browser tests and the screenshot script share: playwright-core from the
// folder it was installed into, the system's chromium found on PATH, and `varnex edit`
// started on a scene.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function launchChromium(driver) {
  const { chromium } = createRequire(path.resolve(driver) + '/')('playwright-core');
  return chromium.launch({
    executablePath: systemChromium(),
    // Pixels as the page draws them (no display profile), and chromium's sandbox off only
    // under root, where it cannot start.
    args: ['--force-color-profile=srgb', ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
  });
}

// The chromium found on PATH, as a user would start it.
export function systemChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch { /* the next one */ }
    }
  }
  throw new Error('no chromium on PATH (scripts/setup.sh installs it)');
}

// Starts `varnex edit scene` and answers the process and the address it prints.
export function startEditor(bin, scene) {
  const child = spawn(path.join(bin, 'varnex'), ['edit', scene], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (m) resolve({ child, url: m[0] });
    });
    child.stderr.on('data', (d) => { out += d; });
    child.on('exit', (code) => reject(new Error(`varnex edit ended (${code}): ${out}`)));
    setTimeout(() => reject(new Error('varnex edit printed no address: ' + out)), 10000);
  });
}

// Waits for the final pass of the newest edit, newer than generation when one is given.
export function finalPreview(page, generation = null) {
  return page.waitForFunction((g) => {
    const d = document.body.dataset;
    return d.previewFinal === '1' && Number(d.previewGeneration) === Number(d.generation) &&
           (g === null || Number(d.previewGeneration) > g);
  }, generation, { timeout: 30000 });
}

// Copies an example into a folder of its own as name, starts `varnex edit` on the copy and
// opens its page, the first final preview waited for. close() ends the browser and the tool
// and removes the folder.
// extra: files and folders copied beside it under their own names (the images a scene names).
export async function editCopy(bin, driver, example, name, extra = []) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'varnex-editor-'));
  for (const e of extra) fs.cpSync(e, path.join(folder, path.basename(e)), { recursive: true });
  const opened = { folder, tool: null, browser: null };
  opened.close = async () => {
    if (opened.browser) await opened.browser.close();
    if (opened.tool && opened.tool.exitCode === null) opened.tool.kill('SIGTERM');
    fs.rmSync(folder, { recursive: true, force: true });
  };
  fs.copyFileSync(example, path.join(folder, name));
  ({ child: opened.tool, url: opened.url } = await startEditor(bin, path.join(folder, name)));
  opened.browser = await launchChromium(driver);
  opened.page = await opened.browser.newPage({ viewport: { width: 1280, height: 900 } });
  opened.page.on('pageerror', (e) => { throw e; });
  await opened.page.goto(opened.url);
  await finalPreview(opened.page);
  return opened;
}

// Opens a scene file of the folder from the bar's list, as a user does; answers once the tool
// shows it (the unsaved-edit question, when asked, is left to the caller).
export async function openFile(page, file) {
  const list = page.locator('#open-list');
  await list.focus();
  await list.locator(`option[value="${file}"]`).waitFor({ state: 'attached' });
  await list.selectOption(file);
  await page.locator('#open').click();
}
