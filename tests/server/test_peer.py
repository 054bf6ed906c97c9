"""A peer on the network gets no API, even with a loopback Host header; it still gets the files.

Runs the server in a network namespace of its own, where the loopback interface also carries
192.0.2.1, so that a request can come from a non-loopback address without any traffic leaving
this machine. Needs root and unshare; skipped with a message where either is missing.
"""

import json
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def namespace_unavailable():
    if not shutil.which("unshare") or not shutil.which("ip"):
        return "unshare or ip (iproute2) is not installed"
    try:
        subprocess.run(["unshare", "-n", "true"], check=True, capture_output=True, timeout=30)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as error:
        return "unshare -n does not work here (%s)" % error
    return None


class NonLoopbackPeerTest(unittest.TestCase):
    def test_api_is_refused_and_files_are_served_to_a_network_peer(self):
        reason = namespace_unavailable()
        if reason:
            self.skipTest(reason)
        probe = subprocess.run(["unshare", "-n", "--", sys.executable, os.path.join(HERE, "peer_probe.py")],
                               cwd=HERE, capture_output=True, text=True, timeout=120)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        result = json.loads(probe.stdout.strip().splitlines()[-1])
        self.assertEqual(result["mount"][0], 403, result)
        self.assertEqual(result["eval"][0], 403, result)
        self.assertIn("error", json.loads(result["mount"][1]))
        self.assertEqual(result["get"], [200, True])
        self.assertEqual(result["get_with_key"], [200, None])
        # The server saw the requests come from the network address.
        self.assertEqual(len(result["peer_lines"]), 5, result)
        self.assertTrue(result["alive"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
