#include "welcome/WelcomeAlert.h"

#include "platform/appkit/Alert.h"

#include <memory>

namespace welcome {

void showWelcomeAlert(appkit::Window& window, const std::string& message, const std::string& reason)
{
    if (window.attachedSheet())
        return; // One alert at a time; the one shown already explains.
    auto alert = std::make_shared<appkit::Alert>();
    alert->setMessageText(message);
    alert->setInformativeText(reason);
    alert->addButtonWithTitle("OK");
    // The alert lives until its sheet ends.
    alert->beginSheetModalForWindow(window, [alert](long) mutable { alert.reset(); });
}

} // namespace welcome
