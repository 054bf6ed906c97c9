#include "platform/dispatch/SerialQueue.h"

#include "platform/foundation/Assertions.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace dispatch {

struct SerialQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Block> blocks;
    bool closing = false;
    std::thread worker;
};

namespace {
thread_local const std::string* t_currentLabel = nullptr;
const std::string kNoLabel;

void work(const std::shared_ptr<SerialQueue::State>& state)
{
    // Thread names are limited to 15 bytes; the start of the label is what a debugger shows.
    pthread_setname_np(pthread_self(), state->label.substr(0, 15).c_str());
    t_currentLabel = &state->label;
    for (;;) {
        Block block;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return !state->blocks.empty() || state->closing; });
            if (state->blocks.empty())
                break;
            block = std::move(state->blocks.front());
            state->blocks.pop_front();
        }
        block();
    }
    t_currentLabel = nullptr;
}
}

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label)
{
    return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label)));
}

SerialQueue::SerialQueue(std::string label) : m_state(std::make_shared<State>())
{
    m_state->label = std::move(label);
    m_state->worker = std::thread([state = m_state] { work(state); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closing = true;
    }
    m_state->wake.notify_one();
    // The worker drains what is queued and ends. When the last reference goes from a block on this
    // very queue the worker cannot be joined from itself: it is left to end on its own.
    if (m_state->worker.get_id() == std::this_thread::get_id())
        m_state->worker.detach();
    else
        m_state->worker.join();
}

void SerialQueue::async(Block block)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->blocks.push_back(std::move(block));
    }
    m_state->wake.notify_one();
}

void SerialQueue::sync(Block block)
{
    VD_ASSERT(!isCurrent(), "a serial queue waiting for itself never wakes");
    std::promise<void> done;
    async([&] { block(); done.set_value(); });
    done.get_future().wait();
}

const std::string& SerialQueue::label() const { return m_state->label; }

bool SerialQueue::isCurrent() const { return m_state->worker.get_id() == std::this_thread::get_id(); }

const std::string& currentQueueLabel() { return t_currentLabel ? *t_currentLabel : kNoLabel; }

} // namespace dispatch
