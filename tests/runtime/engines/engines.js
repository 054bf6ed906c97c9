// The project page in real browser engines: WebKitGTK (the application's preview), Chromium (an
// Android phone mirroring the prototype), and Chromium emulating a touch screen. A local server
// serves the project's page as the preview server does, with the runtime library from the source
// tree; programs are compiled with the bundled CoffeeScript and evaluated as the application does
// ("VorlenDavuve.runtime.reset();<program>" named "app.js"). What the page tells the application
// through its bridge is kept in `window.__messages`, and every uncaught page error in
// `window.__pageErrors`.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const { spawn } = require('child_process');
const CoffeeScript = require('coffee-script');
const { Driver, untilTrue, steps } = require('./webdriver');

const sourceDir = path.resolve(__dirname, '..', '..', '..');
const templateDir = path.join(sourceDir, 'resources', 'VorlenTemplate');
const CHROMIUM = '/usr/bin/chromium';
const CHROMEDRIVER = '/usr/bin/chromedriver';
const WEBKIT_DRIVER = '/usr/bin/WebKitWebDriver';
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const VIEWPORT = { width: 420, height: 760 };

// What the application's web view installs before any script of the page: the bridge.
const BRIDGE = `<script>
window.__messages = []; window.__pageErrors = [];
window.addEventListener('error', function (event) { window.__pageErrors.push(String(event.message)); });
window._webkit = { webViewBridge_: function (data) { window.__messages.push(JSON.parse(data)); } };
window._bridge = function (method, args) { window._webkit.webViewBridge_(JSON.stringify({ method: method, arguments: args })); };
</script>`;

const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.png': 'image/png', '.json': 'application/json', '.svg': 'image/svg+xml' };

// The project as the preview server serves it: the template's page with the bridge, the runtime
// library, the generated bootstrap script (device settings and imported designs), and any files a
// test adds ("images/...", "imported/...").
class ProjectServer {
  constructor() {
    this.files = new Map();
    this.device = { deviceType: 'fullscreen', deviceScale: '', contentScale: '', orientation: '', selectedHand: '' };
    this.requests = [];
  }

  start() {
    this.server = http.createServer((request, response) => {
      const url = new URL(request.url, 'http://127.0.0.1');
      const file = decodeURIComponent(url.pathname).replace(/^\/+/, '');
      this.requests.push(file);
      const body = this.body(file);
      if (body === null) { response.writeHead(404); response.end(); return; }
      response.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
      response.end(body);
    });
    return new Promise((resolve) => this.server.listen(0, '127.0.0.1', () => {
      this.url = `http://127.0.0.1:${this.server.address().port}/`;
      resolve(this);
    }));
  }

  stop() { return new Promise((resolve) => this.server.close(() => resolve())); }

  body(file) {
    if (file === 'index.html') {
      return fs.readFileSync(path.join(templateDir, 'index.html'), 'utf8').replace('<head>', `<head>\n${BRIDGE}`);
    }
    if (file === 'vorlen/vorlen.js') return fs.readFileSync(path.join(templateDir, 'vorlen', 'vorlen.js'));
    if (file === 'vorlen/vorlen.modules.js') return '';
    if (file === 'vorlen/vorlen.generated.js') return this.bootstrap();
    if (this.files.has(file)) return this.files.get(file);
    return null;
  }

  // The generated script's steps that concern the page: imported designs, device settings, device.
  bootstrap() {
    const imported = Array.from(this.files.keys()).filter((f) => /^imported\/[^/]+\/layers\.json\.js$/.test(f))
      .map((f) => String(this.files.get(f)));
    return [
      ...imported,
      `window.Vorlen.Defaults.DeviceView = ${JSON.stringify(this.device)};`,
      'window.VorlenDavuveInfo = {"documentTitle": "Project", "deviceImagesUrl": "/_server/resources/DeviceImages"};',
      'Vorlen.Device = new Vorlen.DeviceView();',
      'Vorlen.Device.setupContext();'
    ].join('\n');
  }
}

// An X display for WebKitGTK: the one the tests run under, else one of our own.
let ownDisplay = null;
async function xDisplay() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  if (ownDisplay) return ownDisplay.name;
  for (let n = 140; n < 200; n++) {
    if (fs.existsSync(`/tmp/.X${n}-lock`)) continue;
    const child = spawn('Xvfb', [`:${n}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    try {
      await untilTrue(() => fs.existsSync(`/tmp/.X11-unix/X${n}`) || child.exitCode !== null, 30000, 'Xvfb');
    } catch (error) { child.kill(); continue; }
    if (child.exitCode !== null) continue;
    ownDisplay = { name: `:${n}`, child };
    // The display lives as long as the tests: it must not keep the test process alive after them
    // (a referenced child does), and it ends with that process.
    child.unref();
    process.on('exit', () => child.kill());
    return ownDisplay.name;
  }
  throw new Error('no free X display');
}

const ENGINES = {
  WebKitGTK: { pointerType: 'mouse' },
  Chromium: { pointerType: 'mouse' },
  'Chromium touch': { pointerType: 'touch' }
};

function chromiumOptions(touch, profile) {
  const options = {
    binary: CHROMIUM,
    args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--hide-scrollbars', '--force-device-scale-factor=1',
      `--user-data-dir=${profile}`,
      `--window-size=${VIEWPORT.width},${VIEWPORT.height}`]
  };
  if (touch) {
    options.mobileEmulation = {
      deviceMetrics: { width: VIEWPORT.width, height: VIEWPORT.height, pixelRatio: 1, touch: true },
      userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36'
    };
  }
  return options;
}

// Which engines this machine can run, and why not the others.
function availableEngines() {
  const found = [];
  const missing = [];
  if (fs.existsSync(WEBKIT_DRIVER) && fs.existsSync(MINIBROWSER)) found.push('WebKitGTK'); else missing.push('WebKitGTK (webkit2gtk-driver)');
  if (fs.existsSync(CHROMEDRIVER) && fs.existsSync(CHROMIUM)) found.push('Chromium', 'Chromium touch'); else missing.push('Chromium (chromium, chromium-driver)');
  return { found, missing };
}

// One engine with a page of the project: `run` a program, read the page with `evaluate`, give it
// pointer input with `pointer` (mouse, or touch for the touch engine) in viewport pixels.
class EnginePage {
  static async open(name, server) {
    let driver;
    let session;
    let profile = null;
    if (name === 'WebKitGTK') {
      driver = await Driver.start(WEBKIT_DRIVER, { DISPLAY: await xDisplay() });
      session = await driver.newSession({ 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } });
      await session.setWindowRect({ width: VIEWPORT.width, height: VIEWPORT.height });
    } else {
      // A fresh profile for each browser, removed when the page closes.
      profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorlen-chromium-'));
      driver = await Driver.start(CHROMEDRIVER);
      session = await driver.newSession({ browserName: 'chrome', 'goog:chromeOptions': chromiumOptions(name === 'Chromium touch', profile) });
    }
    const page = new EnginePage(name, driver, session, server);
    page.profile = profile;
    return page;
  }

  constructor(name, driver, session, server) {
    Object.assign(this, { name, driver, session, server, pointerType: ENGINES[name].pointerType });
  }

  async close() {
    await this.session.end();
    this.driver.stop();
    if (this.profile) fs.rmSync(this.profile, { recursive: true, force: true });
  }

  // A fresh page with the device settings given (frameless by default).
  async load(device = {}) {
    Object.assign(this.server.device, { deviceType: 'fullscreen', deviceScale: '', contentScale: '', orientation: '', selectedHand: '' }, device);
    await this.session.navigate(`${this.server.url}index.html`);
    await this.session.waitFor('return document.readyState === "complete" && !!(window.Vorlen && Vorlen.Device && Vorlen.Device.content)');
  }

  // Runs a CoffeeScript program as the application does, after any earlier one.
  async run(coffee) {
    const javaScript = CoffeeScript.compile(coffee);
    await this.session.execute('(0, eval)(arguments[0]); return true;',
      `VorlenDavuve.runtime.reset();${javaScript};\n\n//@ sourceURL=app.js`);
  }

  evaluate(expression, ...args) { return this.session.execute(`return (${expression});`, ...args); }
  waitFor(expression, boundMs = 60000) { return this.session.waitFor(`return (${expression});`, boundMs); }

  // The viewport rectangle of a layer (a page expression that gives the layer).
  async rectOf(layerExpression) {
    return this.evaluate(`(function (r) { return { x: r.left, y: r.top, width: r.width, height: r.height }; })((${layerExpression})._element.getBoundingClientRect())`);
  }

  pointer(list) { return this.session.pointer(this.pointerType, list); }
  async tap(x, y) { await this.pointer(steps.tap(x, y)); }
  async drag(x, y, dx, dy, count, stepMs) { await this.pointer(steps.drag(x, y, dx, dy, count, stepMs)); }

  // Run-time errors the page reported to the application, and errors nobody caught.
  async problems() {
    return this.evaluate(`window.__pageErrors.concat(window.__messages.filter(function (m) { return m.method === 'runtime.error'; })
      .map(function (m) { return 'runtime.error: ' + JSON.stringify(m.arguments); }))`);
  }
}

module.exports = { ProjectServer, EnginePage, availableEngines, steps, VIEWPORT, sourceDir };
