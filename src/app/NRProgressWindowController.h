#pragma once
// The window that shows the progress of a long task (the runtime-library update), with a progress
// bar and a Cancel button. It adds no behaviour to its window controller: its owner drives both.

#include "platform/appkit/Button.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/appkit/WindowController.h"

#include <memory>

namespace app {

class NRProgressWindowController : public appkit::WindowController {
public:
    NRProgressWindowController() : appkit::WindowController(std::string("NRProgressWindowController")) {}

    std::shared_ptr<appkit::ProgressIndicator> progressIndicator;
    std::shared_ptr<appkit::Button> cancelButton;

protected:
    // The window's layout: the bar across the top, Cancel at the bottom right.
    std::shared_ptr<appkit::Window> loadWindow() override;
};

} // namespace app
