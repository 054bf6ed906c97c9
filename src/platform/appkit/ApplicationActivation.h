#pragma once
// Posted on the default notification centre, without an object, each time this program becomes
// the active application (the focus came to one of our windows from another program). The
// application object posts it from its did-become-active handling; windows that show the state
// of other programs (the import sheet) refresh on it.

namespace appkit {

inline constexpr const char* ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";

} // namespace appkit
