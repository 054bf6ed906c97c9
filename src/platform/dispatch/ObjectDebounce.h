#pragma once
// Debounced calls: `debounce` cancels the pending call of a name and schedules it again, so a burst
// of calls ends in one call, `delay` after the last. An object that debounces its own methods owns
// one `Debouncer`; pending calls are cancelled when it goes away.

#include "platform/dispatch/Timer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace dispatch {

class Debouncer {
public:
    Debouncer() = default;
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    // Runs `call` on the main loop `delay` after the last `debounce` of `selector`.
    void debounce(const std::string& selector, dispatch::Seconds delay, std::function<void()> call);
    void cancelDebounce(const std::string& selector);
    bool isPending(const std::string& selector) const;

private:
    std::map<std::string, std::shared_ptr<dispatch::Timer>> m_pending;
};

} // namespace dispatch
