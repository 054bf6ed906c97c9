/*
 * Blocks the caller until an alert shown on a window is answered, by giving its buttons an action
 * that ends a nested modal run. On the main thread the run happens directly. From another thread
 * it is queued there, and the caller waits on a future for the code.
 */
#include "platform/appkit/AlertSynchronousSheet.h"

#include "platform/appkit/Application.h"
#include "platform/dispatch/Queue.h"

#include <algorithm>
#include <future>

namespace appkit {

namespace {

constexpr const char* kStopAction = "BE_stopSynchronousSheet:";

long runOnMainThread(appkit::Alert& alert, appkit::Window* window)
{
    appkit::Application& application = appkit::Application::shared();
    // 1. Every button stops the modal run with its own code.
    alert.addAction(kStopAction, [&alert, &application](appkit::Responder* sender) {
        // The position at the time of the click gives the code: the third button answers 1000 + 2
        // = 1002.
        std::vector<appkit::Button*> current = alert.buttons();
        auto found = std::find(current.begin(), current.end(), sender);
        if (found != current.end())
            application.stopModalWithCode(appkit::ModalResponse::FirstButton + long(found - current.begin()));
    });
    // Must precede the loop: layout adds an "OK" button to an alert without any, and that button
    // needs this action too.
    appkit::Window& sheet = alert.window();
    for (appkit::Button* button : alert.buttons()) {
        button->setTarget(&alert);
        button->setAction(kStopAction);
    }
    // 2. The sheet on the window; 3. the modal run; 4. the sheet ends and goes away.
    if (window)
        window->beginSheet(sheet);
    long code = application.runModalForWindow(sheet);
    if (window)
        window->endSheet(sheet, code);
    sheet.orderOut();
    return code;
}

} // namespace

long runModalSheetForWindow(appkit::Alert& alert, appkit::Window& window)
{
    if (dispatch::isMainThread())
        return runOnMainThread(alert, &window);
    std::promise<long> result;
    // Capturing by reference works because this frame stays blocked in `get` until the value is
    // set.
    dispatch::mainQueue().async([&] { result.set_value(runOnMainThread(alert, &window)); });
    return result.get_future().get();
}

long runModalSheet(appkit::Alert& alert)
{
    appkit::Window* main = appkit::Application::shared().mainWindow();
    if (dispatch::isMainThread())
        return runOnMainThread(alert, main);
    std::promise<long> result;
    dispatch::mainQueue().async([&] { result.set_value(runOnMainThread(alert, main)); });
    return result.get_future().get();
}

} // namespace appkit
