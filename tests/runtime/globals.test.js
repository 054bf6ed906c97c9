// Every global and member that the inferencer offers to programs exists in a page with the kind
// the inferencer gives it, on the classes and on instances.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { createPage, runtimeGlobals } = require('./page');

const globals = runtimeGlobals();

// The constructor global whose instances have the given "@" type.
function constructorOf(type) {
  return Object.keys(globals).find((name) => globals[name].isConstructor && globals[name].returns === type);
}

function membersOf(type) {
  const description = globals[type];
  if (!description) return {};
  const inherited = typeof description.xtends === 'string' ? membersOf(description.xtends) : {};
  return Object.assign({}, inherited, description.members || {});
}

// Whether a value has the kind a type gives; "?" and "*" take anything. Option-like literal types
// check the keys that are present; the value kinds (point, frame, ...) need every key.
function kindProblem(value, type, where, depth = 0) {
  if (typeof type === 'object') {
    if (type.id === 'func') return typeof value === 'function' ? null : `${where} is ${typeof value}, not a function`;
    if (type.id === 'array') {
      if (!Array.isArray(value)) return `${where} is not an array`;
      for (const item of value) { const p = kindProblem(item, type.type, `${where}[]`, depth + 1); if (p) return p; }
      return null;
    }
    return value !== null && typeof value === 'object' ? null : `${where} is not an object`;
  }
  const primitive = { '@Number': 'number', '@String': 'string', '@Boolean': 'boolean' }[type];
  if (primitive) return typeof value === primitive ? null : `${where} is ${typeof value} (${value}), not ${primitive}`;
  if (type === '?' || type === '*') return null;
  if (value === null || value === undefined) return `${where} is ${value}, not ${type}`;
  if (type === '@Array') return Array.isArray(value) ? null : `${where} is not an array`;
  const ctor = constructorOf(type);
  if (ctor && globals[ctor] && type !== '@Object') {
    return value instanceof page.window[ctor] ? null : `${where} is not a ${ctor}`;
  }
  const description = globals[type];
  if (description && description.annotations && description.annotations.asLiteral && depth < 2) {
    const valueKinds = ['@Point', '@Size', '@Frame', '@Rect', '@Inset'].includes(type);
    for (const [key, memberType] of Object.entries(membersOf(type))) {
      if (!valueKinds && value[key] === undefined) continue;
      const p = kindProblem(value[key], memberType, `${where}.${key}`, depth + 1);
      if (p) return p;
    }
  }
  return typeof value === 'object' || typeof value === 'function' ? null : `${where} is ${typeof value}, not ${type}`;
}

let page;

test('every global of the inferencer exists with its kind, with its static members', () => {
  page = createPage();
  const problems = [];
  for (const [name, description] of Object.entries(globals)) {
    if (name.startsWith('@')) continue;
    const value = page.window[name];
    const problem = kindProblem(value, description, name);
    if (problem) { problems.push(problem); continue; }
    for (const [member, type] of Object.entries(description.members || {})) {
      const p = kindProblem(value[member], type, `${name}.${member}`);
      if (p) problems.push(p);
    }
  }
  assert.deepStrictEqual(problems, []);
  assert.strictEqual(page.window.Device, page.window.Vorlen.Device, 'Device is Vorlen.Device');
});

test('instances have every member of their type, inherited ones included', () => {
  page = createPage();
  const w = page.window;
  const parent = new w.Layer({ name: 'parent' });
  const pages = new w.PageComponent({ parent });
  const first = new w.Layer(), second = new w.Layer();
  pages.addPage(first);
  pages.addPage(second);
  pages.snapToPage(second, false);
  const layer = new w.Layer({ parent });
  const instances = {
    '@Layer': layer,
    '@BackgroundLayer': new w.BackgroundLayer({ parent }),
    '@VideoLayer': new w.VideoLayer({ parent, video: 'clip.mp4' }),
    '@ScrollComponent': new w.ScrollComponent({ parent }),
    '@PageComponent': pages,
    '@SliderComponent': new w.SliderComponent({ parent }),
    '@Animation': new w.Animation({ layer, properties: { x: 10 } }),
    '@Color': new w.Color('#FF0000'),
    '@LayerStates': layer.states
  };
  const problems = [];
  for (const [type, description] of Object.entries(globals)) {
    if (!type.startsWith('@') || description.id !== 'object' || description.asDictOfType) continue;
    if (description.annotations && description.annotations.asLiteral) continue;
    if (['@Object', '@Array', '@String', '@Number', '@Boolean', '@Date', '@RegExp', '@Error', '@Promise'].includes(type)) continue; // the language's own
    assert.ok(instances[type], `the test makes an instance of ${type}`);
    for (const [member, memberType] of Object.entries(membersOf(type))) {
      const p = kindProblem(instances[type][member], memberType, `${type}.${member}`);
      if (p) problems.push(p);
    }
  }
  assert.deepStrictEqual(problems, []);
});

test('the library is there outside the application too, with a bridge that does nothing', () => {
  const mirror = createPage({ inApp: false, bootstrap: false });
  assert.strictEqual(typeof mirror.window._bridge, 'function');
  assert.doesNotThrow(() => mirror.window._bridge('runtime.error', {}));
  assert.strictEqual(mirror.window._.pick({ a: 1, b: 2 }, ['a', 'c']).a, 1);
  assert.deepStrictEqual(Object.keys(mirror.window._.pick({ a: 1, b: 2 }, ['a', 'c'])), ['a']);
});
