/*
 * Adds a remembered state to the check box: setState stores the value before the base class swaps
 * the image, and the registered action flips it through the same path.
 */
#include "welcome/controls/WelcomeWindowEmailCourseButton.h"

#include "platform/graphics/ColorExtras.h"

namespace welcome {

WelcomeWindowEmailCourseButton::WelcomeWindowEmailCourseButton(graphics::Rect frame, const std::string& title)
    : CheckboxButton(frame, title, CheckboxStyle { graphics::colorWithHexColorString("19191B"), 0.5f, 26, { 0, 7, 14, 14 } })
{
    addAction("toggle", [this](appkit::Responder*) { toggle(); });
}

void WelcomeWindowEmailCourseButton::setState(CheckboxState state)
{
    m_checkBoxState = state;
    CheckboxButton::setState(state);
}

} // namespace welcome
