#pragma once
// Waits for tests that must never bet on a fixed pause. Each one waits for an event that proves
// what the test needs (a queue has run dry, a deadline has been handled, the workers are free)
// and answers false when that event does not come within its bound, so that a test can fail on it.
//
// A test that checks that something does NOT happen waits for the event after which it would have
// happened, and asserts only then:
//   - a block posted to the main queue (a reply, a report, a completion): `drainMainQueue`;
//   - a main-loop timer, delayed call or debounced call: `runMainLoopPastDeadline` with its delay;
//   - work on the global queue: `waitForGlobalQueueWork`, then `drainMainQueue` for what it posted.
//
// Each answers a GoogleTest assertion result (true or false as a bool) whose failure message says
// what was waited for and how long: on a machine loaded far beyond its cores a bound can run out,
// and the message then tells a slow machine from a program that never got there.

#include "platform/dispatch/Queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace testsupport {

// A bound or delay in seconds, as a failure message gives it.
inline double secondsOf(dispatch::Seconds duration) { return std::chrono::duration<double>(duration).count(); }

// Runs the main loop until the main queue is idle and nothing else of the main context is ready.
// A marker block is posted and the loop runs until it has run: the queue runs blocks in posting
// order, so every block posted before it has run too. Then the loop goes round without waiting
// while any source is ready: blocks posted meanwhile, a file event, an X event, a child's output,
// and sources of lower priority than the queue's (GTK's idle handlers), which the loop reaches only
// once nothing above them is ready. Answers false when the loop is not idle within `bound`.
inline ::testing::AssertionResult drainMainQueue(dispatch::Seconds bound = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(bound);
    auto reached = std::make_shared<bool>(false);
    dispatch::mainQueue().async([reached] { *reached = true; });
    if (!dispatch::runMainLoopUntil([&] { return *reached; }, bound))
        return ::testing::AssertionFailure() << "the main queue did not reach a block posted to it within " << secondsOf(bound) << " s";
    while (g_main_context_pending(nullptr)) {
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "the main loop still had sources ready after " << secondsOf(bound) << " s";
        g_main_context_iteration(nullptr, FALSE);
    }
    return ::testing::AssertionSuccess();
}

// Blocks the calling (main) thread, without running the main loop, until one of its sources is ready
// to be dispatched: a timer that has come due, a block posted from another thread, a file event.
// For faults that need something to come due while the main loop is held up; drain the loop first
// so that only what the test waits for can be ready. It sleeps in the loop's own poll, for as long
// as the loop itself would (until its next timer is due or one of its descriptors wakes it), and
// leaves what is ready to the loop's next turn. Answers false when nothing is ready within `bound`.
inline ::testing::AssertionResult waitUntilTheMainLoopHasASourceReady(dispatch::Seconds bound = std::chrono::seconds(60))
{
    using namespace std::chrono;
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return ::testing::AssertionFailure() << "the main loop is run by another thread";
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(bound);
    std::vector<GPollFD> descriptors(8);
    bool ready = false;
    while (!ready && steady_clock::now() < deadline) {
        gint priority = 0;
        if ((ready = g_main_context_prepare(context, &priority)))
            break;
        gint timeout = -1;
        gint count = 0;
        while ((count = g_main_context_query(context, priority, &timeout, descriptors.data(), gint(descriptors.size()))) > gint(descriptors.size()))
            descriptors.resize(size_t(count));
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()) + milliseconds(1);
        const gint leftMs = gint(std::min<milliseconds::rep>(left.count(), G_MAXINT));
        g_poll(descriptors.data(), guint(count), timeout < 0 ? leftMs : std::min(timeout, leftMs));
        ready = g_main_context_check(context, priority, descriptors.data(), count);
    }
    g_main_context_release(context);
    if (!ready)
        return ::testing::AssertionFailure() << "no source of the main loop was ready within " << secondsOf(bound) << " s";
    return ::testing::AssertionSuccess();
}

// Runs the main loop until a main-loop timer set now for `delay` has fired. Timers, delayed calls
// and debounced calls on the main loop are GLib timeouts of one priority, and every ready source of
// a priority is dispatched in the same pass: whatever of them was due no later than this one has
// fired by then. Not a pause to let things settle: `delay` is the deadline of the call that must
// (or must not) have happened. Answers false when the loop does not get there within `bound` more.
inline ::testing::AssertionResult runMainLoopPastDeadline(dispatch::Seconds delay, dispatch::Seconds bound = std::chrono::seconds(60))
{
    auto fired = std::make_shared<bool>(false);
    dispatch::after(delay, [fired] { *fired = true; });
    if (!dispatch::runMainLoopUntil([&] { return *fired; }, delay + bound))
        return ::testing::AssertionFailure() << "a main-loop timer set for " << secondsOf(delay) << " s had not fired after "
                                             << secondsOf(delay + bound) << " s";
    return ::testing::AssertionSuccess();
}

// Blocks the calling thread until every block queued on the global queue before this call has
// finished. One block per worker thread is queued and each waits until all of them run at once: the
// queue hands out blocks in order, so a worker that runs one of them has finished what it took
// before. The main loop does not run meanwhile; what the finished blocks posted to the main queue is
// still waiting there (drain it next). Answers false when the workers were not all free within `bound`.
inline ::testing::AssertionResult waitForGlobalQueueWork(dispatch::Seconds bound = std::chrono::seconds(60))
{
    struct Barrier {
        std::mutex mutex;
        std::condition_variable changed;
        unsigned arrived = 0;
        bool released = false;
    };
    auto barrier = std::make_shared<Barrier>();
    const unsigned width = dispatch::globalQueueWidth();
    for (unsigned i = 0; i < width; ++i)
        dispatch::globalQueue().async([barrier] {
            std::unique_lock lock(barrier->mutex);
            ++barrier->arrived;
            barrier->changed.notify_all();
            barrier->changed.wait(lock, [&] { return barrier->released; });
        });
    std::unique_lock lock(barrier->mutex);
    const bool allArrived = barrier->changed.wait_for(lock, bound, [&] { return barrier->arrived == width; });
    // Let the workers go in any case: a bound that ran out must not hold them for ever.
    barrier->released = true;
    barrier->changed.notify_all();
    if (!allArrived)
        return ::testing::AssertionFailure() << "the global queue's " << width << " workers were not all free within "
                                             << secondsOf(bound) << " s (" << barrier->arrived << " were)";
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
