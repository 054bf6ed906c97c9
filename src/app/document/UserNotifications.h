#pragma once
// Notifications shown by the desktop on the application's behalf. The application delivers them
// through the desktop's notification service; clicking one hands its "url" back to the
// application. Tests use a fake.

#include "platform/foundation/Json.h"

#include <string>

namespace app {

struct UserNotification {
    std::string title;
    std::string informativeText;
    // Handed back when the user clicks the notification ({"url": link}).
    foundation::Json userInfo = foundation::Json::object();
    bool playsDefaultSound = true;
};

class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;
    // Shows the notification now.
    virtual void deliverNotification(const UserNotification& notification) = 0;
};

} // namespace app
