// The bundled CoffeeScript compiler (resource "VorlenTranspiler/coffee-script.js"), which the
// preview page and the editor's script engine load: it makes the compiler on first use, and a
// page's "text/coffeescript" scripts still run once each when its document is ready.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const vm = require('vm');
const { JSDOM, VirtualConsole } = require('jsdom');
const { bundledCompiler } = require('./bundle');

const bundle = bundledCompiler();

// A page whose `body` is parsed with the bundle as an inline script where it says BUNDLE; resolves
// with its window once the document is ready and its script tags have had their turn.
function pageWith(body) {
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (error) => errors.push(error));
  const html = '<!DOCTYPE html><html><head></head><body>' + body.replace('BUNDLE', () => '<script>' + bundle + '</script>') + '</body></html>';
  const dom = new JSDOM(html, { runScripts: 'dangerously', virtualConsole });
  return new Promise((resolve) => {
    dom.window.document.addEventListener('DOMContentLoaded', () => setImmediate(() => resolve({ window: dom.window, errors })));
  });
}

test('in a bare script engine the global compiler compiles, and a script may put another value in its place', () => {
  const context = vm.createContext({});
  vm.runInContext(bundle, context);
  assert.strictEqual(vm.runInContext('typeof CoffeeScript', context), 'object');
  assert.strictEqual(vm.runInContext('CoffeeScript.compile("a = 1", {bare: true})', context), 'var a;\n\na = 1;\n');
  assert.strictEqual(vm.runInContext('CoffeeScript.VERSION', context), '1.12.7');
  vm.runInContext('CoffeeScript = 5', context);
  assert.strictEqual(vm.runInContext('CoffeeScript', context), 5);

  // Replaced before its first use: the compiler is never made, and the value stays.
  const replaced = vm.createContext({});
  vm.runInContext(bundle + '\nCoffeeScript = "mine";', replaced);
  assert.strictEqual(vm.runInContext('CoffeeScript', replaced), 'mine');
});

test("a page's CoffeeScript scripts run once each when its document is ready, however the compiler was first used", async () => {
  const tag = (source, type = 'text/coffeescript') => `<script type="${type}">${source}</script>`;
  const cases = [
    { name: 'tags after the compiler', body: 'BUNDLE' + tag('window.ran = (window.ran or 0) + 1') },
    { name: 'a tag before the compiler', body: tag('window.ran = (window.ran or 0) + 1') + 'BUNDLE' },
    { name: 'literate CoffeeScript', body: 'BUNDLE' + tag('    window.ran = (window.ran or 0) + 1', 'text/literate-coffeescript') },
    { name: 'the compiler used by a script before the document is ready',
      body: 'BUNDLE<script>window.early = CoffeeScript.compile("1", {bare: true})</script>' + tag('window.ran = (window.ran or 0) + 1') },
    { name: 'the compiler first used by an earlier listener of the document being ready',
      body: '<script>document.addEventListener("DOMContentLoaded", function () { window.seen = typeof CoffeeScript; })</script>BUNDLE'
        + tag('window.ran = (window.ran or 0) + 1') }
  ];
  for (const item of cases) {
    const { window, errors } = await pageWith(item.body);
    assert.deepStrictEqual(errors, [], item.name);
    assert.strictEqual(window.ran, 1, item.name);
  }
});

test('a page without CoffeeScript scripts gets the whole browser compiler on first use', async () => {
  const { window, errors } = await pageWith('BUNDLE');
  assert.deepStrictEqual(errors, []);
  assert.strictEqual(window.eval('CoffeeScript.eval("x = 20\\nx + 1")'), 21);
  window.eval('CoffeeScript.run("window.ranLater = 7")');
  assert.strictEqual(window.ranLater, 7);
  assert.strictEqual(typeof window.CoffeeScript.load, 'function');
});
