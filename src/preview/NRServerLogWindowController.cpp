/*
 * Fills one log view from two sources: the text the server's task runner has kept, read once when
 * the window loads, and the output notifications received from then on. Both pass through
 * appendLogText, which queues each append on the main queue. loadWindow makes the view that those
 * appends need, since one that finds no view is dropped.
 */
#include "preview/NRServerLogWindowController.h"

#include "app/process/CSTaskManager.h"
#include "platform/appkit/LogView.h"
#include "platform/dispatch/Queue.h"
#include "preview/NRServerController.h"

#include <mutex>

namespace preview {

std::shared_ptr<NRServerLogWindowController> NRServerLogWindowController::sharedInstance()
{
    // Simultaneous first callers get the same controller, and the static pointer keeps it for the
    // rest of the run.
    static std::once_flag once;
    static std::shared_ptr<NRServerLogWindowController> shared;
    std::call_once(once, [] {
        shared = std::make_shared<NRServerLogWindowController>("NRServerLogWindowController", NRServerController::sharedInstance());
    });
    return shared;
}

NRServerLogWindowController::NRServerLogWindowController(std::string windowNibName, std::shared_ptr<NRServerController> serverController)
    : appkit::WindowController(std::move(windowNibName))
    , m_serverController(std::move(serverController))
{
}

NRServerLogWindowController::~NRServerLogWindowController() = default;

std::shared_ptr<appkit::Window> NRServerLogWindowController::loadWindow()
{
    const graphics::Rect contentRect { 0, 0, 640, 400 };
    auto window = std::make_shared<appkit::Window>(contentRect, appkit::WindowStyleTitled | appkit::WindowStyleClosable
                                                                   | appkit::WindowStyleMiniaturizable | appkit::WindowStyleResizable);
    window->setTitle(kWindowTitle);
    m_logTextView = std::make_shared<appkit::LogView>(graphics::Rect { 0, 0, contentRect.width(), contentRect.height() });
    m_logTextView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    window->contentView()->addSubview(m_logTextView);
    window->center();
    return window;
}

// The stored output is queued before the observer is added, so it lands ahead of lines that arrive
// later.
void NRServerLogWindowController::windowDidLoad()
{
    // Everything the server printed before the window was first shown, its ready line included.
    if (m_serverController && m_serverController->serverTaskManager())
        appendLogText(m_serverController->serverTaskManager()->output());
    // Then every plain line of any child process; the task runner posts no JSON object lines
    // here, and the server controller posts its own log lines the same way.
    m_outputObserver = foundation::ScopedObserver(
        foundation::NotificationCenter::defaultCenter(),
        foundation::NotificationCenter::defaultCenter().addObserver(app::CSTaskManagerDidReceiveOutput, nullptr, [this](const foundation::Notification& notification) {
            // A notification without a string under "output" adds nothing.
            const foundation::Json* output = foundation::member(notification.userInfo, "output");
            if (output && output->is_string())
                appendLogText(output->get<std::string>());
        }));
}

void NRServerLogWindowController::appendLogText(const std::string& text)
{
    // The handle and a copy of the text travel with the block, as the controller and the caller's
    // string may both be gone when it runs. The handle is tested first because reading
    // m_logTextView needs a living controller.
    foundation::LifetimeHandle alive = m_lifetime.handle();
    dispatch::mainQueue().async([this, alive, text] {
        if (alive.expired() || !m_logTextView)
            return;
        m_logTextView->appendText(text);
        m_logTextView->scrollToEnd();
    });
}

} // namespace preview
