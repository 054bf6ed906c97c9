// Imported designs: the "layers.json.js" an export writes, evaluated before the program as the
// bootstrap script does, gives `Importer.load` the design's layers by name, nested and placed as
// exported: each level lists its top layer first, frames are relative to the parent, and a layer
// applies its own opacity.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { createPage } = require('./page');

const tree = [
  { name: 'Card', id: 1, kind: 'group', visible: true, opacity: 1, frame: { x: 10, y: 20, width: 200, height: 120 }, image: null,
    children: [
      { name: 'Title', id: 2, kind: 'type', visible: false, opacity: 1, frame: { x: 30, y: 40, width: 80, height: 16 },
        image: { path: 'images/2.png', width: 80, height: 16 }, children: [] }
    ] },
  { name: '../x', id: 3, kind: 'pixel', visible: true, opacity: 0.5, frame: { x: 5, y: 6, width: 7, height: 8 },
    image: { path: 'images/3.png', width: 7, height: 8 }, children: [] }
];

function exportedScript(folder, layers) {
  return `(window.VorlenImported = window.VorlenImported || {})[${JSON.stringify('imported/' + folder)}] = ${JSON.stringify(layers)};`;
}

test('Importer.load reads the layers an export registered under its folder', () => {
  const page = createPage();
  page.window.eval(exportedScript('Home@1x', tree));
  page.window.eval(exportedScript('Other@2x', [{ name: 'Elsewhere', frame: { x: 0, y: 0, width: 1, height: 1 }, children: [] }]));
  page.run(`
psd = Importer.load "imported/Home@1x"
window.result =
  names: Object.keys(psd).sort()
  title: [psd.Title.x, psd.Title.y, psd.Title.width, psd.Title.height, psd.Title.visible]
  titleParent: psd.Title.parent is psd.Card
  odd: [psd["../x"].x, psd["../x"].y, psd["../x"].width, psd["../x"].height]
  image: psd["../x"].image
  opacity: [psd.Card.opacity, psd["../x"].opacity]
  onTop: psd.Card._element.nextSibling is null
`);
  const result = page.window.result;
  assert.deepStrictEqual(Array.from(result.names), ['../x', 'Card', 'Title']);
  assert.deepStrictEqual(Array.from(result.title), [30, 40, 80, 16, false]);
  assert.strictEqual(result.titleParent, true);
  assert.deepStrictEqual(Array.from(result.odd), [5, 6, 7, 8]);
  assert.match(String(result.image), /imported\/Home@1x\/images\/3\.png$/);
  assert.deepStrictEqual(Array.from(result.opacity), [1, 0.5]);
  assert.strictEqual(result.onTop, true, 'the first layer of the list is drawn above the others');
  assert.deepStrictEqual(page.messagesNamed('runtime.error'), []);
});

test('Importer.load of a folder no export registered reports the path', () => {
  const page = createPage();
  page.window.eval(exportedScript('Home@1x', tree));
  assert.throws(() => page.run('Importer.load "imported/Home@2x"'), /no imported layers at "imported\/Home@2x"/);
  // A key inherited from Object.prototype is no export either.
  assert.throws(() => page.run('Importer.load "imported/constructor"'), /no imported layers/);
});
