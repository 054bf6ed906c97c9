#pragma once
// The about window: the application icon, the version, the credits as rich text with clickable
// links, and buttons for the acknowledgements and the licence agreement. One per process.

#include "platform/appkit/WindowController.h"

namespace appkit { class ImageView; class RichTextView; class TextField; }

namespace welcome {

class QKAboutWindow : public appkit::WindowController {
public:
    // Made on first use, once, and kept for the life of the process.
    static QKAboutWindow& sharedInstance();
    QKAboutWindow() : appkit::WindowController(std::string("QKAboutWindow")) {}

    appkit::ImageView* vorlenIconView() const { return m_vorlenIconView.get(); }
    appkit::RichTextView* textView() const { return m_textView.get(); }
    appkit::TextField* versionLabel() const { return m_versionLabel.get(); }

    // Shows the window; a window not shown yet comes up centred over the window the user works
    // in (on the screen when there is none).
    void showWindow(appkit::Responder* sender) override;

    // Opens "Acknowledgements.md" with its default application.
    void acknowledgmentsClicked();
    // Opens the licence agreement in the default browser (nothing when no web site is configured).
    void licenseAgreementClicked();

protected:
    std::shared_ptr<appkit::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    std::shared_ptr<appkit::ImageView> m_vorlenIconView;
    std::shared_ptr<appkit::RichTextView> m_textView;
    std::shared_ptr<appkit::TextField> m_versionLabel;
};

} // namespace welcome
