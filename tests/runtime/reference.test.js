// The written reference (resources/reference) against the inferencer's globals: every global and
// member has its description, every entry names something that exists, and every example compiles
// and runs in a page without an error.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const CoffeeScript = require('coffee-script');
const { loadReference, missingDescriptions, examples } = require('../../scripts/reference');
const { createPage } = require('./page');

const sourceDir = path.resolve(__dirname, '..', '..');
const reference = loadReference(path.join(sourceDir, 'resources', 'VorlenTranspiler', 'inferencer.js'),
  path.join(sourceDir, 'resources', 'reference'));

test('every global and member the inferencer describes has a written description', () => {
  assert.deepStrictEqual(missingDescriptions(reference), []);
  const descriptions = reference.entries.flatMap((e) => [e.description, ...e.members.map((m) => m.description)]);
  assert.ok(descriptions.length > 400);
  for (const text of descriptions) assert.match(text, /^[A-Z"\\(`].*[.)]$/, `one sentence: ${text}`);
});

test('every written entry names a global or member that exists', () => {
  const stale = [];
  for (const [file, content] of Object.entries(reference.files)) {
    const entries = reference.entries.filter((e) => e.file === file);
    if (!entries.length) { stale.push(file); continue; }
    const instanceSide = entries.find((e) => e.isInstance || !e.isFunction);
    const staticSide = entries.find((e) => !e.isInstance && e.isFunction);
    for (const member of Object.keys(content.members || {}))
      if (!instanceSide || !(member in (instanceSide.type.members || {}))) stale.push(`${file}.${member}`);
    for (const member of Object.keys(content.static || {}))
      if (!staticSide || !(member in (staticSide.type.members || {}))) stale.push(`${file} static ${member}`);
    if (content.membersLike && !reference.files[content.membersLike]) stale.push(`${file} like ${content.membersLike}`);
  }
  assert.deepStrictEqual(stale, []);
});

test('every global and the main members have an example, and each runs in a page without an error', () => {
  const list = examples(reference);
  const ids = new Set(list.map((e) => e.id));
  for (const id of ['Layer', 'layer.animate', 'layer.on', 'layer.states', 'Animation', 'Events', 'Utils', 'Utils.delay', 'Screen',
    'LayerStates.switch', 'ScrollComponent', 'PageComponent', 'SliderComponent', 'Color', 'print'])
    assert.ok(ids.has(id), `an example for ${id}`);
  for (const entry of reference.entries)
    if (!entry.isInstance && !entry.key.startsWith('@')) assert.ok(entry.example, `an example for the global ${entry.key}`);
  const page = createPage();
  for (const { id, code } of list) {
    assert.doesNotThrow(() => CoffeeScript.compile(code), `the example of ${id} compiles`);
    const reported = page.messagesNamed('runtime.error').length;
    assert.doesNotThrow(() => page.run(code), `the example of ${id} runs`);
    page.clock.advance(2000);
    assert.deepStrictEqual(page.messagesNamed('runtime.error').slice(reported), [], `the example of ${id} runs without an error`);
  }
});
