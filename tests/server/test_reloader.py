"""The reloader script of mirroring pages, run under node with a stand-in window and EventSource."""

import json
import os
import shutil
import subprocess
import unittest

from server_fixture import SERVER_SCRIPT

RELOADER = os.path.join(os.path.dirname(os.path.abspath(SERVER_SCRIPT)), "preview_server", "reloader.js")

# Loads the script (twice, as a page that names it twice would) into a fresh context whose
# location has the given query, delivers the given events (a text: the data of an "eval" event;
# an object: a stream event of that type, "open" or "error"), and reports what happened.
HARNESS = r"""
const vm = require('vm');
const fs = require('fs');
const [source, search, eventsJson] = [fs.readFileSync(process.argv[1], 'utf8'), process.argv[2], process.argv[3]];
const opened = [];
const errors = [];
const page = {
  location: { search: search, reload: () => { page.reloads = (page.reloads || 0) + 1; } },
  console: { error: (...args) => errors.push(args.map(String).join(' ')) },
  EventSource: function (url) { this.url = url; this.listeners = {}; opened.push(this); },
};
page.EventSource.prototype.addEventListener = function (name, listener) { this.listeners[name] = listener; };
page.window = page;
vm.createContext(page);
vm.runInContext(source, page);
vm.runInContext(source, page);
for (const item of JSON.parse(eventsJson)) {
  const [type, event] = typeof item === 'string' ? ['eval', { data: item }] : [item.type, {}];
  for (const stream of opened) if (stream.listeners[type]) stream.listeners[type](event);
}
console.log(JSON.stringify({ urls: opened.map((s) => s.url), ran: page.ran || 0, errors: errors.length, reloads: page.reloads || 0 }));
"""


def run_page(search, events=()):
    result = subprocess.run(["node", "-e", HARNESS, RELOADER, search, json.dumps(list(events))],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    return json.loads(result.stdout)


@unittest.skipUnless(shutil.which("node"), "node is not installed")
class ReloaderTest(unittest.TestCase):
    def test_pages_follow_the_event_stream_unless_asked_not_to(self):
        cases = [("", True), ("?x=1", True), ("?reloader=01", True), ("?xreloader=0", True),
                 ("?reloader=0", False), ("?a=1&reloader=0", False), ("?reloader=0&b=2", False)]
        for search, follows in cases:
            with self.subTest(search=search):
                self.assertEqual(run_page(search)["urls"], ["/_server/events"] if follows else [])

    def test_each_pushed_script_runs_once_in_the_page_scope(self):
        bump = json.dumps({"script": "window.ran = (window.ran || 0) + 1;\nvar declared = 1;"})
        result = run_page("", [bump, "not json", json.dumps({"script": 5}), json.dumps({"script": "throw new Error('x')"}), bump])
        self.assertEqual(result, {"urls": ["/_server/events"], "ran": 2, "errors": 1, "reloads": 0})

    def test_the_page_reloads_when_its_stream_comes_back_after_it_was_lost(self):
        opened, lost = {"type": "open"}, {"type": "error"}
        cases = [
            ("first open", [opened], 0),
            ("lost and never back", [opened, lost, lost], 0),
            ("back after a loss", [opened, lost, lost, opened], 1),
            ("lost before it ever opened, then open", [lost, opened], 1),
        ]
        for what, events, reloads in cases:
            with self.subTest(what):
                self.assertEqual(run_page("", events)["reloads"], reloads)


if __name__ == "__main__":
    unittest.main(verbosity=2)
