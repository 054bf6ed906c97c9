// Prototype programs, compiled with the bundled CoffeeScript, run in a page: layers draw,
// animate, follow drags, scroll and page, and a run reports no error.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { createPage } = require('./page');

function noErrors(page) {
  assert.deepStrictEqual(page.messagesNamed('runtime.error'), []);
}

test('a layer is drawn in the device screen with its properties', () => {
  const page = createPage();
  page.run(`
box = new Layer
  x: 20, y: 30, width: 100, height: 100
  backgroundColor: "red", borderRadius: 8, opacity: 0.5
  name: "Box"
`);
  const element = page.document.querySelector('.vorlen-content .vorlen-layer');
  assert.ok(element, 'the layer is inside the device content');
  assert.match(element.style.transform, /^translate\(20px, 30px\)/);
  assert.strictEqual(element.style.width, '100px');
  assert.strictEqual(element.style.backgroundColor, 'rgb(255, 0, 0)');
  assert.strictEqual(element.style.borderRadius, '8px');
  assert.strictEqual(element.style.opacity, '0.5');
  noErrors(page);
});

test('a layer made with options is drawn as one whose properties are set one by one afterwards', () => {
  const cases = [
    'x: 20, y: 30, width: 100, height: 80, backgroundColor: "red", borderRadius: 8, opacity: 0.5',
    'html: "<b>hi</b>", width: 50, visible: false, clip: true',
    'image: "images/a.png", backgroundColor: "blue", borderWidth: 2, borderColor: "#00ff00", shadowY: 3, shadowBlur: 4',
    'force2d: true, rotation: 45, scale: 2, originX: 0, brightness: 50, blur: 2',
    'z: 10, rotationX: 20, ignoreEvents: true, hueRotate: 90, grayscale: 100'
  ];
  for (const options of cases) {
    const page = createPage();
    const settings = options.split(/,\s*(?=\w+:)/).map((pair) => `after.${pair.replace(':', ' =')}`).join('\n');
    page.run(`window.made = new Layer ${options}\nwindow.after = new Layer\n${settings}`);
    const { made, after } = page.window;
    const declarations = (element) => Array.from(element.style).sort().map((name) => `${name}: ${element.style.getPropertyValue(name)}`);
    assert.deepStrictEqual(declarations(made._element), declarations(after._element), options);
    assert.strictEqual(made._element.innerHTML, after._element.innerHTML, options);
    noErrors(page);
  }
  // An option the layer refuses still leaves a drawn layer with the options before it.
  const page = createPage();
  page.run(`
Object.defineProperty Layer.prototype, "broken", set: -> throw new Error "no"
try
  new Layer x: 7, broken: 1
catch error
  window.refused = String(error)
`);
  assert.strictEqual(page.window.refused, 'Error: no');
  const element = page.document.querySelector('.vorlen-content .vorlen-layer');
  assert.match(element.style.transform, /^translate\(7px, 0px\)/);
  assert.strictEqual(element.style.width, '100px');
});

test('a property set after the element\'s style was changed draws the layer as its properties say', () => {
  const cases = [
    // [program after `layer = new Layer`, style declaration, value]
    ['layer.opacity = 0.5\nlayer.opacity = 1', 'opacity', '1'],
    ['layer.x = 5\nlayer.x = 0', 'transform', 'translate(0px, 0px) scale(1, 1) rotate(0deg)'],
    ['layer.style.backgroundColor = "red"\nlayer.x = 5', 'background-color', 'rgba(0, 136, 255, 0.5)'],
    ['layer.style = {opacity: "0.2"}\nlayer.y = 3', 'opacity', '1'],
    // Through a style object the program kept, its declaration stays until the property owning it changes.
    ['s = layer.style\nlayer.x = 1\ns.borderRadius = "9px"\nlayer.x = 2', 'border-radius', '9px'],
    ['s = layer.style\nlayer.x = 1\ns.borderRadius = "9px"\nlayer.borderRadius = 4', 'border-radius', '4px'],
    ['layer.style.opacity = "0.3"', 'opacity', '0.3']
  ];
  for (const [program, name, value] of cases) {
    const page = createPage();
    page.run(`window.layer = layer = new Layer\n${program}`);
    assert.strictEqual(page.window.layer._element.style.getPropertyValue(name), value, program);
    noErrors(page);
  }
});

// A depth transform gives a layer a composited layer of its own, painted at its full size, and so
// one to every element around it that a transform places: only a layer that turns or moves in
// depth is drawn with one, never the device's screen and content.
test('a layer is drawn with a depth transform only while it is out of the plane', () => {
  const depth = (element) => element.style.transform.startsWith('translate3d(');
  const cases = [
    // [program after `window.layer = layer = new Layer`, drawn in depth]
    ['layer.x = 20\nlayer.rotation = 30\nlayer.scale = 2', false],
    ['layer.z = 10', true],
    ['layer.rotationX = 20', true],
    ['layer.rotationY = 20', true],
    ['layer.rotationX = 20\nlayer.rotationX = 0', false],
    ['layer.force2d = true\nlayer.rotationX = 20', false]
  ];
  for (const [program, inDepth] of cases) {
    const page = createPage();
    page.run(`window.layer = layer = new Layer\n${program}`);
    assert.strictEqual(depth(page.window.layer._element), inDepth, program);
    noErrors(page);
  }

  // Animated, dragged, scrolled: in the plane all the while; an animation into depth goes there.
  const page = createPage();
  page.run(`
window.seen = []
window.box = new Layer
box.on "change:x", -> window.seen.push box._element.style.transform
box.animate properties: { x: 100 }, time: 0.5, curve: "linear"
window.card = new Layer draggable: true
card.on Events.DragMove, -> window.seen.push card._element.style.transform
window.scroll = new ScrollComponent y: 200, width: 200, height: 200, scrollHorizontal: false
new Layer parent: scroll.content, width: 200, height: 1000
scroll.on Events.Scroll, -> window.seen.push scroll.content._element.style.transform
window.turning = new Layer
turning.animate properties: { rotationY: 180 }, time: 0.5
`);
  const w = page.window;
  page.drag(w.card._element, { x: 50, y: 50 }, { x: 40, y: 30 });
  page.drag(w.scroll._element, { x: 50, y: 250 }, { x: 0, y: -60 });
  page.clock.advance(3000);
  assert.ok(w.seen.length >= 6 && w.seen.every((transform) => transform.startsWith('translate(')), w.seen.join(' | '));
  assert.strictEqual(w.box._element.style.transform, 'translate(100px, 0px) scale(1, 1) rotate(0deg)');
  assert.ok(depth(w.turning._element), 'turned in depth');
  for (const selector of ['.vorlen-screen', '.vorlen-content']) {
    assert.ok(!depth(page.document.querySelector(selector)), selector);
  }
  noErrors(page);
});

test('an animation moves x over its time along its curve and ends once', () => {
  const page = createPage();
  page.run(`
window.box = new Layer x: 0
window.ends = 0
window.seen = []
animation = box.animate
  properties: { x: 200, backgroundColor: "blue" }
  time: 1
  curve: "linear"
animation.on Events.AnimationEnd, -> window.ends++
box.on "change:x", -> window.seen.push box.x
`);
  const box = page.window.box;
  assert.strictEqual(box.x, 0);
  assert.strictEqual(box.isAnimating, true);
  page.clock.advance(16);      // the first frame starts the clock of the animation
  page.clock.advance(500);
  assert.ok(box.x > 60 && box.x < 140, `halfway x is about 100, not ${box.x}`);
  page.clock.advance(600);
  assert.strictEqual(box.x, 200);
  assert.strictEqual(box.backgroundColor.toHexString(), '#0000FF');
  assert.strictEqual(page.window.ends, 1);
  assert.strictEqual(box.isAnimating, false);
  const seen = page.window.seen;
  assert.ok(seen.every((x, i) => i === 0 || x >= seen[i - 1]), 'a linear move never goes back');
  noErrors(page);
});

test('animations move on in a page that never gets an animation frame', () => {
  const page = createPage({ noFrames: true });
  page.run('window.box = new Layer\nbox.animate properties: { x: 100 }, time: 0.5, curve: "linear"');
  page.clock.advance(300);
  assert.ok(page.window.box.x > 0 && page.window.box.x < 100, `x moves, at ${page.window.box.x}`);
  page.clock.advance(500);
  assert.strictEqual(page.window.box.x, 100);
  noErrors(page);
});

test('curves: a spring overshoots and settles, delay and repeat hold', () => {
  const page = createPage();
  page.run(`
window.a = new Layer
window.b = new Layer
a.animate properties: { x: 100 }, curve: "spring(300, 10, 0)"
b.animate properties: { x: 100 }, curve: "ease-in-out", time: 0.5, delay: 0.5, repeat: 1
`);
  let highest = 0;
  page.clock.advance(16);
  page.clock.advance(400);
  assert.strictEqual(page.window.b.x, 0, 'the delayed animation has not started');
  for (let i = 0; i < 300; i++) { page.clock.advance(16); highest = Math.max(highest, page.window.a.x); }
  assert.ok(highest > 100, 'the spring overshoots');
  assert.strictEqual(page.window.a.x, 100);
  assert.strictEqual(page.window.b.x, 100);
  assert.strictEqual(page.window.b.isAnimating, false);
  noErrors(page);
});

test('states switch with an animation and instantly', () => {
  const page = createPage();
  page.run(`
window.box = new Layer x: 0
box.states.add
  moved: { x: 300, opacity: 0.2 }
box.states.switchInstant "moved"
`);
  const box = page.window.box;
  assert.strictEqual(box.x, 300);
  assert.strictEqual(box.states.current, 'moved');
  box.states.switch('default');
  page.clock.advance(2000);
  assert.strictEqual(box.x, 0);
  assert.strictEqual(box.opacity, 1);
  noErrors(page);
});

test('a draggable layer follows the pointer in screen points and reports its drag', () => {
  const page = createPage({ defaults: { deviceType: 'fullscreen', deviceScale: '', contentScale: 2, orientation: 0, selectedHand: '' } });
  page.run(`
window.events = []
window.box = new Layer x: 10, y: 10
box.draggable = true
box.onDragStart -> window.events.push "start"
box.onDragMove -> window.events.push "move"
box.onDragEnd -> window.events.push "end"
box.onClick -> window.events.push "click"
`);
  page.drag(page.window.box._element, { x: 30, y: 30 }, { x: 100, y: 40 });
  // The content is drawn at twice its size: 100 pixels of pointer are 50 points.
  assert.strictEqual(page.window.box.x, 60);
  assert.strictEqual(page.window.box.y, 30);
  const events = page.window.events;
  assert.strictEqual(events[0], 'start');
  assert.strictEqual(events[events.length - 1], 'end');
  assert.ok(events.filter((e) => e === 'move').length >= 4);
  page.mouse('click', page.window.box._element, 130, 70);
  assert.ok(!events.includes('click'), 'the click that ends a drag is not a click');
  page.mouse('mousedown', page.window.box._element, 130, 70);
  page.mouse('mouseup', page.document, 130, 70);
  page.mouse('click', page.window.box._element, 130, 70);
  assert.strictEqual(events.filter((e) => e === 'click').length, 1, 'a plain click is');
  noErrors(page);
});

test('a scroll component scrolls its content with a drag and stays inside it', () => {
  const page = createPage({ defaults: { deviceType: 'fullscreen', deviceScale: '', contentScale: 1, orientation: 0, selectedHand: '' } });
  page.run(`
window.scroll = new ScrollComponent
  width: 200, height: 300
  scrollHorizontal: false
for i in [0...10]
  new Layer
    parent: scroll.content
    y: i * 110, width: 200, height: 100
window.scrolled = 0
scroll.on Events.Scroll, -> window.scrolled++
`);
  const scroll = page.window.scroll;
  assert.strictEqual(scroll.content.height, 1090, 'the content grows to hold its layers');
  page.drag(scroll._element, { x: 100, y: 250 }, { x: -50, y: -200 });
  assert.strictEqual(scroll.scrollX, 0, 'no horizontal scrolling');
  assert.ok(scroll.scrollY >= 200, `scrolled down by the drag, at ${scroll.scrollY}`);
  page.clock.advance(1000);
  assert.ok(scroll.scrollY <= 790 && scroll.scrollY >= 200);
  assert.ok(page.window.scrolled > 0);
  scroll.scrollToPoint({ y: 5000 }, false);
  assert.strictEqual(scroll.scrollY, 790, 'never past the end of the content');
  scroll.scrollToLayer(scroll.content.children[2], false);
  assert.strictEqual(scroll.scrollY, 220);
  noErrors(page);
});

test('a page component snaps to the next page after a flick and to the nearest after a slow drag', () => {
  const page = createPage({ defaults: { deviceType: 'fullscreen', deviceScale: '', contentScale: 1, orientation: 0, selectedHand: '' } });
  page.run(`
window.pages = new PageComponent width: 300, height: 400, scrollVertical: false
for i in [0...3]
  pages.addPage new Layer(width: 300, height: 400, name: "page" + i)
window.changes = []
pages.on "change:currentPage", (page) -> window.changes.push page.name
`);
  const pages = page.window.pages;
  assert.strictEqual(pages.content.children.map((p) => p.x).join(','), '0,300,600');
  assert.strictEqual(pages.horizontalPageIndex(pages.content.children[2]), 2);
  // A quick flick of 60 pixels turns one page.
  page.drag(pages._element, { x: 250, y: 200 }, { x: -60, y: 0 }, 3);
  page.clock.advance(1000);
  assert.strictEqual(pages.scrollX, 300);
  assert.strictEqual(pages.currentPage.name, 'page1');
  // A slow drag of less than half a page falls back.
  page.drag(pages._element, { x: 250, y: 200 }, { x: -100, y: 0 }, 200);
  page.clock.advance(1000);
  assert.strictEqual(pages.scrollX, 300);
  pages.snapToNextPage('right', false);
  assert.strictEqual(pages.scrollX, 600);
  assert.strictEqual(pages.previousPage.name, 'page1');
  assert.deepStrictEqual(Array.from(page.window.changes), ['page1', 'page2']);
  noErrors(page);
});

test('a slider follows its knob, tells of the drag after each value, and animates to a value', () => {
  const page = createPage({ defaults: { deviceType: 'fullscreen', deviceScale: '', contentScale: 1, orientation: 0, selectedHand: '' } });
  page.run(`
window.slider = new SliderComponent width: 200, min: 0, max: 10, value: 0
window.values = []
window.drags = []
slider.on "change:value", (value) -> window.values.push value
for name in [Events.DragStart, Events.DragMove, Events.DragEnd]
  do (name) -> slider.knob.on name, (event, layer) -> window.drags.push [name, slider.value, layer is slider.knob]
`);
  const slider = page.window.slider;
  page.drag(slider.knob._element, { x: 0, y: 0 }, { x: 100, y: 0 });
  assert.strictEqual(slider.value, 5);
  const drags = Array.from(page.window.drags, (d) => Array.from(d));
  assert.deepStrictEqual(drags[0], ['dragstart', 1, true], 'the drag starts once the value has followed the first move');
  assert.deepStrictEqual(drags[1], ['dragmove', 1, true]);
  assert.deepStrictEqual(drags[drags.length - 1], ['dragend', 5, true]);
  assert.strictEqual(drags.filter((d) => d[0] === 'dragmove').length, 5);
  assert.deepStrictEqual(drags.filter((d) => d[0] === 'dragmove').map((d) => d[1]), Array.from(page.window.values),
    'each move is told with the value it set');

  // Resized, the slider lays out its knob and fill again.
  slider.width = 400;
  assert.strictEqual(slider.knob.midX, 200);
  assert.strictEqual(slider.fill.width, 200);
  slider.height = 20;
  assert.strictEqual(slider.knob.midY, 10);
  slider.width = 200;
  slider.animateToValue(10, { time: 0.5 });
  page.clock.advance(1000);
  assert.strictEqual(slider.value, 10);
  assert.strictEqual(slider.fill.width, 200);
  noErrors(page);
});

test('content insets: the content rests inside the inset and scrolls to the inset after its end', () => {
  const page = createPage({ defaults: { deviceType: 'fullscreen', deviceScale: '', contentScale: 1, orientation: 0, selectedHand: '' } });
  page.run(`
window.scroll = new ScrollComponent
  width: 200, height: 300
  contentInset: { top: 40, left: 10, bottom: 20 }
for i in [0...5]
  new Layer parent: scroll.content, y: i * 100, width: 180, height: 90
`);
  const scroll = page.window.scroll;
  const firstRow = scroll.content.children[0];
  assert.deepStrictEqual([scroll.content.x, scroll.content.y], [10, 40], 'top and left move the content in');
  assert.deepStrictEqual([firstRow.screenFrame.x, firstRow.screenFrame.y], [10, 40]);
  assert.deepStrictEqual([scroll.scrollX, scroll.scrollY], [0, 0]);
  scroll.scrollToPoint({ y: 10000 }, false);
  // 40 above, 490 of rows, 20 below, in 300 of height.
  assert.strictEqual(scroll.scrollY, 250);
  assert.strictEqual(scroll.content.y + scroll.content.height + 20, 300, 'the bottom inset shows after the last row');
  page.drag(scroll._element, { x: 100, y: 100 }, { x: 0, y: 400 }, 4);
  page.clock.advance(1000);
  assert.strictEqual(scroll.scrollY, 0, 'a drag past the top springs back to the inset');
  assert.strictEqual(scroll.content.y, 40);
  // A new inset keeps the scroll point.
  scroll.scrollToPoint({ y: 100 }, false);
  scroll.contentInset = { top: 0 };
  assert.deepStrictEqual([scroll.scrollY, scroll.content.x, scroll.content.y], [100, 0, -100]);
  noErrors(page);
});

test('a background layer fills its container, also after the screen or the parent changes size', () => {
  const page = createPage({ defaults: { deviceType: 'apple-iphone-6s-silver', deviceScale: '', contentScale: 1, orientation: 0, selectedHand: '' } });
  page.run(`
window.back = new BackgroundLayer backgroundColor: "black"
window.card = new Layer width: 200, height: 100
window.inner = new BackgroundLayer parent: card
`);
  const w = page.window;
  assert.deepStrictEqual([w.back.width, w.back.height], [750, 1334]);
  w.Vorlen.Device.setOrientation(90);
  assert.deepStrictEqual([w.back.width, w.back.height], [1334, 750], 'turned with the screen');
  w.Vorlen.Device.setContentScale(2);
  assert.deepStrictEqual([w.back.width, w.back.height], [667, 375]);
  assert.deepStrictEqual([w.inner.width, w.inner.height], [200, 100]);
  w.card.width = 320;
  w.card.height = 50;
  assert.deepStrictEqual([w.inner.x, w.inner.y, w.inner.width, w.inner.height], [0, 0, 320, 50]);
  noErrors(page);
});

test('states: switching back to "default" restores what the state changed, visibility included', () => {
  const page = createPage();
  page.run(`
window.box = new Layer opacity: 0.8
box.states.add
  gone: { visible: false, opacity: 0, shadowBlur: 10 }
box.states.animationOptions = time: 0.2, curve: "linear"
`);
  const box = page.window.box;
  box.states.switchInstant('gone');
  assert.deepStrictEqual([box.visible, box.opacity, box.shadowBlur], [false, 0, 10]);
  box.states.switchInstant('default');
  assert.deepStrictEqual([box.visible, box.opacity, box.shadowBlur], [true, 0.8, 0]);
  // Animated: a layer that hides stays visible while it fades, one that shows appears at once.
  box.states.switch('gone');
  page.clock.advance(16);
  page.clock.advance(100);
  assert.strictEqual(box.visible, true);
  page.clock.advance(200);
  assert.strictEqual(box.visible, false);
  box.states.switch('default');
  page.clock.advance(16);
  page.clock.advance(20);
  assert.strictEqual(box.visible, true);
  assert.ok(box.opacity < 0.8);
  page.clock.advance(300);
  assert.strictEqual(box.opacity, 0.8);
  noErrors(page);
});

test('utilities: delays and intervals run on time, colours and numbers compute', () => {
  const page = createPage();
  page.run(`
window.ticks = 0
window.later = false
Utils.interval 0.1, -> window.ticks++
Utils.delay 0.25, -> window.later = true
window.next = Utils.cycle ["a", "b"]
window.mod = Utils.modulate 5, [0, 10], [0, 100]
window.mixed = Color.mix("black", "white", 0.5).toHexString()
window.inset = Utils.frameInset {x: 0, y: 0, width: 100, height: 50}, 10
`);
  page.clock.advance(240);
  assert.strictEqual(page.window.later, false);
  page.clock.advance(20);
  assert.strictEqual(page.window.later, true);
  assert.strictEqual(page.window.ticks, 2);
  assert.deepStrictEqual([page.window.next(), page.window.next(), page.window.next()], ['a', 'b', 'a']);
  assert.strictEqual(page.window.mod, 50);
  assert.strictEqual(page.window.mixed, '#808080');
  assert.strictEqual(page.window.inset.width, 80);
  assert.strictEqual(new page.window.Color('hsl(120, 100%, 50%)').toHexString(), '#00FF00');
  noErrors(page);
});
