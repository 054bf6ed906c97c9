/*
 * Builds a small fixed-size window in code and drives its link label, progress bar and Cancel
 * button for whoever opens a link. The views come into being in loadWindow(), so the methods that
 * touch them first call window() or check that it is loaded. The cancel function handed to show()
 * is kept and reached through the "cancel:" action.
 */
#include "app/NRDocumentURLManagerWindowController.h"

#include "platform/appkit/Alert.h"

namespace app {

NRDocumentURLManagerWindowController::NRDocumentURLManagerWindowController()
    : appkit::WindowController(std::string("NRDocumentURLManager"))
{
    // Calls a copy of the function, so it stays alive even if cancelling replaces m_cancel; before
    // the first show() a click does nothing.
    addAction("cancel:", [this](appkit::Responder*) {
        if (auto cancel = m_cancel)
            cancel();
    });
}

std::shared_ptr<appkit::Window> NRDocumentURLManagerWindowController::loadWindow()
{
    auto window = std::make_shared<appkit::Window>(graphics::Rect { 0, 0, 420, 110 }, appkit::WindowStyleTitled);
    urlTextField = appkit::TextField::labelWithString("");
    urlTextField->setFrame(graphics::Rect { 20, 74, 380, 18 });
    progressIndicator = std::make_shared<appkit::ProgressIndicator>(graphics::Rect { 20, 48, 380, 20 });
    cancelButton = std::make_shared<appkit::Button>(graphics::Rect { 310, 10, 90, 28 });
    cancelButton->setTitle("Cancel");
    cancelButton->setTarget(this);
    cancelButton->setAction("cancel:");
    window->contentView()->addSubview(urlTextField);
    window->contentView()->addSubview(progressIndicator);
    window->contentView()->addSubview(cancelButton);
    return window;
}

void NRDocumentURLManagerWindowController::show(const std::string& link, std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    // Asking for the window creates the views, so this must come before the label is filled in.
    appkit::Window* shown = window();
    urlTextField->setStringValue(link);
    showIndeterminateProgress();
    shown->center();
    shown->makeKeyAndOrderFront();
}

void NRDocumentURLManagerWindowController::showIndeterminateProgress()
{
    // Called for its effect of loading the window; the indicator is null until then.
    window();
    progressIndicator->setIndeterminate(true);
    progressIndicator->startAnimation();
}

void NRDocumentURLManagerWindowController::showProgress(double fraction)
{
    window();
    progressIndicator->setMinValue(0);
    progressIndicator->setMaxValue(1);
    progressIndicator->setIndeterminate(false);
    progressIndicator->setDoubleValue(fraction);
}

void NRDocumentURLManagerWindowController::close()
{
    // A window that was never loaded has no indicator to stop.
    if (isWindowLoaded())
        progressIndicator->stopAnimation();
    appkit::WindowController::close();
}

void NRDocumentURLManagerWindowController::runAlert(const AlertContent& content)
{
    appkit::Alert alert;
    alert.setMessageText(content.message);
    alert.setInformativeText(content.informativeText);
    alert.setAlertStyle(content.style == AlertContent::Style::Critical        ? appkit::Alert::Style::Critical
                            : content.style == AlertContent::Style::Warning ? appkit::Alert::Style::Warning
                                                                            : appkit::Alert::Style::Informational);
    // Buttons are added in the order given, which sets their positions in the alert.
    for (const auto& button : content.buttons)
        alert.addButtonWithTitle(button);
    alert.runModal();
}

} // namespace app
