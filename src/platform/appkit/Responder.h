#pragma once
// The responder chain and target-action.
//
// An action is a name ("toggle", "change:"). A responder answers the actions it registered with
// `addAction`; `tryToPerform` walks from a responder along `nextResponder` until one answers.
// Targets are held weakly, as a `std::weak_ptr<Responder>` made by `weakReference`.

#include "platform/appkit/Event.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/Range.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace appkit {

using Selector = std::string;

class Responder : public std::enable_shared_from_this<Responder> {
public:
    using Action = std::function<void(Responder* sender)>;

    Responder() = default;
    virtual ~Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    Responder* nextResponder() const { return m_nextResponder; }
    void setNextResponder(Responder* responder) { m_nextResponder = responder; }

    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Event handlers: the default passes the event along the chain.
    virtual void mouseDown(const Event& e) { if (m_nextResponder) m_nextResponder->mouseDown(e); }
    virtual void mouseDragged(const Event& e) { if (m_nextResponder) m_nextResponder->mouseDragged(e); }
    virtual void mouseUp(const Event& e) { if (m_nextResponder) m_nextResponder->mouseUp(e); }
    virtual void mouseMoved(const Event& e) { if (m_nextResponder) m_nextResponder->mouseMoved(e); }
    virtual void mouseEntered(const Event& e) { if (m_nextResponder) m_nextResponder->mouseEntered(e); }
    virtual void mouseExited(const Event& e) { if (m_nextResponder) m_nextResponder->mouseExited(e); }
    virtual void flagsChanged(const Event& e) { if (m_nextResponder) m_nextResponder->flagsChanged(e); }
    virtual void rightMouseDown(const Event& e) { if (m_nextResponder) m_nextResponder->rightMouseDown(e); }
    virtual void keyDown(const Event& e) { if (m_nextResponder) m_nextResponder->keyDown(e); }
    virtual void keyUp(const Event& e) { if (m_nextResponder) m_nextResponder->keyUp(e); }
    virtual void scrollWheel(const Event& e) { if (m_nextResponder) m_nextResponder->scrollWheel(e); }
    // Text typed through an input method (already composed), for responders that take text.
    virtual void insertText(const std::string& utf8) { if (m_nextResponder) m_nextResponder->insertText(utf8); }

    // Text an input method is still composing (its preedit). A responder that shows text draws it
    // at the caret, underlined, in place of its selection, but keeps it out of its storage and its
    // undo until the input method commits it through `insertText`. `selectedRange` is the input
    // method's caret within `utf8`, in UTF-16 units. An empty string ends the composition, as
    // `unmarkText` does.
    virtual void setMarkedText(const std::string& utf8, foundation::Range selectedRange)
    {
        if (m_nextResponder)
            m_nextResponder->setMarkedText(utf8, selectedRange);
    }
    virtual void unmarkText() { if (m_nextResponder) m_nextResponder->unmarkText(); }
    virtual bool hasMarkedText() const { return m_nextResponder && m_nextResponder->hasMarkedText(); }
    // Where an input method puts its candidate window: the range it composes (`markedRange`, or
    // the selection when nothing is marked), and the rectangle, in window coordinates, of the first
    // line of a character range (the caret's when the range is empty). None for responders that
    // show no text.
    virtual foundation::Range markedRange() const { return m_nextResponder ? m_nextResponder->markedRange() : foundation::Range::notFound(); }
    virtual foundation::Range selectedRange() const { return m_nextResponder ? m_nextResponder->selectedRange() : foundation::Range::notFound(); }
    virtual std::optional<graphics::Rect> firstRectForCharacterRange(foundation::Range range) const
    {
        return m_nextResponder ? m_nextResponder->firstRectForCharacterRange(range) : std::nullopt;
    }

    // Actions this responder answers.
    void addAction(const Selector& action, Action handler) { m_actions[action] = std::move(handler); }
    bool respondsToAction(const Selector& action) const { return m_actions.count(action) != 0; }
    // Whether `action`, which this responder answers, applies now: menus enable its items by it
    // (Undo with nothing to undo, Copy without a selection are disabled).
    virtual bool validateAction(const Selector& action) const { return true; }
    // Performs `action` here if this responder answers it; answers whether it did.
    bool performAction(const Selector& action, Responder* sender);
    // Performs `action` on the first responder of the chain from here that answers it.
    bool tryToPerform(const Selector& action, Responder* sender);

    // A weak reference to this responder: it reads as expired once the responder is destroyed.
    // When the responder is owned by a `std::shared_ptr` (views always are), locking the
    // reference also keeps it alive; a responder owned otherwise (a window on the stack, the
    // application) can be watched but not kept alive by it.
    std::weak_ptr<Responder> weakReference();
    // A strong reference for the duration of a call into this responder, so that a handler that
    // drops the last owner does not destroy it while the call is still running; empty when the
    // responder is not owned by a `std::shared_ptr`.
    std::shared_ptr<Responder> protectDuringCall() { return weak_from_this().lock(); }

private:
    Responder* m_nextResponder = nullptr;
    std::unordered_map<Selector, Action> m_actions;
    // Expires when this responder is destroyed: the life of responders not owned by a shared_ptr.
    foundation::Lifetime m_lifetime;
};

// `responder->weakReference()`, or an empty reference for null.
inline std::weak_ptr<Responder> weakReferenceTo(Responder* responder)
{
    return responder ? responder->weakReference() : std::weak_ptr<Responder>();
}

// A weak reference to a delegate interface that a responder implements itself (a view that is the
// delegate of its own text field): it expires with the responder, as `weakReference` does, and
// may be made in the responder's constructor.
template<typename Interface, typename Implementer>
std::weak_ptr<Interface> weakInterface(Implementer& responder)
{
    std::shared_ptr<Responder> life = static_cast<Responder&>(responder).weakReference().lock();
    return std::shared_ptr<Interface>(std::move(life), static_cast<Interface*>(&responder));
}

} // namespace appkit
