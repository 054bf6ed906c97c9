/*
 * Builds a layer-backed box around a text field and acts as that field's delegate. The constructor
 * runs configure once, which styles box and field and prepares the placeholder. After that,
 * control picks Return out of the editor's commands and reports it to the window, while highlight
 * changes only the layer's border.
 */
#include "welcome/controls/WelcomeWindowRoundedTextFieldView.h"

#include "platform/graphics/ColorExtras.h"
#include "welcome/WelcomeWindow.h"
#include "welcome/controls/FontWeight.h"

namespace welcome {

using graphics::Color;

WelcomeWindowRoundedTextFieldView::WelcomeWindowRoundedTextFieldView(graphics::Rect frame, std::string placeholder)
    : appkit::View(frame)
    , m_textField(std::make_shared<appkit::TextField>())
    , m_placeholder(std::move(placeholder))
{
    configure();
}

void WelcomeWindowRoundedTextFieldView::configure()
{
    Color panel = graphics::colorWithHexColorString("36363A");
    setWantsLayer(true);
    layer()->cornerRadius = 3.0;
    layer()->backgroundColor = panel;

    // Leaves 10 points at each side and 11 above and below, so a box 40 points high holds a field
    // of 18.
    m_textField->setFrame(bounds().insetBy(10, 11));
    m_textField->setBackgroundColor(panel);
    m_textField->setFocusRingType(appkit::FocusRingType::None);
    m_textField->setBezeled(false);
    m_textField->setBordered(false);
    m_textField->setFont(graphics::Font::systemFont(13));
    m_textField->setTextColor(Color::white());
    // This view owns the field, so the field gets only a weak link back; an owning one would form
    // a cycle that keeps both alive.
    m_textField->setDelegate(appkit::weakInterface<appkit::TextFieldDelegate>(*this));

    if (appkit::TextFieldCell* cell = m_textField->cell()) {
        // Without wrapping and with scrolling on, a text longer than the field moves sideways on
        // its single line.
        cell->wraps = false;
        cell->scrollable = true;
        graphics::ParagraphStyle style;
        style.maximumLineHeight = 17;
        graphics::TextAttributes attributes;
        attributes.foregroundColor = graphics::colorWithHexColorString("64646A");
        attributes.font = systemFontOfSize(13, FontWeight::Light);
        attributes.kern = 0.4f;
        // The same colour as the box and the field, so the placeholder's run background does not
        // stand out.
        attributes.backgroundColor = panel;
        attributes.paragraphStyle = style;
        cell->placeholderAttributedString = graphics::AttributedString::fromUtf8(m_placeholder, attributes);
    }
    addSubview(m_textField);
}

bool WelcomeWindowRoundedTextFieldView::control(appkit::Control&, appkit::FieldEditor&, const appkit::Selector& command)
{
    if (command != "insertNewline:" && command != "insertNewlineIgnoringFieldEditor:")
        return false;
    // The cast gives null when the view is in no window or in one of another type; Return is then
    // reported to nobody.
    if (auto* welcomeWindow = dynamic_cast<WelcomeWindow*>(window()))
        welcomeWindow->newLinePressedInTextField(*this);
    // Consumed in every case: a one-line field never takes a line break.
    return true;
}

void WelcomeWindowRoundedTextFieldView::highlight(bool on)
{
    if (on) {
        layer()->borderColor = Color::white().withAlpha(0.1);
        layer()->borderWidth = 2.0;
    } else {
        // A zero width is enough to hide the border. The colour may stay, since highlighting sets
        // both again.
        layer()->borderWidth = 0;
    }
    setNeedsDisplay(true);
}

} // namespace welcome
