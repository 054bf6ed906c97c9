/*
 * Shows a fixed-size about window with an icon, a version, credits and two buttons that open
 * documents outside the program. loadWindow creates the views and registers the button actions,
 * and windowDidLoad then fills those views from the bundle, so it relies on the members loadWindow
 * has set. showWindow chooses a position before it hands over to the base class. Missing resources
 * do not stop the window: the affected view keeps what it had, or a click writes a line to
 * standard error.
 */
#include "welcome/QKAboutWindow.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/RichTextView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowPlacement.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Workspace.h"
#include "welcome/WebLinks.h"

#include <iostream>
#include <mutex>

namespace welcome {

QKAboutWindow& QKAboutWindow::sharedInstance()
{
    // Never destroyed: its window must not outlive the host that shows it, which goes at exit.
    static std::once_flag once;
    static std::shared_ptr<QKAboutWindow>* instance = nullptr;
    // call_once lets simultaneous first calls build a single instance; the others wait until it
    // exists.
    std::call_once(once, [] { instance = new std::shared_ptr<QKAboutWindow>(std::make_shared<QKAboutWindow>()); });
    return **instance;
}

namespace {

// A view whose origin is its top-left corner, for the window's fixed layout.
class AboutContentView : public appkit::View {
public:
    using appkit::View::View;
    // Makes y count downwards: the icon at y 40 with height 128 ends at 168, and the version label
    // at 180 starts 12 below it.
    bool isFlipped() const override { return true; }
};

} // namespace

std::shared_ptr<appkit::Window> QKAboutWindow::loadWindow()
{
    // The content view extends under the title bar, so the height of 330 includes that strip and
    // the top views start at y 40 to stay below it.
    auto window = std::make_shared<appkit::Window>(graphics::Rect { 0, 0, 560, 330 },
                                                   appkit::WindowStyleTitled | appkit::WindowStyleClosable | appkit::WindowStyleFullSizeContentView);
    window->setTitle("About Vorlen Davuve");
    window->setBackgroundColor(graphics::Color::white());
    auto content = std::make_shared<AboutContentView>(graphics::Rect { 0, 0, 560, 330 });
    window->setContentView(content);

    m_vorlenIconView = std::make_shared<appkit::ImageView>(graphics::Rect { 36, 40, 128, 128 });
    content->addSubview(m_vorlenIconView);

    // Shares the icon's centre line: 36 + 64 and 20 + 80 both give x 100. The settings below
    // reduce the field to plain, centred text that cannot be edited or selected.
    m_versionLabel = std::make_shared<appkit::TextField>(graphics::Rect { 20, 180, 160, 20 });
    m_versionLabel->setBezeled(false);
    m_versionLabel->setBordered(false);
    m_versionLabel->setDrawsBackground(false);
    m_versionLabel->setEditable(false);
    m_versionLabel->setSelectable(false);
    m_versionLabel->setAlignment(graphics::TextAlignment::Center);
    // Stays visible if the bundle has no version string.
    m_versionLabel->setStringValue("Version");
    content->addSubview(m_versionLabel);

    // Spans x 200 to 536, as do the two buttons beneath it: 200 to 360 and 376 to 536, with a gap
    // of 16.
    m_textView = std::make_shared<appkit::RichTextView>(graphics::Rect { 200, 40, 336, 220 });
    content->addSubview(m_textView);

    auto acknowledgements = std::make_shared<appkit::Button>(graphics::Rect { 200, 280, 160, 28 });
    acknowledgements->setTitle("Acknowledgements");
    acknowledgements->setTarget(this);
    acknowledgements->setAction("acknowledgmentsClicked:");
    content->addSubview(acknowledgements);
    auto license = std::make_shared<appkit::Button>(graphics::Rect { 376, 280, 160, 28 });
    license->setTitle("License Agreement");
    license->setTarget(this);
    license->setAction("licenseAgreementClicked:");
    // Without a configured web site there is no agreement to open.
    license->setEnabled(!licenseAgreementURL().empty());
    content->addSubview(license);

    // The names must equal the strings given to setAction above, as they are how a click finds its
    // method.
    addAction("acknowledgmentsClicked:", [this](appkit::Responder*) { acknowledgmentsClicked(); });
    addAction("licenseAgreementClicked:", [this](appkit::Responder*) { licenseAgreementClicked(); });
    return window;
}

void QKAboutWindow::windowDidLoad()
{
    appkit::Window* aboutWindow = window();
    // The content runs up under a clear title bar that shows only the window's buttons.
    aboutWindow->setTitlebarAppearsTransparent(true);
    aboutWindow->setTitleVisibility(appkit::WindowTitleVisibility::Hidden);
    // With the title hidden and the bar transparent, the background serves as the place to drag
    // the window by.
    aboutWindow->setMovableByWindowBackground(true);
    m_vorlenIconView->setImage(graphics::Image::named("ApplicationIcon"));
    // Without the credits file the text view simply stays as it was created.
    if (auto credits = foundation::Bundle::main().pathForResource("Credits", "rtf"))
        m_textView->readRTFFromFile(*credits);
    m_textView->setLinkTextAttributes({ graphics::Color::rgba(0.16, 0.69, 0.98, 1.0), appkit::Cursor::PointingHand });
    const auto& info = foundation::Bundle::main().infoDictionary();
    auto version = info.find("CFBundleShortVersionString");
    // Checking the type as well as the presence keeps get from throwing on an entry that is not a
    // string.
    if (version != info.end() && version->is_string())
        m_versionLabel->setStringValue(version->get<std::string>());
}

void QKAboutWindow::showWindow(appkit::Responder* sender)
{
    // Only a hidden window is centred, so asking for it again while it is open leaves it where the
    // user moved it.
    if (appkit::Window* aboutWindow = window(); aboutWindow && !aboutWindow->isVisible()) {
        appkit::Application& application = appkit::Application::shared();
        // Prefers the key window and falls back to the main one; the result is null when there is
        // neither.
        appkit::Window* active = application.keyWindow() ? application.keyWindow() : application.mainWindow();
        appkit::centerOver(*aboutWindow, active);
    }
    appkit::WindowController::showWindow(sender);
}

void QKAboutWindow::acknowledgmentsClicked()
{
    if (auto file = foundation::Bundle::main().pathForResource("Acknowledgements", "md"))
        foundation::Workspace::openFile(*file);
    else
        std::cerr << "The acknowledgements are missing from the resources" << std::endl;
}

void QKAboutWindow::licenseAgreementClicked()
{
    // Read again on each click, since the button's enabled state was set once, when the window was
    // loaded, and the action can also be reached by name.
    std::string url = licenseAgreementURL();
    if (url.empty()) {
        std::cerr << "No web site is configured for the licence agreement" << std::endl;
        return;
    }
    foundation::Workspace::openURL(url);
}

} // namespace welcome
