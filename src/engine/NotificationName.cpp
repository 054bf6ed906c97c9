/*
 * Keeps each name as a function-local static, built on first call and returned by reference to
 * every caller.
 */
#include "engine/NotificationName.h"

namespace engine {

const std::string& NotificationName::VorlenRefresh()
{
    static const std::string name = "VorlenRefreshNotification";
    return name;
}

const std::string& NotificationName::HideActions()
{
    static const std::string name = "HideActionsNotification";
    return name;
}

} // namespace engine
