// The hash the page reports for each layer is the type hash the editor's compile gives the layer:
// the program is compiled by the application's own compile script (the bundled compiler and the
// inferencer), and the page learns where the layers are made from that compile's answer.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { createPage, sourceDir } = require('./page');

const PREFIX = 'window.__vorlenClientCodeId = 7;';

// The application's compile: the bundled compiler and the inferencer in a bare context.
function editorCompile(coffee, options = {}) {
  const context = {};
  vm.createContext(context);
  const bundled = path.join(process.env.VORLEN_RESOURCE_DIR || '', 'VorlenTranspiler', 'coffee-script.js');
  const compiler = fs.existsSync(bundled) ? bundled : path.join(sourceDir, 'node_modules', 'coffee-script', 'extras', 'coffee-script.js');
  vm.runInContext(fs.readFileSync(compiler, 'utf8'), context);
  vm.runInContext(fs.readFileSync(path.join(sourceDir, 'resources', 'VorlenTranspiler', 'inferencer.js'), 'utf8'), context);
  const answer = JSON.parse(JSON.stringify(context.Inferencer.cs2js(coffee, options, {})));
  assert.ok(answer.js, `compiled: ${JSON.stringify(answer).slice(0, 300)}`);
  return answer;
}

// The typeHash of the innermost typed node whose location starts at line:column (0-based): the
// name written there.
function typeHashAt(ast, line, column) {
  const start = `${line}:${column}-`;
  let found = null;
  (function visit(node) {
    if (!node || typeof node !== 'object') return;
    if (Array.isArray(node)) { node.forEach(visit); return; }
    if (typeof node.location === 'string' && node.location.startsWith(start) && node.typeHash) found = node.typeHash;
    (node.children || []).forEach((key) => visit(node[key]));
  })(ast);
  return found;
}

// Runs the compile's program as the preview does: the layer sites first (the first line's columns
// moved by what precedes the program there), then reset, compile id and program as "app.js".
function runAsThePreview(page, answer) {
  const offset = 'VorlenDavuve.runtime.reset();'.length + PREFIX.length;
  const sites = {};
  for (const [line, places] of Object.entries(answer.info.layerSites || {}))
    sites[line] = places.map(([column, ...rest]) => [column + (line === '1' ? offset : 0), ...rest]);
  page.window.VorlenDavuve.runtime.setLayerSites(sites);
  page.window.eval(`VorlenDavuve.runtime.reset();${PREFIX}${answer.js};\n\n//@ sourceURL=app.js`);
  page.paint();
  const reports = page.messagesNamed('ui:layers');
  return reports[reports.length - 1].arguments.data.layers;
}

function flatten(layers) {
  return layers.flatMap((layer) => [layer, ...flatten(layer.children)]);
}

test('each layer is reported with the hash the editor\'s compile gives its name', () => {
  const program = [
    'class Card extends Layer',
    '  constructor: (options) ->',
    '    super options',
    'a = new Layer name: "A"',
    'b = new Layer',
    '  name: "B"',
    '  parent: a',
    'c = new Card name: "C"',
    'pair = [new Layer(name: "D"), new Layer(name: "E")]',
    'makeOne = -> new Layer name: "F"',
    'f = makeOne()',
    'b.x = 10'
  ].join('\n');
  const answer = editorCompile(program);
  const page = createPage();
  const byName = Object.fromEntries(flatten(runAsThePreview(page, answer)).map((layer) => [layer.name, layer.hash]));

  const hashOfA = typeHashAt(answer.ast, 3, 0);
  const hashOfB = typeHashAt(answer.ast, 4, 0);
  assert.match(hashOfA, /^#\d+:\d+$/);
  assert.notStrictEqual(hashOfA, hashOfB, 'two layers, two hashes');
  assert.strictEqual(byName.A, hashOfA);
  assert.strictEqual(byName.B, hashOfB, 'a call over several lines');
  assert.strictEqual(typeHashAt(answer.ast, 11, 0), hashOfB, 'the compile gives the later use the same hash');
  assert.strictEqual(byName.C, typeHashAt(answer.ast, 7, 0), 'a subclass is named by its own "new"');
  assert.match(byName.D, /^#8:/);
  assert.match(byName.E, /^#8:/);
  assert.notStrictEqual(byName.D, byName.E, 'two calls on one line are told apart');
  assert.match(byName.F, /^#9:/, 'a layer made in a function is named by the call in the function');

  // The outline follows the same hash.
  page.window._receive('ui:highlight', { data: { hash: hashOfB } });
  const outlined = Array.from(page.document.querySelectorAll('.vorlen-highlight')).map((o) => o.parentNode.getAttribute('data-layer-id'));
  assert.strictEqual(outlined.length, 1);

  // An unrelated edit above moves every place; the next compile and run follow.
  const edited = editorCompile(`x = 1\n${program}`);
  const again = Object.fromEntries(flatten(runAsThePreview(page, edited)).map((layer) => [layer.name, layer.hash]));
  assert.strictEqual(again.B, typeHashAt(edited.ast, 5, 0));
  assert.notStrictEqual(again.B, byName.B);
});

test('a program on the first line and a page told nothing', () => {
  const answer = editorCompile('new Layer name: "A"', { bare: true });
  assert.ok(answer.info.layerSites['1'], 'made on the first line of the output');
  const page = createPage();
  const [a] = runAsThePreview(page, answer);
  assert.strictEqual(a.hash, typeHashAt(answer.ast, 0, 0));

  // Stacks as the other engine writes them ("function@url:line:column", the column at or after
  // the "new"): the place at or before the column; frames of other lines and files are passed.
  const runtime = page.window.VorlenDavuve.runtime;
  const pageAddress = page.window.location.href.replace(/\?.*/, '');
  runtime.setLayerSites({ 5: [[21, '#4:9'], [3, '#4:0']], 9: [[1, '#8:0']] });
  const cases = [
    ['Layer@http://127.0.0.1/vorlen/vorlen.js:520:20\nglobal code@app.js:5:12', '#4:0'],
    ['Layer@http://127.0.0.1/vorlen/vorlen.js:520:20\nglobal code@app.js:5:30', '#4:9'],
    ['Layer@vorlen.js:1:1\nCard@app.js:3:10\nglobal code@app.js:9:14', '#8:0'],
    ['    at new Layer (vorlen.js:520:20)\n    at app.js:5:2', '#4:0'],
    ['    at new Layer (vorlen.js:520:20)\n    at Object.<anonymous> (app.js:9:1)', '#8:0'],
    ['    at new Layer (vorlen.js:520:20)\n    at myapp.js:9:1', null],
    // An engine that names evaluated code after the page, not after its source name.
    [`Layer@${pageAddress}x:9:1\nglobal code@${pageAddress}:9:1`, '#8:0'],
    ['global code@http://127.0.0.1:8765/other.html:9:1', null]
  ];
  for (const [stack, hash] of cases) assert.strictEqual(runtime.layerSiteHash(stack), hash, stack);

  // Without sites (a mirror compiling the program itself) layers fall back to their class.
  page.window.VorlenDavuve.runtime.setLayerSites(null);
  page.run('a = new Layer name: "A"');
  page.paint();
  const reports = page.messagesNamed('ui:layers');
  assert.strictEqual(reports[reports.length - 1].arguments.data.layers[0].hash, '@Layer');
  assert.strictEqual(page.window.VorlenDavuve.runtime.layerSiteHash('junk\nmore junk'), null);
});

test('the panel shows the name a layer is assigned to, and the program still reads its own name', () => {
  const program = [
    'box = new Layer',
    'named = new Layer name: "Title"',
    'class Card extends Layer',
    'card = new Card',
    'holder = {}',
    'holder.badge = new Layer parent: box',
    'alias = box',
    'new Layer',
    'window.boxName = box.name'
  ].join('\n');
  const answer = editorCompile(program);
  const page = createPage();
  const layers = flatten(runAsThePreview(page, answer));
  const rows = layers.map((layer) => [layer.label, layer.name]);
  assert.deepStrictEqual(rows, [
    ['box', ''], ['badge', ''], ['Title', 'Title'], ['card', ''], ['', '']
  ], 'an assignment names the row; an explicit name wins; a copy of a reference names nothing');
  assert.strictEqual(page.window.boxName, '', 'box.name stays as the program left it');
});
