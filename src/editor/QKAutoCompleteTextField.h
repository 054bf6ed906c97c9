#pragma once
// The text of one cell of the completion list (word or type): an attributed text drawn on one line
// from its leading edge, with a text colour for every run that carries no colour of its own (so the
// white prefix of a word stays white). The colour follows the row's state: active, its
// `activeColor` or else the owner's active word colour; normal, its `normalColor` or else the
// owner's word colour.

#include "editor/QKAutoCompleteTableRowSelectionProtocol.h"
#include "platform/appkit/View.h"
#include "platform/graphics/AttributedString.h"

#include <optional>

namespace editor {

class QKAutoCompleteListSource;

class QKAutoCompleteTextField : public appkit::View, public QKAutoCompleteTableRowSelectionProtocol {
public:
    explicit QKAutoCompleteTextField(QKAutoCompleteListSource* owner) : m_owner(owner) {}

    bool isFlipped() const override { return true; }
    const graphics::AttributedString& attributedStringValue() const { return m_text; }
    void setAttributedStringValue(graphics::AttributedString text);
    graphics::Color textColor() const { return m_textColor; }
    void setTextColor(graphics::Color color);
    graphics::TextAlignment alignment() const { return m_alignment; }
    void setAlignment(graphics::TextAlignment alignment) { m_alignment = alignment; }

    // The constants of the field's top and leading constraints in its wrapping view.
    double topConstraint = 0;
    double leftConstraint = 0;
    std::optional<graphics::Color> normalColor;
    std::optional<graphics::Color> activeColor;

    void setRowState(uint64_t state) override;
    // The text as drawn: the text colour on every run without one.
    graphics::AttributedString displayedText() const;
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    QKAutoCompleteListSource* m_owner; // the pop-up, which outlives its cells
    graphics::AttributedString m_text;
    graphics::Color m_textColor = graphics::Color::black();
    graphics::TextAlignment m_alignment = graphics::TextAlignment::Natural;
};

} // namespace editor
