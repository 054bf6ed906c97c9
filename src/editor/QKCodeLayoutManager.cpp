/*
 * Draws marks for blanks beneath the glyphs of the code. For the glyph range to be painted it
 * collects the marks, places each from its line fragment and glyph location, and then lets the
 * base class draw the glyphs on top. Text, selection, fonts and colours are read from the text
 * view on each pass. Without a current context or a look for invisible characters, only the glyphs
 * are drawn.
 */
#include "editor/QKCodeLayoutManager.h"

#include "editor/InvisibleCharacters.h"
#include "editor/QKCodeTextView.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"

namespace editor {

// The selected character range is returned unchanged as a glyph range, so this relies on one glyph
// index per UTF-16 unit.
foundation::Range QKCodeLayoutManager::selectionGlyphRange() const { return m_textView.selectedRange(); }

void QKCodeLayoutManager::drawGlyphsForGlyphRange(foundation::Range glyphRange, graphics::Point origin)
{
    graphics::Context* context = graphics::Context::current();
    const auto& look = m_textView.invisibleCharacterAttributes();
    if (context && look) {
        InvisibleCharacterOptions options;
        options.showInvisibleCharacters = m_textView.showInvisibleCharacters();
        options.hasAttributes = true;
        options.hasSelectedAttributes = true;
        // The glyph range is likewise used to index the string.
        const auto marks = invisibleCharacterMarks(m_textView.string(), glyphRange, selectionGlyphRange(), options);
        graphics::TextAttributes attributes;
        attributes.font = look->font;
        attributes.foregroundColor = look->color;
        for (const InvisibleCharacterMark& mark : marks) {
            const graphics::Rect fragment = lineFragmentRectForGlyphAtIndex(mark.index);
            const graphics::Point glyph = locationForGlyphAtIndex(mark.index);
            // `origin` already holds the container inset; the mark is placed from the fragment.
            const graphics::Point at = invisibleCharacterMarkOrigin(glyph.x, fragment.origin, graphics::Size { origin.x, origin.y },
                                                                    m_textView.font().pointSize(), look->font.pointSize());
            const graphics::AttributedString text(foundation::UString(1, mark.mark), attributes);
            text.drawInRect(*context, graphics::Rect { at.x, at.y, 40, fragment.height() });
        }
    }
    appkit::LayoutManager::drawGlyphsForGlyphRange(glyphRange, origin);
}

} // namespace editor
