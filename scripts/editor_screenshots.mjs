// Screenshots of the editor for the README and docs/: each example opened with `varnex
// edit`, its final preview waited for, then the page photographed.
//   node scripts/editor_screenshots.mjs [BIN] [DRIVER] [OUT]
// BIN: the build's bin folder (build/bin); DRIVER: where playwright-core is installed
// (build/editor-browser, see scripts/editor_browser_setup.sh); OUT: docs.
import path from 'node:path';
import { finalPreview, launchChromium, startEditor } from '../tests/editor/browser/browser.mjs';

const [bin = 'build/bin', driver = 'build/editor-browser', out = 'docs'] = process.argv.slice(2);

// The example, the map to show, and the rollout to open beside the main one.
const shots = [
  { scene: 'examples/tile_brick_wall.json', map: 'wall', file: 'editor_tile_brick_wall.png' },
  { scene: 'examples/noise_marble.json', map: 'marble', open: 'Curve parameters', file: 'editor_noise_marble.png' },
  { scene: 'examples/radial_wood.json', file: 'editor_radial_wood.png' },
];

const browser = await launchChromium(driver);
for (const s of shots) {
  const { child, url } = await startEditor(bin, s.scene);
  const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  await page.goto(url);
  const settled = () => finalPreview(page);
  await settled();
  if (s.map) {
    const node = page.locator(`#tree .node[data-map="${s.map}"]`);
    if (!(await node.evaluate((e) => e.classList.contains('current')))) { await node.click(); await settled(); }
  }
  if (s.view) { await page.locator('#view').selectOption(s.view); await page.waitForTimeout(200); await settled(); }
  if (s.open) {
    const title = page.locator('.rollout > .title', { hasText: s.open });
    await title.click();
    await page.waitForTimeout(200);
    await title.scrollIntoViewIfNeeded();
  }
  await page.screenshot({ path: path.join(out, s.file) });
  console.log(`wrote ${path.join(out, s.file)}`);
  await page.close();
  child.kill('SIGTERM');
}
await browser.close();
