/*
 * Builds the window and fills the two public control fields, which are null until loadWindow runs.
 */
#include "app/NRProgressWindowController.h"

namespace app {

std::shared_ptr<appkit::Window> NRProgressWindowController::loadWindow()
{
    auto window = std::make_shared<appkit::Window>(graphics::Rect { 0, 0, 360, 90 }, appkit::WindowStyleTitled);
    progressIndicator = std::make_shared<appkit::ProgressIndicator>(graphics::Rect { 20, 50, 320, 20 });
    progressIndicator->setIndeterminate(false);
    // The right edge, 250 + 90 = 340, lines up with the bar's, 20 + 320.
    cancelButton = std::make_shared<appkit::Button>(graphics::Rect { 250, 12, 90, 28 });
    cancelButton->setTitle("Cancel");
    window->contentView()->addSubview(progressIndicator);
    window->contentView()->addSubview(cancelButton);
    return window;
}

} // namespace app
