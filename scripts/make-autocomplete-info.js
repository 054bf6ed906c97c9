// Writes resources/QKAutocompleteInfo.json from the runtime types the inferencer describes:
//   node scripts/make-autocomplete-info.js resources/VorlenTranspiler/inferencer.js > resources/QKAutocompleteInfo.json
// A description for every type name and every member id ("layer.opacity", "Layer.select"), nested
// one object per component of the id, each holding its text under "description":
//   { "layer": { "description": "...", "opacity": { "description": "..." } } }
// which is how the pop-up looks an id up, one component at a time.
require('vm').runInThisContext(require('fs').readFileSync(process.argv[2], 'utf8'));
const globals = global.Inferencer.getGlobals();
const special = Object.assign(Object.create(null), {
  x: 'Horizontal position in points, from the left of the parent.', y: 'Vertical position in points, from the top of the parent.',
  z: 'Position on the z axis; higher values are drawn in front.', width: 'Width in points.', height: 'Height in points.',
  opacity: 'Opacity from 0 (transparent) to 1 (opaque).', rotation: 'Rotation around the z axis, in degrees.',
  scale: 'Scale factor on both axes; 1 is the natural size.', backgroundColor: 'Fill colour behind the content.',
  borderRadius: 'Radius of the rounded corners, in points.', borderWidth: 'Width of the border, in points.',
  borderColor: 'Colour of the border.', visible: 'Whether the layer is drawn.', clip: 'Whether children are clipped to the bounds.',
  image: 'URL or path of the image shown as content.', html: 'HTML shown inside the layer.', parent: 'The layer that contains this one.',
  children: 'The layers contained by this one.', animate: 'Animates properties to new values.', on: 'Calls the handler when the event happens.',
  off: 'Stops calling the handler for the event.', states: 'Named sets of property values to switch between.',
  draggable: 'Whether the layer can be dragged.', name: 'The name shown in the layer panel.', frame: 'Position and size as one value.',
  size: 'Width and height as one value.', point: 'Position as one value.', center: 'Centers the layer in its parent.',
  destroy: 'Removes the layer and its children.', copy: 'Makes a copy of this value.', select: 'Finds a layer by a selector.',
});
const article = (t) => (/^[aeiou]/i.test(t) ? 'an ' : 'a ') + t;
function typeText(t) {
  if (typeof t === 'string') {
    if (t === '*') return 'any value';
    if (t === '?') return 'a value';
    return article(t.replace(/^@/, ''));
  }
  if (t && t.id === 'func') return t.isConstructor ? 'a constructor' : 'a function';
  if (t && t.id === 'array') return 'an array';
  return 'an object';
}
const info = Object.create(null);
const pretty = (s) => s.replace(/([a-z])([A-Z])/g, '$1 $2').toLowerCase();
for (const key of Object.keys(globals)) {
  const d = globals[key];
  if (!d || typeof d !== 'object') continue;
  const name = d.name || key.replace(/^@/, '');
  if (!info[name]) {
    info[name] = d.id === 'func' ? (d.isConstructor ? `Makes ${article(String(d.returns).replace(/^@/, ''))}.` : `A function returning ${typeText(d.returns)}.`)
                                 : `The ${name} type.`;
  }
  for (const member of Object.keys(d.members || {})) {
    const id = name + '.' + member;
    if (info[id]) continue;
    const t = d.members[member];
    const text = special[member] || (t && t.id === 'func'
      ? `${pretty(member)[0].toUpperCase()}${pretty(member).slice(1)}: a function returning ${typeText(t.returns)}.`
      : `${pretty(member)[0].toUpperCase()}${pretty(member).slice(1)}: ${typeText(t)}.`);
    info[id] = text;
  }
}
// Prototype-less objects, so that members named like Object's own ("toString") are plain keys.
const nested = Object.create(null);
for (const id of Object.keys(info).sort()) {
  let node = nested;
  for (const part of id.split('.')) node = part in node ? node[part] : (node[part] = Object.create(null));
  node.description = info[id];
}
// "description" first in every object, then the members in order.
function ordered(node) {
  const out = {};
  if ('description' in node) out.description = node.description;
  for (const k of Object.keys(node).sort()) if (k !== 'description') out[k] = ordered(node[k]);
  return out;
}
process.stdout.write(JSON.stringify(ordered(nested), null, 2) + '\n');
