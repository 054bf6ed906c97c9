// Every example of the written reference runs in WebKitGTK, the engine of the application's
// preview, without a page error.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { ProjectServer, EnginePage, availableEngines, sourceDir } = require('./engines');
const { loadReference, examples } = require('../../../scripts/reference');

const reference = loadReference(path.join(sourceDir, 'resources', 'VorlenTranspiler', 'inferencer.js'),
  path.join(sourceDir, 'resources', 'reference'));
const engines = availableEngines().found.filter((name) => name === 'WebKitGTK');

let server;
before(async () => { server = await new ProjectServer().start(); });
after(async () => { await server.stop(); });

for (const name of engines) {
  describe(name, () => {
    let page;
    before(async () => { page = await EnginePage.open(name, server); });
    after(async () => { if (page) await page.close(); });

    it('runs every example of the reference without an error', async () => {
      await page.load();
      const list = examples(reference);
      assert.ok(list.length > 50);
      const failed = [];
      for (const { id, code } of list) {
        try {
          await page.run(code);
        } catch (error) {
          failed.push(`${id}: ${error.message}`);
          continue;
        }
        // Timers and animations of the example get a moment to run and report.
        await page.waitFor('true');
        const problems = await page.problems();
        if (problems.length) failed.push(`${id}: ${problems.join('; ')}`);
        await page.evaluate('window.__pageErrors.length = 0, window.__messages.length = 0');
      }
      assert.deepStrictEqual(failed, []);
    });
  });
}
