#pragma once
// Tells when this program becomes the active application again: the desktop moved the keyboard
// focus from other programs (or from nowhere) to one of our windows. Posted on the default centre
// as `ApplicationDidBecomeActiveNotification`, without an object, once per activation; moving the
// focus between our own windows is no activation.

#include "platform/foundation/NotificationCenter.h"

namespace appkit {

inline constexpr const char* ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";

class ApplicationActivation {
public:
    // Starts watching the key window; the application calls it once at launch.
    static ApplicationActivation& shared();

    bool isActive() const { return m_active; }

private:
    ApplicationActivation();
    void keyWindowResigned();
    void keyWindowBecame();

    bool m_active = false;
    unsigned m_resignations = 0;
    foundation::ScopedObserver m_becameKey;
    foundation::ScopedObserver m_resignedKey;
};

} // namespace appkit
