/*
 * Runs blocks on a fixed pool of detached threads that share one locked deque. `async` appends and
 * wakes one worker; workers take from the front, so blocks start in about the order they came but
 * may finish in another.
 */
#include "platform/dispatch/Queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace dispatch {

namespace {

class GlobalQueue final : public Queue {
public:
    GlobalQueue()
    {
        // Member initialisers run before this body, so the mutex, deque and `m_width` exist before
        // a worker touches them.
        for (unsigned i = 0; i < m_width; ++i)
            std::thread([this] { work(); }).detach(); // the pool lives as long as the process
    }

    void async(Block block) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_blocks.push_back(std::move(block));
        }
        m_wake.notify_one();
    }

    const std::string& label() const override { return m_label; }
    unsigned width() const { return m_width; }

private:
    void work()
    {
        for (;;) {
            // Declared inside the loop so that what the block captured is released before the
            // worker sleeps again.
            Block block;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return !m_blocks.empty(); });
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
            }
            // Runs unlocked, so other workers can proceed and the block may itself call `async`.
            block();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Block> m_blocks;
    std::string m_label = "global";
    // `hardware_concurrency` may answer 0 when unknown; the pool then still has two workers.
    const unsigned m_width = std::max(2u, std::thread::hardware_concurrency());
};

} // namespace

namespace {

GlobalQueue& theGlobalQueue()
{
    // Not deleted, because the detached workers use it until the process ends.
    static GlobalQueue* queue = new GlobalQueue;
    return *queue;
}

} // namespace

Queue& globalQueue() { return theGlobalQueue(); }

unsigned globalQueueWidth() { return theGlobalQueue().width(); }

} // namespace dispatch
