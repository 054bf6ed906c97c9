// The sign-up screen of the welcome window: what it shows, the address rule, Get Started, Skip,
// the shake, and the transition into the main screen.

#include "welcome/WelcomeWindow.h"

#include "platform/appkit/TextField.h"
#include "platform/appkit/ViewAnimator.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/ColorExtras.h"
#include "welcome/Welcome.h"
#include "welcome/WelcomeControllerConstants.h"
#include "welcome/WelcomeWindowController.h"
#include "welcome/WelcomeWindowRecentsTableView.h"
#include "welcome/controls/AntiAliasedLabel.h"
#include "welcome/controls/DraggableImageView.h"
#include "welcome/controls/FontWeight.h"
#include "welcome/controls/SimpleButton.h"
#include "welcome/controls/WelcomeWindowEmailCourseButton.h"
#include "welcome/controls/WelcomeWindowRoundedTextFieldView.h"

#include <glib.h>

#include <map>
#include <regex>

namespace welcome {

using foundation::Json;
using foundation::UserDefaults;
using graphics::colorWithHexColorString;
using Keys = WelcomeControllerConstants;

namespace {

// The current UTC time as ISO 8601 text, or an empty string if formatting fails. GLib hands over
// ownership of both the time and the text, so both are released here, after the text has been
// copied.
std::string currentDate()
{
    GDateTime* now = g_date_time_new_now_utc();
    gchar* text = g_date_time_format_iso8601(now);
    std::string date = text ? text : "";
    g_free(text);
    g_date_time_unref(now);
    return date;
}

// Appends the current date to the array under `key` (a new array when there is none) and answers
// the number of dates now stored.
size_t appendDate(const std::string& key)
{
    auto& defaults = UserDefaults::standard();
    auto stored = defaults.objectForKey(key);
    // A stored value that is not an array counts as none and is overwritten by the new array.
    Json dates = stored && stored->is_array() ? *stored : Json::array();
    dates.push_back(currentDate());
    defaults.setObject(key, dates);
    defaults.synchronize();
    return dates.size();
}

// Spaces and tabs off both ends; line ends stay.
std::string trimmedWhitespace(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Spaces, tabs and line ends off both ends: what is stored.
std::string trimmedWhitespaceAndNewlines(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n\v\f");
    // Text of nothing but blanks has no first character to keep; without this return, substr would
    // get npos as its start and throw.
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(begin, end - begin + 1);
}

} // namespace

// Records the showing before any view is built, so each call counts as one more: the first ever
// reports 1, the next 2. The views go into m_flippedView, which must exist by then.
void WelcomeWindow::buildSignupScreen()
{
    size_t shown = appendDate(Keys::WelcomeWindowSignupShown);
    analytics().track("app.welcome.signup.shown", Json { { "count", shown } });
    analytics().trackEvent("app.welcome.signup.shown", double(shown));
    addVorlenIcon();
    addSignupText();
    addEmailTextFields();
    addEmailCourseCheckBoxButton();
    addSkipButton();
}

void WelcomeWindow::addVorlenIcon()
{
    m_appIconImageView = std::make_shared<DraggableImageView>(graphics::Rect { 140, 104, 128, 128 });
    m_appIconImageView->setImage(graphics::Image::named("ApplicationIcon"));
    m_flippedView->addSubview(m_appIconImageView);
}

void WelcomeWindow::addSignupText()
{
    m_signupText = std::make_shared<DraggableImageView>(graphics::Rect { 312, 104, 344, 110 });
    m_signupText->setImage(graphics::Image::named("welcome-window-copy"));
    m_flippedView->addSubview(m_signupText);
}

void WelcomeWindow::addEmailTextFields()
{
    graphics::Rect nameFrame { 112, 312, 184, 40 };
    m_nameInputField = std::make_shared<WelcomeWindowRoundedTextFieldView>(nameFrame, "Full Name");
    m_flippedView->addSubview(m_nameInputField);
    // One column plus its gap, 184 + 16 = 200, which puts the name, the email and the button at x
    // = 112, 312 and 512.
    double step = nameFrame.width() + 16;
    m_emailInputField = std::make_shared<WelcomeWindowRoundedTextFieldView>(graphics::Rect { nameFrame.minX() + step, nameFrame.minY(), 184, 40 }, "Email");
    m_flippedView->addSubview(m_emailInputField);
    m_getStartedButton = std::make_shared<SimpleButton>(graphics::Rect { nameFrame.minX() + 2 * step, nameFrame.minY(), 184, 40 });
    m_getStartedButton->backgroundColor(colorWithHexColorString("28AFFA"), SimpleButtonState::Normal);
    m_getStartedButton->backgroundColor(graphics::Color::rgba(0.15, 0.63, 0.89, 1.0), SimpleButtonState::Pressed);
    m_getStartedButton->setCornerRadius(3.0);
    m_getStartedButton->titleColor(graphics::Color::white(), SimpleButtonState::Normal);
    m_getStartedButton->setTitle("Get Started");
    m_getStartedButton->setTarget(this);
    m_getStartedButton->setAction("getStartedButtonPressed");
    m_flippedView->addSubview(m_getStartedButton);
    // Each field names the other as next, so Tab goes back and forth between the two and does not
    // stop at the button.
    m_nameInputField->textField()->setNextKeyView(m_emailInputField->textField().get());
    m_emailInputField->textField()->setNextKeyView(m_nameInputField->textField().get());
}

void WelcomeWindow::addEmailCourseCheckBoxButton()
{
    // The width of 584 spans the three columns above, from 112 to 696, so the centred text sits in
    // the middle under them.
    m_subSubLabel = std::make_shared<AntiAliasedLabel>(graphics::Rect { 112, 373, 584, 26 }, "Private and spam-free. Unsubscribe anytime.",
                                                       systemFontOfSize(11, FontWeight::Light), colorWithHexColorString("414146"),
                                                       colorWithHexColorString("19191B"), graphics::TextAlignment::Center, 0.4f);
    m_flippedView->addSubview(m_subSubLabel);
    m_emailCourseCheckBoxButton = std::make_shared<WelcomeWindowEmailCourseButton>(
        graphics::Rect { 224, 357, 584, 26 }, "Send me helpful articles and keep me up to date on Vorlen.");
    // Starts ticked, so getStartedButtonPressed stores the opt-in as true unless the user clears
    // the box.
    m_emailCourseCheckBoxButton->setState(CheckboxState::Checked);
    m_flippedView->addSubview(m_emailCourseCheckBoxButton);
}

void WelcomeWindow::addSkipButton()
{
    // Sits flush with the right edge, worked out from the window's width at this moment.
    m_skipButton = std::make_shared<SimpleButton>(graphics::Rect { frame().width() - 54, 0, 54, 36 });
    m_skipButton->setFont(systemFontOfSize(12, FontWeight::Light));
    m_skipButton->backgroundColor(colorWithHexColorString("19191B"), SimpleButtonState::Normal);
    // The background is the same in both states; a press shows only in the title, which turns from
    // grey to white.
    m_skipButton->backgroundColor(colorWithHexColorString("19191B"), SimpleButtonState::Pressed);
    m_skipButton->titleColor(colorWithHexColorString("62626B"), SimpleButtonState::Normal);
    m_skipButton->titleColor(graphics::Color::white(), SimpleButtonState::Pressed);
    m_skipButton->setTitle("Skip");
    m_skipButton->setTarget(this);
    m_skipButton->setAction("skipButtonPressed");
    m_flippedView->addSubview(m_skipButton);
}

// The label is made at the first failed attempt and kept for later ones, so repeated failures do
// not stack copies. It leaves with the rest of the screen in startTransition.
void WelcomeWindow::showInvalidEmailMessage()
{
    if (m_invalidEmailLabel)
        return;
    m_invalidEmailLabel = std::make_shared<AntiAliasedLabel>(graphics::Rect { 310, 280, 200, 40 }, "Please type again, invalid address",
                                                             systemFontOfSize(11, FontWeight::Light), colorWithHexColorString("62626B"),
                                                             colorWithHexColorString("19191B"), graphics::TextAlignment::Left);
    m_flippedView->addSubview(m_invalidEmailLabel);
}

bool WelcomeWindow::emailIsValid() const
{
    if (!m_emailInputField)
        return false;
    // Trimmed first so that a trailing blank cannot stand in for the last part: "a@b. " becomes
    // "a@b." and fails.
    std::string address = trimmedWhitespace(m_emailInputField->textField()->stringValue());
    // Something, "@", something, ".", at least one character; anything may follow. Line ends
    // match like any other character.
    static const std::regex rule(R"(^[\s\S]+@[\s\S]+\.[\s\S]+)", std::regex::icase);
    return std::regex_search(address, rule);
}

// Return in the name field moves on to the email field, and Return there submits the form. The
// sender is told apart by address, and other fields are ignored.
void WelcomeWindow::newLinePressedInTextField(WelcomeWindowRoundedTextFieldView& field)
{
    if (&field == m_nameInputField.get())
        makeFirstResponder(m_emailInputField->textField().get());
    else if (&field == m_emailInputField.get())
        getStartedButtonPressed();
}

void WelcomeWindow::getStartedButtonPressed()
{
    // The screen is on its way out: a second Return or click must not sign up again.
    if (m_transitionStarted)
        return;
    // A rejected address ends here with nothing stored or reported; the screen stays, with the
    // focus back in the email field for another try.
    if (!emailIsValid()) {
        shake();
        showInvalidEmailMessage();
        makeFirstResponder(m_emailInputField->textField().get());
        m_emailInputField->highlight(true);
        return;
    }
    // The stored values also lose line ends, which the check above leaves in place. The name is
    // not checked and may be empty.
    std::string name = trimmedWhitespaceAndNewlines(m_nameInputField->textField()->stringValue());
    std::string email = trimmedWhitespaceAndNewlines(m_emailInputField->textField()->stringValue());
    auto& defaults = UserDefaults::standard();
    defaults.setString(Keys::WelcomeWindowUserName, name);
    defaults.setString(Keys::WelcomeWindowUserEmail, email);
    // A missing check box counts as no consent.
    bool optIn = m_emailCourseCheckBoxButton && m_emailCourseCheckBoxButton->checkBoxState() == CheckboxState::Checked;
    defaults.setBool(Keys::WelcomeWindowEmailCourseOptIn, optIn);
    // Name, email and opt-in are all written out before any of the reporting below begins.
    defaults.synchronize();
    analytics().peopleSetOnce(Json { { "$email", email }, { "$name", name } });
    analytics().peopleSet(Json { { "Subscription Name", name }, { "Subscription Email", email } });
    analytics().track("app.welcome.signup.info.completed", Json::object());
    WelcomeWindowController::sendContactInfoToCompaignMonitorIsPossible();
    analytics().trackEvent("app.welcome.signup.info.completed", std::nullopt);
    startTransition();
}

void WelcomeWindow::skipButtonPressed()
{
    // Has to come before appendDate, or a second click while the screen fades out would be counted
    // as another skip.
    if (m_transitionStarted)
        return;
    size_t skips = appendDate(Keys::WelcomeWindowSkipCount);
    analytics().track("app.welcome.signup.skipped", Json { { "count", skips } });
    analytics().trackEvent("app.welcome.signup.skipped", double(skips));
    startTransition();
}

// Swaps the sign-up views for the main screen in timed steps. Nothing here clears the flag again,
// so it runs once for a window, however many presses arrive.
void WelcomeWindow::startTransition()
{
    if (m_transitionStarted)
        return;
    m_transitionStarted = true;
    // Dragging by the background is off while the views change, and comes back with the step at
    // 0.8 seconds.
    setMovableByWindowBackground(false);
    appkit::AnimationGroupBuilder fadeOut(0.2, appkit::TimingFunction::named(appkit::TimingFunction::Name::EaseIn));
    // Some of these may be null: the invalid-address label, for one, exists only after a failed
    // attempt.
    for (const std::shared_ptr<appkit::View>& view : std::initializer_list<std::shared_ptr<appkit::View>> {
             m_signupText, m_appIconImageView, m_nameInputField, m_emailInputField, m_getStartedButton, m_emailCourseCheckBoxButton,
             m_subSubLabel, m_skipButton, m_invalidEmailLabel })
        if (view)
            fadeOut.removeFromSuperview(view);
    fadeOut.run();
    // The steps hold the window only weakly: it may be gone before they run.
    auto weak = weakReference();
    auto later = [weak](double seconds, std::function<void(WelcomeWindow&)> step) {
        // The step is moved into the delayed closure, which therefore owns it after this call has
        // returned.
        delay(seconds, [weak, step = std::move(step)] {
            if (auto window = weak.lock())
                step(static_cast<WelcomeWindow&>(*window));
        });
    };
    // The delays all count from the start of the transition, not from one another. The first step
    // comes at 0.15 seconds, so the welcome text and the sidebar begin to appear before the
    // 0.2-second fade is over.
    later(0.15, [](WelcomeWindow& window) {
        window.addWelcomeText(true);
        window.addRecentsSidebar(true);
    });
    later(0.25, [](WelcomeWindow& window) { window.addExamples(true); });
    later(0.4, [](WelcomeWindow& window) {
        window.addColumns(true);
        window.addCloseButton(true);
    });
    later(0.8, [](WelcomeWindow& window) { window.setMovableByWindowBackground(true); });
    // Comes a second after the step before it. The table is tested when the step runs, since the
    // window may have none.
    later(1.8, [](WelcomeWindow& window) {
        if (window.m_recentsTableView)
            window.makeFirstResponder(window.m_recentsTableView.get());
    });
}

// Moves the window left, right and left again by one hundredth of its width, then back to rest: a
// window 800 wide swings 8 points to each side. Only x changes.
void WelcomeWindow::shake()
{
    // A shake that starts while another runs keeps the place the first one will end at, so that
    // the window never ends away from where it was.
    static std::map<const WelcomeWindow*, graphics::Rect> restingFrames;
    // In the middle of a shake this is a displaced frame, which is why the remembered one takes
    // its place below.
    graphics::Rect rest = frame();
    // Both tests are needed: the window may be moving for some other reason than a shake, and then
    // there is no remembered frame to use.
    if (appkit::isAnimatingWindowFrame(*this) && restingFrames.count(this))
        rest = restingFrames[this];
    restingFrames[this] = rest;
    double offset = 0.01 * rest.width();
    auto moved = [&](double dx) { return graphics::Rect { rest.minX() + dx, rest.minY(), rest.width(), rest.height() }; };
    ++m_shakeCount;
    const WelcomeWindow* self = this;
    // The entry is dropped only when no frame animation is left running, so the end of one shake
    // does not take the resting place away from another still under way.
    appkit::animateWindowFrame(*this, { moved(-offset), moved(offset), moved(-offset) }, 0.1, 2, rest, [self] {
        if (!appkit::isAnimatingWindowFrame(*self))
            restingFrames.erase(self);
    });
}

} // namespace welcome
