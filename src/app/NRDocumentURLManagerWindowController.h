#pragma once
// The progress window of a link being opened: the link, a spinner or bar, and Cancel. Alerts run
// as modal alerts of their own.

#include "app/NRDocumentURLManager.h"

#include "platform/appkit/Button.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/WindowController.h"

namespace app {

class NRDocumentURLManagerWindowController : public appkit::WindowController, public DocumentURLManagerWindow {
public:
    NRDocumentURLManagerWindowController();

    std::shared_ptr<appkit::ProgressIndicator> progressIndicator;
    std::shared_ptr<appkit::TextField> urlTextField;
    std::shared_ptr<appkit::Button> cancelButton;

    void show(const std::string& link, std::function<void()> cancel) override;
    void showIndeterminateProgress() override;
    void showProgress(double fraction) override;
    void close() override;
    void runAlert(const AlertContent& alert) override;

protected:
    std::shared_ptr<appkit::Window> loadWindow() override;

private:
    std::function<void()> m_cancel;
};

} // namespace app
