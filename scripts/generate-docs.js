#!/usr/bin/env node
// Writes the documentation page "VorlenDocs/native.html" from the inferencer's description of the
// runtime (`Inferencer.getGlobals()`): one section per type with its heading anchor
// ("layer.layer", "color.color") and one element per member ("layer.opacity"), so that every
// anchor the editor can ask for has a place. The page's behaviour (search, anchors, the bridge)
// comes from "docs-page/docs.js" and its look from "docs-page/docs.css", included inline.
//
//   node generate-docs.js <inferencer.js> <folder with docs.js and docs.css> <output native.html>
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [inferencerPath, partsFolder, outputPath] = process.argv.slice(2);
if (!inferencerPath || !partsFolder || !outputPath) {
  console.error('usage: generate-docs.js <inferencer.js> <parts folder> <native.html>');
  process.exit(1);
}

const context = {};
vm.createContext(context);
vm.runInContext(fs.readFileSync(inferencerPath, 'utf8'), context);
const globals = JSON.parse(JSON.stringify(context.Inferencer.getGlobals()));

// The editor's short type: the name up to its second capital letter ("ScrollComponent" gives
// "Scroll"); "BackgroundLayer" and "VideoLayer" are lower-cased first and keep their whole name.
function shortType(name) {
  const n = name === 'BackgroundLayer' || name === 'VideoLayer' ? name.toLowerCase() : name;
  for (let i = 1; i < n.length; i++) if (n[i] >= 'A' && n[i] <= 'Z') return n.slice(0, i);
  return n;
}

function escape(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function describeType(type) {
  if (typeof type === 'string') return type.replace(/^@/, '') || 'any';
  if (type && type.id === 'func') {
    const names = type.paramNames || [];
    const params = (type.paramTypes || []).map((t, i) => `${names[i] || 'arg' + i}: ${describeType(t)}`);
    return `(${params.join(', ')}) → ${describeType(type.returns)}`;
  }
  if (type && type.id === 'array') return `[${describeType(type.type)}]`;
  return type && type.name ? type.name : 'Object';
}

// Sections by type name, in the inferencer's order; "@Layer" and "Layer" share one.
const sections = new Map();
const used = new Set();
function sectionFor(name) {
  if (!sections.has(name)) {
    const lower = name.toLowerCase();
    const short = shortType(name).toLowerCase();
    sections.set(name, { name, short, lower, anchors: [], members: [], description: null });
    const section = sections.get(name);
    for (const anchor of [`${short}.${lower}`, `${lower}.${lower}`])
      if (!used.has(anchor)) { used.add(anchor); section.anchors.push(anchor); }
  }
  return sections.get(name);
}

for (const key of Object.keys(globals)) {
  const entry = globals[key];
  const name = key.replace(/^@/, '');
  const section = sectionFor(name);
  if (!key.startsWith('@') && entry && entry.id === 'func')
    section.description = `${name}${describeType(entry).replace(/ → .*$/, '')}`;
  const members = (entry && entry.members) || {};
  for (const member of Object.keys(members)) {
    const ids = [`${section.short}.${member}`, `${section.lower}.${member}`].filter((id, i, all) => all.indexOf(id) === i && !used.has(id));
    if (!ids.length) continue;
    ids.forEach((id) => used.add(id));
    section.members.push({ member, ids, type: describeType(members[member]) });
  }
}

let body = '';
const index = [];
for (const section of sections.values()) {
  const [headingId, ...otherHeadings] = section.anchors;
  if (!headingId) continue;
  index.push(`<a href="#${escape(headingId)}">${escape(section.name)}</a>`);
  body += `<section class="type" data-type="${escape(section.short)} ${escape(section.lower)}">\n`;
  body += `<h2 id="${escape(headingId)}">${escape(section.name)}</h2>\n`;
  for (const id of otherHeadings) body += `<a class="alias" id="${escape(id)}"></a>\n`;
  if (section.description) body += `<p class="signature"><code>${escape(section.description)}</code></p>\n`;
  for (const { member, ids, type } of section.members) {
    const [id, ...aliases] = ids;
    body += `<div class="member" id="${escape(id)}">`;
    for (const alias of aliases) body += `<a class="alias" id="${escape(alias)}"></a>`;
    body += `<h3>${escape(section.name)}.${escape(member)}</h3><p><code>${escape(type)}</code></p></div>\n`;
  }
  body += '</section>\n';
}

const css = fs.readFileSync(path.join(partsFolder, 'docs.css'), 'utf8');
const script = fs.readFileSync(path.join(partsFolder, 'docs.js'), 'utf8');
const html = `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Vorlen Davuve Documentation</title>
<style>
${css}</style>
</head>
<body>
<header id="top"><h1>Vorlen Davuve</h1><p>The runtime of your prototypes: layers, animations, components and utilities.</p>
<nav>${index.join(' ')}</nav></header>
<main>
${body}</main>
<script>
${script}</script>
</body>
</html>
`;
fs.mkdirSync(path.dirname(outputPath), { recursive: true });
fs.writeFileSync(outputPath, html);
