#include "platform/appkit/Responder.h"

namespace appkit {

bool Responder::performAction(const Selector& action, Responder* sender)
{
    auto found = m_actions.find(action);
    if (found == m_actions.end())
        return false;
    // Copied: the handler may replace itself.
    Action handler = found->second;
    handler(sender);
    return true;
}

bool Responder::tryToPerform(const Selector& action, Responder* sender)
{
    for (Responder* responder = this; responder; responder = responder->nextResponder()) {
        if (responder->performAction(action, sender))
            return true;
    }
    return false;
}

} // namespace appkit
