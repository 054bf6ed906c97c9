"""A crowd of connections from another process on this machine never shuts the application out of
its own server: its preview's page loads and its eval calls are served whatever the crowd holds."""

import json
import os
import subprocess
import sys
import unittest

from test_peer import namespace_unavailable

HERE = os.path.dirname(os.path.abspath(__file__))


def run_scenario(test, scenario):
    """The probe's result for a scenario, run in a network namespace of its own."""
    reason = namespace_unavailable()
    if reason:
        test.skipTest(reason)
    probe = subprocess.run(["unshare", "-n", "--", sys.executable, os.path.join(HERE, "crowding_probe.py"), scenario],
                           cwd=HERE, capture_output=True, text=True, timeout=280)
    test.assertEqual(probe.returncode, 0, probe.stderr)
    result = json.loads(probe.stdout.strip().splitlines()[-1])
    # The figures, for whoever reads the test's output.
    print("%s: %d of %d probes served, the slowest in %.2f s; the crowd opened %s connections"
          % (scenario, result["served"], result["of"], result["worst_seconds"], result["crowd"].get("opened")), file=sys.stderr)
    return result


class LocalCrowdTest(unittest.TestCase):
    def test_the_applications_page_loads_and_eval_calls_are_served_while_a_local_process_crowds_the_server(self):
        result = run_scenario(self, "local")
        failed = [probe for probe in result["probes"] if not probe[0]]
        self.assertEqual(failed, [], "%d of %d served" % (result["served"], result["of"]))
        # The page's answer gave the preview the cookie its other requests carry.
        self.assertTrue(all(probe[2]["cookie_set"] for probe in result["probes"]), result["probes"])
        # The crowd was really cut and came back: its idle connections did not keep their places.
        self.assertGreater(result["crowd"]["cut"], 300, result["crowd"])
        self.assertTrue(result["alive"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
