#include "platform/dispatch/Queue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/MainLoopPassCounter.h"
#include "support/Waiting.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace dispatch;
using namespace std::chrono_literals;

TEST(MainQueue, RunsBlocksFromAnyThreadInPostingOrder)
{
    std::vector<int> seen;
    std::thread poster([] {
        for (int i = 0; i < 100; ++i)
            mainQueue().async([i] { (void)i; });
    });
    for (int i = 0; i < 200; ++i)
        mainQueue().async([&seen, i] { seen.push_back(i); });
    poster.join();
    ASSERT_TRUE(runMainLoopUntil([&] { return seen.size() == 200; }, 60s));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST(MainQueue, BlocksPostedByABlockRunAfterTheCurrentBatch)
{
    std::vector<std::string> order;
    mainQueue().async([&] {
        order.push_back("a");
        mainQueue().async([&] { order.push_back("c"); });
    });
    mainQueue().async([&] { order.push_back("b"); });
    ASSERT_TRUE(runMainLoopUntil([&] { return order.size() == 3; }, 60s));
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "c" }));
}

TEST(MainQueue, RunsOnTheMainThread)
{
    bool onMain = false;
    bool done = false;
    std::thread([&] {
        mainQueue().async([&] { onMain = isMainThread(); done = true; });
    }).join();
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 60s));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(isMainThread());
}

TEST(MainQueue, ASlowConditionDoesNotStarveIdleSources)
{
    // GTK draws and WebKit presents frames from idle-priority sources: a wait whose condition is
    // slow to answer (a screenshot, say) must still let them run.
    bool idleRan = false;
    g_idle_add([](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &idleRan);
    auto slowCondition = [&] {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < 5ms) {
        }
        return idleRan;
    };
    EXPECT_TRUE(runMainLoopUntil(slowCondition, 60s));
}

TEST(SerialQueue, RunsInOrderOnOneWorkerWithItsLabel)
{
    auto queue = SerialQueue::create("TestQueue_0");
    std::vector<int> seen;
    std::string label;
    for (int i = 0; i < 50; ++i)
        queue->async([&, i] { seen.push_back(i); label = currentQueueLabel(); });
    queue->sync([] {});
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(label, "TestQueue_0");
    EXPECT_EQ(currentQueueLabel(), "");
}

TEST(SerialQueue, DrainsQueuedBlocksWhenReleased)
{
    std::atomic<int> ran { 0 };
    std::atomic<bool> heldUntilReleased { false };
    {
        auto queue = SerialQueue::create("drain");
        // The first block holds the worker until the queue's last reference has gone: the other
        // blocks are still queued when the queue is released.
        std::weak_ptr<SerialQueue> released = queue;
        queue->async([&, released] {
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (!released.expired() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            heldUntilReleased = released.expired();
            ++ran;
        });
        for (int i = 1; i < 20; ++i)
            queue->async([&] { ++ran; });
    }
    EXPECT_TRUE(heldUntilReleased);
    EXPECT_EQ(ran.load(), 20);
}

TEST(SerialQueue, MayBeReleasedFromItsOwnBlock)
{
    // An owner whose last reference goes away on its own queue must not deadlock or crash.
    std::atomic<bool> finished { false };
    auto queue = SerialQueue::create("self-release");
    auto* raw = queue.get();
    raw->async([q = std::move(queue), &finished]() mutable {
        q.reset();
        finished = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return finished.load(); }, 60s));
}

TEST(Timer, OneShotFiresOnceAndInvalidatesItself)
{
    int fired = 0;
    auto timer = Timer::scheduled(10ms, false, [&](Timer&) { ++fired; });
    EXPECT_TRUE(timer->isValid());
    ASSERT_TRUE(runMainLoopUntil([&] { return fired > 0; }, 60s));
    // A second firing would be due one interval after the first.
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(10ms));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, RepeatingTimerFiresUntilInvalidated)
{
    int fired = 0;
    Timer::scheduled(5ms, true, [&](Timer& t) {
        if (++fired == 3)
            t.invalidate();
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return fired >= 3; }, 60s));
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(5ms));
    EXPECT_EQ(fired, 3);
}

TEST(Timer, InvalidatedBeforeFiringNeverFires)
{
    int fired = 0;
    auto timer = Timer::scheduled(10ms, false, [&](Timer&) { ++fired; });
    timer->invalidate();
    ASSERT_TRUE(testsupport::runMainLoopPastDeadline(10ms));
    EXPECT_EQ(fired, 0);
}

TEST(Dispatch, DelayedCallsRunAfterTheirDelayOnTheirQueue)
{
    auto start = std::chrono::steady_clock::now();
    std::atomic<bool> onMain { false }, onSerial { false };
    std::chrono::steady_clock::duration mainDelay {};
    after(30ms, [&] { mainDelay = std::chrono::steady_clock::now() - start; onMain = true; });
    auto queue = SerialQueue::create("delayed");
    after(20ms, *queue, [&] { onSerial = queue->isCurrent(); });
    ASSERT_TRUE(runMainLoopUntil([&] { return onMain && onSerial; }, 60s));
    EXPECT_GE(mainDelay, 25ms);
}

TEST(Dispatch, ADelayedCallForASerialQueueReleasedBeforeItIsDueIsDropped)
{
    auto queue = SerialQueue::create("short-lived");
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> heldByTheBlock = held;
    std::atomic<bool> ran { false };
    after(200ms, *queue, [&ran, held] { ran = true; });
    held.reset();
    queue.reset();
    // Delayed calls are handed out in the order they fall due: once a later one has run, the call
    // for the released queue has been dealt with.
    auto witness = SerialQueue::create("witness");
    std::promise<void> later;
    after(250ms, *witness, [&later] { later.set_value(); });
    ASSERT_EQ(later.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(heldByTheBlock.expired()) << "the dropped block is released, not kept";
}

TEST(Dispatch, RunMainLoopUntilSleepsUntilTheConditionsSetterWakesIt)
{
    MainLoopPassCounter counter;
    auto worker = SerialQueue::create("waker");
    std::atomic<bool> done { false };
    after(300ms, *worker, [&] {
        done = true;
        wakeMainLoop();
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return done.load(); }, 60s));
    // A loop that polled every few milliseconds would have taken a hundred passes or more.
    EXPECT_LT(counter.passes(), 15);
}

TEST(Dispatch, RunMainLoopUntilGivesUpAfterItsTimeout)
{
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runMainLoopUntil([] { return false; }, 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);
}

TEST(Dispatch, TimeOutsBeyondACountOfMillisecondsOrBelowZeroAreClampedNotConverted)
{
    constexpr uint32_t largest = std::numeric_limits<uint32_t>::max();
    const struct {
        double seconds;
        uint32_t milliseconds;
    } cases[] = {
        { 0, 0 },
        { 0.0015, 1 },
        { 2.5, 2500 },
        { -1, 0 },
        { -std::numeric_limits<double>::infinity(), 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { 4294967.0, 4294967000u },
        { 4294967.296, largest },
        { 1e9, largest },
        { std::numeric_limits<double>::infinity(), largest },
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeoutMilliseconds(Seconds(c.seconds)), c.milliseconds) << c.seconds;

    // In whole seconds, rounded up, within the same bounds: a time-out counted in seconds never
    // wraps round to a short one.
    const struct {
        double seconds;
        uint32_t whole;
    } secondCases[] = {
        { 0, 0 },
        { 0.0015, 1 },
        { 2.5, 3 },
        { 10, 10 },
        { -5, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { 4294967296.0 + 5, 4294968u },
        { 1e300, 4294968u },
    };
    for (const auto& c : secondCases)
        EXPECT_EQ(timeoutSeconds(Seconds(c.seconds)), c.whole) << c.seconds;

    // Every time-out the platform arms takes such a duration without undefined behaviour (the
    // sanitized build stops at a conversion out of range); none of them falls due here.
    int fired = 0;
    auto timer = Timer::scheduled(Seconds(1e9), false, [&](Timer&) { ++fired; });
    after(Seconds(1e9), [&] { ++fired; });
    auto queue = SerialQueue::create("far future");
    after(Seconds(std::numeric_limits<double>::infinity()), *queue, [&] { ++fired; });
    EXPECT_TRUE(runMainLoopUntil([] { return true; }, Seconds(1e9)));
    EXPECT_TRUE(testsupport::drainMainQueue());
    timer->invalidate();
    EXPECT_EQ(fired, 0);
}
