// The default user id, computed here independently: Python's hmac over the Ethernet addresses
// that `ip -o link` lists.

#include "analytics/MachineIdentity.h"
#include "analytics/Reachability.h"
#include "analytics/Mixpanel.h"
#include "AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace analytics;
using namespace analyticstest;

TEST(MixpanelIdentity, DefaultIdIsTheHmacOfTheNameAndTheEthernetAddresses)
{
    // The key is the token; the message is the application name followed by the addresses alone,
    // in order of interface name without regard to case. A name such as "eth0@if5:" is cut to
    // "eth0", and interfaces without "link/ether", such as loopback, are left out. If `ip` fails,
    // the script ends without printing and the first assertion below stops the test.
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
    // The name must match `applicationName` in `testOptions`, since it is part of the hashed
    // message.
    ChildProcess python({ "python3", "-c", script, kToken, "Vorlen Davuve" });
    auto expected = python.readLine();
    ASSERT_TRUE(expected);
    // A SHA-1 digest is 20 bytes, hence 40 hex digits.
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
    // The map itself sorts by byte value, giving ETH0, Wlan0, eth1. Ignoring case gives ETH0,
    // eth1, Wlan0, so the expected addresses run 01, 02, 03; in the map's own order they would run
    // 01, 03, 02.
    const std::map<std::string, std::string> addresses {
        { "eth1", "00:00:00:00:00:02" }, { "ETH0", "00:00:00:00:00:01" }, { "Wlan0", "00:00:00:00:00:03" }
    };
    EXPECT_EQ(deviceDistinctId("t", "App", addresses),
              deviceDistinctId("t", "App00:00:00:00:00:0100:00:00:00:00:0200:00:00:00:00:03", {}));
    // The token is the HMAC key, so the same machine gets a different id under another token.
    EXPECT_NE(deviceDistinctId("t", "App", addresses), deviceDistinctId("u", "App", addresses));
}

TEST(MixpanelReachability, WifiIsReportedOnlyOnceTheServiceHostWasChecked)
{
    TemporaryFolder folder;
    auto unaddressed = Mixpanel::create(kToken, 60, testOptions(folder.path()));
    // Waits for the client's queued work, so that the missing property is not just a check still
    // under way.
    unaddressed->sync([] {});
    EXPECT_FALSE(unaddressed->automaticProperties().contains("$wifi"));

    // The loopback host is reached directly: not through a gateway, so not "$wifi".
    auto local = Mixpanel::create(kToken, 60, testOptions(folder.path(), "http://127.0.0.1:9"));
    local->sync([] {});
    ASSERT_TRUE(local->automaticProperties().contains("$wifi"));
    // False differs from absent: the host was checked and found not to be on wifi.
    EXPECT_EQ(local->automaticProperties()["$wifi"], false);
    local->track("e");
    EXPECT_EQ(local->eventsQueueSnapshot()[0]["properties"]["$wifi"], false);
}

TEST(MixpanelReachability, RoutesAreReadFromTheKernelTable)
{
    // A default route through 10.0.2.2 and a link route for 10.0.2.0/24 on eth0.
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0202000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t0002000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth1\t0000A8C0\t00000000\t0000\t0\t0\t0\t0000FFFF\t0\t0\t0\n";
    struct Case {
        const char* address;
        // True means reached without a gateway, false through one, and no value that no route
        // matches.
        std::optional<bool> direct;
    };
    const Case cases[] = {
        { "10.0.2.15", true },       // on the link
        { "93.184.216.34", false },  // through the gateway
        { "192.168.1.1", false },    // its link route is down: the default route takes it
    };
    for (const Case& c : cases) {
        in_addr address {};
        inet_pton(AF_INET, c.address, &address);
        EXPECT_EQ(Reachability::routeIsDirect(table, ntohl(address.s_addr)), c.direct) << c.address;
    }
    // Cutting after the first newline leaves the heading row alone, a table without routes.
    EXPECT_EQ(Reachability::routeIsDirect(table.substr(0, table.find('\n') + 1), 0x0a000001), std::nullopt);
    EXPECT_EQ(hostOfURL("https://api.example.invalid/base"), "api.example.invalid");
    EXPECT_EQ(hostOfURL("not a url"), "");
}
