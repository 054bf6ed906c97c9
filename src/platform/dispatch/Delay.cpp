#include "platform/dispatch/Queue.h"

#include <glib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace dispatch {

namespace {

// Delayed calls for queues other than the main one: one thread that sleeps until the earliest is due.
class DelayedCalls {
public:
    DelayedCalls() { std::thread([this] { work(); }).detach(); }

    void add(std::chrono::steady_clock::time_point due, Queue& queue, Block block)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending.emplace(due, std::make_pair(&queue, std::move(block)));
        }
        m_wake.notify_one();
    }

private:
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
            auto [queue, block] = std::move(first->second);
            m_pending.erase(first);
            lock.unlock();
            queue->async(std::move(block));
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<Queue*, Block>> m_pending;
};

} // namespace

void after(Seconds delay, Queue& queue, Block block)
{
    const guint ms = static_cast<guint>(std::max(0.0, delay.count() * 1000.0));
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
