/*
 * Cuts text into paragraphs at line terminators, flags segments for repainting and asserts that a
 * paragraph agrees with its text and its own lines. Segment and line offsets count from the
 * paragraph's start, while the splitter and the terminator check index the whole text. The two
 * checks change nothing, so they can be called between any two steps that leave the paragraph
 * complete.
 */
#include "platform/appkit/LayoutParagraph.h"

#include "platform/foundation/Assertions.h"

namespace appkit {

std::vector<ParagraphSpan> splitParagraphs(foundation::UStringView text, int64_t from, int64_t to, bool includeFinal)
{
    std::vector<ParagraphSpan> spans;
    int64_t start = from;
    for (int64_t i = from; i < to; ++i) {
        char16_t unit = text[size_t(i)];
        if (!foundation::isLineTerminator(unit))
            continue;
        // CR LF has to count as one terminator, or it would yield an extra empty paragraph. For
        // "a\r\nb" the CR at 1 gives a length of 1 + 2 - 0 = 3, then i and start move past the LF
        // to leave "b" as the rest.
        int terminator = (unit == u'\r' && i + 1 < int64_t(text.size()) && text[size_t(i + 1)] == u'\n') ? 2 : 1;
        spans.push_back({ i + terminator - start, terminator });
        i += terminator - 1;
        start = i + 1;
    }
    if (includeFinal || start < to)
        spans.push_back({ to - start, 0 });
    return spans;
}

void LayoutParagraph::markPaintStale(int64_t from, int64_t to, bool askDelegate)
{
    if (from >= to)
        return;
    // Both comparisons include the ends, so a segment that merely touches the range is marked too:
    // for [10, 12), a segment ending at 10 and one starting there both qualify. An earlier forced
    // mark survives a later call without askDelegate.
    for (LayoutSegment& segment : segments)
        if (segment.start <= to && segment.end >= from) {
            segment.attributesStale = true;
            segment.attributesForced = segment.attributesForced || askDelegate;
        }
}

void LayoutParagraph::checkLayout() const
{
    VD_ASSERT(!segments.empty() && !lines.empty(), "a laid-out paragraph has no segment or no line");
    VD_ASSERT(segments.front().start == 0 && segments.back().end == contentLength(), "the segments do not cover the paragraph's content");
    VD_ASSERT(lines.front().start == 0 && lines.front().top == 0, "the first line does not start the paragraph");
    VD_ASSERT(lines.back().start + lines.back().length == contentLength(), "the last line does not end the paragraph's content");
    size_t segment = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineFragment& line = lines[i];
        if (i > 0) {
            const LineFragment& previous = lines[i - 1];
            VD_ASSERT(previous.start + previous.length == line.start, "lines leave a gap or overlap");
            VD_ASSERT(previous.top + previous.height == line.top, "lines are not stacked");
            // This has to run before `segment` is updated below, as it compares the line with the
            // segment of the line before it.
            VD_ASSERT(line.segment == segment || line.segment == segment + 1, "lines skip a segment or go back");
        }
        if (i == 0 || line.segment != segment) {
            segment = line.segment;
            VD_ASSERT(segment < segments.size(), "a line names a segment the paragraph does not have");
            VD_ASSERT(line.start == segments[segment].start && line.pangoLine == 0, "a segment does not begin where a line begins");
            VD_ASSERT(segment == 0 || segments[segment - 1].end == segments[segment].start, "segments leave a gap or overlap");
        }
        VD_ASSERT(line.start + line.length <= segments[segment].end, "a line reaches past its segment");
    }
    // The index rises by at most one from line to line, so ending on the last segment shows that
    // none was passed over on the way.
    VD_ASSERT(segment + 1 == segments.size(), "a segment holds no line");
}

void LayoutParagraph::checkTerminator(foundation::UStringView text, int64_t start, bool last) const
{
    const int64_t end = start + length;
    VD_ASSERT(length >= terminatorLength && end <= int64_t(text.size()), "a paragraph reaches past the text");
    VD_ASSERT(last ? terminatorLength == 0 && end == int64_t(text.size()) : terminatorLength > 0,
              "a paragraph other than the last has no terminator, or the last one has one");
    if (terminatorLength == 2)
        VD_ASSERT(text[size_t(end - 2)] == u'\r' && text[size_t(end - 1)] == u'\n', "a paragraph's two-unit terminator is not CR LF");
    if (terminatorLength == 1) {
        const char16_t unit = text[size_t(end - 1)];
        VD_ASSERT(foundation::isLineTerminator(unit), "a paragraph does not end with its terminator");
        // A lone CR at the very end of the text is valid; testing for that first keeps the read of
        // text[end] within bounds.
        VD_ASSERT(unit != u'\r' || end == int64_t(text.size()) || text[size_t(end)] != u'\n', "a CR LF is split between two paragraphs");
    }
}

} // namespace appkit
