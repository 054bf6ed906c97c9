"""Module builder: combines a project's modules into one script for the preview page.

Usage: make.py MODULES_FOLDER OUTPUT_FILE

Every ".coffee" and ".js" file below MODULES_FOLDER becomes one module, named by its path
relative to the folder without the extension ("lib/tools.coffee" is "lib/tools"). The output
script defines `require`, which gives a module's exports by that name (a leading "./" and the
extension may be given too). CoffeeScript is compiled, and JavaScript checked, with the bundled
compiler under node.

Errors are reported as one JSON line {"type": "error", "message": ..., "line": ...} and a
non-zero exit; the output file is then left as it was. Standard library only.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

EXTENSIONS = (".coffee", ".js")

# Runs under node: reads [{"path", "kind", "source"}] on standard input and answers
# [{"path", "code"} or {"path", "error", "line"}] on standard output.
COMPILER = r"""
const vm = require('vm');
const fs = require('fs');
const compilerPath = process.argv[1];
let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const sandbox = {};
  vm.createContext(sandbox);
  vm.runInContext(fs.readFileSync(compilerPath, 'utf8'), sandbox, { filename: compilerPath });
  const CoffeeScript = sandbox.CoffeeScript;
  const results = JSON.parse(input).map((module) => {
    try {
      let code = module.source;
      if (module.kind === 'coffee') {
        code = CoffeeScript.compile(code, { bare: true, filename: module.path });
      }
      vm.compileFunction(code, ['require', 'module', 'exports'], { filename: module.path });
      return { path: module.path, code: code };
    } catch (error) {
      return describe(module, error);
    }
  });
  process.stdout.write(JSON.stringify(results));
});

function describe(module, error) {
  if (error && error.location) {
    // A CoffeeScript error already reads "FILE:LINE:COLUMN: error: MESSAGE", the code line and a marker.
    return { path: module.path, error: String(error).replace(/\x1b\[[0-9;]*m/g, ''), line: error.location.first_line + 1 };
  }
  const stack = String((error && error.stack) || error);
  const match = /^[^\n]*:(\d+)\n([^\n]*)/.exec(stack);
  const message = (error && error.message) || String(error);
  if (match) {
    return { path: module.path, error: module.path + ':' + match[1] + ': error: ' + message + '\n' + match[2], line: Number(match[1]) };
  }
  return { path: module.path, error: module.path + ': error: ' + message, line: 0 };
}
"""

HEADER = """// Generated from the project's modules; rebuilt when a module changes.
var require = (function (previousRequire) {
  var definitions = {};
  var cache = {};
"""

FOOTER = """
  function normalise(name) {
    name = String(name).replace(/^\\.\\//, "");
    var match = /^(.*)\\.(coffee|js)$/.exec(name);
    return match ? match[1] : name;
  }

  function requireModule(name) {
    var key = normalise(name);
    if (Object.prototype.hasOwnProperty.call(cache, key)) {
      return cache[key].exports;
    }
    if (!Object.prototype.hasOwnProperty.call(definitions, key)) {
      if (typeof previousRequire === "function") {
        return previousRequire(name);
      }
      throw new Error("Cannot find module '" + name + "'");
    }
    var module = { id: key, exports: {} };
    cache[key] = module;
    definitions[key].call(module.exports, requireModule, module, module.exports);
    return module.exports;
  }

  return requireModule;
})(typeof require === "function" ? require : undefined);
"""


def report_error(message, line=0):
    sys.stdout.write(json.dumps({"type": "error", "message": message, "line": line}) + "\n")
    sys.stdout.flush()
    sys.exit(1)


def find_modules(folder):
    modules = []
    for root, folders, files in os.walk(folder):
        folders[:] = sorted(name for name in folders if not name.startswith("."))
        for name in sorted(files):
            if name.startswith(".") or not name.endswith(EXTENSIONS):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, folder).replace(os.sep, "/")
            stem, extension = os.path.splitext(relative)
            modules.append({"name": stem, "path": path, "kind": extension[1:]})
    return modules


def read_sources(modules):
    for module in modules:
        try:
            with open(module["path"], "r", encoding="utf-8") as source:
                module["source"] = source.read()
        except (OSError, UnicodeDecodeError) as error:
            report_error("%s\ncannot be read: %s" % (module["path"], error))


def compile_modules(modules):
    if not modules:
        return []
    node = shutil.which("node")
    if node is None:
        report_error("The module builder needs node, which was not found on the PATH.")
    compiler = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "VorlenTranspiler", "coffee-script.js")
    if not os.path.isfile(compiler):
        report_error("The CoffeeScript compiler is missing: " + os.path.normpath(compiler))
    request = json.dumps([{"path": m["path"], "kind": m["kind"], "source": m["source"]} for m in modules])
    try:
        finished = subprocess.run([node, "-e", COMPILER, compiler], input=request.encode("utf-8"),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    except (OSError, subprocess.TimeoutExpired) as error:
        report_error("The module compiler did not run: %s" % error)
    if finished.returncode != 0:
        report_error("The module compiler failed: " + finished.stderr.decode("utf-8", "replace").strip())
    try:
        return json.loads(finished.stdout.decode("utf-8"))
    except ValueError:
        report_error("The module compiler gave no readable answer.")


def write_atomically(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    descriptor, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".")
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as out:
            out.write(text)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except OSError:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def main(arguments):
    if len(arguments) != 2:
        report_error("usage: make.py MODULES_FOLDER OUTPUT_FILE")
    folder, output = arguments
    if os.environ.get("TEMPDIR"):
        tempfile.tempdir = os.environ["TEMPDIR"]

    modules = find_modules(folder)
    read_sources(modules)
    results = compile_modules(modules)
    for result in results:
        if "error" in result:
            report_error(result["error"], result.get("line", 0))

    parts = [HEADER]
    for module, result in zip(modules, results):
        parts.append("\n  definitions[%s] = function (require, module, exports) {\n" % json.dumps(module["name"]))
        parts.append(result["code"])
        parts.append("\n  };\n")
    parts.append(FOOTER)
    try:
        write_atomically(output, "".join(parts))
    except OSError as error:
        report_error("%s\ncannot be written: %s" % (output, error))


if __name__ == "__main__":
    main(sys.argv[1:])
