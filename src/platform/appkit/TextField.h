#pragma once
// A one-line text field: a label when not editable, an input box when editable. While it is the
// first responder it edits through its window's field editor; every editing command is offered to
// the delegate first (`control(…doCommandBySelector…)`), and Return sends the action.

#include "platform/appkit/Control.h"
#include "platform/appkit/FieldEditor.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/TextLayout.h"

#include <optional>

namespace appkit {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // Answer true when the command was handled here and the editor must not perform it.
    virtual bool control(Control& control, FieldEditor& editor, const Selector& command) { return false; }
    virtual void controlTextDidChange(TextField&) {}
    virtual void controlTextDidBeginEditing(TextField&) {}
    virtual void controlTextDidEndEditing(TextField&) {}
};

// Focus ring types with the platform's values.
enum class FocusRingType { Default = 0, None = 1, Exterior = 2 };

// The look and behaviour of the field's text: what the platform keeps in a text field cell.
struct TextFieldCell {
    bool wraps = false;
    bool scrollable = true;
    std::optional<graphics::AttributedString> placeholderAttributedString;
};

class TextField : public Control {
public:
    using Control::Control;

    static std::shared_ptr<TextField> labelWithString(const std::string& text);

    std::string stringValue() const;
    void setStringValue(const std::string& text);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isSelectable() const { return m_selectable || m_editable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isBezeled() const { return m_bezeled; }
    void setBezeled(bool bezeled);
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    graphics::Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(graphics::Color color);
    graphics::Color textColor() const { return m_textColor; }
    void setTextColor(graphics::Color color);
    const graphics::Font& font() const { return m_font; }
    void setFont(graphics::Font font);
    graphics::TextAlignment alignment() const { return m_alignment; }
    void setAlignment(graphics::TextAlignment alignment);
    FocusRingType focusRingType() const { return m_focusRingType; }
    void setFocusRingType(FocusRingType type) { m_focusRingType = type; }

    TextFieldCell* cell() { return &m_cell; }
    const TextFieldCell* cell() const { return &m_cell; }
    void setPlaceholderString(const std::string& placeholder);

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    // The field editor while this field is being edited.
    FieldEditor* currentEditor() const { return m_editor; }

    bool acceptsFirstResponder() const override { return isEnabled() && isSelectable(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void mouseDown(const Event& event) override;
    void keyDown(const Event& event) override;
    void insertText(const std::string& utf8) override;
    void drawRect(const graphics::Rect& dirtyRect) override;

    // Offers `command` to the delegate, then performs it; what keys and menus call.
    void doCommandBySelector(const Selector& command);

protected:
    // The text with the field's font and colour (the placeholder when empty and not editing).
    graphics::AttributedString displayedText() const;
    graphics::Rect textRect() const;
    // The width the one-line text is aligned in: the text rectangle, or more when it scrolls.
    double textBoxWidth(const graphics::TextLayout&) const;
    // How far the text is drawn right of the box's left edge by its alignment.
    double alignmentShift(const graphics::TextLayout&) const;

private:
    void textDidChange();

    foundation::UString m_text;
    bool m_editable = true;
    bool m_selectable = true;
    bool m_bezeled = true;
    bool m_bordered = false;
    bool m_drawsBackground = true;
    graphics::Color m_backgroundColor = graphics::Color::white();
    graphics::Color m_textColor = graphics::Color::black();
    graphics::Font m_font = graphics::Font::systemFont(13);
    graphics::TextAlignment m_alignment = graphics::TextAlignment::Natural;
    FocusRingType m_focusRingType = FocusRingType::Default;
    TextFieldCell m_cell;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    FieldEditor* m_editor = nullptr;
    double m_scrollOffset = 0;
};

} // namespace appkit
