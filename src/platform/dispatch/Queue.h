#pragma once
// Queues that run blocks in order: the main queue (the GLib main context of the main thread), serial
// queues (one worker thread each) and the global queue (a small pool of worker threads).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace dispatch {

using Block = std::function<void()>;
using Seconds = std::chrono::duration<double>;

// Queues either live as long as the process (the main and the global queue) or are owned through
// shared pointers (serial queues), so that a delayed call can tell whether its queue is still there.
class Queue : public std::enable_shared_from_this<Queue> {
public:
    virtual ~Queue() = default;
    // Runs `block` later, after every block submitted to this queue before it.
    virtual void async(Block block) = 0;
    virtual const std::string& label() const = 0;
};

// The FIFO queue of the main thread; any thread may post to it. Blocks run while the main loop
// runs (`runMainLoop`, `runMainLoopUntil`, or GTK's loop on the same default context).
Queue& mainQueue();
bool isMainThread();

// Blocks run concurrently on a pool of worker threads, in no guaranteed order.
Queue& globalQueue();
// The number of worker threads of the global queue, fixed for the life of the process; lets a test
// occupy them all to learn that every block taken before has finished.
unsigned globalQueueWidth();

// `duration` as whole milliseconds for a GLib time-out: 0 when it is below zero or not a number,
// and the largest 32-bit count (about 49 days) when it is beyond that. Every time-out the platform
// arms goes through this: converting a double outside an integer's range is undefined.
uint32_t timeoutMilliseconds(Seconds duration);
// The same time-out as whole seconds, rounded up, for the time-outs that count seconds (libsoup's
// sessions): 0 for what `timeoutMilliseconds` makes 0, and at most its largest count in seconds.
uint32_t timeoutSeconds(Seconds duration);

// Runs `block` on `queue` once `delay` has passed.
void after(Seconds delay, Queue& queue, Block block);
inline void after(Seconds delay, Block block) { after(delay, mainQueue(), std::move(block)); }

// The main loop. `quitMainLoop` makes the innermost `runMainLoop` return.
void runMainLoop();
void quitMainLoop();

// Runs the main loop until `done` answers true or `timeout` has passed; answers `done()`. `done` is
// asked after every pass of the loop; the loop sleeps between events. A thread that makes `done`
// true outside the main queue calls `wakeMainLoop` so that the wait notices at once (otherwise it
// notices within a tenth of a second). Meant for tests and for waits with a bound.
bool runMainLoopUntil(const std::function<bool()>& done, Seconds timeout);
// Makes a sleeping main loop take one more pass; any thread may call it.
void wakeMainLoop();
// Runs the main loop for `duration`.
void runMainLoopFor(Seconds duration);

} // namespace dispatch
