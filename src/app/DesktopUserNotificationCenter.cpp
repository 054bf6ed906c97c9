/*
 * Turns the application's notifications into desktop ones. The "url" of the user info travels as
 * the activation argument and comes back to the constructor's callback on a click, which hands it
 * to the given opener or else to the workspace.
 */
#include "app/DesktopUserNotificationCenter.h"

#include "platform/foundation/Workspace.h"

namespace app {

DesktopUserNotificationCenter::DesktopUserNotificationCenter(std::function<void(const std::string& url)> openURL)
    : m_notifications("Vorlen Davuve", [openURL = std::move(openURL)](const std::string& url) {
        if (url.empty())
            return;
        if (openURL)
            openURL(url);
        else
            foundation::Workspace::openURL(url);
    })
{
}

void DesktopUserNotificationCenter::deliverNotification(const UserNotification& notification)
{
    foundation::DesktopNotifications::Content content;
    content.title = notification.title;
    content.body = notification.informativeText;
    content.playsDefaultSound = notification.playsDefaultSound;
    // A missing or non-text "url" leaves the argument unset.
    if (const foundation::Json* url = foundation::member(notification.userInfo, "url"); url && url->is_string())
        content.activationArgument = url->get<std::string>();
    m_notifications.deliver(content);
}

} // namespace app
