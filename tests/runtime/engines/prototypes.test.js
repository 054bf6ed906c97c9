// Prototypes as people write them, and the four example projects, run in real engines with real
// pointer input (taps as touches in the touch engine): no page error, and every drag, scroll, page,
// slider, state and chain of animations ends where the program means it to.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { ProjectServer, EnginePage, availableEngines, sourceDir } = require('./engines');

const { found } = availableEngines();
const centre = (r) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });
const example = (name) => fs.readFileSync(path.join(sourceDir, 'examples', `${name}.coffee`), 'utf8');

let server;
before(async () => { server = await new ProjectServer().start(); });
after(async () => { await server.stop(); });

for (const name of found) {
  describe(name, () => {
    let page;
    before(async () => { page = await EnginePage.open(name, server); });
    after(async () => { if (page) await page.close(); });

    it('a card deck: a thrown card springs back, a tap flips it through its states', async () => {
      await page.load();
      await page.run(`
Screen.backgroundColor = "#EEE"
cards = []
for i in [0...3]
  card = new Layer
    width: 280, height: 180, borderRadius: 14
    backgroundColor: Utils.randomColor()
    shadowY: 2, shadowBlur: 8
  card.center()
  card.y += i * 12
  card.draggable = true
  card.states.add
    flipped: { rotationY: 180, scale: 1.1 }
  card.states.animationOptions = curve: "ease-out", time: 0.3
  card.on Events.DragEnd, ->
    @animate properties: { x: (Screen.width - @width) / 2, y: (Screen.height - @height) / 2 }, curve: "spring(300, 20, 0)"
  card.on Events.Click, -> @states.next()
  cards.push card
window.topCard = cards[2]
`);
      const rect = await page.rectOf('window.topCard');
      const start = centre(rect);
      await page.drag(start.x, start.y, 90, -140, 8, 25);
      await page.waitFor('!window.topCard.isAnimating && Math.abs(window.topCard.midX - Screen.width / 2) < 0.5 && Math.abs(window.topCard.midY - Screen.height / 2) < 0.5', 30000);
      assert.strictEqual(await page.evaluate('window.topCard.states.current'), 'default', 'a drag is no tap');
      await page.tap(start.x, start.y - 24);
      await page.waitFor('window.topCard.states.current === "flipped" && !window.topCard.isAnimating');
      assert.deepStrictEqual(await page.evaluate('[window.topCard.rotationY, window.topCard.scale]'), [180, 1.1]);
      await page.tap(start.x, start.y - 24);
      await page.waitFor('window.topCard.states.current === "default" && !window.topCard.isAnimating');
      assert.deepStrictEqual(await page.evaluate('[window.topCard.rotationY, window.topCard.scale]'), [0, 1]);
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('a side menu slides in on a tap of its button, and an item choice closes it', async () => {
      await page.load();
      await page.run(`
menu = new Layer width: 260, height: Screen.height, x: -260, backgroundColor: "#222"
menu.states.add open: { x: 0 }, closed: { x: -260 }
menu.states.animationOptions = time: 0.25
window.menu = menu
button = new Layer x: Screen.width - 64, y: 16, width: 48, height: 48, borderRadius: 24, backgroundColor: "#28AFFA"
Utils.labelLayer button, "≡"
window.button = button
window.chosen = null
for title, i in ["Home", "Settings", "About"]
  do (title) ->
    item = new Layer parent: menu, y: 80 + i * 56, width: 260, height: 48, backgroundColor: "transparent"
    Utils.labelLayer item, title
    item.on Events.Tap, ->
      window.chosen = title
      menu.states.switch "closed"
button.on Events.Tap, -> menu.states.switch (if menu.states.current is "open" then "closed" else "open")
`);
      const button = centre(await page.rectOf('window.button'));
      await page.tap(button.x, button.y);
      await page.waitFor('window.menu.x === 0 && !window.menu.isAnimating');
      const settings = centre(await page.rectOf('window.menu.children[1]'));
      await page.tap(settings.x, settings.y);
      await page.waitFor('window.menu.x === -260 && !window.menu.isAnimating');
      assert.strictEqual(await page.evaluate('window.chosen'), 'Settings');
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('a tap starts a chain of animations that ends where the last one says', async () => {
      await page.load();
      await page.run(`
ball = new Layer width: 60, height: 60, borderRadius: 30, x: 20, y: 20, backgroundColor: "tomato"
window.ball = ball
window.steps = []
moveRight = new Animation layer: ball, properties: { x: 200 }, time: 0.2
moveDown = new Animation layer: ball, properties: { y: 300 }, time: 0.2, curve: "ease-in-out"
grow = new Animation layer: ball, properties: { scale: 2, backgroundColor: "#0000FF" }, curve: "spring(400, 30, 0)"
moveRight.on Events.AnimationEnd, -> window.steps.push("right"); moveDown.start()
moveDown.on Events.AnimationEnd, -> window.steps.push("down"); grow.start()
grow.on Events.AnimationEnd, -> window.steps.push("grow"); moveRight.reverse().start()
ball.on Events.Click, -> moveRight.start()
`);
      const ball = centre(await page.rectOf('window.ball'));
      await page.tap(ball.x, ball.y);
      await page.waitFor('window.steps.length === 3 && !window.ball.isAnimating', 30000);
      assert.deepStrictEqual(await page.evaluate('window.steps'), ['right', 'down', 'grow']);
      assert.deepStrictEqual(await page.evaluate('[ball.x, ball.y, ball.scale, ball.backgroundColor.toHexString()]'), [20, 300, 2, '#0000FF']);
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('a feed scrolls with a flick, stays inside its rows and reports where it rests', async () => {
      await page.load();
      await page.run(`
header = new Layer width: Screen.width, height: 64, backgroundColor: "white"
feed = new ScrollComponent y: 64, width: Screen.width, height: Screen.height - 64, scrollHorizontal: false
feed.contentInset = { top: 8, bottom: 8 }
window.feed = feed
for i in [0...30]
  post = new Layer parent: feed.content, x: 8, y: i * 108, width: Screen.width - 16, height: 100, borderRadius: 6
  Utils.labelLayer post, "Post #{i + 1}"
header.bringToFront()
window.ended = 0
feed.on Events.ScrollEnd, -> window.ended++
`);
      const rect = await page.rectOf('window.feed');
      await page.drag(rect.x + rect.width / 2, rect.y + rect.height - 60, 0, -400, 6, 16);
      await page.waitFor('window.ended >= 1 && !window.feed.isMoving', 30000);
      const { y, max } = await page.evaluate('({ y: feed.scrollY, max: feed.content.height + 16 - feed.height })');
      assert.ok(y >= 300 && y <= max, `scrolled by the flick and within the feed: ${y} of ${max}`);
      assert.strictEqual(await page.evaluate('feed.scrollX'), 0);
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('a paged onboarding turns page by page, moves its dots and ends with a button', async () => {
      await page.load();
      await page.run(`
pager = new PageComponent width: Screen.width, height: Screen.height, scrollVertical: false
window.pager = pager
colors = ["#28AFFA", "#7ED321", "#F5A623"]
for color, i in colors
  slide = new Layer width: Screen.width, height: Screen.height, backgroundColor: color
  Utils.labelLayer slide, "Step #{i + 1}"
  pager.addPage slide
dots = for i in [0...3]
  new Layer width: 10, height: 10, borderRadius: 5, y: Screen.height - 40, x: Screen.width / 2 - 30 + i * 24, backgroundColor: "white", opacity: 0.4
dots[0].opacity = 1
pager.on "change:currentPage", ->
  index = pager.horizontalPageIndex pager.currentPage
  dot.animate properties: { opacity: (if j is index then 1 else 0.4) }, time: 0.15 for dot, j in dots
window.started = false
start = new Layer parent: pager.content.children[2], width: 200, height: 50, borderRadius: 25, backgroundColor: "white", y: Screen.height - 140
start.centerX()
start.on Events.Tap, -> window.started = true
window.dots = dots
`);
      const viewport = await page.evaluate('({ width: innerWidth, height: innerHeight })');
      for (let turn = 1; turn <= 2; turn++) {
        await page.drag(viewport.width * 0.8, viewport.height / 2, -viewport.width * 0.5, 0, 5, 16);
        await page.waitFor(`pager.horizontalPageIndex(pager.currentPage) === ${turn} && !pager.isMoving`, 30000);
      }
      await page.waitFor('!dots[2].isAnimating && dots[2].opacity === 1 && dots[0].opacity === 0.4', 10000);
      assert.strictEqual(await page.evaluate('pager.scrollX'), await page.evaluate('2 * Screen.width'));
      const start = centre(await page.rectOf('pager.content.children[2].children[0]'));
      // On a loaded machine the driver's press and release can reach the browser far enough
      // apart for it to take them as a long press rather than a tap: a tap the page never saw as
      // one is made again (a few times at most), and the page must then have started.
      for (let attempt = 1; attempt <= 3; attempt++) {
        await page.tap(start.x, start.y);
        try {
          await page.waitFor('window.started === true', attempt < 3 ? 15000 : 60000);
          break;
        } catch (error) {
          if (attempt === 3) throw error;
        }
      }
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('a brightness slider dims the photo while it is dragged and tells the value at its end', async () => {
      await page.load();
      await page.run(`
photo = new Layer width: Screen.width, height: 300, backgroundColor: "#F5A623"
shade = new Layer parent: photo, width: photo.width, height: photo.height, backgroundColor: "black", opacity: 0
slider = new SliderComponent x: 40, y: 360, width: Screen.width - 80, min: 0, max: 1, value: 0
window.slider = slider
window.shade = shade
window.moves = 0
slider.knob.on Events.DragMove, ->
  window.moves++
  shade.opacity = slider.value * 0.8
label = new Layer y: 420, width: Screen.width, height: 40, backgroundColor: "transparent"
slider.knob.on Events.DragEnd, -> Utils.labelLayer label, Math.round(slider.value * 100) + "%"
window.label = label
`);
      const knob = centre(await page.rectOf('slider.knob'));
      const width = await page.evaluate('slider.width');
      await page.drag(knob.x, knob.y, width * 0.75, 0, 8, 20);
      await page.waitFor('window.label.html.indexOf("%") >= 0');
      const { value, opacity, moves, text } = await page.evaluate('({ value: slider.value, opacity: shade.opacity, moves: window.moves, text: window.label._element.textContent })');
      assert.ok(Math.abs(value - 0.75) < 0.02, `three quarters along: ${value}`);
      assert.ok(Math.abs(opacity - value * 0.8) < 1e-9, 'the shade followed the last move');
      assert.ok(moves >= 4);
      assert.strictEqual(text, `${Math.round(value * 100)}%`);
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('a device layout follows the screen when the phone turns', async () => {
      await page.load({ deviceType: 'apple-iphone-6s-silver' });
      await page.run(`
background = new BackgroundLayer backgroundColor: "#111"
sidebar = new Layer backgroundColor: "#28AFFA"
main = new Layer backgroundColor: "#FFF"
layout = ->
  wide = Screen.width > Screen.height
  sidebar.frame = if wide then { x: 0, y: 0, width: 300, height: Screen.height } else { x: 0, y: 0, width: Screen.width, height: 120 }
  main.frame = if wide then { x: 300, y: 0, width: Screen.width - 300, height: Screen.height } else { x: 0, y: 120, width: Screen.width, height: Screen.height - 120 }
layout()
Screen.on "resize", layout
window.parts = { background, sidebar, main }
`);
      const frames = () => page.evaluate('[parts.background.frame, parts.sidebar.frame, parts.main.frame]');
      assert.deepStrictEqual(await frames(), [
        { x: 0, y: 0, width: 750, height: 1334 }, { x: 0, y: 0, width: 750, height: 120 }, { x: 0, y: 120, width: 750, height: 1214 }]);
      await page.evaluate('Device.rotateLeft() || true');
      await page.waitFor('Screen.width === 1334');
      assert.deepStrictEqual(await frames(), [
        { x: 0, y: 0, width: 1334, height: 750 }, { x: 0, y: 0, width: 300, height: 750 }, { x: 300, y: 0, width: 1034, height: 750 }]);
      assert.deepStrictEqual(await page.problems(), []);
    });

    describe('the example projects', () => {
      it('animate: a tap springs the square to its grown, turned state and back', async () => {
        await page.load();
        await page.run(`${example('animate')}\nwindow.square = square`);
        const square = centre(await page.rectOf('window.square'));
        await page.tap(square.x, square.y);
        await page.waitFor('!window.square.isAnimating && window.square.scale === 1.5', 30000);
        assert.strictEqual(await page.evaluate('window.square.rotation'), 180);
        await page.tap(square.x, square.y);
        await page.waitFor('!window.square.isAnimating && window.square.scale === 1', 30000);
        assert.deepStrictEqual(await page.problems(), []);
      });

      it('drag: the card follows a drag and springs back to the middle', async () => {
        await page.load();
        await page.run(`${example('drag')}\nwindow.card = card`);
        const card = centre(await page.rectOf('window.card'));
        await page.drag(card.x, card.y, -80, 120, 6, 25);
        await page.waitFor('!window.card.isAnimating && Math.abs(card.midX - Screen.width / 2) < 0.5 && Math.abs(card.midY - Screen.height / 2) < 0.5 && card.scale === 1', 30000);
        assert.deepStrictEqual(await page.problems(), []);
      });

      it('scroll: the rows scroll up with a drag and stay within the list', async () => {
        await page.load();
        await page.run(`${example('scroll')}\nwindow.scroll = scroll`);
        const viewport = await page.evaluate('({ width: innerWidth, height: innerHeight })');
        await page.drag(viewport.width / 2, viewport.height - 100, 0, -300, 6, 16);
        await page.waitFor('!window.scroll.isMoving && window.scroll.scrollY > 0', 30000);
        assert.ok(await page.evaluate('scroll.scrollY <= scroll.content.height - scroll.height'));
        assert.strictEqual(await page.evaluate('scroll.scrollX'), 0);
        assert.deepStrictEqual(await page.problems(), []);
      });

      it('page: a swipe turns to the second page', async () => {
        await page.load();
        await page.run(`${example('page')}\nwindow.pages = pages`);
        const viewport = await page.evaluate('({ width: innerWidth, height: innerHeight })');
        await page.drag(viewport.width * 0.8, viewport.height / 2, -viewport.width * 0.5, 0, 5, 16);
        await page.waitFor('!window.pages.isMoving && pages.horizontalPageIndex(pages.currentPage) === 1', 30000);
        assert.strictEqual(await page.evaluate('pages.scrollX === Screen.width'), true);
        assert.deepStrictEqual(await page.problems(), []);
      });
    });
  });
}
