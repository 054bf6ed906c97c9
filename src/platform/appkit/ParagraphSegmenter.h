#pragma once
// Lays out one paragraph of a text storage: in one Pango layout when it is short or not wrapped,
// otherwise in segments of about `segmentLength` characters, each a layout of its own that starts
// where a wrapped line starts, so that the lines are those of the whole paragraph.
//
// After an edit inside a long paragraph (the paragraph's `unchanged` head and tail known), the
// segments above the line two lines before the edit are kept, and new segments are made from there
// until their lines meet an old segment's start in the unchanged tail; the old segments from there
// on are taken over, moved by the change in length.

#include "platform/appkit/LayoutParagraph.h"
#include "platform/appkit/TextStorage.h"

#include <cstdint>
#include <vector>

namespace appkit {

class ParagraphSegmenter {
public:
    // `storage` is the text (null: an empty one), `typingAttributes` the font and style of an empty
    // text's line, `wrappingWidth` the width lines wrap at (0 or less: no wrapping).
    ParagraphSegmenter(const TextStorage* storage, const StorageAttributes& typingAttributes, double wrappingWidth, int64_t segmentLength);

    // Lays out `paragraph`, which starts at `start` in the text: its segments and lines anew, or
    // around what changed. Answers its height.
    double layOut(LayoutParagraph& paragraph, int64_t start);
    // How many characters went through Pango's line breaking so far.
    uint64_t charactersLaidOut() const { return m_charactersLaidOut; }

private:
    // What one layout of a paragraph works with: the segments and lines kept or made so far, and
    // the old ones that may yet be taken over.
    struct Relayout {
        std::vector<LayoutSegment> segments;
        LineFragments keptLines;
        std::vector<LayoutSegment> old;
        LineFragments oldLines;
        int64_t from = 0;     // where the next segment starts
        size_t reusable = 0;  // the first old segment that may be taken over
        int64_t shift = 0;    // how far the old segments moved
        size_t reusedFrom = 0; // the first old segment taken over (old.size(): none)
    };

    // The font and style of the paragraph: those of its first character (or of the character
    // before an empty last paragraph).
    void takeParagraphFormat(int64_t start);
    const graphics::Font& font() const { return m_format.font ? *m_format.font : defaultLayoutFont(); }
    PangoLayout* newLayout() const;
    // Keeps the segments (and their lines) above the line two lines before what changed.
    void keepSegmentsAboveTheEdit(const LayoutParagraph& paragraph, Relayout& relayout) const;
    // Makes segments from `relayout.from` to the end, or until their lines meet an old segment's
    // start.
    void makeSegments(Relayout& relayout);
    // One segment from `from` that ends where a line starts, at `target` if its lines meet it.
    // Answers where it ends and whether that is `target`.
    std::pair<int64_t, bool> makeSegment(LayoutSegment& segment, int64_t from, int64_t target);
    void setText(LayoutSegment& segment, int64_t from, int64_t to);

    const TextStorage* m_storage;
    foundation::UStringView m_text;
    const StorageAttributes& m_typingAttributes;
    const double m_wrap;
    const int64_t m_segmentLength;
    uint64_t m_charactersLaidOut = 0;
    // The paragraph being laid out.
    int64_t m_start = 0;
    int64_t m_length = 0;
    bool m_segmented = false;
    StorageAttributes m_format;
    graphics::ParagraphStyle m_style;
};

} // namespace appkit
