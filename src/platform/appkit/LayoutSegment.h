#pragma once
// A piece of a paragraph laid out on its own: the characters [start, end) of the paragraph, which
// begin a wrapped line (a short paragraph is one segment), in a Pango layout with its map from
// UTF-16 offsets to the layout's bytes.
//
// The layout holds the fonts only. Colours, backgrounds and underlines do not change where glyphs
// go, yet giving them to a Pango layout makes it shape its text again: they are applied to the runs
// of a line when it is drawn instead (`painted`), so a recolouring costs no layout.

#include "platform/appkit/TemporaryRuns.h"
#include "platform/foundation/UString.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;
typedef struct _GSList GSList;

namespace graphics {
class Font;
}

namespace appkit {

class TextStorage;

// The runs of a segment's lines as they are drawn, by line of its layout: copies of the line's
// own runs, split where the colours, backgrounds and underlines change and carrying them (none
// where a line has not been drawn since they were last dropped).
class PaintedRuns {
public:
    PaintedRuns() = default;
    PaintedRuns(PaintedRuns&& other) noexcept;
    PaintedRuns& operator=(PaintedRuns&& other) noexcept;
    PaintedRuns(const PaintedRuns&) = delete;
    PaintedRuns& operator=(const PaintedRuns&) = delete;
    ~PaintedRuns() { clear(); }

    GSList* of(int line) const { return size_t(line) < m_lines.size() ? m_lines[size_t(line)] : nullptr; }
    // Keeps `runs` (a list of PangoGlyphItem) for `line`, freeing those it had.
    void set(int line, GSList* runs);
    void clear();

private:
    std::vector<GSList*> m_lines;
};

struct PangoLayoutDeleter {
    void operator()(PangoLayout* layout) const;
};

// The font a text without one is laid out in.
const graphics::Font& defaultLayoutFont();

struct LayoutSegment {
    int64_t start = 0;
    int64_t end = 0;
    std::unique_ptr<PangoLayout, PangoLayoutDeleter> layout;
    std::vector<int> byteOffsets; // UTF-8 offset of every UTF-16 offset of the segment, plus the end
    // The temporary runs may have changed since the lines were painted (they are compared with
    // `appliedRuns` before the painted runs are dropped: a recolouring that gives the same colours
    // costs nothing), or the delegate must be asked again.
    bool attributesStale = false;
    bool attributesForced = false;
    bool attributesForScreen = true;
    TemporaryRuns::Runs appliedRuns; // those of the paragraph's runs that met the segment
    PaintedRuns painted;

    // Gives the layout the paragraph's characters [from, to), which start at `paragraphStart` in
    // `storage` (null: an empty text), in the storage's fonts; what was painted goes.
    void setText(const TextStorage* storage, int64_t paragraphStart, int64_t from, int64_t to);
    // The offset in the segment of the character that starts at byte `byteIndex` of the layout.
    int64_t utf16ForByte(int byteIndex) const;
    // The layout's byte at the paragraph's offset `offsetInParagraph`, kept within the segment.
    int byteForOffset(int64_t offsetInParagraph) const;
    PangoLayoutLine* pangoLine(int index) const;
    // The offsets (in the paragraph) at which the layout's lines start.
    std::vector<int64_t> lineStarts() const;

private:
    void setFonts(const TextStorage* storage, int64_t paragraphStart);
};

} // namespace appkit
