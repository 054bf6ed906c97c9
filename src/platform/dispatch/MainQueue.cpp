#include "platform/dispatch/Queue.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

namespace dispatch {

namespace {

// The thread that runs static initialisation is the process's main thread.
const std::thread::id g_mainThread = std::this_thread::get_id();

class MainQueue final : public Queue {
public:
    void async(Block block) override
    {
        std::lock_guard lock(m_mutex);
        m_blocks.push_back(std::move(block));
        if (m_scheduled)
            return;
        m_scheduled = true;
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, &MainQueue::drain, this, nullptr);
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }

    const std::string& label() const override { return m_label; }

private:
    // Runs the blocks queued so far, in order. Blocks they post go to a fresh batch behind them.
    static gboolean drain(gpointer data)
    {
        auto* self = static_cast<MainQueue*>(data);
        std::deque<Block> batch;
        {
            std::lock_guard lock(self->m_mutex);
            batch.swap(self->m_blocks);
            self->m_scheduled = false;
        }
        for (Block& block : batch)
            block();
        return G_SOURCE_REMOVE;
    }

    std::mutex m_mutex;
    std::deque<Block> m_blocks;
    bool m_scheduled = false;
    std::string m_label = "main";
};

struct LoopStack {
    std::vector<GMainLoop*> loops;
};

LoopStack& loopStack()
{
    static LoopStack stack;
    return stack;
}

} // namespace

Queue& mainQueue()
{
    static MainQueue* queue = new MainQueue; // outlives every thread that may still post to it
    return *queue;
}

bool isMainThread() { return std::this_thread::get_id() == g_mainThread; }

void runMainLoop()
{
    GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
    loopStack().loops.push_back(loop);
    g_main_loop_run(loop);
    loopStack().loops.pop_back();
    g_main_loop_unref(loop);
}

void quitMainLoop()
{
    mainQueue().async([] {
        if (!loopStack().loops.empty())
            g_main_loop_quit(loopStack().loops.back());
    });
}

bool runMainLoopUntil(const std::function<bool()>& done, Seconds timeout)
{
    GMainContext* context = g_main_context_default();
    bool timedOut = false;
    const guint ms = static_cast<guint>(std::max(0.0, timeout.count() * 1000.0));
    GSource* deadline = g_timeout_source_new(ms);
    g_source_set_callback(deadline, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; },
                          &timedOut, nullptr);
    g_source_attach(deadline, context);
    // `done` may turn true on another thread without any event reaching this loop: a short
    // repeating wake-up makes sure it is asked again soon.
    // Lowest priority: when asking `done` takes longer than the wake-up period, the wake-up is
    // always due, and at any higher priority it would starve GTK's drawing and idle sources.
    GSource* poll = g_timeout_source_new(2);
    g_source_set_priority(poll, G_PRIORITY_LOW);
    g_source_set_callback(poll, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(poll, context);
    while (!done() && !timedOut)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(poll);
    g_source_unref(poll);
    g_source_destroy(deadline);
    g_source_unref(deadline);
    return done();
}

void runMainLoopFor(Seconds duration)
{
    runMainLoopUntil([] { return false; }, duration);
}

} // namespace dispatch
