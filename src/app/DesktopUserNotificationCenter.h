#pragma once
// The application's user notifications, shown by the desktop's notification service. Clicking
// one opens its "url" in the user's browser.

#include "app/document/UserNotifications.h"

#include "platform/foundation/DesktopNotifications.h"

#include <functional>
#include <string>

namespace app {

class DesktopUserNotificationCenter : public UserNotificationCenter {
public:
    // `openURL` gets the "url" of a clicked notification; by default the workspace opens it.
    explicit DesktopUserNotificationCenter(std::function<void(const std::string& url)> openURL = {});

    void deliverNotification(const UserNotification& notification) override;

private:
    foundation::DesktopNotifications m_notifications;
};

} // namespace app
