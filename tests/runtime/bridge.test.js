// What the page tells the application: run-time errors with their place, the layer tree after
// each run; what it does when told: outline a layer; and what reset leaves behind (nothing).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { createPage } = require('./page');

test('errors in handlers, timers and script files are reported with their line and kind', async (t) => {
  const program = `
box = new Layer
box.onClick ->
  throw new Error "clicked"
Utils.delay 0.1, ->
  null.boom()
`;
  await t.test('a throw in a click handler points at the program line', () => {
    const page = createPage();
    page.run(program);
    page.mouse('click', page.document.querySelector('.vorlen-content .vorlen-layer'), 5, 5);
    const errors = page.messagesNamed('runtime.error');
    assert.strictEqual(errors.length, 1);
    const expected = page.lineOf('throw new Error("clicked")');
    assert.deepStrictEqual(errors[0].arguments, {
      message: 'Error: clicked', lineNumber: expected.line, colNumber: page.lineOf('new Error("clicked")').column, type: 'coffeescript'
    });
  });
  await t.test('a throw in a timer too, and the timer does not stop the page', () => {
    const page = createPage();
    page.run(program);
    page.clock.advance(150);
    const errors = page.messagesNamed('runtime.error');
    assert.strictEqual(errors.length, 1);
    assert.strictEqual(errors[0].arguments.type, 'coffeescript');
    assert.strictEqual(errors[0].arguments.lineNumber, page.lineOf('boom()').line);
    assert.match(errors[0].arguments.message, /TypeError/);
  });
  await t.test('a throw inside the library caused by a program call points at the call', () => {
    const page = createPage();
    page.run(`
Utils.delay 0.1, ->
  Importer.load "imported/Missing"
`);
    page.clock.advance(150);
    const [error] = page.messagesNamed('runtime.error');
    assert.strictEqual(error.arguments.type, 'coffeescript');
    assert.strictEqual(error.arguments.lineNumber, page.lineOf('Importer.load').line);
  });
  await t.test('an uncaught error of a script file is "javascript" at the file\'s line', () => {
    const page = createPage();
    page.window.eval('\n\nwindow.setTimeout(function () {\n  throw new Error("module");\n}, 0);\n//# sourceURL=http://127.0.0.1:8765/0123456789abcdef/Project/vorlen/vorlen.modules.js');
    page.clock.advance(1);
    const [error] = page.messagesNamed('runtime.error');
    assert.deepStrictEqual(error.arguments, { message: 'Error: module', lineNumber: 4, colNumber: 9, type: 'javascript' });
  });
  await t.test('a thrown value that is no error is the program\'s, without a place', () => {
    const page = createPage();
    page.run('Utils.delay 0.1, -> throw "plain"');
    page.clock.advance(150);
    assert.deepStrictEqual(page.messagesNamed('runtime.error').map((m) => m.arguments),
      [{ message: 'plain', lineNumber: -1, colNumber: -1, type: 'coffeescript' }]);
  });
  await t.test('a hidden error ("Script error." without place) is not reported', () => {
    const page = createPage();
    page.window.dispatchEvent(new page.window.ErrorEvent('error', { message: 'Script error.' }));
    assert.deepStrictEqual(page.messagesNamed('runtime.error'), []);
  });
  await t.test('an error event from evaluated code without a stack still counts as the program', () => {
    const page = createPage();
    page.window.dispatchEvent(new page.window.ErrorEvent('error', {
      message: 'ReferenceError: Can\'t find variable: nope', filename: page.window.location.href, lineno: 12, colno: 5
    }));
    const [error] = page.messagesNamed('runtime.error');
    assert.deepStrictEqual(error.arguments, { message: 'ReferenceError: Can\'t find variable: nope', lineNumber: 12, colNumber: 5, type: 'coffeescript' });
  });
});

test('after a run the page sends the layer tree once, with a hash per layer', () => {
  const page = createPage();
  page.run(`
card = new Layer name: "Card"
title = new Layer name: "Title", parent: card
scroll = new ScrollComponent name: "List"
`);
  assert.strictEqual(page.messagesNamed('ui:layers').length, 0, 'sent after the run, not during it');
  page.paint();
  const reports = page.messagesNamed('ui:layers');
  assert.strictEqual(reports.length, 1);
  const tree = reports[0].arguments.data.layers;
  assert.deepStrictEqual(tree.map((l) => [l.name, l.type, l.hash]), [['Card', 'Layer', '@Layer'], ['List', 'ScrollComponent', '@ScrollComponent']]);
  assert.deepStrictEqual(tree[0].children.map((l) => l.name), ['Title']);
  assert.deepStrictEqual(tree[1].children.map((l) => l.name), ['content']);
  assert.deepStrictEqual(tree[0].frame, { x: 0, y: 0, width: 100, height: 100 });
  page.window.Vorlen._layerHash = (layer) => `#${layer.name}`;
  page.run('new Layer name: "Other"');
  page.paint();
  assert.strictEqual(page.messagesNamed('ui:layers')[1].arguments.data.layers[0].hash, '#Other', 'one function decides the hash');
});

test('the layer tree waits for the frame that shows the run to be drawn, and comes without frames too', () => {
  const cases = [
    // [what, page options, time to let pass, reports expected]
    ['the run\'s turn of the event loop', {}, 0, 0],
    ['the run\'s first frame', {}, 16, 0],
    ['the frame after it', {}, 40, 1],
    ['no frames, shortly after the run', { noFrames: true }, 900, 0],
    ['no frames, a while after the run', { noFrames: true }, 1100, 1]
  ];
  for (const [what, options, ms, expected] of cases) {
    const page = createPage(options);
    page.run('a = new Layer name: "A"\nb = new Layer name: "B", parent: a');
    page.clock.advance(ms);
    assert.strictEqual(page.messagesNamed('ui:layers').length, expected, what);
  }
  // Frames that come slowly (a long program on a software renderer): once the first has come, the
  // page waits for the second beyond the while it gives a page without frames, but not for ever.
  const slow = createPage();
  slow.run('a = new Layer name: "A"');
  slow.clock.advance(16);
  slow.clock.frames = []; // the second frame does not come
  slow.clock.advance(1100);
  assert.strictEqual(slow.messagesNamed('ui:layers').length, 0, 'waits on for the second frame');
  slow.clock.advance(1000);
  assert.strictEqual(slow.messagesNamed('ui:layers').length, 1, 'reports in the end');
  // The while is counted from the end of the run, however long the run itself takes.
  const long = createPage({ noFrames: true });
  long.run('a = new Layer name: "A"');
  long.clock.now += 1500; // the run took a second and a half
  long.clock.advance(900);
  assert.strictEqual(long.messagesNamed('ui:layers').length, 0, 'a while after the end of the run');
  long.clock.advance(200);
  assert.strictEqual(long.messagesNamed('ui:layers').length, 1, 'reported after the while');
  // Changes within those frames (an animation, a click that adds a layer) join the one report.
  const page = createPage();
  page.run('a = new Layer name: "A"');
  page.clock.advance(16);
  page.window.eval('new Layer({name: "Later"})');
  page.paint();
  page.clock.advance(3000);
  const reports = page.messagesNamed('ui:layers');
  assert.strictEqual(reports.length, 1);
  assert.deepStrictEqual(reports[0].arguments.data.layers.map((l) => l.name), ['A', 'Later']);
});

test('"ui:highlight" outlines the layer the panel points at, and nothing for an empty request', () => {
  const page = createPage();
  page.run(`
a = new Layer name: "A"
b = new Layer name: "B"
`);
  page.paint();
  const [a, b] = page.messagesNamed('ui:layers')[0].arguments.data.layers;
  const outlined = () => Array.from(page.document.querySelectorAll('.vorlen-highlight')).map((o) => o.parentNode.getAttribute('data-layer-id'));
  page.window._receive('ui:highlight', { data: { id: b.id } });
  assert.deepStrictEqual(outlined(), [String(b.id)]);
  page.window._receive('ui:highlight', { data: { hash: '@Layer' } });
  assert.deepStrictEqual(outlined(), [String(a.id), String(b.id)]);
  page.window._receive('ui:highlight', { data: {} });
  assert.deepStrictEqual(outlined(), []);
});

test('reset clears layers, animations, handlers and timers of the previous run', () => {
  const page = createPage();
  page.run(`
window.fired = []
box = new Layer
box.animate properties: { x: 500 }, time: 1
Utils.delay 0.5, -> window.fired.push "delay"
Utils.interval 0.1, -> window.fired.push "interval"
Screen.on "resize", -> window.fired.push "resize"
Canvas.backgroundColor = "black"
print "hello"
`);
  page.clock.advance(50);
  const box = page.document.querySelector('.vorlen-content .vorlen-layer')._layer;
  page.run('window.second = new Layer name: "Second"');
  const w = page.window;
  assert.deepStrictEqual(Array.from(page.document.querySelectorAll('.vorlen-content .vorlen-layer')).map((e) => e._layer.name), ['Second']);
  assert.strictEqual(w.VorlenDavuve.runtime.layers.length, 1);
  assert.strictEqual(w.VorlenDavuve.runtime.animations.length, 0);
  assert.strictEqual(w.VorlenDavuve.runtime.timers.length, 0);
  assert.strictEqual(page.document.querySelector('.vorlen-print'), null);
  assert.strictEqual(w.Canvas.backgroundColor.toHexString(), '#FFFFFF');
  const xBefore = box.x;
  page.clock.advance(2000);
  assert.strictEqual(box.x, xBefore, 'the old animation does not run on');
  w.Vorlen.Device.setContentScale(2); // the screen's size changes
  assert.deepStrictEqual(Array.from(w.fired), []);
  assert.strictEqual(w.second.id, 1, 'layer ids start again');
});

// Each edit runs the program again in the same page: a run whose layers stayed reachable would keep
// their elements, handlers and closures, and the page would grow with every edit.
test('reset lets the previous run\'s layers, elements and handlers be collected', async () => {
  const v8 = require('v8');
  const vm = require('vm');
  v8.setFlagsFromString('--expose-gc');
  const collect = vm.runInNewContext('gc');
  // Made in a function of its own: nothing of the test's own frame holds a layer afterwards.
  function runTwice() {
    const page = createPage();
    page.run(`
window.made = []
box = new Layer draggable: true, name: "box"
box.on Events.Click, -> print "clicked"
box.on Events.DragMove, -> box.opacity = 0.5
box.animate properties: { x: 100 }, time: 10
scroll = new ScrollComponent width: 100, height: 100
inside = new Layer parent: scroll.content, height: 400
inside.states.add moved: { x: 10 }
inside.states.switch "moved"
pages = new PageComponent width: 100, height: 100
pages.addPage new Layer
slider = new SliderComponent
Screen.on "resize", -> box.x = 1
Vorlen.Device.on "change:phoneScale", -> box.x = 2
Utils.interval 1, -> box.rotation += 1
print "hello"
window.made.push box, scroll, inside, pages, slider
`);
    page.clock.advance(100);
    // Dragged and outlined by the layer panel.
    page.drag(page.window.made[0]._element, { x: 20, y: 20 }, { x: 30, y: 0 });
    page.paint();
    page.window._receive('ui:highlight', { data: { id: page.window.made[0].id } });
    const references = Array.from(page.window.made).flatMap((layer) => [new WeakRef(layer), new WeakRef(layer._element)]);
    page.window.made = null;
    page.run('new Layer');
    page.clock.advance(1000);
    page.paint();
    return { page, references };
  }
  const { page, references } = runTwice();
  // A weak reference's target lives on until the task that read it ends: collect in a task that
  // reads none.
  for (let round = 0; round < 3; round++) {
    await new Promise((resolve) => setImmediate(resolve));
    collect();
  }
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepStrictEqual(references.map((reference) => (reference.deref() ? 'kept' : 'collected')), references.map(() => 'collected'));
  assert.deepStrictEqual(page.messagesNamed('runtime.error'), []);
});

test('reset ends every timer, animation frame and listener the program made itself', () => {
  const page = createPage();
  const w = page.window;
  // The page's own, set up while it loads: never the program's.
  let pageTicks = 0;
  w.setInterval(() => { pageTicks++; }, 100);
  w.document.addEventListener('keydown', () => { pageTicks += 1000; });
  const program = `
window.heard = []
setInterval (-> new Layer), 100
setTimeout (-> window.heard.push "timeout"), 500
tick = -> window.heard.push "frame"; requestAnimationFrame tick
requestAnimationFrame tick
document.addEventListener "keydown", -> window.heard.push "keydown"
window.addEventListener "resize", (-> window.heard.push "resize"), true
window.onkeyup = -> window.heard.push "keyup"
removed = -> window.heard.push "removed"
document.addEventListener "click", removed
document.removeEventListener "click", removed
`;
  for (let run = 0; run < 5; run++) {
    page.run(program);
    page.clock.advance(run === 4 ? 1000 : 250);
  }
  assert.strictEqual(w.VorlenDavuve.runtime.layers.length, 10, 'only the last run\'s interval adds layers: 10 in one second');
  assert.ok(w.heard.includes('timeout') && w.heard.includes('frame'));
  page.run('window.heard = []');
  page.clock.advance(1000);
  w.document.dispatchEvent(new w.KeyboardEvent('keydown'));
  w.document.dispatchEvent(new w.KeyboardEvent('keyup'));
  if (w.onkeyup) w.onkeyup();
  w.dispatchEvent(new w.Event('resize'));
  assert.deepStrictEqual(Array.from(w.heard), []);
  assert.strictEqual(w.VorlenDavuve.runtime.layers.length, 0);
  assert.strictEqual(w.onkeyup, null, 'a handler property goes back to what the page had');
  assert.ok(pageTicks >= 1000 + 30, 'the page\'s own interval and listener live on');
  // The program can still clear its own timers itself, with either function.
  page.run(`
window.count = 0
id = setInterval (-> window.count++), 10
setTimeout (-> clearTimeout id), 55
`);
  page.clock.advance(200);
  assert.strictEqual(w.count, 5);
});

test('a touch is one press for the program, without the mouse events an engine adds after it', () => {
  // This DOM has no pointer events: the library listens to touches and to the mouse.
  const page = createPage();
  const w = page.window;
  page.run(`
window.heard = []
window.box = new Layer width: 200, height: 200
box.on Events.TouchStart, -> window.heard.push "start"
box.on Events.TouchEnd, -> window.heard.push "end"
box.on Events.Click, -> window.heard.push "click"
`);
  const element = w.box._element;
  const touch = (type) => {
    const event = new w.Event(type, { bubbles: true, cancelable: true });
    event.touches = type === 'touchend' ? [] : [{ clientX: 20, clientY: 20 }];
    event.changedTouches = [{ clientX: 20, clientY: 20 }];
    element.dispatchEvent(event);
  };
  touch('touchstart');
  touch('touchend');
  // What the engine adds for the same tap.
  page.mouse('mousedown', element, 20, 20);
  page.mouse('mouseup', element, 20, 20);
  page.mouse('click', element, 20, 20);
  assert.deepStrictEqual(Array.from(w.heard), ['start', 'end', 'click']);
  // A mouse on its own, a second later, is heard again.
  page.clock.advance(1500);
  page.mouse('mousedown', element, 20, 20);
  page.mouse('mouseup', element, 20, 20);
  assert.deepStrictEqual(Array.from(w.heard).slice(3), ['start', 'end']);
});

test('the print panel lets pointer input through to the prototype, and closes until the next run', () => {
  const page = createPage();
  page.run('print "one"\nprint "two", {a: 1}');
  const panel = page.document.querySelector('.vorlen-print');
  assert.ok(panel);
  assert.strictEqual(panel.style.pointerEvents, 'none');
  assert.deepStrictEqual(Array.from(panel.querySelectorAll('.vorlen-print-lines > div'), (d) => d.textContent), ['one', 'two, {"a":1}']);
  const close = panel.querySelector('.vorlen-print-close');
  assert.strictEqual(close.style.pointerEvents, 'auto', 'only the close button takes input');
  let reachedScreen = 0;
  page.window.Vorlen.Device.screen._element.addEventListener('click', () => { reachedScreen++; });
  page.mouse('click', close, 0, 0);
  assert.strictEqual(page.document.querySelector('.vorlen-print'), null, 'closed');
  assert.strictEqual(reachedScreen, 0, 'the close button\'s click is its own');
  page.run('print "three"\nUtils.delay 0.1, -> print "four"');
  page.window.eval('print("five")');
  assert.strictEqual(page.document.querySelector('.vorlen-print').textContent.includes('three'), true, 'a new run prints again');
  page.document.querySelector('.vorlen-print-close').dispatchEvent(new page.window.MouseEvent('click', { bubbles: true }));
  page.clock.advance(200);
  assert.strictEqual(page.document.querySelector('.vorlen-print'), null, 'closed stays closed for the run');
  // Many lines keep the newest.
  page.run('print "line " + i for i in [1..500]');
  const lines = page.document.querySelectorAll('.vorlen-print-lines > div');
  assert.strictEqual(lines[lines.length - 1].textContent, 'line 500');
  assert.ok(lines.length <= 200);
});
