/*
 * Shows one piece of text and edits it through an editor borrowed from the window. `m_editor` is
 * set from `becomeFirstResponder` to `resignFirstResponder`; meanwhile the editor's text is the
 * current one and `m_text` is a copy that `textDidChange` refreshes. Keys pass through `keyDown`
 * to `doCommandBySelector` or `insertText`, and from there to the editor and the delegate.
 * `drawRect` also settles `m_scrollOffset`, which `mouseDown` then reads to turn a click into a
 * text offset, so both must use the same geometry.
 */
#include "platform/appkit/TextField.h"

#include "platform/appkit/Window.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"

#include <algorithm>

namespace appkit {

using graphics::Color;
using graphics::Rect;

// Editing and selecting both have to be switched off: `isSelectable` is also true for an editable
// field, and a label must not become first responder.
std::shared_ptr<TextField> TextField::labelWithString(const std::string& text)
{
    auto label = std::make_shared<TextField>();
    label->setStringValue(text);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    return label;
}

std::string TextField::stringValue() const { return foundation::toUtf8(m_editor ? m_editor->string() : m_text); }

void TextField::setStringValue(const std::string& text)
{
    // Both copies are set, so the new text survives the end of editing. The delegate's change
    // callback is not called from here.
    m_text = foundation::fromUtf8(text);
    if (m_editor) {
        m_editor->setString(m_text);
        m_editor->setSelectedRange({ foundation::length(m_text), foundation::Utf16Offset(0) });
    }
    setNeedsDisplay(true);
}

void TextField::setBezeled(bool bezeled) { m_bezeled = bezeled; setNeedsDisplay(true); }
void TextField::setBordered(bool bordered) { m_bordered = bordered; setNeedsDisplay(true); }
void TextField::setDrawsBackground(bool draws) { m_drawsBackground = draws; setNeedsDisplay(true); }
void TextField::setBackgroundColor(Color color) { m_backgroundColor = color; setNeedsDisplay(true); }
void TextField::setTextColor(Color color) { m_textColor = color; setNeedsDisplay(true); }
void TextField::setFont(graphics::Font font) { m_font = std::move(font); setNeedsDisplay(true); }
void TextField::setAlignment(graphics::TextAlignment alignment) { m_alignment = alignment; setNeedsDisplay(true); }

void TextField::setPlaceholderString(const std::string& placeholder)
{
    graphics::TextAttributes attributes;
    // The font is copied now, so a later `setFont` does not reach the placeholder; set the font
    // first.
    attributes.font = m_font;
    attributes.foregroundColor = Color::fromBytes(0xA0, 0xA0, 0xA0);
    m_cell.placeholderAttributedString = graphics::AttributedString::fromUtf8(placeholder, attributes);
    setNeedsDisplay(true);
}

bool TextField::becomeFirstResponder()
{
    Window* w = window();
    if (!w)
        return false;
    m_editor = w->fieldEditor(true);
    m_editor->setString(m_text);
    // With everything selected, the first typed character replaces the old text.
    m_editor->setSelectedRange({ foundation::Utf16Offset(0), foundation::length(m_text) });
    m_editor->setNextResponder(this);
    // The delegate is told once the editor is loaded, so it can already use `currentEditor`.
    if (auto delegate = m_delegate.lock())
        delegate->controlTextDidBeginEditing(*this);
    setNeedsDisplay(true);
    return true;
}

bool TextField::resignFirstResponder()
{
    if (m_editor) {
        // The text is taken over before the editor is let go, and the delegate is told afterwards:
        // in its callback `stringValue` reads `m_text` and `currentEditor` is null.
        m_text = m_editor->string();
        m_editor->setNextResponder(nullptr);
        m_editor = nullptr;
        // Text that is not being edited is drawn from its beginning again.
        m_scrollOffset = 0;
        if (auto delegate = m_delegate.lock())
            delegate->controlTextDidEndEditing(*this);
    }
    setNeedsDisplay(true);
    return true;
}

void TextField::textDidChange()
{
    if (m_editor)
        m_text = m_editor->string();
    if (auto delegate = m_delegate.lock())
        delegate->controlTextDidChange(*this);
    setNeedsDisplay(true);
}

void TextField::doCommandBySelector(const Selector& command)
{
    if (!m_editor)
        return;
    // The delegate comes before every built-in meaning, Return, Tab and Escape included, and can
    // replace any of them.
    if (auto delegate = m_delegate.lock(); delegate && delegate->control(*this, *m_editor, command))
        return;
    if (command == "insertNewline:" || command == "insertNewlineIgnoringFieldEditor:") {
        // Return ends the line's input: the action goes out and the text is selected.
        m_editor->setSelectedRange({ foundation::Utf16Offset(0), foundation::length(m_editor->string()) });
        // The action may move the focus and so clear `m_editor`; nothing below uses the editor
        // again.
        sendAction();
        setNeedsDisplay(true);
        return;
    }
    if (command == "insertTab:" || command == "insertBacktab:") {
        if (Window* w = window()) {
            if (command == "insertTab:")
                w->selectNextKeyView();
            else
                w->selectPreviousKeyView();
        }
        return;
    }
    // Escape has no effect of its own here; only the delegate can give it one.
    if (command == "cancelOperation:")
        return;
    // Kept to tell an edit from a caret move: `moveLeft:`, or `deleteBackward:` at the start,
    // leaves the text equal, so the field is redrawn without a change callback.
    foundation::UString before = m_editor->string();
    if (!m_editable && (command == "deleteBackward:" || command == "deleteForward:" || command == "paste:" || command == "cut:"))
        return;
    if (m_editor->performEditingCommand(command)) {
        if (m_editor->string() != before)
            textDidChange();
        else
            setNeedsDisplay(true);
    }
}

void TextField::keyDown(const Event& event)
{
    if (!m_editor) {
        Control::keyDown(event);
        return;
    }
    auto interpretation = FieldEditor::interpretKeyEvent(event);
    if (auto* command = std::get_if<FieldEditor::Command>(&interpretation))
        doCommandBySelector(command->selector);
    else if (auto* insertion = std::get_if<FieldEditor::Insertion>(&interpretation))
        insertText(insertion->utf8);
}

void TextField::insertText(const std::string& utf8)
{
    if (!m_editor || !m_editable)
        return;
    // A one-line field keeps text on one line: line breaks in typed or composed text are dropped.
    std::string oneLine;
    // Testing single bytes is enough, since the bytes of a longer UTF-8 character are all 0x80 or
    // above. "a\r\nb" becomes "ab".
    for (char c : utf8) {
        if (c != '\n' && c != '\r')
            oneLine += c;
    }
    m_editor->insertUtf8(oneLine);
    textDidChange();
}

void TextField::mouseDown(const Event& event)
{
    if (!isSelectable()) {
        Control::mouseDown(event);
        return;
    }
    Window* w = window();
    // Taking the focus selects the whole text; the caret set below replaces that selection. If the
    // focus is refused, `m_editor` stays null and the click ends there.
    if (w && w->firstResponder() != this)
        w->makeFirstResponder(this);
    if (!m_editor)
        return;
    graphics::Point local = convertPointFromView(event.locationInWindow, nullptr);
    graphics::TextLayout layout(displayedText(), -1);
    // Undoes the placing in `drawRect`. With an inset of 3, a scroll of 40 and no shift, a click
    // at 23 falls at 60 in the layout.
    double x = local.x - textRect().minX() + m_scrollOffset - alignmentShift(layout);
    m_editor->setSelectedRange({ layout.offsetForX(x), foundation::Utf16Offset(0) });
    setNeedsDisplay(true);
}

graphics::AttributedString TextField::displayedText() const
{
    foundation::UString text = m_editor ? m_editor->string() : m_text;
    // The placeholder goes as soon as editing begins, even while the text is still empty.
    if (text.empty() && !m_editor && m_cell.placeholderAttributedString)
        return *m_cell.placeholderAttributedString;
    graphics::TextAttributes attributes;
    attributes.font = m_font;
    attributes.foregroundColor = m_textColor;
    attributes.paragraphStyle = graphics::ParagraphStyle { m_alignment };
    return graphics::AttributedString(std::move(text), attributes);
}

Rect TextField::textRect() const
{
    // Bezeled and bordered fields keep their text off the frame; plain ones use all of it.
    double inset = (m_bezeled || m_bordered) ? 3 : 0;
    return bounds().insetBy(inset, 0);
}

double TextField::textBoxWidth(const graphics::TextLayout& layout) const
{
    // A scrolling field lets text wider than the field run on past its edge.
    double width = textRect().width();
    // The extra 1 leaves room for the caret after the last character: text 150 wide in a field of
    // 100 gets a box of 151.
    return m_cell.scrollable ? std::max(width, layout.size().width + 1) : width;
}

double TextField::alignmentShift(const graphics::TextLayout& layout) const
{
    // Wrapped text is placed by its own layout; one-line text is aligned inside its box.
    return m_cell.wraps ? 0 : layout.alignmentShift(textBoxWidth(layout));
}

void TextField::drawRect(const Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    Rect b = bounds();
    if (m_drawsBackground)
        context->fillRect(b, m_backgroundColor);
    // Half a unit inwards, the stroke of width 1 lies wholly inside the bounds.
    if (m_bezeled || m_bordered)
        context->strokePath(graphics::Path::rect(b.insetBy(0.5, 0.5)), Color::fromBytes(0xA0, 0xA0, 0xA0), 1);

    graphics::AttributedString text = displayedText();
    Rect area = textRect();
    bool editingEmpty = m_editor && text.length().value == 0;
    graphics::TextLayout layout(text, m_cell.wraps ? area.width() : -1);
    // An empty text being edited takes the font's line height, so that the caret has a height to
    // be drawn with.
    double height = editingEmpty ? m_font.metrics().lineHeight : layout.size().height;
    Rect line { area.minX(), area.midY() - height / 2, area.width(), height };

    context->saveGState();
    // Keeps scrolled text and the selection off the frame, until the state is restored at the end.
    context->clipToRect(area);
    if (m_editor) {
        foundation::Range selection = m_editor->selectedRange();
        // Centred and right-aligned text is drawn shifted inside its box; the caret moves with it.
        const double shift = alignmentShift(layout);
        double caretX = layout.xForOffset(selection.location) + shift;
        // Scroll sideways so that the caret stays inside a one-line field.
        if (m_cell.scrollable && !m_cell.wraps) {
            // With a width of 100 and the caret at 150, the scroll becomes 51 and the caret is
            // drawn at 99, the last visible unit.
            if (caretX - m_scrollOffset > area.width() - 1)
                m_scrollOffset = caretX - area.width() + 1;
            // Going back from there to 30 gives -21, so the scroll becomes 30 and the caret sits
            // at the left edge.
            if (caretX - m_scrollOffset < 0)
                m_scrollOffset = caretX;
        }
        double endX = layout.xForOffset(selection.end()) + shift;
        Rect caretBox { line.minX() + caretX - m_scrollOffset, line.minY(), std::max(1.0, endX - caretX), line.height() };
        // Filled before the text is drawn, so the characters stay on top of the selection.
        if (selection.length.value > 0)
            context->fillRect(caretBox, Color::fromBytes(0x3A, 0x6E, 0xA5, 0.5));
        else
            context->fillRect({ caretBox.minX(), caretBox.minY(), 1, caretBox.height() }, m_editor->insertionPointColor());
    }
    if (text.length().value > 0) {
        // The same scroll and box width as for the caret, or the two would drift apart.
        Rect drawRect = m_cell.wraps ? line : Rect { line.minX() - m_scrollOffset, line.minY(), textBoxWidth(layout), line.height() };
        layout.drawInRect(*context, drawRect);
    }
    context->restoreGState();
}

} // namespace appkit
