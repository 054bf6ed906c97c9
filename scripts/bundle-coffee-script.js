// Bundles the CoffeeScript compiler's CommonJS modules into one classic script that defines the
// global `CoffeeScript` wherever it is evaluated: a bare V8 context (only `print` and `console`)
// or a browser page. Node's built-in modules are replaced by the few pieces the compiler touches.
//
// usage: node bundle-coffee-script.js <coffee-script package folder> <output file>
'use strict';
const fs = require('fs');
const path = require('path');

const [packageDir, output] = process.argv.slice(2);
if (!packageDir || !output) {
  console.error('usage: bundle-coffee-script.js <package folder> <output file>');
  process.exit(2);
}
const libDir = path.join(packageDir, 'lib', 'coffee-script');
const version = JSON.parse(fs.readFileSync(path.join(packageDir, 'package.json'), 'utf8')).version;
const modules = ['helpers', 'rewriter', 'lexer', 'parser', 'scope', 'nodes', 'sourcemap', 'coffee-script', 'browser'];

const parts = [];
parts.push(`// CoffeeScript ${version}, bundled as one script. Generated at build time; do not edit.`);
parts.push('(function(root) {');
parts.push('  var definitions = {}, cache = {};');
parts.push('  var builtins = {');
parts.push(`    '../../package.json': { version: ${JSON.stringify(version)} },`);
parts.push('    fs: {}, vm: {}, module: {},');
parts.push('    path: {');
parts.push('      basename: function(p) { return String(p).replace(/.*\\//, ""); },');
parts.push('      dirname: function(p) { var s = String(p), i = s.lastIndexOf("/"); return i < 0 ? "." : (i === 0 ? "/" : s.slice(0, i)); },');
parts.push('      extname: function(p) { var m = /\\.[^./]*$/.exec(String(p)); return m ? m[0] : ""; },');
parts.push('      sep: "/"');
parts.push('    }');
parts.push('  };');
parts.push('  function require(name) {');
parts.push('    if (Object.prototype.hasOwnProperty.call(builtins, name)) return builtins[name];');
parts.push('    var key = name.replace(/^\\.\\//, "");');
parts.push('    if (Object.prototype.hasOwnProperty.call(cache, key)) return cache[key].exports;');
parts.push('    var module = cache[key] = { exports: {} };');
parts.push('    definitions[key].call(module.exports, module.exports, module, require);');
parts.push('    return module.exports;');
parts.push('  }');
for (const name of modules) {
  const source = fs.readFileSync(path.join(libDir, name + '.js'), 'utf8');
  parts.push(`  definitions[${JSON.stringify(name)}] = function(exports, module, require) {`);
  parts.push(source);
  parts.push('  };');
}
// The compiler joins the code of a block's statements (and of arguments, array items...) by
// concatenating each statement's pieces onto a copy of all the pieces before it, which takes time
// in the square of the statement count: a program of 5,000 lines spent a fifth of its compile
// there. The same pieces in the same order are gathered in one array instead.
const nodesSource = fs.readFileSync(path.join(libDir, 'nodes.js'), 'utf8');
if (!nodesSource.includes('answer = answer.concat(fragments);')) {
  console.error('bundle-coffee-script.js: the compiler no longer joins its code pieces as expected; review the linear join');
  process.exit(1);
}
parts.push('  require("nodes").Base.prototype.joinFragmentArrays = function(fragmentsList, joinStr) {');
parts.push('    var answer = [];');
parts.push('    for (var i = 0; i < fragmentsList.length; i++) {');
parts.push('      if (i) answer.push(this.makeCode(joinStr));');
parts.push('      var fragments = fragmentsList[i];');
parts.push('      // As concat does: an array gives its items, anything else itself.');
parts.push('      if (Array.isArray(fragments)) {');
parts.push('        for (var j = 0; j < fragments.length; j++) answer.push(fragments[j]);');
parts.push('      } else {');
parts.push('        answer.push(fragments);');
parts.push('      }');
parts.push('    }');
parts.push('    return answer;');
parts.push('  };');
parts.push('  require("browser");');
parts.push('  root.CoffeeScript = require("coffee-script");');
parts.push('})(this);');
parts.push('');

fs.mkdirSync(path.dirname(output), { recursive: true });
const temporary = output + '.tmp';
fs.writeFileSync(temporary, parts.join('\n'));
fs.renameSync(temporary, output);
