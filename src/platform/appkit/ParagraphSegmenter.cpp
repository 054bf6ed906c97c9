/*
 * Breaks a paragraph into Pango layouts, redoing as little as it can after an edit. layOut takes
 * the old segments and lines out of the paragraph, keeps those above the edit, makes new segments
 * until one ends at the start of a reusable old one, and puts the three runs back together.
 * Offsets of segments and lines count from the paragraph's start; m_start is added to reach the
 * text. The per-paragraph members are set at the top of layOut, and the helpers rely on them.
 */
#include "platform/appkit/ParagraphSegmenter.h"

#include "platform/graphics/PangoSupport.h"

#include <pango/pango.h>

#include <algorithm>

namespace appkit {

using foundation::Utf16Offset;

// The storage and the typing attributes are kept by pointer and reference, so both must outlive
// the segmenter.
ParagraphSegmenter::ParagraphSegmenter(const TextStorage* storage, const StorageAttributes& typingAttributes, double wrappingWidth,
                                       int64_t segmentLength)
    : m_storage(storage)
    , m_text(storage ? foundation::UStringView(storage->string()) : foundation::UStringView())
    , m_typingAttributes(typingAttributes)
    , m_wrap(wrappingWidth)
    , m_segmentLength(segmentLength)
{
}

double ParagraphSegmenter::layOut(LayoutParagraph& paragraph, int64_t start)
{
    m_start = start;
    m_length = paragraph.contentLength();
    // With a segment length of 1000, a wrapped paragraph of 2000 characters stays one layout and
    // one of 2001 is segmented.
    m_segmented = m_wrap > 0 && m_length > 2 * m_segmentLength;
    takeParagraphFormat(start);

    Relayout relayout;
    relayout.old = std::move(paragraph.segments);
    relayout.oldLines = std::move(paragraph.lines);
    // The size of the old list stands for no candidate, so without a usable edit record everything
    // is made anew.
    relayout.reusable = relayout.old.size();
    if (m_segmented && paragraph.unchanged && relayout.old.size() > 1 && !relayout.oldLines.empty())
        keepSegmentsAboveTheEdit(paragraph, relayout);
    relayout.reusedFrom = relayout.old.size();
    makeSegments(relayout);

    // The lines of the new segments, then of the old ones taken over.
    paragraph.lines = std::move(relayout.keptLines);
    // Kept segments already have their lines, so laying out resumes with the segment after the
    // last kept line's.
    const size_t firstNew = paragraph.lines.empty() ? 0 : paragraph.lines.back().segment + 1;
    for (size_t s = firstNew; s < relayout.segments.size(); ++s)
        paragraph.lines.appendLaidOut(relayout.segments[s], s, m_style);
    if (relayout.reusedFrom < relayout.old.size()) {
        // Read before the loop grows the list: with 4 segments so far, the first old one taken
        // over becomes number 4.
        const size_t renumbered = relayout.segments.size();
        for (size_t s = relayout.reusedFrom; s < relayout.old.size(); ++s) {
            relayout.old[s].start += relayout.shift;
            relayout.old[s].end += relayout.shift;
            relayout.segments.push_back(std::move(relayout.old[s]));
        }
        paragraph.lines.appendMoved(relayout.oldLines, relayout.reusedFrom, renumbered, relayout.shift);
    }
    paragraph.segments = std::move(relayout.segments);
    paragraph.laidOut = true;
    // The record described an edit against the layout just replaced; the length stored next is
    // what the following edit's shift is measured from.
    paragraph.unchanged.reset();
    paragraph.laidOutLength = m_length;
    return paragraph.lines.bottom();
}

void ParagraphSegmenter::takeParagraphFormat(int64_t start)
{
    m_format = m_typingAttributes;
    if (m_storage && m_storage->length().value > 0)
        m_format = m_storage->attributesAt(Utf16Offset(std::min<int64_t>(start, m_storage->length().value - 1)));
    m_style = m_format.paragraphStyle.value_or(graphics::ParagraphStyle {});
}

PangoLayout* ParagraphSegmenter::newLayout() const
{
    PangoLayout* layout = pango_layout_new(graphics::sharedPangoContext());
    // Pango measures widths in units of 1/PANGO_SCALE, and -1 turns wrapping off.
    pango_layout_set_width(layout, m_wrap > 0 ? int(m_wrap * PANGO_SCALE) : -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_font_description(layout, font().pangoDescription());
    switch (m_style.alignment) {
    case graphics::TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case graphics::TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    return layout;
}

// Segments are kept or redone whole, so work restarts at the beginning of the segment that holds
// the line two above the change. Old starts are compared in old offsets here: with an old length
// of 3000 and an unchanged tail of 800, only segments starting at 2200 or later can be taken over.
void ParagraphSegmenter::keepSegmentsAboveTheEdit(const LayoutParagraph& paragraph, Relayout& relayout) const
{
    const LayoutParagraph::Unchanged unchanged = *paragraph.unchanged;
    relayout.shift = m_length - paragraph.laidOutLength;
    // The line holding the first changed character, and two lines above it: a shorter first word
    // may move up a line, and the line above decided its end by that word.
    const size_t changedLine = relayout.oldLines.indexForOffset(unchanged.head);
    const size_t firstRedone = relayout.oldLines[changedLine >= 2 ? changedLine - 2 : 0].segment;
    for (size_t s = 0; s < firstRedone; ++s)
        relayout.segments.push_back(std::move(relayout.old[s]));
    relayout.keptLines = relayout.oldLines.above(firstRedone);
    relayout.from = relayout.segments.empty() ? 0 : relayout.segments.back().end;
    relayout.reusable = firstRedone + 1;
    // Segments that start in the unchanged tail.
    while (relayout.reusable < relayout.old.size() && relayout.old[relayout.reusable].start < paragraph.laidOutLength - unchanged.tail)
        ++relayout.reusable;
}

void ParagraphSegmenter::makeSegments(Relayout& relayout)
{
    while (true) {
        const std::vector<LayoutSegment>& old = relayout.old;
        // Passes over old starts less than half a segment ahead, which would leave a tiny segment
        // between: with length 1000 and from at 4000, a start at 4300 is skipped and one at 4500
        // is a candidate. The shift turns old offsets into new ones.
        while (relayout.reusable < old.size() && old[relayout.reusable].start + relayout.shift < relayout.from + m_segmentLength / 2)
            ++relayout.reusable;
        const int64_t target = relayout.reusable < old.size() ? old[relayout.reusable].start + relayout.shift : m_length;
        LayoutSegment segment;
        const auto [end, met] = makeSegment(segment, relayout.from, target);
        relayout.segments.push_back(std::move(segment));
        relayout.from = end;
        if (met) {
            relayout.reusedFrom = relayout.reusable;
            return;
        }
        if (relayout.from >= m_length)
            return;
    }
}

// With a segment length of 1000 and from at 4000, a target of 5500 is near enough to try up to
// 6000, so that its line can be seen to start there; a target of 9000 is too far, and the trial
// stops at 5000.
std::pair<int64_t, bool> ParagraphSegmenter::makeSegment(LayoutSegment& segment, int64_t from, int64_t target)
{
    // A segment ends where a line starts: the trial layout runs past the target, and its last two
    // lines are left to the next segment (the text cut off may have ended the line before
    // differently).
    int64_t to = !m_segmented                            ? m_length
        : target - from <= 2 * m_segmentLength ? std::min(m_length, target + m_segmentLength / 2)
                                               : from + m_segmentLength;
    segment.layout.reset(newLayout());
    std::vector<int64_t> starts;
    while (true) {
        // A cut after a high surrogate would split a character in two, so its low half is taken in
        // as well.
        if (to < m_length && (m_text[size_t(m_start + to - 1)] & 0xFC00) == 0xD800)
            ++to;
        setText(segment, from, to);
        // Nothing follows that could alter the last lines, so the rest stays in this segment and
        // no old one is taken over.
        if (to == m_length)
            return { m_length, false };
        starts = segment.lineStarts();
        // Two lines are given up below, so three starts are the fewest that leave this segment a
        // line. Otherwise the span doubles, say from 1000 to 2000 characters, until there are
        // enough or the paragraph ends.
        if (starts.size() >= 3)
            break;
        to = std::min(m_length, from + 2 * (to - from));
    }
    int64_t end = starts[starts.size() - 2];
    bool met = false;
    // The first start is from itself, which would make an empty segment, and the last belongs to
    // the trial's final line; a match counts only between them. For starts 0, 80, 160, 240 the
    // segment ends at 160, or at 80 if that is the target.
    if (target < m_length && std::binary_search(starts.begin() + 1, starts.end() - 1, target)) {
        end = target;
        met = true;
    }
    // The trial held text beyond the end, so the layout is set again with its own part only.
    setText(segment, from, end);
    return { end, met };
}

void ParagraphSegmenter::setText(LayoutSegment& segment, int64_t from, int64_t to)
{
    segment.setText(m_storage, m_start, from, to);
    // Trial passes count too, so the total can exceed the length of the text.
    m_charactersLaidOut += uint64_t(to - from);
}

} // namespace appkit
