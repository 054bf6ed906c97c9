#pragma once
// The Server Log window: what the local preview server and every other child process print, in a
// read-only monospace log. One window per application. Until the window first loads nothing is
// listened to; when it loads it catches up with everything the server printed so far, then shows
// each plain output line of any child process as it arrives (JSON object lines are messages for
// the application, not log text). The log keeps the newest lines within its bound.

#include "platform/appkit/WindowController.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <string>

namespace appkit {
class LogView;
}

namespace preview {

class NRServerController;

class NRServerLogWindowController final : public appkit::WindowController {
public:
    // The window's title, as alerts about the server name it.
    static constexpr const char* kWindowTitle = "Server Log";

    // The application's one controller, over the shared server controller.
    static std::shared_ptr<NRServerLogWindowController> sharedInstance();

    explicit NRServerLogWindowController(std::string windowNibName, std::shared_ptr<NRServerController> serverController);
    ~NRServerLogWindowController() override;

    const std::shared_ptr<NRServerController>& serverController() const { return m_serverController; }
    // The log view; null until the window has loaded.
    appkit::LogView* logTextView() const { return m_logTextView.get(); }

    // Appends `text` to the log from the main queue, later, and scrolls to its end. Safe to call
    // from any thread.
    void appendLogText(const std::string& text);

protected:
    std::shared_ptr<appkit::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    std::shared_ptr<NRServerController> m_serverController;
    std::shared_ptr<appkit::LogView> m_logTextView;
    foundation::ScopedObserver m_outputObserver;
    // Lets a queued append find out whether this controller still exists.
    foundation::Lifetime m_lifetime;
};

} // namespace preview
