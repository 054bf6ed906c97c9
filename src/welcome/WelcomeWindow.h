#pragma once
// The welcome window: the borderless window of the welcome screens. Its controls hand it what
// they cannot decide themselves, such as Return pressed in one of the sign-up fields.

#include "platform/appkit/Window.h"

namespace welcome {

class WelcomeWindowRoundedTextFieldView;

class WelcomeWindow : public appkit::Window {
public:
    using appkit::Window::Window;

    // Return in a sign-up field: the screen moves on to the next field or submits.
    virtual void newLinePressedInTextField(WelcomeWindowRoundedTextFieldView& field) {}
};

} // namespace welcome
