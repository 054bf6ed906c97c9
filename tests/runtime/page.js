// A project page in a real DOM (jsdom) with the runtime library loaded the way the application
// loads it: the bridge the web view installs, the bootstrap script's device set-up, and programs
// compiled with the bundled CoffeeScript and evaluated as "app.js". Time is a fake clock: timers
// and animation frames run only when a test advances it.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { JSDOM } = require('jsdom');
const { VirtualConsole } = require('jsdom');
const CoffeeScript = require('coffee-script');
// The compiler's Node module maps every stack trace through its last compile's source map; the
// page must see the engine's own positions in the compiled text, as the application does.
Error.prepareStackTrace = undefined;

const sourceDir = path.resolve(__dirname, '..', '..');
const libraryPath = path.join(sourceDir, 'resources', 'VorlenTemplate', 'vorlen', 'vorlen.js');
const librarySource = fs.readFileSync(libraryPath, 'utf8');
const PAGE_URL = 'http://127.0.0.1:8765/0123456789abcdef/Project/.temp.html?reloader=0';
const LIBRARY_URL = 'http://127.0.0.1:8765/0123456789abcdef/Project/vorlen/vorlen.js';

// A browser hands an exception of a timer or a frame callback to the window's "error" event, with
// the place where it was thrown.
function runReportingErrors(window, callback) {
  try {
    callback();
  } catch (error) {
    const top = /\(?([^\s()]+):(\d+):(\d+)\)?\s*$/m.exec(String(error && error.stack).split('\n')[1] || '');
    window.dispatchEvent(new window.ErrorEvent('error', {
      message: String(error), error, filename: top ? top[1] : '', lineno: top ? Number(top[2]) : 0, colno: top ? Number(top[3]) : 0
    }));
  }
}

// setTimeout, setInterval and requestAnimationFrame on a clock that moves only when told to.
function installFakeClock(window, noFrames) {
  const clock = { now: 0, timers: [], frames: [], nextId: 1 };
  window.setTimeout = (fn, ms = 0, ...args) => {
    const id = clock.nextId++;
    clock.timers.push({ id, at: clock.now + Math.max(0, ms), fn, args });
    return id;
  };
  window.setInterval = (fn, ms = 0, ...args) => {
    const id = clock.nextId++;
    clock.timers.push({ id, at: clock.now + Math.max(1, ms), fn, args, every: Math.max(1, ms) });
    return id;
  };
  window.clearTimeout = window.clearInterval = (id) => {
    clock.timers = clock.timers.filter((t) => t.id !== id);
  };
  // Without frames (an engine that does not paint) requestAnimationFrame never calls back.
  window.requestAnimationFrame = (fn) => { if (!noFrames) clock.frames.push(fn); return clock.frames.length; };
  window.Date.now = () => clock.now;
  Object.defineProperty(window.performance, 'now', { configurable: true, value: () => clock.now });
  // Runs what falls due within `ms`, in time order, with frames every 16 ms.
  clock.advance = (ms) => {
    const end = clock.now + ms;
    for (;;) {
      const due = clock.timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      const nextFrame = clock.frames.length ? Math.min(end, clock.now + 16) : Infinity;
      if (due && due.at <= nextFrame) {
        clock.now = Math.max(clock.now, due.at);
        if (due.every) due.at += due.every; else clock.timers = clock.timers.filter((t) => t !== due);
        runReportingErrors(window, () => due.fn(...due.args));
      } else if (nextFrame <= end && clock.frames.length) {
        clock.now = nextFrame;
        const frames = clock.frames;
        clock.frames = [];
        frames.forEach((fn) => runReportingErrors(window, () => fn(clock.now)));
        if (clock.now === end) break;
      } else {
        clock.now = end;
        break;
      }
    }
  };
  return clock;
}

// Options: inApp (default true: the web view's bridge is there), defaults (the device settings
// the bootstrap script hands over), size (the window's inner size), noFrames (animation frames
// never come), beforeLibrary(window) (runs before the library loads).
function createPage(options = {}) {
  const inApp = options.inApp !== false;
  const messages = [];
  let clock;
  const dom = new JSDOM('<!DOCTYPE html><html><head></head><body></body></html>', {
    url: PAGE_URL,
    runScripts: 'outside-only',
    virtualConsole: new VirtualConsole(), // the library's console.error of reported errors stays quiet
    beforeParse(window) {
      clock = installFakeClock(window, options.noFrames);
      const size = options.size || { width: 1000, height: 800 };
      Object.defineProperty(window, 'innerWidth', { configurable: true, get: () => size.width });
      Object.defineProperty(window, 'innerHeight', { configurable: true, get: () => size.height });
      if (inApp) {
        // What the application's web view injects before any page script.
        window._webkit = { webViewBridge_: (data) => messages.push(JSON.parse(data)) };
        window._bridge = (method, args) => window._webkit.webViewBridge_(JSON.stringify({ method, arguments: args }));
      }
      if (options.beforeLibrary) options.beforeLibrary(window);
    }
  });
  const window = dom.window;
  window.eval(`${librarySource}\n//# sourceURL=${LIBRARY_URL}`);
  if (options.bootstrap !== false) {
    // The steps of the generated bootstrap script that concern the runtime.
    window.eval(`if (typeof(DeviceComponent) !== "undefined") {DeviceComponent.Devices["iphone-6-silver"].deviceImageJP2 = false};
      window.Vorlen.Defaults.DeviceView = ${JSON.stringify(options.defaults || { deviceType: 'apple-iphone-6s-silver', deviceScale: '', contentScale: '', orientation: '', selectedHand: '' })};
      window.VorlenDavuveInfo = {"documentTitle": "Project", "deviceImagesUrl": "/_server/resources/DeviceImages"};
      Vorlen.Device = new Vorlen.DeviceView();
      Vorlen.Device.setupContext();`);
  }
  const page = {
    window, document: window.document, clock, messages,
    // The program as the application runs it: reset, then the compiled text, named "app.js".
    run(coffee) {
      const javaScript = CoffeeScript.compile(coffee);
      page.lastJavaScript = javaScript;
      return window.eval(`VorlenDavuve.runtime.reset();${javaScript};\n\n//@ sourceURL=app.js`);
    },
    messagesNamed(method) { return messages.filter((m) => m.method === method); },
    // Lets the page draw the run's frame and the next one, after which it reports its layer tree.
    paint() { page.clock.advance(40); },
    // The 1-based line of the evaluated text on which `snippet` first appears.
    lineOf(snippet) {
      const lines = `VorlenDavuve.runtime.reset();${page.lastJavaScript}`.split('\n');
      const index = lines.findIndex((line) => line.includes(snippet));
      if (index < 0) throw new Error(`no line holds ${snippet}`);
      return { line: index + 1, column: lines[index].indexOf(snippet) + 1 };
    },
    mouse(type, target, x, y) {
      const event = new window.MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 });
      target.dispatchEvent(event);
    },
    // A press, moves in steps of 10 ms, and a release, from (x0, y0) by (dx, dy).
    drag(element, from, by, steps = 5) {
      page.mouse('mousedown', element, from.x, from.y);
      for (let i = 1; i <= steps; i++) {
        page.clock.advance(10);
        page.mouse('mousemove', window.document, from.x + (by.x * i) / steps, from.y + (by.y * i) / steps);
      }
      page.mouse('mouseup', window.document, from.x + by.x, from.y + by.y);
    }
  };
  return page;
}

// The inferencer's description of the runtime's globals, read from the inferencer itself.
function runtimeGlobals() {
  const context = {};
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(path.join(sourceDir, 'resources', 'VorlenTranspiler', 'inferencer.js'), 'utf8'), context);
  return JSON.parse(JSON.stringify(context.Inferencer.getGlobals()));
}

module.exports = { createPage, runtimeGlobals, libraryPath, librarySource, sourceDir };
