// The inferencer (resource "VorlenTranspiler/inferencer.js") as a page and the editor's script
// engine load it after the bundled compiler: its description of the runtime's globals is made when
// first asked for, so its answers must not depend on what was asked first.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { bundledCompiler, sourceDir } = require('./bundle');
const inferencer = fs.readFileSync(path.join(sourceDir, 'resources', 'VorlenTranspiler', 'inferencer.js'), 'utf8');

const compiler = bundledCompiler();

function loaded() {
  const context = vm.createContext({});
  vm.runInContext(compiler, context);
  vm.runInContext(inferencer, context);
  return context;
}

// Answers as the engine reads them: JSON text.
function ask(context, call) {
  return vm.runInContext(`JSON.stringify(${call})`, context);
}

// Members put on the runtime's objects would show in the globals and in the next program's types.
const program = [
  'layer = new Layer',
  'layer.animate.stale = 5',
  'Screen.extra = 1',
  'label = new TextLayer\n  text: "a"',
  'layer.onClick -> label.text = "b"',
  ''
].join('\n');
const compile = `Inferencer.cs2js(${JSON.stringify(program)})`;

test('the globals and a typed program are the same whichever is asked for first', () => {
  const globalsFirst = loaded();
  const globals = ask(globalsFirst, 'Inferencer.getGlobals()');
  const answerAfterGlobals = ask(globalsFirst, compile);

  const programFirst = loaded();
  const answer = ask(programFirst, compile);
  assert.strictEqual(answer, answerAfterGlobals);
  assert.strictEqual(ask(programFirst, 'Inferencer.getGlobals()'), globals);
  // Typed again, with the description made meanwhile.
  assert.strictEqual(ask(programFirst, compile), answer);

  const parsed = JSON.parse(answer);
  assert.ok(parsed.js && parsed.js.includes('new Layer'), 'the program compiled');
  assert.ok(!globals.includes('"stale"') && !globals.includes('"extra"'), 'the runtime types stay as made');
  assert.ok(JSON.parse(globals)['@Layer'], 'the runtime library is described');
});

test('the inferencer loads without the compiler and says so when asked to compile', () => {
  const context = vm.createContext({});
  vm.runInContext(inferencer, context);
  assert.ok(JSON.parse(ask(context, 'Inferencer.getGlobals()')).Layer);
  assert.deepStrictEqual(JSON.parse(ask(context, 'Inferencer.cs2js("a = 1")')),
    { error: { message: 'The CoffeeScript compiler is not loaded' } });
});
