// Opened without the application (a mirror on a phone), the page compiles and runs "app.coffee"
// itself and shows it without a device frame.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const CoffeeScript = require('coffee-script');
const { createPage } = require('./page');

function mirrorPage(files, withCompiler = true) {
  const requests = [];
  const page = createPage({
    inApp: false,
    beforeLibrary(window) {
      if (withCompiler) window.CoffeeScript = { compile: (source) => CoffeeScript.compile(source) };
      window.fetch = (url) => {
        requests.push(url);
        const found = Object.prototype.hasOwnProperty.call(files, url);
        return Promise.resolve({ ok: found, status: found ? 200 : 404, text: () => Promise.resolve(found ? files[url] : '') });
      };
    }
  });
  return { page, requests };
}

// Lets the page's own load events and the fetch and compile promises settle.
const settle = () => new Promise((resolve) => setImmediate(resolve));

test('a mirror runs "app.coffee" frameless once the page is ready', async () => {
  const { page, requests } = mirrorPage({ 'app.coffee': 'window.box = new Layer name: "Box", backgroundColor: "red"\nwindow.width = Screen.width' });
  page.clock.advance(0);
  await settle();
  assert.deepStrictEqual(requests, ['app.coffee']);
  assert.strictEqual(page.window.box.name, 'Box');
  assert.ok(page.document.querySelector('.vorlen-content').contains(page.window.box._element));
  assert.strictEqual(page.document.querySelector('.vorlen-device-image').style.display, 'none');
  assert.strictEqual(page.window.width, 1000, 'the screen is the window');
  assert.deepStrictEqual(page.messages, [], 'no bridge to talk to');
});

test('without a compiler on the page the mirror loads the one served beside the runtime', async () => {
  const { page } = mirrorPage({}, false);
  await settle(); // the page's "DOMContentLoaded"
  page.clock.advance(0);
  const script = page.document.querySelector('script[src]');
  assert.strictEqual(script.getAttribute('src'), 'vorlen/coffee-script.js');
});

test('inside the application the page waits for the editor instead', async () => {
  const requests = [];
  const page = createPage({ beforeLibrary(window) { window.fetch = (url) => { requests.push(url); return new Promise(() => {}); }; } });
  page.clock.advance(0);
  await settle();
  assert.deepStrictEqual(requests, []);
});
