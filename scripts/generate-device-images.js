// Draws the device frame images and the hand images that the runtime library shows around the
// preview: plain rounded device bodies with the screen cut out where the library's device table
// puts it, coloured after the variant named in the id.
//
// usage: node generate-device-images.js <runtime library vorlen.js> <output folder>
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [libraryPath, outputDir] = process.argv.slice(2);
if (!libraryPath || !outputDir) {
  console.error('usage: generate-device-images.js <vorlen.js> <output folder>');
  process.exit(2);
}

// The library defines its device table even without a document.
const context = {};
vm.createContext(context);
vm.runInContext(fs.readFileSync(libraryPath, 'utf8'), context, { filename: libraryPath });
const { Devices, Hands } = context.DeviceComponent;

// Body colour by the variant words of the id; the first word found wins.
const BODY_COLOURS = [
  ['rose-gold', '#E6C3B8'], ['space-gray', '#505155'], ['silver-titanium', '#B9BCC2'], ['gold', '#E3CFA8'],
  ['silver', '#DCDDE0'], ['black', '#26272A'], ['white', '#F4F4F4'], ['blue', '#5AA4E6'], ['green', '#98DB7C'],
  ['red', '#F0788F'], ['pink', '#F3BACB'], ['yellow', '#F3E26E'], ['google-nexus', '#2E2F33'], ['desktop', '#E8E8EA']
];
const BAND_COLOURS = [
  ['midnight-blue', '#2A3555'], ['lavender', '#C9B8DE'], ['antique-white', '#EDE6D6'], ['stone', '#CFC6B8'],
  ['walnut', '#6B4A33'], ['fog', '#D9D9D2'], ['leather', '#2B2421'], ['blue', '#6FA6D8'], ['green', '#9ACB8A'],
  ['red', '#D9465A'], ['white', '#F2F2F2'], ['black', '#222222']
];
function colourFor(id, table, fallback) {
  const hit = table.find(([word]) => id.includes(word));
  return hit ? hit[1] : fallback;
}
function isDark(hex) {
  const n = parseInt(hex.slice(1), 16);
  return ((n >> 16) & 255) * 0.3 + ((n >> 8) & 255) * 0.59 + (n & 255) * 0.11 < 110;
}
const round = (v) => Math.round(v * 10) / 10;

// A rounded rectangle as a path, so that the screen can be cut out of the body (even-odd fill).
function roundedRect(x, y, w, h, r) {
  r = Math.min(r, w / 2, h / 2);
  return `M${round(x + r)} ${round(y)}H${round(x + w - r)}A${round(r)} ${round(r)} 0 0 1 ${round(x + w)} ${round(y + r)}` +
    `V${round(y + h - r)}A${round(r)} ${round(r)} 0 0 1 ${round(x + w - r)} ${round(y + h)}H${round(x + r)}` +
    `A${round(r)} ${round(r)} 0 0 1 ${round(x)} ${round(y + h - r)}V${round(y + r)}A${round(r)} ${round(r)} 0 0 1 ${round(x + r)} ${round(y)}Z`;
}
function svg(width, height, body) {
  return `<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}">\n${body}\n</svg>\n`;
}

function deviceImage(id, d) {
  const W = d.deviceImageWidth, H = d.deviceImageHeight;
  const sx = d.screenOffsetLeft, sy = d.screenOffsetTop, sw = d.screenWidth, sh = d.screenHeight;
  const body = colourFor(id, BODY_COLOURS, '#3A3B3F');
  const edge = isDark(body) ? '#0E0E10' : '#9A9CA1';
  const parts = [];
  let bodyRect = { x: 0, y: 0, w: W, h: H };
  if (d.kind === 'watch') {
    // Band above and below a squarer case.
    const band = colourFor(id, BAND_COLOURS, '#333333');
    const caseTop = sy - (sx * 0.9), caseHeight = sh + 2 * (sx * 0.9);
    parts.push(`<rect x="${round(W * 0.2)}" y="0" width="${round(W * 0.6)}" height="${H}" rx="${round(W * 0.08)}" fill="${band}"/>`);
    bodyRect = { x: 0, y: caseTop, w: W, h: caseHeight };
  }
  const radius = d.kind === 'desktop' ? 12 : Math.min(bodyRect.w, bodyRect.h) * (d.kind === 'watch' ? 0.22 : 0.13);
  parts.push(`<path fill-rule="evenodd" fill="${body}" stroke="${edge}" stroke-width="${round(Math.max(2, W / 300))}" d="` +
    roundedRect(bodyRect.x + 1, bodyRect.y + 1, bodyRect.w - 2, bodyRect.h - 2, radius) + ' ' +
    roundedRect(sx, sy, sw, sh, d.kind === 'watch' ? sw * 0.08 : 2) + '"/>');
  parts.push(`<rect x="${sx - 1}" y="${sy - 1}" width="${sw + 2}" height="${sh + 2}" fill="none" stroke="#000000" stroke-width="2"/>`);
  if (d.kind === 'desktop') {
    // Window title bar: three buttons and an address field.
    [0, 1, 2].forEach((i) => parts.push(`<circle cx="${24 + i * 22}" cy="24" r="7" fill="${['#FF5F57', '#FEBC2E', '#28C840'][i]}"/>`));
    parts.push(`<rect x="${round(W * 0.25)}" y="52" width="${round(W * 0.5)}" height="30" rx="6" fill="#FFFFFF" stroke="#C8C8CC"/>`);
  } else if (d.kind !== 'watch') {
    const mark = isDark(body) ? '#55565B' : '#B5B7BC';
    const top = sy, bottom = H - sy - sh;
    parts.push(`<rect x="${round(W / 2 - W * 0.08)}" y="${round(top / 2 - 6)}" width="${round(W * 0.16)}" height="12" rx="6" fill="${mark}"/>`);
    if (id.startsWith('apple-') && bottom > 60) {
      parts.push(`<circle cx="${round(W / 2)}" cy="${round(sy + sh + bottom / 2)}" r="${round(bottom * 0.3)}" fill="none" stroke="${mark}" stroke-width="4"/>`);
    }
  }
  return svg(W, H, parts.join('\n'));
}

// A stylised hand: palm below the device slot, thumb on one side and fingers on the other.
function handImage(name, h) {
  const left = name.endsWith('-left');
  const mirror = (x, w) => (left ? h.width - x - w : x);
  const skin = '#E9B996', shade = '#D49C78';
  const slotRight = h.slotLeft + h.slotWidth;
  const parts = [];
  parts.push(`<rect x="${mirror(h.slotLeft - 140, h.slotWidth + 420)}" y="${h.slotTop + 900}" width="${h.slotWidth + 420}" ` +
    `height="${h.height - h.slotTop - 900}" rx="260" fill="${skin}"/>`);
  parts.push(`<rect x="${mirror(h.slotLeft - 150, 260)}" y="${h.slotTop + 700}" width="260" height="900" rx="130" fill="${shade}"/>`);
  [0, 1, 2, 3].forEach((i) => {
    parts.push(`<rect x="${mirror(slotRight - 120, 240)}" y="${h.slotTop + 520 + i * 230}" width="240" height="190" rx="95" fill="${skin}"/>`);
  });
  return svg(h.width, h.height, parts.join('\n'));
}

fs.mkdirSync(outputDir, { recursive: true });
let written = 0;
for (const [id, device] of Object.entries(Devices)) {
  if (device.deviceImage !== id) continue; // an alias drawn by its replacement's image
  fs.writeFileSync(path.join(outputDir, `${id}.svg`), deviceImage(id, device));
  written++;
}
for (const [name, hand] of Object.entries(Hands)) {
  fs.writeFileSync(path.join(outputDir, `${name}.svg`), handImage(name, hand));
  written++;
}
console.log(`generate-device-images: ${written} images in ${outputDir}`);
