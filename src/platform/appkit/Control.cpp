/*
 * Requests a redraw only when the enabled state really changes, and sends actions through the
 * shared application with this control as sender.
 */
#include "platform/appkit/Control.h"

#include "platform/appkit/Application.h"

namespace appkit {

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    setNeedsDisplay(true);
}

bool Control::sendAction(const Selector& action, Responder* target)
{
    return Application::shared().sendAction(action, target, this);
}

} // namespace appkit
