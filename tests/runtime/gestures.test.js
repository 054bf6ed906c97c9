// Gestures over nested layers in a page (a DOM with mouse events and a fake clock): a drag that
// starts on a scroll component moving one way only goes to the nearest one around it that moves
// the drag's way; a press that stops moving content lets it come to rest; and the screen and the
// canvas hear the pointer events that reach no layer or bubble up from one.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { createPage } = require('./page');

const FRAMELESS = { deviceType: 'fullscreen', deviceScale: '', contentScale: 1, orientation: 0, selectedHand: '' };

function noErrors(page) {
  assert.deepStrictEqual(page.messagesNamed('runtime.error'), []);
}

// Three scroll components, one in the other's content: "outer" is 300 by 400 and the others fill
// the top 200 points of the one around them; each holds content far larger than itself both ways,
// so that it could move any way it is let. The program says which ways each may move.
function nestedProgram(ways) {
  const options = (name) => `scrollHorizontal: ${ways[name].includes('x')}, scrollVertical: ${ways[name].includes('y')}`;
  return `
window.moves = []
window.outer = new ScrollComponent width: 300, height: 400, ${options('outer')}
window.middle = new ScrollComponent parent: outer.content, width: 300, height: 200, ${options('middle')}
window.inner = new ScrollComponent parent: middle.content, width: 300, height: 200, ${options('inner')}
for scroll in [outer, middle, inner]
  new Layer parent: scroll.content, width: 2000, height: 2000, backgroundColor: "transparent"
for name in ["outer", "middle", "inner"]
  do (name) ->
    window[name].on Events.ScrollStart, -> window.moves.push name
`;
}

test('a drag goes to the nearest scroll component that moves its way, measured from the press', () => {
  const cases = [
    // ways each may move, the drag, who takes it
    [{ outer: 'y', middle: 'x', inner: 'x' }, { x: 0, y: -120 }, 'outer', 'a vertical drag on a row of cards in a feed scrolls the feed'],
    [{ outer: 'y', middle: 'x', inner: 'x' }, { x: -120, y: 10 }, 'inner', 'a horizontal one scrolls the row'],
    [{ outer: 'x', middle: 'y', inner: 'y' }, { x: -120, y: 0 }, 'outer', 'a horizontal drag on a list in a pager turns the pager'],
    [{ outer: 'x', middle: 'y', inner: 'y' }, { x: 15, y: -120 }, 'inner', 'a vertical one scrolls the list'],
    [{ outer: 'y', middle: 'y', inner: 'x' }, { x: 0, y: -120 }, 'middle', 'the nearest that moves the drag\'s way'],
    [{ outer: 'y', middle: 'x', inner: 'xy' }, { x: 0, y: -120 }, 'inner', 'one that moves both ways keeps every drag'],
    [{ outer: 'xy', middle: 'x', inner: '' }, { x: 0, y: -120 }, 'outer', 'one that moves neither way hands on both']
  ];
  for (const [ways, by, taker, what] of cases) {
    const page = createPage({ defaults: FRAMELESS });
    page.run(nestedProgram(ways));
    const w = page.window;
    page.drag(w.inner._element, { x: 150, y: 150 }, by, 6);
    // Right after the drag the content has followed the pointer all the way from the press.
    const moved = { x: w[taker].scrollX, y: w[taker].scrollY };
    assert.deepStrictEqual(Array.from(w.moves), [taker], what);
    const expected = { x: ways[taker].includes('x') ? -by.x : 0, y: ways[taker].includes('y') ? -by.y : 0 };
    assert.deepStrictEqual(moved, { x: Math.max(0, expected.x), y: Math.max(0, expected.y) }, what);
    for (const other of ['outer', 'middle', 'inner'].filter((name) => name !== taker)) {
      assert.deepStrictEqual([w[other].scrollX, w[other].scrollY], [0, 0], `${what}: ${other} stays`);
    }
    page.clock.advance(1000);
    noErrors(page);
  }
});

test('a press that moves too little to show its way scrolls nothing, and a press that stays put is a click', () => {
  // The device is drawn at half its size: the pointer's few pixels are twice as many points.
  const page = createPage({ defaults: { deviceType: 'apple-iphone-6s-silver', deviceScale: 0.5, contentScale: 1, orientation: 0, selectedHand: '' } });
  page.run(`${nestedProgram({ outer: 'y', middle: 'x', inner: 'x' })}
window.clicks = []
card = new Layer parent: inner.content, width: 100, height: 100
card.on Events.Click, -> window.clicks.push "card"
window.card = card
`);
  const w = page.window;
  page.mouse('mousedown', w.card._element, 50, 50);
  page.clock.advance(10);
  page.mouse('mousemove', w.document, 54, 56);
  page.mouse('mouseup', w.document, 54, 56);
  page.mouse('click', w.card._element, 54, 56);
  page.clock.advance(1000);
  assert.deepStrictEqual([w.outer.scrollY, w.inner.scrollX], [0, 0]);
  assert.deepStrictEqual(Array.from(w.moves), []);
  page.mouse('mousedown', w.card._element, 50, 50);
  page.mouse('mouseup', w.document, 50, 50);
  page.mouse('click', w.card._element, 50, 50);
  assert.deepStrictEqual(Array.from(w.clicks), ['card']);
  noErrors(page);
});

test('a press that stops content on its way to rest lets it come to rest', () => {
  const page = createPage({ defaults: FRAMELESS });
  page.run(`
window.pages = new PageComponent width: 300, height: 400, scrollVertical: false
for i in [0...3]
  pages.addPage new Layer(width: 300, height: 400)
window.feed = new ScrollComponent x: 400, width: 300, height: 400, scrollHorizontal: false
new Layer parent: feed.content, width: 300, height: 1000
`);
  const w = page.window;
  const press = (element, x, y) => {
    page.mouse('mousedown', element, x, y);
    page.mouse('mouseup', w.document, x, y);
  };
  // A flick turns the pager; a press halfway through its turn stops it between two pages, and
  // the release lets it go on to the nearer one.
  page.drag(w.pages._element, { x: 250, y: 200 }, { x: -60, y: 0 }, 3);
  page.clock.advance(100);
  const between = w.pages.scrollX;
  assert.ok(between > 0 && between < 300, `on its way: ${between}`);
  press(w.pages._element, 150, 200);
  page.clock.advance(1000);
  assert.strictEqual(w.pages.scrollX, between >= 150 ? 300 : 0);
  assert.strictEqual(w.pages.isMoving, false);
  // Dragged past its top, the feed springs back; a press on its way back stops it out of place,
  // and the release sends it back inside.
  page.drag(w.feed._element, { x: 550, y: 100 }, { x: 0, y: 200 }, 4);
  page.clock.advance(50);
  assert.ok(w.feed.scrollY < 0, `past the top: ${w.feed.scrollY}`);
  press(w.feed._element, 550, 100);
  page.clock.advance(1000);
  assert.strictEqual(w.feed.scrollY, 0);
  // A press on a glide inside the content stops it where it is, and it stays there.
  page.drag(w.feed._element, { x: 550, y: 300 }, { x: 0, y: -200 }, 4);
  page.clock.advance(100);
  press(w.feed._element, 550, 300);
  const stopped = w.feed.scrollY;
  page.clock.advance(1000);
  assert.ok(stopped > 200 && stopped < 600, `stopped inside the content: ${stopped}`);
  assert.strictEqual(w.feed.scrollY, stopped);
  noErrors(page);
});

test('the screen and the canvas hear the clicks that reach no layer and those that bubble up', () => {
  const page = createPage({ defaults: { deviceType: 'apple-iphone-6s-silver', deviceScale: 0.5, contentScale: 1, orientation: 0, selectedHand: '' } });
  page.run(`
window.heard = []
Screen.on Events.Click, (event, screen) -> window.heard.push ["screen", screen is Screen, this is Screen]
Canvas.on Events.Click, (event, canvas) -> window.heard.push ["canvas", canvas is Canvas]
Screen.on Events.TouchStart, -> window.heard.push ["screen press"]
window.button = new Layer width: 100, height: 100
button.on Events.Click, -> window.heard.push ["button"]
window.label = new Layer parent: button, width: 50, height: 50
window.quiet = new Layer y: 200, width: 100, height: 100
quiet.on Events.Click, (event) -> window.heard.push ["quiet"]; event.stopPropagation()
window.card = new Layer y: 400, width: 100, height: 100
card.draggable = true
card.on Events.Click, -> window.heard.push ["card"]
window.cardLabel = new Layer parent: card, width: 50, height: 50
cardLabel.on Events.Click, -> window.heard.push ["card label"]
`);
  const w = page.window;
  const heard = () => Array.from(w.heard, (entry) => Array.from(entry).join(' '));
  const click = (element) => { w.heard.length = 0; page.mouse('click', element, 0, 0); return heard(); };
  assert.deepStrictEqual(click(w.Vorlen.Device.content._element), ['screen true true', 'canvas true'], 'the empty screen');
  assert.deepStrictEqual(click(w.Vorlen.Device._root), ['canvas true'], 'around the device');
  assert.deepStrictEqual(click(w.label._element), ['button', 'screen true true', 'canvas true'], 'up from a layer in a layer');
  assert.deepStrictEqual(click(w.quiet._element), ['quiet'], 'a handler that stops the event keeps it');
  // A press reaches the screen too, also one that starts a drag; the click that ends the drag is
  // a click for nobody, neither the dragged layer nor a layer in it nor the screen and the canvas.
  w.heard.length = 0;
  page.drag(w.cardLabel._element, { x: 10, y: 10 }, { x: 40, y: 0 });
  page.mouse('click', w.cardLabel._element, 50, 10);
  assert.deepStrictEqual(heard(), ['screen press']);
  assert.strictEqual(w.card.x, 80, 'the card was dragged by its label, in the device\'s points');
  // A new run's handlers are its own.
  page.run('window.heard = []\nScreen.on Events.Tap, -> window.heard.push ["tap"]');
  page.mouse('click', w.Vorlen.Device.content._element, 0, 0);
  assert.deepStrictEqual(heard(), ['tap']);
  noErrors(page);
});
