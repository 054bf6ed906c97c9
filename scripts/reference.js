// The written reference of the runtime: one JSON file per global in resources/reference, read
// together with the inferencer's description of the same globals (`Inferencer.getGlobals()`).
//
// A file is named after the global as programs write it ("Layer.json", "Utils.json"); for a
// constructor it also covers the instance type ("@Layer"). Its fields:
//   description   one sentence: what the global is or does
//   instance      one sentence for the instance type, for a constructor with one
//   example       a short CoffeeScript program that runs
//   static        { member: { description, example? } } members of the constructor itself
//   members       { member: { description, example?, returns? } } members of the object or of
//                 the instances; "returns" words what a function gives back where the inferencer
//                 has no type for it; without it such a function is shown giving back nothing
//   anyMember     one sentence for the members known only to the program (the layers of an
//                 imported design), written to the descriptions under "*"
//   membersLike   the name of another file whose members describe the keys of this one (an
//                 options type whose keys set the properties of the same name); own entries win
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

function loadGlobals(inferencerPath) {
  const context = {};
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(inferencerPath, 'utf8'), context);
  return JSON.parse(JSON.stringify(context.Inferencer.getGlobals()));
}

function readFiles(folder) {
  const files = {};
  for (const entry of fs.readdirSync(folder)) {
    if (!entry.endsWith('.json')) continue;
    const name = entry.slice(0, -'.json'.length);
    try {
      files[name] = JSON.parse(fs.readFileSync(path.join(folder, entry), 'utf8'));
    } catch (error) {
      throw new Error(`${entry}: ${error.message}`);
    }
  }
  return files;
}

// The entries of the reference in the inferencer's order: one per global key, each with the
// name completion documents it by, its description and example, and its members with theirs.
function loadReference(inferencerPath, folder) {
  const globals = loadGlobals(inferencerPath);
  const files = readFiles(folder);
  const entries = [];
  for (const key of Object.keys(globals)) {
    const type = globals[key];
    if (!type || typeof type !== 'object') continue;
    const fileName = key.replace(/^@/, '');
    const file = files[fileName] || {};
    const isInstance = key.startsWith('@');
    const isFunction = type.id === 'func';
    const isStaticSide = !isInstance && isFunction;
    const ownMembers = (isStaticSide ? file.static : file.members) || {};
    const like = !isStaticSide && file.membersLike ? (files[file.membersLike] || {}).members || {} : {};
    const description = isInstance && globals[fileName] ? file.instance : file.description;
    const members = Object.keys(type.members || {}).map((member) => {
      const written = ownMembers[member] || like[member] || {};
      return { member, type: type.members[member], description: written.description, example: written.example, returns: written.returns };
    });
    entries.push({
      key, file: fileName, name: type.name || fileName, type, isInstance, isFunction,
      description, example: isInstance && globals[fileName] ? undefined : file.example, members
    });
  }
  return { globals, files, entries };
}

// Everything that lacks a written description: "Layer", "layer.opacity"...
function missingDescriptions(reference) {
  const missing = [];
  for (const entry of reference.entries) {
    if (!entry.description) missing.push(entry.key);
    for (const member of entry.members) if (!member.description) missing.push(`${entry.key}.${member.member}`);
  }
  return missing;
}

// Every example with where it belongs: [{ id: "Layer" | "layer.animate", code }].
function examples(reference) {
  const list = [];
  for (const entry of reference.entries) {
    if (entry.example) list.push({ id: entry.name, code: entry.example });
    for (const member of entry.members) if (member.example) list.push({ id: `${entry.name}.${member.member}`, code: member.example });
  }
  return list;
}

module.exports = { loadGlobals, loadReference, missingDescriptions, examples };
