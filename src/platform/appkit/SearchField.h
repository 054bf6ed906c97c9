#pragma once
// A search field: a one-line text field that shows "Search" while empty and sends its action when
// Return is pressed and when its text is emptied (so that a cleared search ends). Keys go to
// `performKeyEquivalent` first, where subclasses handle find shortcuts; while the action runs,
// `actionModifierFlags` holds the modifiers of the key that sent it (Shift-Return).

#include "platform/appkit/TextField.h"

namespace appkit {

// The Caps Lock flag, with the platform's value.
inline constexpr uint32_t AlphaShiftKeyMask = 1u << 16;

class SearchField : public TextField {
public:
    explicit SearchField(graphics::Rect frame = {});

    // Answers true when the key was handled here and must not reach the field's editing.
    virtual bool performKeyEquivalent(const Event& event) { return false; }
    uint32_t actionModifierFlags() const { return m_actionModifierFlags; }

    void keyDown(const Event& event) override;
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    uint32_t m_actionModifierFlags = 0;
};

} // namespace appkit
