/*
 * Builds the welcome window, picks its first screen from the stored user defaults, and routes its
 * buttons, menu items and keys to actions. make() constructs and centres the window, then
 * awakeFromNib sets up the panel and loadUI fills it. Actions are registered by name in the
 * constructor, before any view exists. Opening and creating projects goes through the shared
 * documents() object, and the startup choice lives in the user defaults, not in the window.
 */
#include "welcome/WelcomeWindow.h"

#include "platform/appkit/FieldEditor.h"
#include "platform/appkit/ViewAnimator.h"
#include "platform/appkit/WindowBackend.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ColorExtras.h"
#include "welcome/Welcome.h"
#include "welcome/WelcomeControllerConstants.h"
#include "welcome/WelcomeWindowController.h"
#include "welcome/controls/WelcomeWindowBackgroundView.h"
#include "welcome/controls/WelcomeWindowShowOnStartupButton.h"

namespace welcome {

using foundation::Json;
using foundation::UserDefaults;
using Keys = WelcomeControllerConstants;

// Returns nothing to cancel the call with, so a closure that uses a window must keep it alive or
// check that it still exists.
void delay(double seconds, std::function<void()> closure)
{
    dispatch::after(dispatch::Seconds(seconds), std::move(closure));
}

std::shared_ptr<WelcomeWindow> WelcomeWindow::make()
{
    auto window = std::make_shared<WelcomeWindow>(graphics::Rect { 0, 0, kWidth, kHeight }, appkit::WindowStyleBorderless);
    window->center();
    // Runs after make_shared because no shared_ptr to the window exists while its constructor is
    // still running.
    window->awakeFromNib();
    return window;
}

WelcomeWindow::WelcomeWindow(graphics::Rect contentRect, uint32_t styleMask)
    : appkit::Window(contentRect, styleMask)
    , m_flippedView(std::make_shared<FlippedView>())
{
    // Not opaque: outside the rounded panel the window is transparent.
    setOpaque(false);
    registerActions();
}

// The closures capture a plain this, so they must not be called once the window is gone.
void WelcomeWindow::registerActions()
{
    addAction("getStartedButtonPressed", [this](appkit::Responder*) { getStartedButtonPressed(); });
    addAction("skipButtonPressed", [this](appkit::Responder*) { skipButtonPressed(); });
    addAction("close", [this](appkit::Responder*) { close(); });
    addAction("performClose:", [this](appkit::Responder*) { performClose(); });
    addAction("toolbarDocs:", [this](appkit::Responder*) { toolbarDocs(); });
    addAction("openFile", [this](appkit::Responder*) { openFile(); });
    addAction("newPrototype", [this](appkit::Responder*) { newPrototype(); });
    addAction("handleDoubleClick:", [this](appkit::Responder*) { handleDoubleClick(); });
    addAction("insertNewline:", [this](appkit::Responder*) { insertNewline(); });
    addAction("toggleShowOnStartup:", [this](appkit::Responder* sender) {
        // The handler needs the button itself to update its tick; any other sender, or none,
        // changes nothing.
        if (auto* button = dynamic_cast<WelcomeWindowShowOnStartupButton*>(sender))
            toggleShowOnStartup(*button);
    });
}

void WelcomeWindow::awakeFromNib()
{
    // A second call would add the views again on top of the first set.
    if (m_loaded)
        return;
    m_loaded = true;
    setOpaque(false);
    setBackgroundColor(graphics::Color::clear());
    setHasShadow(true);
    setMovableByWindowBackground(true);
    m_backgroundView = std::make_shared<WelcomeWindowBackgroundView>(graphics::Rect { 0, 0, frame().width(), frame().height() });
    setContentView(m_backgroundView);
    m_flippedView->setFrame(m_backgroundView->bounds());
    m_backgroundView->addSubview(m_flippedView);
    // The layer is requested before the lines below dereference it. masksToBounds makes the
    // rounded corners clip the content as well as the background.
    m_flippedView->setWantsLayer(true);
    m_flippedView->layer()->cornerRadius = 6.0;
    m_flippedView->layer()->masksToBounds = true;
    m_flippedView->layer()->backgroundColor = graphics::colorWithHexColorString("19191B");
    loadUI();
}

namespace {

// Accepts a boolean or a number: true and 1 give true, while 0, a missing value and the string
// "true" give false.
bool storedBool(const std::optional<Json>& value)
{
    return value && ((value->is_boolean() && value->get<bool>()) || (value->is_number() && value->get<double>() != 0));
}

} // namespace

void WelcomeWindow::loadUI()
{
    auto& defaults = UserDefaults::standard();
    bool contactSent = storedBool(defaults.objectForKey(Keys::WelcomeWindowUserContactSucces));
    auto email = defaults.objectForKey(Keys::WelcomeWindowUserEmail);
    bool addressStored = email && email->is_string();
    auto skips = defaults.objectForKey(Keys::WelcomeWindowSkipCount);
    // The skips are stored as an array and counted by its length; a value of another type counts
    // as 0. With two entries the sign-up screen still shows, with three the main screen does.
    size_t skipCount = skips && skips->is_array() ? skips->size() : 0;
    if (contactSent || addressStored || skipCount > 2)
        buildMainScreen();
    else
        buildSignupScreen();
}

// Every part is added with animation off, since this screen is the first thing shown and replaces
// nothing.
void WelcomeWindow::buildMainScreen()
{
    addRecentsSidebar(false);
    addWelcomeText(false);
    addExamples(false);
    addCloseButton(false);
    addColumns(false);
}

void WelcomeWindow::keepOnScreen()
{
    // The visible frame of the screen the window is on, compared by its edges (a screen beside
    // the main one does not start at 0).
    graphics::Rect visible = appkit::screenFrameHolding(frame());
    // Without a visible frame there is nothing to compare with, so the window stays where it is.
    if (visible.isEmpty())
        return;
    graphics::Rect window = frame();
    // Touching an edge is allowed. On a screen spanning x 1920 to 3840, a window at 2000 ends at
    // 2808 and stays; at 3200 it would end at 4008 and is centred.
    if (window.minX() < visible.minX() || window.maxX() > visible.maxX() || window.minY() < visible.minY() || window.maxY() > visible.maxY())
        center();
}

void WelcomeWindow::showWelcome()
{
    // The list is reloaded and the position settled before the window comes to the front, so
    // neither changes in view.
    reload();
    keepOnScreen();
    makeKeyAndOrderFront();
}

bool WelcomeWindow::validateMenuItem(const std::string& action) const
{
    // Other action names answer false, including those registered above.
    return action == "performClose:" || action == "toolbarDocs:";
}

void WelcomeWindow::performClose() { close(); }

void WelcomeWindow::toolbarDocs() { documents().showDocumentation(); }

void WelcomeWindow::newPrototype()
{
    close();
    documents().newDocument();
}

void WelcomeWindow::openFile()
{
    // Closing comes first because openDocument may bring the welcome window back; a close
    // afterwards would hide it again.
    close();
    documents().openDocument();
}

void WelcomeWindow::insertNewline() { openRecentFile(); }

void WelcomeWindow::toggleShowOnStartup(WelcomeWindowShowOnStartupButton& button)
{
    auto& defaults = UserDefaults::standard();
    // Flips the stored value, not the button's state. As an unset choice reads as true, the first
    // toggle stores false.
    defaults.setBool(Keys::WelcomeWindowShowOnStartup, !WelcomeWindowController::shouldShowOnStartup());
    defaults.synchronize();
    // Reads the setting back, so the tick shows what is stored.
    button.setState(WelcomeWindowController::shouldShowOnStartup() ? CheckboxState::Checked : CheckboxState::Unchecked);
}

void WelcomeWindow::keyDown(const appkit::Event& event)
{
    auto interpreted = appkit::FieldEditor::interpretKeyEvent(event);
    if (auto* command = std::get_if<appkit::FieldEditor::Command>(&interpreted)) {
        // Both Return commands open the selected recent project; other keys, and plain text, go on
        // to the base class.
        if (command->selector == "insertNewline:" || command->selector == "insertNewlineIgnoringFieldEditor:") {
            insertNewline();
            return;
        }
    }
    appkit::Window::keyDown(event);
}

appkit::FieldEditor* WelcomeWindow::fieldEditor(bool createIfNeeded)
{
    appkit::FieldEditor* editor = appkit::Window::fieldEditor(createIfNeeded);
    // May be null when createIfNeeded is false. The colour is set on every request, so an editor
    // that already existed gets it too.
    if (editor)
        editor->setInsertionPointColor(graphics::Color::white());
    return editor;
}

} // namespace welcome
