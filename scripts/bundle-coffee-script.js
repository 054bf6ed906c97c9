// Bundles the CoffeeScript compiler's CommonJS modules into one classic script that defines the
// global `CoffeeScript` wherever it is evaluated: a bare V8 context (only `print` and `console`)
// or a browser page. Node's built-in modules are replaced by the few pieces the compiler touches.
//
// The compiler is made on first use of `CoffeeScript`, not when the script runs: running its
// modules (the grammar's tables, the lexer's and the nodes' set-up) takes about four fifths of the
// script's time, and the preview page loads the script before its document is ready although it
// compiles nothing until long after, if ever. A page's "text/coffeescript" scripts still run when
// its document is ready, as the compiler's browser module has them run.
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
// The browser module has a page's CoffeeScript scripts run once its document is ready. The
// compiler may now be made while the document's "DOMContentLoaded" is being dispatched (a
// listener below makes it for such scripts), when a listener added then would not be called: the
// scripts then run at once. Made after that, or in a page that loaded this script once its
// document was ready, the compiler runs no script tags, as the browser module would not have
// either.
parts.push('  var documentReadyPassed = !root.document || root.document.readyState !== "loading";');
parts.push('  builtins["document-ready"] = function(run) {');
parts.push('    if (root.document.readyState === "loading") root.addEventListener("DOMContentLoaded", run, false);');
parts.push('    else if (!documentReadyPassed) run();');
parts.push('  };');
// The browser module's one registration for the document's readiness goes through the bundle's
// helper above. The text must be found as it is: a compiler whose browser module reads otherwise
// needs this bundler looked at again.
const READY_REGISTRATION = "window.addEventListener('DOMContentLoaded', runScripts, false);";
function withReadyHelper(name, source) {
  if (name !== 'browser')
    return source;
  const parts = source.split(READY_REGISTRATION);
  if (parts.length !== 2) {
    console.error('bundle-coffee-script.js: the browser module does not register its scripts as expected');
    process.exit(1);
  }
  return parts.join("require('document-ready')(runScripts);");
}
for (const name of modules) {
  const source = withReadyHelper(name, fs.readFileSync(path.join(libDir, name + '.js'), 'utf8'));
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
parts.push('  function compiler() {');
parts.push('    require("nodes").Base.prototype.joinFragmentArrays = function(fragmentsList, joinStr) {');
parts.push('      var answer = [];');
parts.push('      for (var i = 0; i < fragmentsList.length; i++) {');
parts.push('        if (i) answer.push(this.makeCode(joinStr));');
parts.push('        var fragments = fragmentsList[i];');
parts.push('        // As concat does: an array gives its items, anything else itself.');
parts.push('        if (Array.isArray(fragments)) {');
parts.push('          for (var j = 0; j < fragments.length; j++) answer.push(fragments[j]);');
parts.push('        } else {');
parts.push('          answer.push(fragments);');
parts.push('        }');
parts.push('      }');
parts.push('      return answer;');
parts.push('    };');
// Made after the join above, so that scripts the browser module may run at once use it too.
parts.push('    require("browser");');
parts.push('    return require("coffee-script");');
parts.push('  }');
// `CoffeeScript` reads as the compiler, made on that first read; from then on, or once a script
// assigns another value, it is a plain property of the global object.
parts.push('  function settle(value) {');
parts.push('    Object.defineProperty(root, "CoffeeScript", { value: value, writable: true, enumerable: true, configurable: true });');
parts.push('    return value;');
parts.push('  }');
parts.push('  Object.defineProperty(root, "CoffeeScript", {');
parts.push('    get: function() { return settle(compiler()); },');
parts.push('    set: settle,');
parts.push('    enumerable: true,');
parts.push('    configurable: true');
parts.push('  });');
// A page's CoffeeScript scripts need the compiler when its document is ready; other pages never
// make it unless a script asks for it.
parts.push('  if (!documentReadyPassed && root.addEventListener) {');
parts.push('    root.addEventListener("DOMContentLoaded", function() {');
parts.push('      if (root.document.querySelector(\'script[type="text/coffeescript"], script[type="text/literate-coffeescript"]\')) root.CoffeeScript;');
parts.push('      documentReadyPassed = true;');
parts.push('    }, false);');
parts.push('  }');
parts.push('})(this);');
parts.push('');

fs.mkdirSync(path.dirname(output), { recursive: true });
const temporary = output + '.tmp';
fs.writeFileSync(temporary, parts.join('\n'));
fs.renameSync(temporary, output);
