#pragma once
// Notifications shown by the desktop's notification service (org.freedesktop.Notifications on the
// session bus). A click on one (its default action) is handed back with the argument it was
// delivered with. Without a session bus or a service, notifications are dropped (and logged).

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace foundation {

class DesktopNotifications {
public:
    struct Content {
        std::string title;
        std::string body;
        // Handed to the activation handler when the user clicks the notification.
        std::string activationArgument;
        bool playsDefaultSound = true;
    };

    // `activated` runs on the main thread for a click on a notification delivered here.
    // Make it on the main thread.
    explicit DesktopNotifications(std::string applicationName, std::function<void(const std::string& argument)> activated);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Shows the notification; returns at once.
    void deliver(const Content& content);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace foundation
