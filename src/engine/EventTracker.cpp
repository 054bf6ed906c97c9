/*
 * Holds the one installed tracker in a function-local static, empty at first; callers borrow a raw
 * pointer without sharing ownership.
 */
#include "engine/EventTracker.h"

namespace engine {

namespace {
std::shared_ptr<EventTracker>& installedTracker()
{
    static std::shared_ptr<EventTracker> tracker;
    return tracker;
}
}

EventTracker* eventTracker() { return installedTracker().get(); }

void setEventTracker(std::shared_ptr<EventTracker> tracker) { installedTracker() = std::move(tracker); }

} // namespace engine
