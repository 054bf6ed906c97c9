// A small W3C WebDriver client for the runtime's tests in real browser engines: Chromium through
// ChromeDriver, WebKitGTK (the application's own engine) through WebKitWebDriver. Pointer input
// goes through the driver's input actions, which the engine handles as trusted input events.
'use strict';
const { spawn } = require('child_process');
const net = require('net');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => { const { port } = server.address(); server.close(() => resolve(port)); });
  });
}

async function untilTrue(condition, boundMs, what) {
  const deadline = Date.now() + boundMs;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

class WebDriverError extends Error {}

// A driver process on a port of its own; `stop` ends it.
class Driver {
  static async start(executable, environment = {}) {
    const port = await freePort();
    const child = spawn(executable, [`--port=${port}`], { env: { ...process.env, ...environment }, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (data) => { output += data; });
    child.stderr.on('data', (data) => { output += data; });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    driver.output = () => output;
    try {
      await untilTrue(async () => {
        if (child.exitCode !== null) throw new Error(`${executable} ended: ${output}`);
        try { return (await fetch(`${driver.base}/status`)).ok; } catch (error) { return false; }
      }, 60000, `${executable} to listen`);
    } catch (error) {
      driver.stop();
      throw error;
    }
    return driver;
  }

  constructor(child, base) { this.child = child; this.base = base; }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method, headers: { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body)
    });
    const answer = await response.json();
    if (!response.ok || (answer.value && answer.value.error)) {
      const value = answer.value || {};
      throw new WebDriverError(`${method} ${path}: ${value.error}: ${value.message}`);
    }
    return answer.value;
  }

  async newSession(capabilities) {
    const value = await this.request('POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(this, value.sessionId, value.capabilities);
  }

  stop() {
    if (this.child.exitCode === null) this.child.kill('SIGTERM');
  }
}

class Session {
  constructor(driver, id, capabilities) { this.driver = driver; this.id = id; this.capabilities = capabilities; }
  request(method, path, body) { return this.driver.request(method, `/session/${this.id}${path}`, body); }
  navigate(url) { return this.request('POST', '/url', { url }); }
  // Runs `script` as a function body with `args`, and answers what it returns.
  execute(script, ...args) { return this.request('POST', '/execute/sync', { script, args }); }
  setWindowRect(rect) { return this.request('POST', '/window/rect', rect); }
  // Input actions: one source, its kind ("mouse", "touch", "pen") and its steps.
  async pointer(pointerType, steps) {
    await this.request('POST', '/actions', {
      actions: [{ type: 'pointer', id: `${pointerType}-1`, parameters: { pointerType }, actions: steps }]
    });
    await this.request('DELETE', '/actions');
  }
  async screenshot() { return Buffer.from(await this.request('GET', '/screenshot'), 'base64'); }
  async waitFor(script, boundMs = 60000, ...args) {
    let last;
    await untilTrue(async () => { last = await this.execute(script, ...args); return !!last; }, boundMs, script);
    return last;
  }
  async end() {
    try { await this.request('DELETE', ''); } catch (error) { /* the browser has gone already */ }
  }
}

// Pointer steps, in CSS pixels of the viewport.
const steps = {
  press: (x, y) => [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration: 0, origin: 'viewport' }, { type: 'pointerDown', button: 0 }],
  moveTo: (x, y, duration = 0) => [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), duration, origin: 'viewport' }],
  release: () => [{ type: 'pointerUp', button: 0 }],
  pause: (duration) => [{ type: 'pause', duration }],
  // A drag from (x, y) by (dx, dy) in `count` moves of `stepMs` each.
  drag(x, y, dx, dy, count = 10, stepMs = 20) {
    const list = steps.press(x, y);
    for (let i = 1; i <= count; i++) list.push(...steps.moveTo(x + (dx * i) / count, y + (dy * i) / count, stepMs));
    return list.concat(steps.release());
  },
  tap: (x, y) => steps.press(x, y).concat(steps.pause(30), steps.release())
};

module.exports = { Driver, Session, WebDriverError, freePort, untilTrue, steps };
