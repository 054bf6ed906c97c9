#include "platform/appkit/Application.h"

#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"

#include <algorithm>

namespace appkit {

Application& Application::shared()
{
    static Application* application = new Application(); // lives as long as the process
    return *application;
}

Responder* Application::targetForAction(const Selector& action) const
{
    auto chainFrom = [&](Window* window) -> Responder* {
        if (!window)
            return nullptr;
        Responder* start = window->firstResponder() ? window->firstResponder() : window;
        for (Responder* r = start; r; r = r->nextResponder()) {
            if (r->respondsToAction(action))
                return r;
        }
        // The window ends every chain that starts inside it.
        return window->respondsToAction(action) ? window : nullptr;
    };
    if (Responder* r = chainFrom(m_keyWindow))
        return r;
    if (m_mainWindow != m_keyWindow) {
        if (Responder* r = chainFrom(m_mainWindow))
            return r;
    }
    if (respondsToAction(action))
        return const_cast<Application*>(this);
    if (Responder* d = delegate(); d && d->respondsToAction(action))
        return d;
    return nullptr;
}

bool Application::sendAction(const Selector& action, Responder* target, Responder* sender)
{
    if (action.empty())
        return false;
    // The receiver and the sender stay alive until the action has returned, even when the action
    // drops their last owner (a button whose action closes its window or removes the button).
    std::shared_ptr<Responder> keepSender = sender ? sender->protectDuringCall() : nullptr;
    Responder* receiver = target ? target : targetForAction(action);
    if (!receiver)
        return false;
    std::shared_ptr<Responder> keepReceiver = receiver->protectDuringCall();
    return receiver->performAction(action, sender);
}

long Application::runModalForWindow(Window& window)
{
    ModalSession session { &window, std::nullopt };
    m_modalSessions.push_back(&session);
    window.makeKeyAndOrderFront();
    dispatch::runMainLoopUntil([&] { return session.code.has_value(); }, dispatch::Seconds(1e9));
    m_modalSessions.erase(std::find(m_modalSessions.begin(), m_modalSessions.end(), &session));
    return *session.code;
}

void Application::stopModalWithCode(long code)
{
    if (!m_modalSessions.empty() && !m_modalSessions.back()->code)
        m_modalSessions.back()->code = code;
}

Window* Application::modalWindow() const { return m_modalSessions.empty() ? nullptr : m_modalSessions.back()->window; }

void Application::windowCreated(Window* window) { m_windows.push_back(window); }

void Application::windowDestroyed(Window* window)
{
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    if (m_keyWindow == window)
        m_keyWindow = nullptr;
    if (m_mainWindow == window)
        m_mainWindow = nullptr;
    for (ModalSession* session : m_modalSessions) {
        if (session->window == window && !session->code)
            session->code = ModalResponse::Abort;
    }
}

void Application::setKeyWindow(Window* window)
{
    if (m_keyWindow == window)
        return;
    Window* previous = m_keyWindow;
    m_keyWindow = window;
    if (previous)
        previous->resignedKeyFromHost();
}

void Application::setMainWindow(Window* window) { m_mainWindow = window; }

} // namespace appkit
