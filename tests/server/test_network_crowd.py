"""A device on the network with many addresses never fills the server's pools: a phone in the same
home network, even in the same /28, loads the mirror page and follows its event stream."""

import unittest

from test_local_crowd import run_scenario


class NetworkCrowdTest(unittest.TestCase):
    def test_a_phone_is_served_while_sixteen_neighbouring_addresses_crowd_the_server(self):
        self.assert_all_served(run_scenario(self, "lan"))

    def test_a_phone_is_served_while_the_other_addresses_of_its_own_slash_28_crowd_the_server(self):
        self.assert_all_served(run_scenario(self, "lan-neighbour"))

    def assert_all_served(self, result):
        failed = [probe for probe in result["probes"] if not probe[0]]
        self.assertEqual(failed, [], "%d of %d served" % (result["served"], result["of"]))
        self.assertTrue(result["alive"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
