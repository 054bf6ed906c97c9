#pragma once
// Posted on the default notification centre, without an object, when the application is about to
// quit, before it waits for its children. Owners of helper programs (the sharing upload, the import
// exporters) stop their child when they hear it, so that no child outlives the application.

namespace app {

inline constexpr const char* NRApplicationWillTerminateNotification = "NRApplicationWillTerminateNotification";

} // namespace app
