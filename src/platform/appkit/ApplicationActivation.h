#pragma once
// Posted on the default notification centre, without an object, each time this program becomes
// the active application (the focus came to one of our windows from another program), and each
// time it is about to stop being the active one (the focus goes to another program). The
// application object posts them from its activation handling; windows that show the state of other
// programs (the import sheet) refresh on the first, transient windows (the completion list) close
// on either.

namespace appkit {

inline constexpr const char* ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* ApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";

} // namespace appkit
