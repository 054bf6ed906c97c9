#include "platform/appkit/Responder.h"

namespace appkit {

std::weak_ptr<Responder> Responder::weakReference()
{
    if (std::shared_ptr<Responder> owned = weak_from_this().lock())
        return owned;
    // Not (or not yet) owned by a shared_ptr: a reference that expires with the responder but
    // cannot keep it alive.
    return m_lifetime.weakPointer<Responder>(this);
}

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
