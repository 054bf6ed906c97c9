#pragma once
// The one-line input box of the sign-up screen: a dark grey rounded box holding a borderless text
// field inset from its edges, white text, a light grey kerned placeholder, and a faint white border
// while highlighted. Return never inserts a line break: the field hands it to its welcome window.

#include "platform/appkit/TextField.h"

namespace welcome {

class WelcomeWindowRoundedTextFieldView : public appkit::View, public appkit::TextFieldDelegate {
public:
    WelcomeWindowRoundedTextFieldView(graphics::Rect frame, std::string placeholder);

    bool isFlipped() const override { return true; }

    const std::shared_ptr<appkit::TextField>& textField() const { return m_textField; }
    const std::string& placeholder() const { return m_placeholder; }

    // Return and its field-editor variant go to the welcome window; every other command is left to
    // the editor.
    bool control(appkit::Control& control, appkit::FieldEditor& editor, const appkit::Selector& command) override;
    // True: a white border at alpha 0.1, 2 points wide. False: no border.
    void highlight(bool on);

private:
    void configure();

    std::shared_ptr<appkit::TextField> m_textField;
    std::string m_placeholder;
};

} // namespace welcome
