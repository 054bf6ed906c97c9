#include "platform/appkit/Application.h"

#include "platform/appkit/Window.h"
#include "platform/foundation/Assertions.h"

#include <glib.h>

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

bool Application::canSendAction(const Selector& action) const
{
    Responder* receiver = action.empty() ? nullptr : targetForAction(action);
    return receiver && receiver->validateAction(action);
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
    VD_ASSERT_MAIN_THREAD();
    // The session runs the main context's own loop (the one GTK's input comes through too) and
    // sleeps until an event arrives; ending the session quits this loop, which makes it return.
    GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
    ModalSession session { &window, std::nullopt, loop };
    m_modalSessions.push_back(&session);
    window.makeKeyAndOrderFront();
    if (!session.code) // it may have ended while the window came up
        g_main_loop_run(loop);
    m_modalSessions.erase(std::find(m_modalSessions.begin(), m_modalSessions.end(), &session));
    g_main_loop_unref(loop);
    VD_ASSERT(session.code.has_value(), "a modal loop returned without an end of its session");
    return *session.code;
}

void Application::endModalSession(ModalSession& session, long code)
{
    if (session.code)
        return;
    session.code = code;
    g_main_loop_quit(session.loop);
}

void Application::stopModalWithCode(long code)
{
    VD_ASSERT_MAIN_THREAD();
    if (!m_modalSessions.empty())
        endModalSession(*m_modalSessions.back(), code);
}

void Application::abortAllModalSessions()
{
    VD_ASSERT_MAIN_THREAD();
    for (auto session = m_modalSessions.rbegin(); session != m_modalSessions.rend(); ++session)
        endModalSession(**session, ModalResponse::Abort);
}

Window* Application::modalWindow() const { return m_modalSessions.empty() ? nullptr : m_modalSessions.back()->window; }

Application::EventMonitorToken Application::addLocalMonitorForEvents(std::function<bool(const Event&)> handler)
{
    VD_ASSERT_MAIN_THREAD();
    EventMonitorToken token = ++m_lastMonitorToken;
    m_eventMonitors.push_back({ token, std::make_shared<std::function<bool(const Event&)>>(std::move(handler)) });
    return token;
}

void Application::removeMonitor(EventMonitorToken token)
{
    VD_ASSERT_MAIN_THREAD();
    std::erase_if(m_eventMonitors, [token](const EventMonitor& monitor) { return monitor.token == token; });
}

bool Application::eventConsumedByLocalMonitors(const Event& event)
{
    VD_ASSERT_MAIN_THREAD();
    if (m_eventMonitors.empty())
        return false;
    // Handlers may add and remove monitors (their own included): walk a copy, skip the removed,
    // and keep each handler alive while it runs. The event is the current one meanwhile.
    CurrentEventScope current(event);
    std::vector<EventMonitor> monitors = m_eventMonitors;
    for (const EventMonitor& monitor : monitors) {
        bool installed = std::any_of(m_eventMonitors.begin(), m_eventMonitors.end(), [&](const EventMonitor& m) { return m.token == monitor.token; });
        if (installed && monitor.handler && *monitor.handler && (*monitor.handler)(event))
            return true;
    }
    return false;
}

void Application::windowCreated(Window* window) { m_windows.push_back(window); }

void Application::windowDestroyed(Window* window)
{
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    if (m_keyWindow == window)
        m_keyWindow = nullptr;
    if (m_mainWindow == window)
        m_mainWindow = nullptr;
    for (ModalSession* session : m_modalSessions) {
        if (session->window == window)
            endModalSession(*session, ModalResponse::Abort);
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
