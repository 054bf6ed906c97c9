// The device catalogue's geometry and images, and the device object the application keeps in
// step with the project settings.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { JSDOM } = require('jsdom');
const { createPage, libraryPath, sourceDir } = require('./page');

// The framed devices of the catalogue, by model: [category has hands, kind, ids].
const IPAD = ['gold', 'silver', 'space-gray'];
const WATCH_38 = ['black-steel-black-closed', 'stainless-steel-black-leather-closed', 'gold-black-leather-closed',
  'gold-midnight-blue-closed', 'rose-gold-black-leather-close', 'rose-gold-lavender-closed', 'sport-aluminum-blue-closed',
  'sport-aluminum-fog-closed', 'sport-aluminum-green-closed', 'sport-aluminum-red-closed', 'sport-aluminum-walnut-closed',
  'sport-aluminum-white-closed', 'sport-aluminum-gold-antique-white-closed', 'sport-aluminum-rose-gold-stone-closed',
  'sport-space-gray-black-closed'];
const MODELS = [
  [false, 'tablet', IPAD.map((c) => `apple-ipad-air-2-${c}`)],
  [false, 'tablet', IPAD.map((c) => `apple-ipad-mini-4-${c}`)],
  [false, 'tablet', IPAD.map((c) => `apple-ipad-pro-${c}`)],
  [true, 'phone', ['blue', 'green', 'red', 'white', 'yellow'].map((c) => `apple-iphone-5c-${c}`)],
  [true, 'phone', IPAD.map((c) => `apple-iphone-5s-${c}`)],
  [true, 'phone', ['gold', 'rose-gold', 'silver', 'space-gray'].map((c) => `apple-iphone-6s-${c}`)],
  [true, 'phone', ['gold', 'rose-gold', 'silver', 'space-gray'].map((c) => `apple-iphone-6s-plus-${c}`)],
  [false, 'watch', WATCH_38.map((b) => `apple-watch-38mm-${b}`)],
  [false, 'watch', WATCH_38.map((b) => `apple-watch-42mm-${b === 'rose-gold-black-leather-close' ? 'rose-gold-black-leather-closed' : b}`)],
  [true, 'phone', ['google-nexus-4']], [true, 'phone', ['google-nexus-5x']], [true, 'phone', ['google-nexus-6p']],
  [false, 'tablet', ['google-nexus-9']],
  [true, 'phone', ['htc-one-a9-black', 'htc-one-a9-white']],
  [true, 'phone', ['htc-one-m8-black', 'htc-one-m8-gold', 'htc-one-m8-silver']],
  [true, 'phone', ['microsoft-lumia-950-black', 'microsoft-lumia-950-white']],
  [true, 'phone', ['black', 'gold', 'pink', 'silver-titanium', 'white'].map((c) => `samsung-galaxy-note-5-${c}`)],
  [false, 'desktop', ['desktop-safari-1024-600', 'desktop-safari-1280-800', 'desktop-safari-1440-900']]
];
const FRAMED = MODELS.flatMap(([hands, kind, ids]) => ids.map((id) => ({ id, hands, kind })));

function catalogue() {
  const vm = require('vm');
  const context = {};
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(libraryPath, 'utf8'), context);
  return context.DeviceComponent;
}

test('every framed device has consistent geometry, its kind and its hands', () => {
  const { Devices, Hands } = catalogue();
  assert.strictEqual(FRAMED.length, 74);
  for (const { id, hands, kind } of FRAMED) {
    const d = Devices[id];
    assert.ok(d, `${id} is in the table`);
    for (const key of ['screenWidth', 'screenHeight', 'deviceImageWidth', 'deviceImageHeight', 'screenOffsetLeft', 'screenOffsetTop']) {
      assert.ok(Number.isInteger(d[key]) && d[key] > 0, `${id}.${key} is a positive whole number`);
    }
    assert.ok(d.screenOffsetLeft + d.screenWidth < d.deviceImageWidth, `${id}: the screen fits across the frame`);
    assert.ok(d.screenOffsetTop + d.screenHeight < d.deviceImageHeight, `${id}: the screen fits down the frame`);
    assert.strictEqual(d.kind, kind, `${id} is a ${kind}`);
    assert.strictEqual(d.hands.length > 0, hands, `${id} ${hands ? 'has' : 'has no'} hands`);
    d.hands.forEach((hand) => assert.ok(Hands[hand], `hand ${hand} is drawn`));
  }
  assert.strictEqual(Devices.fullscreen, undefined, 'the no-device id has no frame');
});

test('the bootstrap script\'s old id is there, so the script runs on', () => {
  const { Devices } = catalogue();
  assert.ok(Devices['iphone-6-silver']);
  assert.strictEqual(Devices['iphone-6-silver'].deviceImage, 'apple-iphone-6s-silver');
  const page = createPage(); // runs the bootstrap's assignment to that entry
  assert.strictEqual(page.window.DeviceComponent.Devices['iphone-6-silver'].deviceImageJP2, false);
});

test('every device image and hand image is well-formed SVG of the frame\'s size with the screen cut out', () => {
  // The images the build drew; drawn afresh when the tests run outside the build.
  let dir = process.env.VORLEN_RESOURCE_DIR && path.join(process.env.VORLEN_RESOURCE_DIR, 'DeviceImages');
  if (!dir || !fs.existsSync(dir)) {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'device-images-'));
    execFileSync(process.execPath, [path.join(sourceDir, 'scripts', 'generate-device-images.js'), libraryPath, dir]);
  }
  const { Devices, Hands } = catalogue();
  const { DOMParser } = new JSDOM('').window;
  function parse(file) {
    const text = fs.readFileSync(path.join(dir, file), 'utf8');
    const document = new DOMParser().parseFromString(text, 'image/svg+xml');
    assert.strictEqual(document.getElementsByTagName('parsererror').length, 0, `${file} parses as XML`);
    assert.strictEqual(document.documentElement.localName, 'svg', `${file} is an SVG`);
    return document.documentElement;
  }
  for (const { id } of FRAMED) {
    const d = Devices[id];
    const svg = parse(`${id}.svg`);
    assert.strictEqual(Number(svg.getAttribute('width')), d.deviceImageWidth, `${id} width`);
    assert.strictEqual(Number(svg.getAttribute('height')), d.deviceImageHeight, `${id} height`);
    const body = svg.getElementsByTagName('path')[0];
    assert.strictEqual(body.getAttribute('fill-rule'), 'evenodd');
    const cutOut = / M([\d.]+) ([\d.]+)H([\d.]+)/.exec(body.getAttribute('d'));
    assert.ok(cutOut, `${id} has a cut-out`);
    assert.strictEqual(Number(cutOut[2]), d.screenOffsetTop, `${id}: the cut-out's top is the screen's`);
    assert.ok(Number(cutOut[1]) >= d.screenOffsetLeft && Number(cutOut[3]) <= d.screenOffsetLeft + d.screenWidth, `${id}: the cut-out spans the screen`);
  }
  for (const name of Object.keys(Hands)) {
    const svg = parse(`${name}.svg`);
    assert.strictEqual(Number(svg.getAttribute('width')), Hands[name].width);
  }
});

const SIX = ['deviceType', 'deviceScale', 'contentScale', 'orientation', 'fullScreen', 'selectedHand'];
function deviceState(page) {
  return JSON.parse(page.window.eval(`JSON.stringify(_.pick(Vorlen.Device, ${JSON.stringify(SIX)}));`));
}

test('the device takes the bootstrap settings, empty ones as their defaults', () => {
  assert.deepStrictEqual(deviceState(createPage()), {
    deviceType: 'apple-iphone-6s-silver', deviceScale: -1, contentScale: 1, orientation: 0, fullScreen: false, selectedHand: ''
  });
  const page = createPage({ defaults: { deviceType: 'google-nexus-4', deviceScale: 0.5, contentScale: 2, orientation: 90, selectedHand: 'hand-left' } });
  assert.deepStrictEqual(deviceState(page), {
    deviceType: 'google-nexus-4', deviceScale: 0.5, contentScale: 2, orientation: 90, fullScreen: false, selectedHand: 'hand-left'
  });
  assert.strictEqual(page.window.Device.orientationName, 'landscape');
  assert.deepStrictEqual({ ...page.window.Screen.size }, { width: 640, height: 384 }, 'the turned screen in points');
  assert.strictEqual(deviceState(createPage({ defaults: { deviceType: 'fullscreen' } })).fullScreen, true);
});

test('the frame, the screen and the content sit where the geometry puts them', () => {
  const page = createPage({ defaults: { deviceType: 'apple-iphone-6s-silver', deviceScale: 0.5, contentScale: 1, orientation: 0, selectedHand: '' } });
  const d = page.window.DeviceComponent.Devices['apple-iphone-6s-silver'];
  const phone = page.document.querySelector('.vorlen-device');
  assert.strictEqual(phone.style.transform, `translate(${(1000 - d.deviceImageWidth / 2) / 2}px, ${(800 - d.deviceImageHeight / 2) / 2}px) scale(0.5)`);
  const image = page.document.querySelector('.vorlen-device-image');
  assert.strictEqual(image.getAttribute('src'), '/_server/resources/DeviceImages/apple-iphone-6s-silver.svg');
  // The frame and the hand lie under the phone, placed and scaled as it is, never inside it: the
  // phone's composited layer would hold them at the frame's full size.
  const frame = page.document.querySelector('.vorlen-device-frame');
  const placedAsPhone = () => ['transform', 'width', 'height', 'transition'].forEach((name) => assert.strictEqual(frame.style[name], phone.style[name], name));
  placedAsPhone();
  assert.strictEqual(image.parentNode, frame);
  assert.strictEqual(page.document.querySelector('.vorlen-hand').parentNode, frame);
  assert.strictEqual(phone.querySelector('img'), null, 'the phone holds no image');
  assert.strictEqual(frame.nextElementSibling, phone, 'the frame lies just under the phone');
  assert.strictEqual(frame.style.pointerEvents, 'none');
  page.window.Device.setDeviceScale(0.25, true);
  placedAsPhone();
  assert.match(frame.style.transition, /transform 0.3s/, 'an animated change moves the frame with the phone');
  const screen = page.window.Device.screen;
  assert.deepStrictEqual([screen.x, screen.y, screen.width, screen.height], [d.screenOffsetLeft, d.screenOffsetTop, d.screenWidth, d.screenHeight]);
  page.window.Device.setOrientation(90);
  assert.deepStrictEqual([screen.x, screen.y, screen.width, screen.height],
    [d.screenOffsetTop, d.deviceImageWidth - d.screenOffsetLeft - d.screenWidth, d.screenHeight, d.screenWidth]);
  assert.match(image.style.transform, /rotate\(-90deg\)/);
  placedAsPhone();
  // No frame: the screen is the window.
  page.window.Device.setDeviceType('fullscreen');
  assert.strictEqual(image.style.display, 'none');
  assert.deepStrictEqual({ ...page.window.Screen.size }, { width: 1000, height: 800 });
  assert.strictEqual(page.window.Device.orientation, 0, 'the window does not turn');
});

test('"device:change" goes out only when a setting really changes', () => {
  const page = createPage();
  const changes = () => page.messagesNamed('device:change').length;
  const device = page.window.Vorlen.Device;
  const steps = [
    [() => device.setDeviceScale('fit', true), 0], // already fitted
    [() => device.setDeviceScale(1, true), 1],
    [() => device.setDeviceScale(1, true), 0],
    [() => device.setDeviceScale(-1), 1],
    [() => device.setOrientation(90, true), 1],
    [() => device.setOrientation(90, true), 0],
    [() => device.rotateRight(), 1],            // back to upright
    [() => device.setContentScale(1), 0],
    [() => device.setContentScale(2), 1],
    [() => device.setDeviceType('apple-iphone-6s-silver'), 0],
    [() => device.setDeviceType('apple-watch-42mm-sport-aluminum-fog-closed'), 1],
    [() => device.setOrientation(90), 0],       // a watch does not turn
    [() => device.setHand('hand-right'), 0]     // nor is it held
  ];
  steps.forEach(([step, expected], index) => {
    const before = changes();
    step();
    assert.strictEqual(changes() - before, expected, `step ${index}`);
  });
  const last = page.messagesNamed('device:change').pop().arguments;
  assert.strictEqual(last.deviceType, 'apple-watch-42mm-sport-aluminum-fog-closed');
  assert.strictEqual(last.orientation, 0);
});

test('nextHand cycles through the hands and none, and answers the hand', () => {
  const page = createPage();
  const device = page.window.Vorlen.Device;
  const answers = [device.nextHand(), device.nextHand(), device.nextHand()];
  assert.deepStrictEqual(answers, ['hand-right', 'hand-left', '']);
  assert.strictEqual(page.messagesNamed('device:change').length, 3);
  device.nextHand();
  const hand = page.document.querySelector('.vorlen-hand');
  assert.strictEqual(hand.getAttribute('src'), '/_server/resources/DeviceImages/hand-right.svg');
  assert.notStrictEqual(hand.style.display, 'none');
  device.setDeviceType('google-nexus-9');
  assert.strictEqual(device.selectedHand, '', 'a tablet drops the hand');
  const before = page.messagesNamed('device:change').length;
  assert.strictEqual(device.nextHand(), '');
  assert.strictEqual(page.messagesNamed('device:change').length, before);
});

test('"change:phoneScale" tells the fitted scale each time it changes', () => {
  const size = { width: 1000, height: 800 };
  const page = createPage({ size });
  const scales = () => page.messagesNamed('change:phoneScale').map((m) => m.arguments.phoneScale);
  const d = page.window.DeviceComponent.Devices['apple-iphone-6s-silver'];
  assert.deepStrictEqual(scales(), [(800 - 80) / d.deviceImageHeight]);
  size.height = 1200;
  page.window.dispatchEvent(new page.window.Event('resize'));
  page.window.dispatchEvent(new page.window.Event('resize'));
  assert.deepStrictEqual(scales(), [(800 - 80) / d.deviceImageHeight, (1200 - 80) / d.deviceImageHeight]);
  page.window.Device.setDeviceScale(1);
  size.height = 900;
  page.window.dispatchEvent(new page.window.Event('resize'));
  assert.deepStrictEqual(scales().slice(2), [1], 'a set scale does not follow the window');
});

test('a device id the catalogue does not know is kept and drawn without a frame', () => {
  const page = createPage({ defaults: { deviceType: 'no-such-phone' } });
  assert.strictEqual(deviceState(page).deviceType, 'no-such-phone');
  assert.strictEqual(page.document.querySelector('.vorlen-device-image').style.display, 'none');
});

test('device images never come from another host', () => {
  const page = createPage();
  page.window.VorlenDavuveInfo.deviceImagesUrl = '//static.example.invalid/static/DeviceResources';
  page.window.Device.setDeviceType('google-nexus-4');
  assert.strictEqual(page.document.querySelector('.vorlen-device-image').getAttribute('src'), '/_server/resources/DeviceImages/google-nexus-4.svg');
});
