#pragma once
// Names of the application-wide notifications that belong to no one class.

#include <string>

namespace engine {

class NotificationName {
public:
    // "VorlenRefreshNotification": posted with no object after each reload of the preview page;
    // sources that cache project files read them again.
    static const std::string& VorlenRefresh();
    // "HideActionsNotification": posted with no object before a save and when a document window
    // stops being key; the editor's text actions hide.
    static const std::string& HideActions();
};

} // namespace engine
