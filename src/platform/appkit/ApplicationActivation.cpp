#include "platform/appkit/ApplicationActivation.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"

namespace appkit {

ApplicationActivation& ApplicationActivation::shared()
{
    static ApplicationActivation* activation = new ApplicationActivation();
    return *activation;
}

ApplicationActivation::ApplicationActivation()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    m_becameKey = foundation::ScopedObserver(center, center.addObserver(WindowDidBecomeKeyNotification, nullptr, [this](const foundation::Notification&) { keyWindowBecame(); }));
    m_resignedKey = foundation::ScopedObserver(center, center.addObserver(WindowDidResignKeyNotification, nullptr, [this](const foundation::Notification&) { keyWindowResigned(); }));
    m_active = Application::shared().keyWindow() != nullptr;
}

void ApplicationActivation::keyWindowResigned()
{
    // Focus that moves to another of our windows arrives right after the resignation: decide once
    // the main queue has run what was posted meanwhile.
    const unsigned resignation = ++m_resignations;
    dispatch::mainQueue().async([this, resignation] {
        if (resignation == m_resignations && !Application::shared().keyWindow())
            m_active = false;
    });
}

void ApplicationActivation::keyWindowBecame()
{
    ++m_resignations; // a pending resignation check no longer applies
    if (m_active)
        return;
    m_active = true;
    foundation::NotificationCenter::defaultCenter().post(ApplicationDidBecomeActiveNotification, nullptr);
}

} // namespace appkit
