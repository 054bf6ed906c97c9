#pragma once
// The line fragments of one laid-out paragraph, top to bottom: where each wrapped line starts in
// the paragraph, how high it is and where it lies in the layout of the segment that holds it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace graphics {
struct ParagraphStyle;
}

namespace appkit {

struct LayoutSegment;

struct LineFragment {
    int64_t start = 0;  // in the paragraph, UTF-16
    int64_t length = 0; // without the paragraph's terminator
    double top = 0;     // in the paragraph
    double height = 0;  // with line spacing
    double contentHeight = 0;
    double baseline = 0; // from the line's top
    double x = 0;        // Pango's offset of the line (alignment)
    double width = 0;    // Pango's logical width of the line
    size_t segment = 0;  // the segment whose layout holds the line
    int pangoLine = 0;   // the line's index in that layout
};

class LineFragments {
public:
    using const_iterator = std::vector<LineFragment>::const_iterator;

    size_t size() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    const LineFragment& operator[](size_t index) const { return m_lines[index]; }
    const LineFragment& front() const { return m_lines.front(); }
    const LineFragment& back() const { return m_lines.back(); }
    const_iterator begin() const { return m_lines.begin(); }
    const_iterator end() const { return m_lines.end(); }
    bool isLast(const LineFragment& line) const { return &line == &m_lines.back(); }
    // Where the lines end: the paragraph's height once it is laid out.
    double bottom() const { return m_lines.empty() ? 0 : m_lines.back().top + m_lines.back().height; }

    // The line holding the paragraph's offset (the first line for offsets before it, the last one
    // for offsets past it). At least one line.
    const LineFragment& forOffset(int64_t offsetInParagraph) const { return m_lines[indexForOffset(offsetInParagraph)]; }
    size_t indexForOffset(int64_t offsetInParagraph) const;
    // The line at the paragraph's height `y` (the last one below the lines). At least one line.
    const LineFragment& forY(double yInParagraph) const;

    // The lines of the segments before `segment`, in a list of their own.
    LineFragments above(size_t segment) const;
    // Appends the lines of `segment`'s layout (the segment with index `index`) below the others,
    // their heights kept within the style's minimum and maximum, with its line spacing below.
    void appendLaidOut(const LayoutSegment& segment, size_t index, const graphics::ParagraphStyle& style);
    // Appends the lines of `old`'s segments from `firstSegment` on below the others, as those of
    // segments renumbered from `renumberedFirst`, moved `shift` characters on.
    void appendMoved(const LineFragments& old, size_t firstSegment, size_t renumberedFirst, int64_t shift);

private:
    std::vector<LineFragment> m_lines;
};

} // namespace appkit
