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

// A design whose layers are named as designers name them: one name several times (in groups, in
// a group of that name, beside a layer already called "Icon 2") and names an object has for itself.
// Each level lists its top layer first; the x of each layer tells which one it is.
const crowded = [
  { name: 'Icon', frame: { x: 1, y: 0, width: 10, height: 10 }, children: [
    { name: 'Icon', frame: { x: 2, y: 0, width: 5, height: 5 }, children: [] },
    { name: 'Label', frame: { x: 3, y: 0, width: 5, height: 5 }, children: [] }
  ] },
  { name: 'Icon 2', frame: { x: 4, y: 0, width: 10, height: 10 }, children: [] },
  { name: '__proto__', frame: { x: 5, y: 0, width: 10, height: 10 }, children: [
    { name: 'constructor', frame: { x: 6, y: 0, width: 5, height: 5 }, children: [] },
    { name: 'Icon', frame: { x: 7, y: 0, width: 5, height: 5 }, children: [] }
  ] },
  { name: 'Icon', frame: { x: 8, y: 0, width: 10, height: 10 }, children: [] },
  { name: 'toString', frame: { x: 9, y: 0, width: 10, height: 10 }, children: [] },
  { name: '', frame: { x: 10, y: 0, width: 10, height: 10 }, children: [] }
];

test('Importer.load keeps every layer as an own key of a plain object, and numbers shared names from the front', () => {
  const page = createPage();
  page.window.eval(exportedScript('Crowded@1x', crowded));
  page.run(`
psd = Importer.load "imported/Crowded@1x"
window.psd = psd
window.result =
  keys: ([key, layer.x] for own key, layer of psd)
  plainObject: Object.getPrototypeOf(psd) is Object.prototype
  protoLayer: psd["__proto__"].x
  constructorLayer: psd["constructor"].x
  constructorParent: psd["constructor"].parent is psd["__proto__"]
  names: (layer.name for own key, layer of psd when key.indexOf("Icon") is 0)
`);
  const result = page.window.result;
  assert.strictEqual(result.plainObject, true, 'a layer named __proto__ is no prototype');
  assert.strictEqual(result.protoLayer, 5);
  assert.strictEqual(result.constructorLayer, 6);
  assert.strictEqual(result.constructorParent, true);
  // From the front: the top group's child is drawn over its group, the top group over the layers
  // below it. The plain name is the frontmost, as it always was; "Icon 2" is the layer of that
  // name, so the numbered ones go on from 3.
  const keys = Object.fromEntries(result.keys);
  assert.deepStrictEqual(keys, { Icon: 2, Label: 3, 'Icon 3': 1, 'Icon 2': 4, ['__proto__']: 5, constructor: 6, 'Icon 4': 7, 'Icon 5': 8, toString: 9 });
  assert.strictEqual(result.keys.length, 9, 'one key per named layer; the nameless layer has none');
  assert.deepStrictEqual(Array.from(result.names), ['Icon', 'Icon', 'Icon 2', 'Icon', 'Icon'], 'a layer keeps its own name');
  // The object behaves as an object: its methods are the ordinary ones unless a layer took the name.
  assert.strictEqual(page.window.eval('Object.prototype.hasOwnProperty.call(psd, "hasOwnProperty")'), false);
  assert.strictEqual(page.window.eval('psd.hasOwnProperty("Icon 5")'), true);
  assert.deepStrictEqual(page.messagesNamed('runtime.error'), []);
});
