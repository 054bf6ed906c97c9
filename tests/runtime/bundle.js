// The compiler bundle ("VorlenTranspiler/coffee-script.js") as the build makes it, from the pinned
// compiler package, for the tests that load it the way a page or the editor's engine does.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const sourceDir = path.resolve(__dirname, '..', '..');

function bundledCompiler() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'compiler-bundle-'));
  try {
    const output = path.join(folder, 'coffee-script.js');
    execFileSync(process.execPath, [path.join(sourceDir, 'scripts', 'bundle-coffee-script.js'),
      path.join(sourceDir, 'node_modules', 'coffee-script'), output]);
    return fs.readFileSync(output, 'utf8');
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

module.exports = { bundledCompiler, sourceDir };
