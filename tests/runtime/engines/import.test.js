// A layered Photoshop document (groups nested twice, overlapping, masked, clipped, hidden,
// half-transparent, off-canvas and type layers, written by tests/import/psdwriter.py) exported
// by the project's exporter and loaded with `Importer.load` in real engines: the screen shows what
// psd-tools composites from the document itself, at points where stacking, positions, masks,
// clipping, opacity and visibility each decide the colour.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { ProjectServer, EnginePage, availableEngines, sourceDir } = require('./engines');
const { decodePng } = require('./png');

const PYTHON = '/usr/bin/python3'; // Debian's, which has psd-tools
const POINTS = [
  [25, 20, 'the title\'s ink'],
  [50, 60, 'the panel over the shadow\'s corner'],
  [100, 180, 'the panel over the shadow'],
  [100, 160, 'the stripe clipped to the panel'],
  [20, 160, 'the stripe cut off outside the panel: the shadow shows'],
  [15, 160, 'nothing clipped there: the background'],
  [80, 100, 'the avatar\'s unmasked half'],
  [120, 120, 'the avatar\'s masked half: the panel'],
  [95, 90, 'the name over the avatar'],
  [210, 70, 'the badge of the nested group over the panel'],
  [270, 30, 'the hidden layer is not drawn'],
  [100, 210, 'the half-transparent shadow over the background'],
  [10, 200, 'the off-canvas layer'],
  [30, 215, 'the shadow over the off-canvas layer'],
  [300, 230, 'the background']
];

const { found } = availableEngines();
let server, folder, composite;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vorlen-psd-'));
  const design = path.join(folder, 'Screen.psd');
  execFileSync(PYTHON, [path.join(sourceDir, 'tests', 'import', 'psdwriter.py'), design]);
  const target = path.join(folder, 'imported', 'Screen@1x');
  fs.mkdirSync(path.dirname(target));
  execFileSync(PYTHON, [path.join(sourceDir, 'resources', 'vorlenps', 'run.py'), '-o', target], { env: { ...process.env, DOCUMENT_PATH: design } });
  // The document's own composite, from its layers, at the points.
  composite = JSON.parse(execFileSync(PYTHON, ['-c', `
import json, sys
from psd_tools import PSDImage
image = PSDImage.open(sys.argv[1]).composite(force=True).convert("RGB")
print(json.dumps([list(image.getpixel((x, y))) for x, y in json.loads(sys.argv[2])]))
`, design, JSON.stringify(POINTS.map(([x, y]) => [x, y]))]).toString());
  server = await new ProjectServer().start();
  const add = (relative) => {
    const full = path.join(folder, relative);
    if (fs.statSync(full).isDirectory()) fs.readdirSync(full).forEach((entry) => add(path.join(relative, entry)));
    else server.files.set(relative.split(path.sep).join('/'), fs.readFileSync(full));
  };
  add('imported');
});
after(async () => {
  if (server) await server.stop();
  fs.rmSync(folder, { recursive: true, force: true });
});

for (const name of found.filter((engine) => engine !== 'Chromium touch')) {
  describe(name, () => {
    let page;
    before(async () => { page = await EnginePage.open(name, server); });
    after(async () => { if (page) await page.close(); });

    it('the imported layers show the document\'s composite', async () => {
      await page.load();
      await page.run(`
window.psd = Importer.load "imported/Screen@1x"
window.loaded = false
paths = (layer.image for name, layer of psd when layer.image)
count = 0
for path in paths
  image = new Image
  image.onload = image.onerror = -> window.loaded = ++count is paths.length
  image.src = path
`);
      await page.waitFor('window.loaded === true');
      // Positions first: a nested layer's place on the screen is its place in the document.
      const avatar = await page.rectOf('psd.Avatar');
      assert.deepStrictEqual([avatar.x, avatar.y, avatar.width, avatar.height], [70, 70, 60, 60]);
      const badge = await page.rectOf('psd["../Badge"]');
      assert.deepStrictEqual([badge.x, badge.y], [200, 60]);
      assert.strictEqual(await page.evaluate('psd.Hidden.visible'), false);
      // The screen is read a frame after the images have loaded, and again until it shows the
      // composite: on a loaded machine the decoded images can reach the screen some frames later.
      // The bound only ends a wait for a screen that never comes right.
      const deadline = Date.now() + 30000;
      let wrong;
      do {
        await page.evaluate('new Promise(function (resolve) { requestAnimationFrame(function () { requestAnimationFrame(function () { resolve(true); }); }); setTimeout(function () { resolve(true); }, 500); })');
        const shot = decodePng(await page.session.screenshot());
        wrong = [];
        POINTS.forEach(([x, y, what], i) => {
          const seen = shot.pixel(x, y).slice(0, 3), want = composite[i];
          if (seen.some((value, c) => Math.abs(value - want[c]) > 6)) wrong.push(`${what} at ${x},${y}: ${seen} instead of ${want}`);
        });
      } while (wrong.length > 0 && Date.now() < deadline);
      assert.deepStrictEqual(wrong, []);
      assert.deepStrictEqual(await page.problems(), []);
    });
  });
}
