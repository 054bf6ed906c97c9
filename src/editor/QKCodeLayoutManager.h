#pragma once
// The code text view's layout manager: it draws a mark over every blank that shows one ("¬" for a
// tab, "·" for a space; see InvisibleCharacters.h), then the glyphs.

#include "platform/appkit/LayoutManager.h"

namespace editor {

class QKCodeTextView;

class QKCodeLayoutManager : public appkit::LayoutManager {
public:
    explicit QKCodeLayoutManager(QKCodeTextView& textView) : m_textView(textView) {}

    QKCodeTextView& textView() const { return m_textView; }
    // The glyphs of the text view's selected characters.
    foundation::Range selectionGlyphRange() const;

    void drawGlyphsForGlyphRange(foundation::Range glyphRange, graphics::Point origin) override;

private:
    QKCodeTextView& m_textView;
};

} // namespace editor
