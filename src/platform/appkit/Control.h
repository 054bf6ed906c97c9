#pragma once
// A control: a view that sends an action to a target (or along the responder chain) when the
// user operates it, with an enabled state and a tag.

#include "platform/appkit/View.h"

namespace appkit {

class Control : public View {
public:
    using View::View;

    Responder* target() const { return m_target.lock().get(); }
    void setTarget(Responder* target) { m_target = weakReferenceTo(target); }
    const Selector& action() const { return m_action; }
    void setAction(Selector action) { m_action = std::move(action); }

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);

    // Sends `action` to `target` (the chain when none) with this control as sender.
    bool sendAction(const Selector& action, Responder* target);
    // Sends the control's own action to its own target.
    bool sendAction() { return sendAction(m_action, target()); }

    bool mouseDownCanMoveWindow() const override { return false; }

private:
    std::weak_ptr<Responder> m_target;
    Selector m_action;
    bool m_enabled = true;
};

} // namespace appkit
