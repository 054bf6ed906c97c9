// The default user id, computed here independently: Python's hmac over the Ethernet addresses
// that `ip -o link` lists.

#include "analytics/MachineIdentity.h"
#include "analytics/Mixpanel.h"
#include "AnalyticsTestSupport.h"

#include <gtest/gtest.h>

using namespace analytics;
using namespace analyticstest;

TEST(MixpanelIdentity, DefaultIdIsTheHmacOfTheNameAndTheEthernetAddresses)
{
    const char* script = R"(
import hmac, hashlib, subprocess, sys
pairs = {}
for line in subprocess.run(["ip", "-o", "link"], capture_output=True, text=True, check=True).stdout.splitlines():
    fields = line.split()
    name = fields[1].rstrip(":").split("@")[0]
    if "link/ether" in fields:
        pairs[name] = fields[fields.index("link/ether") + 1].lower()
device = sys.argv[2] + "".join(pairs[n] for n in sorted(pairs, key=str.lower))
print(hmac.new(sys.argv[1].encode(), device.encode(), hashlib.sha1).hexdigest().upper())
)";
    ChildProcess python({ "python3", "-c", script, kToken, "Vorlen Davuve" });
    auto expected = python.readLine();
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), 40u);

    TemporaryFolder folder;
    auto client = Mixpanel::create(kToken, 60, testOptions(folder.path()));
    EXPECT_EQ(client->defaultDistinctId(), *expected);
    EXPECT_EQ(client->distinctId(), *expected);
}

TEST(MixpanelIdentity, InterfaceOrderDoesNotMatterAndNamesSortWithoutCase)
{
    // Known digest: HMAC-SHA1(key "key", "The quick brown fox jumps over the lazy dog").
    EXPECT_EQ(deviceDistinctId("key", "The quick brown fox jumps over the lazy dog", {}),
              "DE7C9B85B8B78AA6BC8A7A36F70A90701C9DB4D9");
    const std::map<std::string, std::string> addresses {
        { "eth1", "00:00:00:00:00:02" }, { "ETH0", "00:00:00:00:00:01" }, { "Wlan0", "00:00:00:00:00:03" }
    };
    EXPECT_EQ(deviceDistinctId("t", "App", addresses),
              deviceDistinctId("t", "App00:00:00:00:00:0100:00:00:00:00:0200:00:00:00:00:03", {}));
    EXPECT_NE(deviceDistinctId("t", "App", addresses), deviceDistinctId("u", "App", addresses));
}
