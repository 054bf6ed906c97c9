/*
 * Builds and searches the stacked list of a paragraph's lines. After an edit, a new list can be
 * assembled from the kept lines above, freshly laid out ones and moved ones below, appended in
 * that order because each append starts at the current bottom. The searches are binary and rely on
 * starts and bottoms that rise down the list.
 */
#include "platform/appkit/LineFragments.h"

#include "platform/appkit/LayoutSegment.h"
#include "platform/graphics/AttributedString.h"

#include <pango/pango.h>

#include <algorithm>

namespace appkit {

size_t LineFragments::indexForOffset(int64_t offset) const
{
    auto after = std::upper_bound(m_lines.begin() + 1, m_lines.end(), offset, [](int64_t at, const LineFragment& line) { return at < line.start; });
    return size_t(after - m_lines.begin()) - 1;
}

const LineFragment& LineFragments::forY(double y) const
{
    // The comparison is strict, so a y exactly on a line's bottom selects the next line; a
    // negative y selects the first.
    auto below = std::upper_bound(m_lines.begin(), m_lines.end(), y, [](double at, const LineFragment& line) { return at < line.top + line.height; });
    return below == m_lines.end() ? m_lines.back() : *below;
}

LineFragments LineFragments::above(size_t segment) const
{
    LineFragments kept;
    for (const LineFragment& line : m_lines) {
        // Lines are stored in segment order, so nothing after this one can qualify.
        if (line.segment >= segment)
            break;
        kept.m_lines.push_back(line);
    }
    return kept;
}

void LineFragments::appendLaidOut(const LayoutSegment& segment, size_t index, const graphics::ParagraphStyle& style)
{
    double top = bottom();
    PangoLayoutIter* iter = pango_layout_get_iter(segment.layout.get());
    int number = 0;
    // Pango gives even an empty text one line, so the body can run before the first advance.
    do {
        PangoLayoutLine* pangoLine = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        double natural = logical.height / double(PANGO_SCALE);
        double ascent = (pango_layout_iter_get_baseline(iter) - logical.y) / double(PANGO_SCALE);
        double descent = natural - ascent;
        // Minimum and maximum line heights make room above the text (the baseline keeps its
        // distance from the line's bottom); spacing goes below every line.
        double height = natural;
        if (style.maximumLineHeight > 0)
            height = std::min(height, style.maximumLineHeight);
        // Applied after the maximum, so the minimum wins if the two conflict.
        if (style.minimumLineHeight > 0)
            height = std::max(height, style.minimumLineHeight);
        LineFragment line;
        line.start = segment.start + segment.utf16ForByte(pangoLine->start_index);
        // Both ends are converted before subtracting, because Pango's length is in bytes and this
        // one is in UTF-16 units.
        line.length = segment.start + segment.utf16ForByte(pangoLine->start_index + pangoLine->length) - line.start;
        line.top = top;
        line.contentHeight = height;
        line.height = height + style.lineSpacing;
        // With a natural height of 16, a descent of 4 and a minimum of 20, the baseline lands at
        // 16 instead of 12, putting the 4 extra units above the text.
        line.baseline = height - descent;
        line.x = logical.x / double(PANGO_SCALE);
        line.width = logical.width / double(PANGO_SCALE);
        line.segment = index;
        line.pangoLine = number++;
        m_lines.push_back(line);
        top += line.height;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

void LineFragments::appendMoved(const LineFragments& old, size_t firstSegment, size_t renumberedFirst, int64_t shift)
{
    double top = bottom();
    // Each line is copied, as `old` must stay unchanged. It must also be a different list, since
    // appending to the one being walked could invalidate the loop.
    for (LineFragment line : old.m_lines) {
        if (line.segment < firstSegment)
            continue;
        // Subtracting first cannot wrap, thanks to the test above: with firstSegment 3 and
        // renumberedFirst 2, segment 4 becomes 3.
        line.segment = line.segment - firstSegment + renumberedFirst;
        line.start += shift;
        line.top = top;
        m_lines.push_back(line);
        top += line.height;
    }
}

} // namespace appkit
