#include "platform/dispatch/Queue.h"

#include "platform/foundation/Assertions.h"

#include <glib.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

namespace dispatch {

namespace {

// How often (milliseconds) `runMainLoopUntil` asks its condition again when nothing woke the loop.
constexpr guint kUnnoticedConditionRecheck = 100;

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
        // Only the main thread may run the default context: its blocks rely on that.
        VD_ASSERT_MAIN_THREAD();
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

void wakeMainLoop() { g_main_context_wakeup(g_main_context_default()); }

bool runMainLoopUntil(const std::function<bool()>& done, Seconds timeout)
{
    GMainContext* context = g_main_context_default();
    bool timedOut = false;
    const guint ms = timeoutMilliseconds(timeout);
    GSource* deadline = g_timeout_source_new(ms);
    g_source_set_callback(deadline, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; },
                          &timedOut, nullptr);
    g_source_attach(deadline, context);
    // The loop sleeps until something happens on it; `done` is asked after each pass. A condition
    // set by a block on the main queue, or by a thread that calls `wakeMainLoop`, is seen at once.
    // `done` may also turn true through a thread that knows nothing of this wait (a reference
    // dropped on a queue's worker, a file written by a child process): a coarse wake-up bounds
    // how late that is noticed, without turning the wait into a busy poll. Lowest priority: should
    // asking `done` take longer than the wake-up period, the wake-up must not starve GTK drawing
    // and idle sources.
    GSource* fallback = g_timeout_source_new(kUnnoticedConditionRecheck);
    g_source_set_priority(fallback, G_PRIORITY_LOW);
    g_source_set_callback(fallback, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(fallback, context);
    while (!done() && !timedOut)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(fallback);
    g_source_unref(fallback);
    g_source_destroy(deadline);
    g_source_unref(deadline);
    return done();
}

void runMainLoopFor(Seconds duration)
{
    runMainLoopUntil([] { return false; }, duration);
}

} // namespace dispatch
