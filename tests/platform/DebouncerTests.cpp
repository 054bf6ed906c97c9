// The debouncer: a burst of calls of one name runs once, a cancelled call never, and pending calls
// go with their owner.

#include "platform/dispatch/ObjectDebounce.h"

#include "platform/dispatch/Queue.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

using dispatch::Debouncer;
using namespace std::chrono_literals;

TEST(Debounce, ABurstOfCallsRunsOnceAfterTheLast)
{
    Debouncer debouncer;
    int calls = 0;
    for (int i = 0; i < 3; ++i)
        debouncer.debounce("save", 0.05s, [&] { ++calls; });
    EXPECT_TRUE(debouncer.isPending("save"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return calls > 0; }, 60s));
    // The calls of the burst that must not run were all due by one delay after the first ran.
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(0.05s));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(debouncer.isPending("save"));

    debouncer.debounce("save", 0.02s, [&] { ++calls; });
    debouncer.cancelDebounce("save");
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(0.02s));
    EXPECT_EQ(calls, 1);
}

TEST(Debounce, PendingCallsDieWithTheirOwner)
{
    int calls = 0;
    {
        Debouncer debouncer;
        debouncer.debounce("x", 0.01s, [&] { ++calls; });
    }
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(0.01s));
    EXPECT_EQ(calls, 0);
}
