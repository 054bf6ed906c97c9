#include "platform/dispatch/Queue.h"

#include <glib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace dispatch {

namespace {

// Delayed calls for queues other than the main one: one thread that sleeps until the earliest is due.
// The global queue lives as long as the process; a serial queue may be released before its call is
// due, so it is held weakly and a call for a queue that has gone is dropped.
class DelayedCalls {
public:
    DelayedCalls() { std::thread([this] { work(); }).detach(); }

    void add(std::chrono::steady_clock::time_point due, Queue& queue, Block block)
    {
        Target target;
        if (std::weak_ptr<Queue> shared = queue.weak_from_this(); !shared.expired())
            target.shared = std::move(shared);
        else
            target.lasting = &queue;
        {
            std::lock_guard lock(m_mutex);
            m_pending.emplace(due, std::make_pair(std::move(target), std::move(block)));
        }
        m_wake.notify_one();
    }

private:
    struct Target {
        Queue* lasting = nullptr; // a queue that lives as long as the process (the global queue)
        std::weak_ptr<Queue> shared; // a queue owned through shared pointers (a serial queue)
    };

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_pending.empty()) {
                m_wake.wait(lock);
                continue;
            }
            auto first = m_pending.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                m_wake.wait_until(lock, first->first);
                continue;
            }
            auto [target, block] = std::move(first->second);
            m_pending.erase(first);
            lock.unlock();
            deliver(target, std::move(block));
            lock.lock();
        }
    }

    // The block (and what it holds) is released here when its queue has gone. When this thread
    // holds the last reference for a moment, the queue ends here after running what it was given.
    static void deliver(const Target& target, Block block)
    {
        if (target.lasting)
            target.lasting->async(std::move(block));
        else if (std::shared_ptr<Queue> queue = target.shared.lock())
            queue->async(std::move(block));
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<Target, Block>> m_pending;
};

} // namespace

void after(Seconds delay, Queue& queue, Block block)
{
    const guint ms = timeoutMilliseconds(delay);
    if (&queue == &mainQueue()) {
        // On the main loop a GLib timeout keeps the call in step with the loop's other timers.
        auto* call = new Block(std::move(block));
        GSource* source = g_timeout_source_new(ms);
        g_source_set_callback(source, [](gpointer data) -> gboolean {
            (*static_cast<Block*>(data))();
            return G_SOURCE_REMOVE;
        }, call, [](gpointer data) { delete static_cast<Block*>(data); });
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
        return;
    }
    static DelayedCalls* delayed = new DelayedCalls;
    delayed->add(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), queue, std::move(block));
}

} // namespace dispatch
