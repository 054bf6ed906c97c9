#pragma once
// The opt-in line of the sign-up screen: a check box that keeps its own state and flips it at
// each click (its own target, with the action "toggle"). Tab skips it.

#include "welcome/controls/CheckboxButton.h"

namespace welcome {

class WelcomeWindowEmailCourseButton : public CheckboxButton {
public:
    WelcomeWindowEmailCourseButton(graphics::Rect frame, const std::string& title);

    CheckboxState checkBoxState() const { return m_checkBoxState; }
    void setState(CheckboxState state) override;
    void toggle() { setState(welcome::toggle(m_checkBoxState)); }
    bool canBecomeKeyView() const override { return false; }

private:
    CheckboxState m_checkBoxState = CheckboxState::Unchecked;
};

} // namespace welcome
