#pragma once
// The application object: its windows, the key and main window, actions sent to a target or along
// the responder chain, and modal runs of a window.

#include "platform/appkit/Responder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GMainLoop GMainLoop;

namespace appkit {

class Window;
struct Event;

// Modal responses with the platform's values; alert buttons answer 1000 + their index.
namespace ModalResponse {
inline constexpr long Stop = -1000;
inline constexpr long Abort = -1001;
inline constexpr long Continue = -1002;
inline constexpr long FirstButton = 1000;
}

class Application : public Responder {
public:
    static Application& shared();

    const std::vector<Window*>& windows() const { return m_windows; }
    Window* keyWindow() const { return m_keyWindow; }
    Window* mainWindow() const { return m_mainWindow; }

    // Sends `action` from `sender` to `target`, or, without a target, to the first responder of
    // the key window and along its chain, then the main window's chain, then the application and
    // its delegate. Answers whether some responder performed it.
    bool sendAction(const Selector& action, Responder* target, Responder* sender);
    // The responder that would perform `action` sent without a target.
    Responder* targetForAction(const Selector& action) const;
    // Whether `action` sent without a target would be performed now: some responder answers it
    // and finds it applies (`validateAction`).
    bool canSendAction(const Selector& action) const;

    Responder* delegate() const { return m_delegate.lock().get(); }
    void setDelegate(Responder* delegate) { m_delegate = weakReferenceTo(delegate); }

    // Shows `window` and runs the main loop until `stopModalWithCode` or `abortModal` (or the
    // window's destruction, which aborts); answers the code. Meanwhile other windows take no input
    // (see `Window::isBlockedByModalSession`). Runs nest; a stop ends the innermost. Main thread.
    long runModalForWindow(Window& window);
    void stopModalWithCode(long code);
    void stopModal() { stopModalWithCode(ModalResponse::Stop); }
    void abortModal() { stopModalWithCode(ModalResponse::Abort); }
    // Aborts every session, the innermost first; each run returns once the runs it holds have.
    // For an application that must end while a window waits for an answer.
    void abortAllModalSessions();
    Window* modalWindow() const;

    // The event being dispatched by a window now, or null between events.
    const Event* currentEvent() const { return m_currentEvent; }
    class CurrentEventScope {
    public:
        explicit CurrentEventScope(const Event& event) : m_previous(shared().m_currentEvent) { shared().m_currentEvent = &event; }
        ~CurrentEventScope() { shared().m_currentEvent = m_previous; }
        CurrentEventScope(const CurrentEventScope&) = delete;
        CurrentEventScope& operator=(const CurrentEventScope&) = delete;

    private:
        const Event* m_previous;
    };

    // Local event monitors see every event of this application before a window dispatches it
    // (mouse events carry the window they are for). A handler answers true to consume the event,
    // which then reaches nothing else, or false to let it pass on to later monitors and the
    // window. Monitors run in the order they were added; a monitor removed while an event is
    // being monitored (by itself or another) is not called again, one added then only sees the
    // next events. Main thread.
    using EventMonitorToken = uint64_t;
    EventMonitorToken addLocalMonitorForEvents(std::function<bool(const Event&)> handler);
    void removeMonitor(EventMonitorToken token);
    // Hands `event` to the monitors; answers whether one consumed it. Windows call this on every
    // event they are sent; hosts that must ask before an input method sees a key call it
    // themselves and deliver with `Window::dispatchEvent`.
    bool eventConsumedByLocalMonitors(const Event& event);

    // Called by windows.
    void windowCreated(Window* window);
    void windowDestroyed(Window* window);
    void setKeyWindow(Window* window);
    void setMainWindow(Window* window);

private:
    struct ModalSession {
        Window* window;
        std::optional<long> code;
        GMainLoop* loop; // runs until the session has its code
    };
    void endModalSession(ModalSession& session, long code);
    std::vector<Window*> m_windows;
    Window* m_keyWindow = nullptr;
    Window* m_mainWindow = nullptr;
    std::weak_ptr<Responder> m_delegate;
    std::vector<ModalSession*> m_modalSessions;
    const Event* m_currentEvent = nullptr;
    struct EventMonitor {
        EventMonitorToken token;
        std::shared_ptr<std::function<bool(const Event&)>> handler;
    };
    std::vector<EventMonitor> m_eventMonitors;
    EventMonitorToken m_lastMonitorToken = 0;
};

} // namespace appkit
