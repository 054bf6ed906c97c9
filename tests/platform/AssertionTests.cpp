/*
 * Checks that a ThreadAffinity binds to the first thread that asks and can be released, and that
 * failed assertions abort with a useful message. Serial queues supply the extra threads. Debug
 * builds run the death tests; with NDEBUG a single test shows that the condition is not evaluated.
 */
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Assertions.h"

#include <gtest/gtest.h>

using foundation::ThreadAffinity;

TEST(ThreadAffinity, BelongsToTheFirstThreadThatAsksUntilReleased)
{
    auto first = dispatch::SerialQueue::create("first");
    auto second = dispatch::SerialQueue::create("second");
    // The synchronous call finishes before the return, so capturing the local by reference is
    // sound.
    auto askOn = [](dispatch::SerialQueue& queue, ThreadAffinity& affinity) {
        bool own = false;
        queue.sync([&] { own = affinity.isOwnThread(); });
        return own;
    };
    ThreadAffinity affinity;
    EXPECT_TRUE(askOn(*first, affinity));
    EXPECT_TRUE(askOn(*first, affinity));
    EXPECT_FALSE(askOn(*second, affinity));
    // The main thread is a third asker and is refused as well.
    EXPECT_FALSE(affinity.isOwnThread());

    ThreadAffinity copy = affinity; // a new object: it belongs to whoever uses it first
    EXPECT_TRUE(askOn(*second, copy));

    affinity.release();
    EXPECT_TRUE(askOn(*second, affinity));
    EXPECT_FALSE(askOn(*first, affinity));
}

#ifndef NDEBUG
TEST(AssertionsDeathTest, AFailedCheckAbortsWithPlaceMessageAndCondition)
{
    // This style runs the death test in a freshly started process, since forking with worker
    // threads alive is unreliable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(VD_ASSERT(1 + 1 == 3, "sums add up"), "AssertionTests\\.cpp:[0-9]+: .*: sums add up \\(1 \\+ 1 == 3\\)");

    ThreadAffinity affinity;
    // Asking here claims the affinity for this thread, which makes the worker the foreign one.
    EXPECT_TRUE(affinity.isOwnThread());
    auto worker = dispatch::SerialQueue::create("worker");
    EXPECT_DEATH(worker->sync([&] { VD_ASSERT_OWN_THREAD(affinity, "The counter"); }), "The counter used on a thread other than its own");
    EXPECT_DEATH(worker->sync([] { VD_ASSERT_MAIN_THREAD(); }), "used off the main thread");
}
#else
TEST(Assertions, CompileToNothingInReleaseBuilds)
{
    int evaluated = 0;
    VD_ASSERT(++evaluated == 100, "never evaluated");
    EXPECT_EQ(evaluated, 0);
}
#endif
