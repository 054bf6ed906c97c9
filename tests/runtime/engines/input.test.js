// The runtime in real engines with real pointer input: WebKitGTK (the application's preview),
// Chromium (a phone's browser) and Chromium emulating a touch screen (a tap there is a touch, and
// the engine adds mouse events after it). Drags, taps, the print panel, missing images, what reset
// ends, and the layers' font and label layout, which must come out the same in every engine.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const { ProjectServer, EnginePage, availableEngines } = require('./engines');

const { found, missing } = availableEngines();
const measured = {}; // engine -> font and label layout, compared across engines at the end

let server;
before(async () => { server = await new ProjectServer().start(); });
after(async () => { await server.stop(); });

for (const name of found) {
  describe(name, () => {
    let page;
    before(async () => { page = await EnginePage.open(name, server); });
    after(async () => { if (page) await page.close(); });

    it('a slider follows a drag of its knob, and the knob tells of the drag after each value', async () => {
      await page.load();
      await page.run(`
window.heard = []
slider = new SliderComponent x: 40, y: 200, width: 300, min: 0, max: 100, value: 0
window.slider = slider
for name in [Events.DragStart, Events.DragMove, Events.DragEnd]
  do (name) -> slider.knob.on name, -> window.heard.push [name, Math.round(slider.value)]
readout = new Layer x: 40, y: 100, width: 300, height: 40
slider.knob.on Events.DragEnd, -> readout.html = "Volume " + Math.round(slider.value)
`);
      const knob = await page.rectOf('slider.knob');
      await page.drag(knob.x + knob.width / 2, knob.y + knob.height / 2, 150, 0, 10, 20);
      await page.waitFor('window.heard.length > 0 && window.heard[window.heard.length - 1][0] === "dragend"');
      const heard = await page.evaluate('window.heard');
      assert.strictEqual(heard[0][0], 'dragstart');
      assert.ok(heard.filter((h) => h[0] === 'dragmove').length >= 5, JSON.stringify(heard));
      assert.ok(heard[0][1] > 0, 'the value has followed the pointer when the drag starts');
      assert.strictEqual(heard.filter((h) => h[0] === 'dragstart' || h[0] === 'dragend').length, 2);
      const value = await page.evaluate('slider.value');
      assert.ok(Math.abs(value - 50) <= 2, `half the track, 50, not ${value}`);
      assert.strictEqual(heard[heard.length - 1][1], Math.round(value));
      assert.strictEqual(await page.evaluate('slider.knob.midX'), value * 3);
      assert.match(await page.evaluate('window.slider.parent === null && document.body.textContent'), /Volume \d+/);
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('one tap is one press, one release and one click', async () => {
      await page.load();
      await page.run(`
window.heard = []
button = new Layer x: 100, y: 100, width: 160, height: 60
window.button = button
for name in [Events.TouchStart, Events.TouchEnd, Events.Click, Events.Tap]
  do (name) -> button.on name, -> window.heard.push name
`);
      const rect = await page.rectOf('button');
      await page.tap(rect.x + 80, rect.y + 30);
      await page.waitFor('window.heard.indexOf("click") >= 0');
      // Whatever the engine adds after a touch has been handled by the time a second tap is over.
      await page.tap(rect.x + 20, rect.y + 10);
      await page.waitFor('window.heard.filter(function (e) { return e === "click"; }).length >= 2');
      const heard = await page.evaluate('window.heard');
      const count = (event) => heard.filter((e) => e === event).length;
      assert.deepStrictEqual([count('touchstart'), count('touchend'), count('click'), count('tap')], [2, 2, 2, 2], JSON.stringify(heard));
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('the print panel lets a tap through to the tab bar under it and closes with its button', async () => {
      await page.load();
      await page.run(`
window.tabs = []
bar = new Layer x: 0, y: Screen.height - 60, width: Screen.width, height: 60, backgroundColor: "#333"
for i in [0...3]
  do (i) ->
    tab = new Layer parent: bar, x: i * Screen.width / 3, width: Screen.width / 3, height: 60, backgroundColor: "transparent"
    tab.on Events.Click, -> window.tabs.push i
print "hello from the program"
print "and a second line"
`);
      const panel = await page.evaluate('(function (r) { return { x: r.left, y: r.top, width: r.width, height: r.height }; })(document.querySelector(".vorlen-print").getBoundingClientRect())');
      const viewport = await page.evaluate('({ width: innerWidth, height: innerHeight })');
      assert.ok(panel.y + panel.height >= viewport.height - 1 && panel.y < viewport.height - 30, 'the panel lies over the tab bar');
      await page.tap(viewport.width / 2, viewport.height - 20);
      await page.waitFor('window.tabs.length === 1');
      assert.deepStrictEqual(await page.evaluate('window.tabs'), [1]);
      // Its close button takes the tap and the panel goes.
      const close = await page.evaluate('(function (r) { return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })(document.querySelector(".vorlen-print-close").getBoundingClientRect())');
      await page.tap(close.x, close.y);
      await page.waitFor('document.querySelector(".vorlen-print") === null');
      await page.tap(viewport.width / 6, viewport.height - 20);
      await page.waitFor('window.tabs.length === 2');
      assert.deepStrictEqual(await page.evaluate('window.tabs'), [1, 0], 'the close button\'s tap was its own');
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('a missing image is noted once in the print panel with its path, and is no run-time error', async () => {
      server.files.set('images/present.png', Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'));
      await page.load();
      await page.run(`
a = new Layer image: "images/missing.png"
b = new Layer image: "images/missing.png", y: 200
c = new Layer image: "images/present.png", y: 400
`);
      await page.waitFor('!!document.querySelector(".vorlen-print")');
      // Time for the present image to load, and for the missing one to be noted a second time.
      await page.evaluate('new Promise(function (resolve) { var i = new Image(); i.onload = i.onerror = function () { resolve(true); }; i.src = "images/missing.png?again"; })');
      await page.evaluate('new Promise(function (resolve) { setTimeout(function () { resolve(true); }, 200); })');
      const lines = await page.evaluate('Array.prototype.map.call(document.querySelectorAll(".vorlen-print-lines > div"), function (d) { return d.textContent; })');
      assert.deepStrictEqual(lines, ['Image not found: images/missing.png']);
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('a program with setInterval run five times leaves only the last run\'s layers', async () => {
      await page.load();
      const program = 'window.runStartedAt = performance.now()\nsetInterval (-> new Layer y: Utils.randomNumber(0, 500)), 100\n' +
        'window.requestAnimationFrame -> window.frameRan = true';
      for (let run = 0; run < 5; run++) await page.run(program);
      // One interval of 100 ms makes at most one layer per 100 ms since the last run started; the
      // intervals of earlier runs, had they been left running, would make several. The count and
      // the time are read together in the page, so a slow machine only makes both larger.
      await page.waitFor('VorlenDavuve.runtime.layers.length >= 8');
      const [layers, elapsed] = await page.evaluate('[VorlenDavuve.runtime.layers.length, performance.now() - window.runStartedAt]');
      assert.ok(layers <= Math.floor(elapsed / 100) + 1, `one layer per 100 ms: ${layers} layers in ${Math.round(elapsed)} ms`);
      await page.run('window.after = VorlenDavuve.runtime.layers.length');
      await page.evaluate('new Promise(function (resolve) { setTimeout(function () { resolve(true); }, 400); })');
      assert.strictEqual(await page.evaluate('VorlenDavuve.runtime.layers.length'), 0);
      assert.deepStrictEqual(await page.problems(), []);
    });

    it('layers have the default sans-serif font and a label sits in the middle of its layer', async () => {
      await page.load();
      await page.run(`
window.tile = new Layer x: 20, y: 40, width: 200, height: 22
Utils.labelLayer tile, "Settings"
window.big = new Layer x: 20, y: 100, width: 240, height: 120
Utils.labelLayer big, "Continue"
window.plain = new Layer x: 20, y: 300, width: 300, height: 60, html: "Plain text"
`);
      const layout = await page.evaluate(`(function () {
        function box(element) { var r = element.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; }
        function textBox(layer) {
          var range = document.createRange();
          range.selectNodeContents(layer._element.querySelector('.vorlen-label'));
          var r = range.getBoundingClientRect();
          return { x: r.left, y: r.top, width: r.width, height: r.height };
        }
        return {
          family: getComputedStyle(plain._element).fontFamily,
          labelFamily: getComputedStyle(big._element.querySelector('.vorlen-label')).fontFamily,
          size: getComputedStyle(plain._element).fontSize,
          tile: box(tile._element), tileText: textBox(tile),
          big: box(big._element), bigText: textBox(big)
        };
      })()`);
      const stack = await page.evaluate('Vorlen.defaultFontFamily');
      assert.strictEqual(layout.family.replace(/'/g, '"'), stack.replace(/'/g, '"'));
      assert.strictEqual(layout.labelFamily, layout.family);
      assert.match(stack, /sans-serif$/);
      assert.strictEqual(layout.size, '16px');
      for (const [layer, text] of [[layout.tile, layout.tileText], [layout.big, layout.bigText]]) {
        assert.ok(text.width > 20 && text.height > 10, JSON.stringify(text));
        assert.ok(Math.abs(text.x + text.width / 2 - (layer.x + layer.width / 2)) <= 1, `centred across: ${JSON.stringify([layer, text])}`);
        assert.ok(Math.abs(text.y + text.height / 2 - (layer.y + layer.height / 2)) <= 1, `centred down: ${JSON.stringify([layer, text])}`);
      }
      measured[name] = layout;
    });
  });
}

it('the layers\' font and the labels\' layout are the same in every engine', (t) => {
  if (missing.length) t.diagnostic(`not on this machine: ${missing.join(', ')}`);
  const names = Object.keys(measured);
  if (names.length < 2) { t.skip('fewer than two engines ran'); return; }
  const [first, ...others] = names;
  for (const other of others) {
    assert.strictEqual(measured[other].family.replace(/'/g, '"'), measured[first].family.replace(/'/g, '"'), `${other} and ${first}`);
    // Engines round glyph advances differently (WebKitGTK to whole pixels): the same face gives
    // widths within six percent, another face (DejaVu Sans, a serif) well over ten percent more.
    for (const key of ['tileText', 'bigText']) {
      assert.ok(Math.abs(measured[other][key].width - measured[first][key].width) <= 0.06 * measured[first][key].width,
        `the same text is as wide in ${other} as in ${first}: ${JSON.stringify([measured[other][key], measured[first][key]])}`);
      assert.ok(Math.abs(measured[other][key].height - measured[first][key].height) <= 1.5,
        `and as tall: ${JSON.stringify([measured[other][key], measured[first][key]])}`);
    }
  }
});
