#pragma once
// A queue with its own worker thread that runs blocks one at a time in submission order. Dropping
// the last reference lets the worker finish the blocks already queued and then end; it may be
// dropped from a block running on the queue itself.

#include "platform/dispatch/Queue.h"

#include <memory>

namespace dispatch {

class SerialQueue final : public Queue {
public:
    static std::shared_ptr<SerialQueue> create(std::string label);
    ~SerialQueue() override;

    void async(Block block) override;
    // Runs `block` on the queue and waits for it. Must not be called from the queue itself.
    void sync(Block block);
    const std::string& label() const override;
    // True when the calling thread is this queue's worker.
    bool isCurrent() const;

    struct State;

private:
    explicit SerialQueue(std::string label);
    std::shared_ptr<State> m_state;
};

// The label of the serial queue whose block is running on this thread, or empty.
const std::string& currentQueueLabel();

} // namespace dispatch
