#!/usr/bin/env node
// Writes the documentation page "VorlenDocs/native.html" and the completion descriptions
// "QKAutocompleteInfo.json" from the written reference (resources/reference, read by
// "reference.js") and the inferencer's description of the runtime (`Inferencer.getGlobals()`).
//
// The page has a contents list, one section per type with its heading anchor ("layer.layer",
// "color.color") and one element per member ("layer.opacity", "layer.select"), each with its
// signature, description and example, so that every anchor the editor can ask for has a place.
// Its behaviour (search, anchors, the bridge) comes from "docs-page/docs.js" and its look from
// "docs-page/docs.css", included inline.
//
// The descriptions are nested one object per component of an id, each holding its text under
// "description" ({ "layer": { "description": "...", "opacity": { "description": "..." } } }),
// which is how the pop-up looks an id up, one component at a time.
//
//   node generate-docs.js <inferencer.js> <reference folder> <folder with docs.js and docs.css>
//                         <output native.html> <output QKAutocompleteInfo.json>
'use strict';
const fs = require('fs');
const path = require('path');
const { loadReference } = require('./reference');

const [inferencerPath, referenceFolder, partsFolder, outputPath, infoPath] = process.argv.slice(2);
if (!inferencerPath || !referenceFolder || !partsFolder || !outputPath || !infoPath) {
  console.error('usage: generate-docs.js <inferencer.js> <reference folder> <parts folder> <native.html> <QKAutocompleteInfo.json>');
  process.exit(1);
}

const reference = loadReference(inferencerPath, referenceFolder);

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

// A type as the page shows it; `returns` words a function's result the inferencer leaves open
// (a function without it gives back nothing).
function describeType(type, returns) {
  if (typeof type === 'string') {
    if (type === '*') return 'any';
    if (type === '?') return returns || 'any';
    return type.replace(/^@/, '');
  }
  if (type && type.id === 'func') {
    const names = type.paramNames || [];
    const params = (type.paramTypes || []).map((t, i) => `${names[i] || 'arg' + i}: ${describeType(t)}`);
    return `(${params.join(', ')}) → ${describeType(type.returns, returns || 'nothing')}`;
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
    sections.set(name, { name, short, lower, anchors: [], members: [], descriptions: [], examples: [], signature: null });
    const section = sections.get(name);
    for (const anchor of [`${short}.${lower}`, `${lower}.${lower}`])
      if (!used.has(anchor)) { used.add(anchor); section.anchors.push(anchor); }
  }
  return sections.get(name);
}

for (const entry of reference.entries) {
  const section = sectionFor(entry.file);
  if (!entry.isInstance && entry.isFunction) section.signature = `${entry.file}${describeType(entry.type).replace(/ → .*$/, '')}`;
  if (entry.description && !section.descriptions.includes(entry.description)) section.descriptions.push(entry.description);
  if (entry.example) section.examples.push(entry.example);
  for (const member of entry.members) {
    const ids = [`${section.short}.${member.member}`, `${section.lower}.${member.member}`].filter((id, i, all) => all.indexOf(id) === i && !used.has(id));
    if (!ids.length) continue;
    ids.forEach((id) => used.add(id));
    section.members.push({ ...member, ids, signature: describeType(member.type, member.returns) });
  }
}

function exampleBlock(code) {
  return `<pre class="example"><code>${escape(code.replace(/\n+$/, ''))}</code></pre>\n`;
}

let body = '';
const contents = [];
for (const section of sections.values()) {
  const [headingId, ...otherHeadings] = section.anchors;
  if (!headingId) continue;
  contents.push(`<li><a href="#${escape(headingId)}">${escape(section.name)}</a></li>`);
  body += `<section class="type" data-type="${escape(section.short)} ${escape(section.lower)}">\n`;
  body += `<h2 id="${escape(headingId)}">${escape(section.name)}</h2>\n`;
  for (const id of otherHeadings) body += `<a class="alias" id="${escape(id)}"></a>\n`;
  if (section.signature) body += `<p class="signature"><code>${escape(section.signature)}</code></p>\n`;
  for (const text of section.descriptions) body += `<p class="description">${escape(text)}</p>\n`;
  for (const code of section.examples) body += exampleBlock(code);
  for (const member of section.members) {
    const [id, ...aliases] = member.ids;
    body += `<div class="member" id="${escape(id)}">`;
    for (const alias of aliases) body += `<a class="alias" id="${escape(alias)}"></a>`;
    body += `<h3>${escape(section.name)}.${escape(member.member)}</h3><p class="signature"><code>${escape(member.signature)}</code></p>`;
    if (member.description) body += `<p class="description">${escape(member.description)}</p>`;
    body += '\n';
    if (member.example) body += exampleBlock(member.example);
    body += '</div>\n';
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
<nav class="contents"><h2>Contents</h2><ul>${contents.join('')}</ul></nav></header>
<main>
${body}</main>
<script>
${script}</script>
</body>
</html>
`;
fs.mkdirSync(path.dirname(outputPath), { recursive: true });
fs.writeFileSync(outputPath, html);

// The completion descriptions: the type names and member ids completion hands the pop-up.
const info = Object.create(null);
for (const entry of reference.entries) {
  if (entry.description && !info[entry.name]) info[entry.name] = entry.description;
  for (const member of entry.members) {
    const id = `${entry.name}.${member.member}`;
    if (member.description && !info[id]) info[id] = member.description;
  }
}
for (const entry of reference.entries) {
  const anyMember = (reference.files[entry.file] || {}).anyMember;
  if (anyMember) info[`${entry.name}.*`] = anyMember;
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
fs.mkdirSync(path.dirname(infoPath), { recursive: true });
fs.writeFileSync(infoPath, JSON.stringify(ordered(nested), null, 2) + '\n');
