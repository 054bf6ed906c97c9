// Gestures over nested layers in real engines with real pointer input (touches in the touch
// engine): a drag that starts on a scroll component moving one way only scrolls the nearest one
// around it that moves the drag's way, as on phones, and the screen and the canvas hear the taps
// that reach no layer and those that bubble up from one.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const { ProjectServer, EnginePage, availableEngines } = require('./engines');

const { found } = availableEngines();
const centre = (r) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });

let server;
before(async () => { server = await new ProjectServer().start(); });
after(async () => { await server.stop(); });

for (const name of found) {
  describe(name, () => {
    let page;
    before(async () => { page = await EnginePage.open(name, server); });
    after(async () => { if (page) await page.close(); });

    it('a row of cards in a feed: a horizontal drag on the row scrolls it, a vertical one the feed', async () => {
      await page.load();
      await page.run(`
feed = new ScrollComponent width: Screen.width, height: Screen.height, scrollHorizontal: false
window.feed = feed
new Layer parent: feed.content, width: Screen.width, height: 100, backgroundColor: "#333"
row = new ScrollComponent parent: feed.content, y: 120, width: Screen.width, height: 200, scrollVertical: false
window.row = row
for i in [0...6]
  new Layer parent: row.content, x: 10 + i * 210, width: 200, height: 200, borderRadius: 8
for i in [0...10]
  new Layer parent: feed.content, y: 340 + i * 110, width: Screen.width, height: 100
window.started = []
window.screenClicks = 0
feed.on Events.ScrollStart, -> window.started.push "feed"
row.on Events.ScrollStart, -> window.started.push "row"
Screen.on Events.Click, -> window.screenClicks++
`);
      const onRow = centre(await page.rectOf('window.row'));
      await page.drag(onRow.x + 100, onRow.y, -250, 0, 6, 16);
      await page.waitFor('window.row.scrollX > 0 && !window.row.isMoving', 30000);
      assert.deepStrictEqual(await page.evaluate('[window.started, feed.scrollY, feed.scrollX]'), [['row'], 0, 0]);
      const rowScrolled = await page.evaluate('row.scrollX');
      await page.drag(onRow.x, onRow.y + 80, 0, -270, 6, 16);
      await page.waitFor('window.feed.scrollY > 0 && !window.feed.isMoving', 30000);
      const { started, feedY, rowX, rowY } = await page.evaluate('({ started: window.started, feedY: feed.scrollY, rowX: row.scrollX, rowY: row.scrollY })');
      assert.deepStrictEqual(started, ['row', 'feed'], 'the vertical drag started on the row moved the feed, not the row');
      assert.ok(feedY >= 250, `the feed followed the drag: ${feedY}`);
      assert.deepStrictEqual([rowX, rowY], [rowScrolled, 0]);
      // A tap on the feed bubbles up to the screen; the two drags before it did not end in a click
      // there, or this would be the third. On a loaded machine the driver's press and release can
      // reach the browser far enough apart for a long press, which is no click: a tap the page
      // did not take as one is made again.
      const viewport = await page.evaluate('({ width: innerWidth, height: innerHeight })');
      for (let attempt = 1; attempt <= 3; attempt++) {
        await page.tap(viewport.width / 2, viewport.height - 40);
        try {
          await page.waitFor('window.screenClicks >= 1', attempt < 3 ? 15000 : 60000);
          break;
        } catch (error) {
          if (attempt === 3) throw error;
        }
      }
      assert.strictEqual(await page.evaluate('window.screenClicks'), 1);
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('lists in a pager: a vertical drag scrolls the list, a horizontal one on it turns the page', async () => {
      await page.load();
      await page.run(`
pager = new PageComponent width: Screen.width, height: Screen.height, scrollVertical: false
window.pager = pager
window.lists = for p in [0...3]
  list = new ScrollComponent width: Screen.width, height: Screen.height, scrollHorizontal: false
  for i in [0...20]
    new Layer parent: list.content, x: 8, y: i * 110, width: Screen.width - 16, height: 100
  pager.addPage list
  list
`);
      const viewport = await page.evaluate('({ width: innerWidth, height: innerHeight })');
      await page.drag(viewport.width / 2, viewport.height - 100, 0, -300, 6, 16);
      await page.waitFor('lists[0].scrollY > 0 && !lists[0].isMoving', 30000);
      const listY = await page.evaluate('lists[0].scrollY');
      assert.strictEqual(await page.evaluate('pager.scrollX'), 0);
      await page.drag(viewport.width * 0.8, viewport.height / 2, -viewport.width * 0.5, 0, 5, 16);
      await page.waitFor('pager.horizontalPageIndex(pager.currentPage) === 1 && !pager.isMoving', 30000);
      assert.strictEqual(await page.evaluate('pager.scrollX === Screen.width'), true);
      assert.deepStrictEqual(await page.evaluate('[lists[0].scrollX, lists[0].scrollY, lists[1].scrollY]'), [0, listY, 0]);
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('the screen hears taps where no layer is and those that bubble up, the canvas also those around the device', async () => {
      await page.load({ deviceType: 'apple-iphone-6s-silver' });
      await page.run(`
window.heard = []
Screen.on Events.Click, -> window.heard.push "screen"
Canvas.on Events.Click, -> window.heard.push "canvas"
window.button = new Layer x: 100, y: 100, width: 400, height: 300
button.on Events.Click, -> window.heard.push "button"
window.quiet = new Layer x: 100, y: 600, width: 400, height: 300
quiet.on Events.Click, (event) ->
  window.heard.push "quiet"
  event.stopPropagation()
`);
      const screen = await page.evaluate('(function (r) { return { x: r.left, y: r.top, width: r.width, height: r.height }; })(Device.screen._element.getBoundingClientRect())');
      const places = [
        [centre(await page.rectOf('window.button')), ['button', 'screen', 'canvas'], 'a layer'],
        [{ x: screen.x + screen.width - 10, y: screen.y + screen.height - 10 }, ['screen', 'canvas'], 'the screen where no layer is'],
        [{ x: 4, y: 4 }, ['canvas'], 'the window around the device'],
        [centre(await page.rectOf('window.quiet')), ['quiet'], 'a layer whose handler stops the event']
      ];
      for (const [point, expected, what] of places) {
        await page.evaluate('window.heard.length = 0');
        await page.tap(point.x, point.y);
        // The last of them to hear the tap has heard it: the others had their turn before.
        await page.waitFor(`window.heard.indexOf(${JSON.stringify(expected[expected.length - 1])}) >= 0`);
        assert.deepStrictEqual(await page.evaluate('window.heard'), expected, what);
      }
      assert.deepStrictEqual(await page.problems(), []);
    });
  });
}
