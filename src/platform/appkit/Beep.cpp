/*
 * Routes each beep through one replaceable handler in a function-local static, built on first use;
 * an empty handler means silence.
 */
#include "platform/appkit/Beep.h"

namespace appkit {

namespace {
std::function<void()>& handlerSlot()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

void beep()
{
    if (handlerSlot())
        handlerSlot()();
}

void setBeepHandler(std::function<void()> handler) { handlerSlot() = std::move(handler); }

} // namespace appkit
