/*
 * Lays out the text of a TextStorage paragraph by paragraph with Pango and answers questions of
 * geometry, hit testing and drawing. The lengths and heights of the paragraphs are mirrored in two
 * running totals, which must match the paragraph list in size and order. Layout is lazy: every
 * paragraph before m_firstInvalid is laid out, queries advance that mark as they need lines, and
 * paragraphs not laid out count with guessed heights. A character edit replaces the touched
 * paragraphs and keeps what it can of their segments. Temporary attributes live in the paragraphs
 * and change the painting, not the layout.
 */
#include "platform/appkit/LayoutManager.h"

#include "platform/appkit/LayoutParagraph.h"
#include "platform/appkit/ParagraphSegmenter.h"
#include "platform/appkit/SegmentPainter.h"
#include "platform/appkit/TextStorage.h"
#include "platform/foundation/Assertions.h"
#include "platform/graphics/Context.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace appkit {

using foundation::Range;
using foundation::Utf16Offset;
using graphics::Point;
using graphics::Rect;

// Runs even without a storage, because the code below uses m_paragraphs.size() - 1 and so needs at
// least one paragraph, also for an empty text.
LayoutManager::LayoutManager() { rebuildFromStorage(); }

LayoutManager::~LayoutManager()
{
    if (m_storage)
        m_storage->removeLayoutManager(this);
}

// The rebuild comes last because it reads the new storage's text. Temporary attributes are lost
// with the old paragraphs.
void LayoutManager::setTextStorage(TextStorage* storage)
{
    if (m_storage)
        m_storage->removeLayoutManager(this);
    m_storage = storage;
    if (m_storage)
        m_storage->addLayoutManager(this);
    rebuildFromStorage();
}

// Typing attributes shape the layout of an empty text; with characters there, they are stored and
// nothing is laid out again now.
void LayoutManager::setTypingAttributes(const StorageAttributes& attributes)
{
    if (attributes == m_typingAttributes)
        return;
    m_typingAttributes = attributes;
    if (!m_storage || m_storage->length().value == 0) {
        estimateLineHeight();
        invalidateParagraphs(0, m_paragraphs.size() - 1);
        invalidated();
    }
}

// The pointer is dropped first, so the rebuild sees an empty text and does not read a storage that
// is going away.
void LayoutManager::textStorageWillGoAway(TextStorage* storage)
{
    if (storage != m_storage)
        return;
    m_storage = nullptr;
    rebuildFromStorage();
}

void LayoutManager::rebuildFromStorage()
{
    m_paragraphs.clear();
    m_layoutCount = 0;
    foundation::UStringView text = m_storage ? foundation::UStringView(m_storage->string()) : foundation::UStringView();
    for (const ParagraphSpan& span : splitParagraphs(text, 0, int64_t(text.size()), true)) {
        auto paragraph = std::make_unique<LayoutParagraph>();
        paragraph->length = span.length;
        paragraph->terminatorLength = span.terminatorLength;
        m_paragraphs.push_back(std::move(paragraph));
    }
    estimateLineHeight();
    rebuildTotals();
    m_firstInvalid = 0;
    invalidated();
}

void LayoutManager::estimateLineHeight()
{
    // One line in the font and style of the text's start, until paragraphs are laid out.
    StorageAttributes attributes = m_typingAttributes;
    if (m_storage && m_storage->length().value > 0)
        attributes = m_storage->attributesAt(Utf16Offset(0));
    const graphics::Font& font = attributes.font ? *attributes.font : defaultLayoutFont();
    graphics::ParagraphStyle style = attributes.paragraphStyle.value_or(graphics::ParagraphStyle {});
    double height = font.metrics().lineHeight;
    if (style.maximumLineHeight > 0)
        height = std::min(height, style.maximumLineHeight);
    // Applied after the maximum, so the minimum wins when they conflict: a font height of 14 with
    // maximum 12 and minimum 16 gives 16, and a line spacing of 2 makes the estimate 18.
    if (style.minimumLineHeight > 0)
        height = std::max(height, style.minimumLineHeight);
    m_estimatedHeight = height + style.lineSpacing;
}

void LayoutManager::rebuildTotals()
{
    std::vector<int64_t> lengths;
    std::vector<double> heights;
    lengths.reserve(m_paragraphs.size());
    heights.reserve(m_paragraphs.size());
    for (const auto& paragraph : m_paragraphs) {
        lengths.push_back(paragraph->length);
        double height = 0;
        if (paragraph->laidOut)
            for (const LineFragment& line : paragraph->lines)
                height += line.height;
        else
            height = paragraph->lines.empty() ? m_estimatedHeight : paragraph->lines.bottom();
        heights.push_back(height);
    }
    m_lengths.assign(lengths);
    m_heights.assign(heights);
}

// A new width can move any line break, so the stretches kept from earlier edits are dropped along
// with the layout. Old lines and heights stay as guesses until each paragraph is laid out again.
void LayoutManager::textContainerChangedGeometry()
{
    for (auto& paragraph : m_paragraphs) {
        paragraph->laidOut = false;
        paragraph->unchanged.reset();
    }
    m_firstInvalid = 0;
    invalidated();
}

void LayoutManager::invalidated()
{
    if (m_invalidated)
        m_invalidated();
}

// Glyph indices are UTF-16 offsets into the text here, so the glyph and character methods share
// one numbering.
Utf16Offset LayoutManager::numberOfGlyphs() const { return Utf16Offset(m_lengths.total()); }

Utf16Offset LayoutManager::paragraphStart(size_t index) const { return Utf16Offset(m_lengths.prefix(index)); }
double LayoutManager::paragraphTop(size_t index) const { return m_heights.prefix(index); }

size_t LayoutManager::paragraphIndexForCharacter(Utf16Offset index) const
{
    if (index.value <= 0)
        return 0;
    return std::min(m_lengths.indexContaining(index.value), m_paragraphs.size() - 1);
}

// Lowers the mark but does not raise it. Paragraphs after the mark may still be laid out, and
// their laidOut flag then saves the work. The unchanged stretches go as well, because their
// characters may have new fonts.
void LayoutManager::invalidateParagraphs(size_t first, size_t last)
{
    for (size_t i = first; i <= last && i < m_paragraphs.size(); ++i) {
        m_paragraphs[i]->laidOut = false;
        m_paragraphs[i]->unchanged.reset();
    }
    m_firstInvalid = std::min(m_firstInvalid, first);
}

// Lays out everything from the mark to `index`, so that the tops of all these paragraphs are sums
// of real heights. With the mark at 3 and an index of 5, paragraphs 3 to 5 are visited and the
// mark becomes 6. Take references to lines after this call.
void LayoutManager::ensureLayoutThrough(size_t index)
{
    index = std::min(index, m_paragraphs.size() - 1);
    if (m_firstInvalid > index)
        return;
    int64_t start = m_lengths.prefix(m_firstInvalid);
    for (size_t i = m_firstInvalid; i <= index; ++i) {
        if (!m_paragraphs[i]->laidOut)
            layOut(i, start);
        start += m_paragraphs[i]->length;
    }
    m_firstInvalid = index + 1;
}

// With nothing laid out and real heights of 20, a `y` of 50 visits the tops 0, 20 and 40 and stops
// at 60. A `y` below the text lays out everything and gives the last paragraph.
size_t LayoutManager::paragraphIndexForY(double y)
{
    // Lay out from the first paragraph not laid out while it starts above `y`: heights above the
    // answer are then exact.
    size_t i = m_firstInvalid;
    double top = m_heights.prefix(i);
    int64_t start = m_lengths.prefix(i);
    while (i < m_paragraphs.size() && top <= y) {
        if (!m_paragraphs[i]->laidOut)
            layOut(i, start);
        top += m_heights.value(i);
        start += m_paragraphs[i]->length;
        ++i;
    }
    m_firstInvalid = std::max(m_firstInvalid, i);
    if (y <= 0)
        return 0;
    return std::min(m_heights.indexContaining(y), m_paragraphs.size() - 1);
}

void LayoutManager::layOut(size_t index, int64_t start)
{
    LayoutParagraph& paragraph = *m_paragraphs[index];
    ++m_layoutCount;
    ParagraphSegmenter segmenter(m_storage, m_typingAttributes, m_container.wrappingWidth(), kSegmentLength);
    const double height = segmenter.layOut(paragraph, start);
    m_charactersLaidOut += segmenter.charactersLaidOut();
    VD_DEBUG_CHECK(paragraph.checkLayout());
    // A single line is the better guess for paragraphs inserted later; the height of a wrapped
    // paragraph would be too large for that.
    if (paragraph.lines.size() == 1)
        m_estimatedHeight = height;
    if (m_heights.value(index) != height)
        m_heights.set(index, height);
}

// `offset` counts UTF-16 units from the paragraph's start, while Pango wants a byte index in the
// segment's UTF-8 text and answers in units of 1/PANGO_SCALE; with a scale of 1024, 10240 becomes
// 10. The result is in container coordinates, padding included.
double LayoutManager::xForOffset(const LayoutParagraph& paragraph, const LineFragment& line, int64_t offset) const
{
    const LayoutSegment& segment = paragraph.segments[line.segment];
    int x = 0;
    pango_layout_line_index_to_x(segment.pangoLine(line.pangoLine), segment.byteForOffset(offset), false, &x);
    return m_container.lineFragmentPadding() + line.x + x / double(PANGO_SCALE);
}

// The last line also takes the terminator, which its own length leaves out: in a paragraph of 12
// whose last line starts at 8 and is 3 long, the range runs from 8 to 12.
Range LayoutManager::glyphRangeOfLine(const LayoutParagraph& paragraph, int64_t start, const LineFragment& line) const
{
    return Range { Utf16Offset(start + line.start), Utf16Offset(paragraph.lines.isLast(line) ? paragraph.length - line.start : line.length) };
}

// The way back from xForOffset: padding and the line's own x are taken off before Pango is asked.
// The byte is an index in the segment's text, not the paragraph's, so callers convert it and add
// segment.start.
std::pair<int, int> LayoutManager::hitTest(const LayoutParagraph& paragraph, const LineFragment& line, double x) const
{
    int byte = 0, trailing = 0;
    const double inLine = x - m_container.lineFragmentPadding() - line.x;
    pango_layout_line_x_to_index(paragraph.segments[line.segment].pangoLine(line.pangoLine), int(std::lround(inLine * PANGO_SCALE)), &byte,
                                 &trailing);
    return { byte, trailing };
}

void LayoutManager::processEditing(TextStorage& storage, uint32_t editedMask, Range editedRange, Utf16Offset changeInLength)
{
    if (&storage != m_storage || m_paragraphs.empty())
        return;
    if (!(editedMask & TextStorage::EditedCharacters)) {
        // Attributes only: the paragraphs they cover may change their fonts and heights.
        size_t first = paragraphIndexForCharacter(editedRange.location);
        size_t last = paragraphIndexForCharacter(editedRange.end());
        invalidateParagraphs(first, last);
        if (editedRange.location.value == 0)
            estimateLineHeight();
        invalidated();
        return;
    }
    foundation::UStringView text = storage.string();
    // Must be worked out before any paragraph changes: the text is already the new one, but the
    // touched paragraphs are found by the old lengths.
    const EditedRegion region = editedRegion(text, editedRange, changeInLength.value);
    const std::vector<ParagraphSpan> spans = splitParagraphs(text, region.regionStart, region.regionNewEnd, region.atEnd);
    Paragraphs replacements = replacementParagraphs(region, spans);
    // Edits that keep the number of paragraphs update single entries of the running lengths; a
    // changed number shifts the later entries, so the totals are built anew.
    if (replacements.size() == region.last - region.first + 1)
        replaceParagraphsOneForOne(region, replacements);
    else
        spliceParagraphs(region, replacements, spans);
    VD_DEBUG_CHECK(checkEditedParagraphs(region.first, spans.size()));
    m_firstInvalid = std::min(m_firstInvalid, region.first);
    invalidated();
}

LayoutManager::EditedRegion LayoutManager::editedRegion(foundation::UStringView text, Range editedRange, int64_t delta) const
{
    EditedRegion region {};
    region.delta = delta;
    region.editStart = editedRange.location.value;
    // `editedRange` is in new offsets: 3 characters typed at 10 come as 10 to 13 with a delta of
    // 3, so the old end is 10; 4 deleted at 10 come as an empty range with -4, so it is 14.
    region.oldEnd = editedRange.end().value - delta;
    const int64_t oldTotal = m_lengths.total();
    // The paragraphs the edit touched: from the one holding its start to the one holding its old
    // end (the next one when the edit removed a terminator), and the one before when it ends in a
    // lone CR that an inserted LF could join.
    region.first = paragraphIndexForCharacter(Utf16Offset(std::min(region.editStart, oldTotal)));
    region.last = paragraphIndexForCharacter(Utf16Offset(std::min(region.oldEnd, oldTotal)));
    // In "a", CR, "b", an LF inserted at offset 2 makes a CR LF pair, so the paragraph before must
    // be split again too. Its last character lies before the edit and has the same offset in the
    // old and the new text.
    if (region.first > 0) {
        const LayoutParagraph& previous = *m_paragraphs[region.first - 1];
        int64_t previousEnd = m_lengths.prefix(region.first);
        if (previous.terminatorLength == 1 && text.size() > 0 && previousEnd - 1 < int64_t(text.size()) && text[size_t(previousEnd - 1)] == u'\r')
            --region.first;
    }
    region.regionStart = m_lengths.prefix(region.first);
    region.regionNewEnd = m_lengths.prefix(region.last + 1) + delta;
    region.atEnd = region.last + 1 == m_paragraphs.size();
    return region;
}

LayoutManager::Paragraphs LayoutManager::replacementParagraphs(const EditedRegion& region, const std::vector<ParagraphSpan>& spans)
{
    const int64_t editStart = region.editStart - region.regionStart, oldEnd = region.oldEnd - region.regionStart;
    // An edit inside one paragraph that stays one paragraph (typing within a line) edits its runs
    // where they are.
    const bool runsInPlace = region.first == region.last && spans.size() == 1;
    if (runsInPlace)
        m_paragraphs[region.first]->temporary.applyEdit(editStart, oldEnd, region.delta, spans.front().length);
    // Otherwise the temporary runs of the touched paragraphs, relative to the region, with the
    // edit applied: kept before it, moved after it, none on the new characters.
    std::vector<TemporaryRun> runs;
    if (!runsInPlace) {
        int64_t offset = 0;
        for (size_t i = region.first; i <= region.last; ++i) {
            m_paragraphs[i]->temporary.moveEditedInto(runs, offset, editStart, oldEnd, region.delta);
            offset += m_paragraphs[i]->length;
        }
    }

    Paragraphs replacements;
    int64_t spanStart = 0;
    size_t runIndex = 0;
    for (const ParagraphSpan& span : spans) {
        auto paragraph = std::make_unique<LayoutParagraph>();
        paragraph->length = span.length;
        paragraph->terminatorLength = span.terminatorLength;
        if (runsInPlace) {
            // The old paragraph loses its runs here, so it must be replaced afterwards and not
            // used again.
            paragraph->temporary = std::move(m_paragraphs[region.first]->temporary);
        } else {
            paragraph->temporary.takeFrom(runs, runIndex, spanStart, spanStart + span.length);
            // Rebuilt whole, so checked whole (the edit in place checked what it changed).
            VD_DEBUG_CHECK(paragraph->temporary.checkAll(paragraph->length));
        }
        replacements.push_back(std::move(paragraph));
        spanStart += span.length;
    }
    return replacements;
}

// Moves the old segments and lines into the new paragraphs for layout to reuse. The running
// heights are left alone, so each paragraph counts its old height until it is laid out again.
void LayoutManager::replaceParagraphsOneForOne(const EditedRegion& region, Paragraphs& replacements)
{
    const size_t count = replacements.size();
    for (size_t i = 0; i < count; ++i) {
        LayoutParagraph& before = *m_paragraphs[region.first + i];
        LayoutParagraph& after = *replacements[i];
        // An edit inside one paragraph's content keeps its segments: the characters before and
        // after it are laid out as they were.
        const int64_t head = region.editStart - region.regionStart, oldTail = before.contentLength() - (region.oldEnd - region.regionStart);
        if (count == 1 && head >= 0 && oldTail >= 0 && after.terminatorLength == before.terminatorLength && (before.laidOut || before.unchanged)) {
            const LayoutParagraph::Unchanged kept = before.laidOut ? LayoutParagraph::Unchanged { before.contentLength(), before.contentLength() }
                                                                   : *before.unchanged;
            // Several edits before the next layout narrow the stretches: in a content of 100,
            // replacing 40 to 42 with two characters leaves a head of 40 and a tail of 58, and an
            // insertion at 60 then leaves 40 and 40.
            after.unchanged = LayoutParagraph::Unchanged { std::min(kept.head, head), std::min(kept.tail, oldTail) };
            after.laidOutLength = before.laidOutLength;
        }
        after.segments = std::move(before.segments);
        after.lines = std::move(before.lines);
        m_paragraphs[region.first + i] = std::move(replacements[i]);
        m_lengths.set(region.first + i, m_paragraphs[region.first + i]->length);
    }
}

// The paragraph list and both totals must get the same cut and the same insertion: replacing
// paragraphs 3 and 4 of 10 by three leaves 11 entries in each. The cost grows with the number of
// paragraphs.
void LayoutManager::spliceParagraphs(const EditedRegion& region, Paragraphs& replacements, const std::vector<ParagraphSpan>& spans)
{
    const auto first = std::ptrdiff_t(region.first), end = std::ptrdiff_t(region.last + 1);
    m_paragraphs.erase(m_paragraphs.begin() + first, m_paragraphs.begin() + end);
    m_paragraphs.insert(m_paragraphs.begin() + first, std::make_move_iterator(replacements.begin()), std::make_move_iterator(replacements.end()));
    // Heights of the paragraphs that stayed are kept; new ones count one line for now.
    std::vector<double> heights = m_heights.values();
    heights.erase(heights.begin() + first, heights.begin() + end);
    heights.insert(heights.begin() + first, spans.size(), m_estimatedHeight);
    std::vector<int64_t> lengths = m_lengths.values();
    lengths.erase(lengths.begin() + first, lengths.begin() + end);
    std::vector<int64_t> added;
    for (const ParagraphSpan& span : spans)
        added.push_back(span.length);
    lengths.insert(lengths.begin() + first, added.begin(), added.end());
    m_lengths.assign(lengths);
    m_heights.assign(heights);
}

void LayoutManager::checkEditedParagraphs(size_t first, size_t count) const
{
    // The paragraphs that replaced the touched ones hold what the text holds there, and the
    // running totals agree with the list: what the edit did not touch was right before it.
    const foundation::UStringView text = m_storage->string();
    VD_ASSERT(m_lengths.size() == m_paragraphs.size() && m_heights.size() == m_paragraphs.size(), "the running totals miss paragraphs");
    VD_ASSERT(m_lengths.total() == int64_t(text.size()), "the paragraphs do not cover the text exactly");
    int64_t start = m_lengths.prefix(first);
    for (size_t i = first; i < first + count; ++i) {
        const LayoutParagraph& paragraph = *m_paragraphs[i];
        VD_ASSERT(m_lengths.value(i) == paragraph.length, "a paragraph's running length is not its length");
        paragraph.checkTerminator(text, start, i + 1 == m_paragraphs.size());
        start += paragraph.length;
    }
    // The paragraph before the first: its terminator may have been joined by the edit.
    if (first > 0)
        m_paragraphs[first - 1]->checkTerminator(text, m_lengths.prefix(first - 1), false);
}

void LayoutManager::ensureLayoutForCharacterRange(Range range)
{
    ensureLayoutThrough(paragraphIndexForCharacter(range.end()));
}

Rect LayoutManager::lineFragmentRectForGlyphAtIndex(Utf16Offset index, Range* effectiveGlyphRange)
{
    size_t p = paragraphIndexForCharacter(index);
    ensureLayoutThrough(p);
    const LayoutParagraph& paragraph = *m_paragraphs[p];
    int64_t start = paragraphStart(p).value;
    const LineFragment& line = paragraph.lines.forOffset(index.value - start);
    if (effectiveGlyphRange)
        *effectiveGlyphRange = glyphRangeOfLine(paragraph, start, line);
    return Rect { 0, paragraphTop(p) + line.top, m_container.containerSize().width, line.height };
}

// The last paragraph has length 0 when the text is empty or ends in a terminator, and its line is
// the extra one. With any other ending the rectangle is empty.
Rect LayoutManager::extraLineFragmentRect()
{
    const LayoutParagraph& last = *m_paragraphs.back();
    if (last.length != 0)
        return Rect {};
    return lineFragmentRectForGlyphAtIndex(numberOfGlyphs());
}

// The index is clamped to the text, its end included. The pointers in the result reach into
// m_paragraphs, so use them at once and do not keep them across an edit or another layout.
LayoutManager::CaretPlace LayoutManager::caretPlace(Utf16Offset index)
{
    index = std::clamp(index, Utf16Offset(0), numberOfGlyphs());
    size_t p = paragraphIndexForCharacter(index);
    ensureLayoutThrough(p);
    const LayoutParagraph& paragraph = *m_paragraphs[p];
    int64_t offset = index.value - paragraphStart(p).value;
    const LineFragment& line = paragraph.lines.forOffset(offset);
    return CaretPlace { p, &paragraph, &line, offset, xForOffset(paragraph, line, offset) };
}

Rect LayoutManager::insertionPointRectForCharacterIndex(Utf16Offset index)
{
    const CaretPlace at = caretPlace(index);
    return Rect { at.x, paragraphTop(at.paragraphIndex) + at.line->top, 0, at.line->contentHeight };
}

// The y is the baseline measured from the top of the line's own fragment, as the tops of paragraph
// and line are not added; the x is in container coordinates.
Point LayoutManager::locationForGlyphAtIndex(Utf16Offset index)
{
    const CaretPlace at = caretPlace(index);
    return Point { at.x, at.line->baseline };
}

Range LayoutManager::glyphRangeForBoundingRect(const Rect& rect)
{
    size_t p0 = paragraphIndexForY(rect.minY());
    size_t p1 = paragraphIndexForY(rect.maxY());
    // paragraphIndexForY may lay nothing out for a negative `y`, yet lines are read below, so
    // layout is ensured here.
    ensureLayoutThrough(p1);
    auto lineStartAt = [&](size_t p, double y, bool firstLine) {
        const LayoutParagraph& paragraph = *m_paragraphs[p];
        double top = paragraphTop(p);
        const LineFragment* chosen = firstLine ? &paragraph.lines.back() : &paragraph.lines.front();
        for (const LineFragment& line : paragraph.lines) {
            if (firstLine && top + line.top + line.height > y) {
                chosen = &line;
                break;
            }
            if (!firstLine && top + line.top < y)
                chosen = &line;
        }
        return glyphRangeOfLine(paragraph, paragraphStart(p).value, *chosen);
    };
    Range from = lineStartAt(p0, rect.minY(), true);
    Range to = lineStartAt(p1, rect.maxY(), false);
    return Range::fromBounds(from.location, std::max(from.location, to.end()));
}

std::vector<Rect> LayoutManager::selectionRectsForCharacterRange(Range range)
{
    std::vector<Rect> rects;
    if (range.length.value <= 0)
        return rects;
    size_t p0 = paragraphIndexForCharacter(range.location);
    size_t p1 = paragraphIndexForCharacter(range.end());
    ensureLayoutThrough(p1);
    const double width = m_container.containerSize().width;
    for (size_t p = p0; p <= p1; ++p) {
        const LayoutParagraph& paragraph = *m_paragraphs[p];
        const int64_t start = paragraphStart(p).value;
        const double top = paragraphTop(p);
        for (const LineFragment& line : paragraph.lines) {
            const int64_t lineStart = start + line.start;
            const int64_t contentEnd = lineStart + line.length;
            const int64_t lineEnd = paragraph.lines.isLast(line) ? start + paragraph.length : contentEnd;
            const int64_t from = std::max(range.location.value, lineStart);
            const int64_t to = std::min(range.end().value, lineEnd);
            if (from >= to)
                continue;
            // A selection of the terminator alone starts at the end of the content: for "abc" and
            // a terminator, selecting 3 to 4 begins at the x of offset 3 and runs to the
            // container's width.
            double x0 = xForOffset(paragraph, line, std::min(from, contentEnd) - start);
            // A range that goes on past the line's content fills the rest of the fragment.
            double x1 = range.end().value > contentEnd ? std::max(x0, width) : xForOffset(paragraph, line, to - start);
            // In right-to-left text the later offset lies to the left, hence the minimum and the
            // absolute width.
            rects.push_back(Rect { std::min(x0, x1), top + line.top, std::abs(x1 - x0), line.height });
        }
    }
    return rects;
}

// Unlike in the selection rectangles, terminators add no width here: the box of "abc" and its
// terminator is as wide as "abc". An empty range gives a box without width on the line that holds
// it.
Rect LayoutManager::boundingRectForGlyphRange(Range range)
{
    size_t p0 = paragraphIndexForCharacter(range.location);
    size_t p1 = paragraphIndexForCharacter(range.end());
    ensureLayoutThrough(p1);
    std::optional<Rect> result;
    for (size_t p = p0; p <= p1; ++p) {
        const LayoutParagraph& paragraph = *m_paragraphs[p];
        const int64_t start = paragraphStart(p).value;
        const double top = paragraphTop(p);
        for (const LineFragment& line : paragraph.lines) {
            const int64_t lineStart = start + line.start, lineEnd = lineStart + line.length;
            const bool lastLine = paragraph.lines.isLast(line);
            int64_t from = std::max(range.location.value, lineStart);
            int64_t to = std::min(range.end().value, lineEnd);
            // An empty range at a wrap belongs to the line that starts there; the last line takes
            // what is left, its end and the terminator.
            bool meets = range.length.value == 0 ? (range.location.value >= lineStart && (range.location.value < lineEnd || lastLine))
                                                 : (range.location.value < (lastLine ? start + paragraph.length : lineEnd) && range.end().value > lineStart);
            if (!meets)
                continue;
            // Inside a terminator `from` can lie past the line's content, and raising `to` to it
            // gives a piece without width.
            to = std::max(from, to);
            // A whole line is its logical box (a long paragraph's many lines cost no search).
            const bool wholeLine = from == lineStart && to == lineEnd && range.length.value > 0;
            double x0 = wholeLine ? m_container.lineFragmentPadding() + line.x : xForOffset(paragraph, line, from - start);
            double x1 = wholeLine ? x0 + line.width : xForOffset(paragraph, line, to - start);
            Rect piece { std::min(x0, x1), top + line.top, std::abs(x1 - x0), line.height };
            result = result ? result->unionWith(piece) : piece;
            if (range.length.value == 0)
                return *result;
        }
    }
    return result.value_or(Rect {});
}

// Answers the character under the point, whichever half of it is hit, so the trailing count is
// ignored. Past the line's end the last character is given: a line from 10 with 5 characters gives
// at most 14. An empty line gives its own start.
Utf16Offset LayoutManager::glyphIndexForPoint(Point point)
{
    size_t p = paragraphIndexForY(point.y);
    ensureLayoutThrough(p);
    const LayoutParagraph& paragraph = *m_paragraphs[p];
    const LineFragment& line = paragraph.lines.forY(point.y - paragraphTop(p));
    const LayoutSegment& segment = paragraph.segments[line.segment];
    const int byte = hitTest(paragraph, line, point.x).first;
    int64_t offset = std::min(segment.start + segment.utf16ForByte(byte), line.start + std::max<int64_t>(0, line.length - 1));
    return Utf16Offset(paragraphStart(p).value + std::max<int64_t>(offset, line.start));
}

// Answers a place between characters for the caret, so a point past a character's middle gives the
// offset after it. Above the text that is offset 0, below the last line the end of the text.
Utf16Offset LayoutManager::characterIndexForInsertionAtPoint(Point point)
{
    if (point.y < 0)
        return Utf16Offset(0);
    size_t p = paragraphIndexForY(point.y);
    ensureLayoutThrough(p);
    const LayoutParagraph& paragraph = *m_paragraphs[p];
    double y = point.y - paragraphTop(p);
    if (p + 1 == m_paragraphs.size() && y >= paragraph.lines.bottom())
        return numberOfGlyphs();
    const LineFragment& line = paragraph.lines.forY(y);
    const LayoutSegment& segment = paragraph.segments[line.segment];
    const auto [byte, trailing] = hitTest(paragraph, line, point.x);
    // `trailing` counts the characters of the grapheme to pass when the point lies past its middle.
    const char* text = pango_layout_get_text(segment.layout.get());
    const char* position = text + byte;
    for (int i = 0; i < trailing; ++i)
        position = g_utf8_next_char(position);
    // byteOffsets holds the byte position for each UTF-16 offset, so the last entry not beyond
    // `position` is the one wanted: with entries 0, 1, 3 and byte 1, the bound is entry 2, and one
    // less gives offset 1.
    auto it = std::upper_bound(segment.byteOffsets.begin(), segment.byteOffsets.end(), int(position - text));
    int64_t offset = segment.start + std::max<int64_t>(0, int64_t(it - segment.byteOffsets.begin()) - 1);
    // A wrapped line ends before the character that starts the next one.
    offset = std::clamp(offset, line.start, paragraph.lines.isLast(line) ? paragraph.contentLength() : line.start + line.length);
    return Utf16Offset(paragraphStart(p).value + offset);
}

// Lays nothing out: paragraphs not laid out yet count with their estimated or last known heights,
// so the height can change as layout goes on.
Rect LayoutManager::usedRectForTextContainer()
{
    return Rect { 0, 0, m_container.containerSize().width, m_heights.total() };
}

// Collects the parts of the ranges that lie in the paragraph from `start` to `end`, as offsets
// from its start, and answers the first unfinished range. The ranges must be in text order without
// overlap. For a paragraph from 10 to 20 and ranges 12 to 15 and 18 to 24, the parts are 2 to 5
// and 8 to 10, and the second range goes on with `done` at 20.
size_t LayoutManager::partsInParagraph(std::span<const Range> ranges, size_t next, int64_t done, int64_t start, int64_t end,
                                       std::vector<TemporaryRunPart>& parts) const
{
    const Range all { Utf16Offset(0), numberOfGlyphs() };
    parts.clear();
    while (next < ranges.size()) {
        const Range range = Range::fromBounds(Utf16Offset(std::max(ranges[next].location.value, done)), ranges[next].end()).intersection(all);
        if (range.length.value <= 0) {
            ++next;
            continue;
        }
        if (range.location.value >= end)
            break;
        parts.push_back({ std::max(range.location.value, start) - start, std::min(range.end().value, end) - start, next });
        if (range.end().value > end)
            break; // goes on in the next paragraph
        ++next;
    }
    return next;
}

// The setters below all pass through here. Each turn takes one paragraph with all its parts, so
// its runs are changed once however many ranges fall in it. `change` gets the attributes and the
// index of the range they belong to. The laidOut flags stay as they are.
template<typename Change>
void LayoutManager::changeTemporaryAttributes(std::span<const Range> ranges, Change&& change)
{
    const Range all { Utf16Offset(0), numberOfGlyphs() };
    bool touched = false;
    // Everything before `done` is changed; `next` is the first range not wholly done.
    int64_t done = 0;
    size_t next = 0;
    std::vector<TemporaryRunPart> parts;
    while (next < ranges.size()) {
        const Range first = Range::fromBounds(Utf16Offset(std::max(ranges[next].location.value, done)), ranges[next].end()).intersection(all);
        if (first.length.value <= 0) {
            ++next;
            continue;
        }
        const size_t p = paragraphIndexForCharacter(first.location);
        const int64_t start = paragraphStart(p).value;
        LayoutParagraph& paragraph = *m_paragraphs[p];
        next = partsInParagraph(ranges, next, done, start, start + paragraph.length, parts);
        done = start + paragraph.length;
        if (parts.empty())
            continue;
        touched = true;
        // Only the segments where the runs differ give Pango their colours again.
        const auto [from, to] = paragraph.temporary.change(parts, paragraph.length, change, m_runScratch);
        paragraph.markPaintStale(from, to);
    }
    if (touched)
        invalidated();
}

void LayoutManager::setTemporaryAttributes(const TemporaryAttributes& attributes, Range range)
{
    changeTemporaryAttributes(std::span<const Range>(&range, 1), [&](TemporaryAttributes& a, size_t) { a = attributes; });
}

void LayoutManager::setTemporaryAttributes(const TemporaryAttributes& attributes, std::span<const Range> ranges)
{
    changeTemporaryAttributes(ranges, [&](TemporaryAttributes& a, size_t) { a = attributes; });
}

void LayoutManager::replaceTemporaryForegroundColors(Range range, std::span<const Range> coloured, std::span<const graphics::Color> colours)
{
    // The range as pieces without gaps: each coloured range takes its colour, the text between
    // them none.
    std::vector<Range> pieces;
    std::vector<std::optional<graphics::Color>> pieceColours;
    // Each coloured range brings at most one gap before it, and one more may follow the last:
    // colours on 5 to 8 and 10 to 12 of a range from 0 to 20 give five pieces.
    pieces.reserve(2 * coloured.size() + 1);
    pieceColours.reserve(2 * coloured.size() + 1);
    int64_t at = range.location.value;
    for (size_t i = 0; i < coloured.size() && i < colours.size(); ++i) {
        const Range run = coloured[i].intersection(range);
        // A range outside the stretch, or one that starts before the previous one ended, is left
        // out whole, so the pieces stay in order and free of overlap.
        if (run.length.value <= 0 || run.location.value < at)
            continue;
        if (run.location.value > at) {
            pieces.push_back(Range::fromBounds(Utf16Offset(at), run.location));
            pieceColours.push_back(std::nullopt);
        }
        pieces.push_back(run);
        pieceColours.push_back(colours[i]);
        at = run.end().value;
    }
    if (at < range.end().value) {
        pieces.push_back(Range::fromBounds(Utf16Offset(at), range.end()));
        pieceColours.push_back(std::nullopt);
    }
    // A recolouring after an edit mostly sets the colours the text has already: only the stretch
    // between the first and the last difference is changed, so a long line's runs outside it are
    // neither rebuilt nor copied.
    const Utf16Offset first = firstForegroundDifference(pieces, pieceColours);
    const Utf16Offset last = lastForegroundDifference(pieces, pieceColours);
    // Without a difference the first search answers the end and the last one the beginning, so
    // nothing is changed or redrawn.
    if (last <= first)
        return;
    const Range differing = Range::fromBounds(first, last);
    // Picks the pieces from the first that ends after the differing stretch starts to the last
    // that begins before it ends. For 6 to 11 in pieces cut at 5, 8, 10 and 12 these are the
    // middle three, trimmed to 6 to 8, 8 to 10 and 10 to 11.
    const auto from = std::upper_bound(pieces.begin(), pieces.end(), differing.location.value,
                                       [](int64_t position, const Range& piece) { return position < piece.end().value; });
    const auto to = std::lower_bound(from, pieces.end(), differing.end().value,
                                     [](const Range& piece, int64_t position) { return piece.location.value < position; });
    const size_t firstPiece = size_t(from - pieces.begin());
    std::vector<Range> changed(from, to);
    changed.front() = changed.front().intersection(differing);
    changed.back() = changed.back().intersection(differing);
    // `piece` counts from the first changed piece, so firstPiece leads back to the colour list.
    // Other attributes of the runs are kept.
    changeTemporaryAttributes(changed, [&](TemporaryAttributes& a, size_t piece) { a.foregroundColor = pieceColours[firstPiece + piece]; });
}

// Walks paragraphs, runs and pieces side by side and jumps from one boundary to the next, so the
// cost grows with these and not with the characters. The pieces must be in order without gaps.
// When all colours agree it answers the end of what was compared.
Utf16Offset LayoutManager::firstForegroundDifference(std::span<const Range> pieces, std::span<const std::optional<graphics::Color>> colours) const
{
    if (pieces.empty())
        return Utf16Offset(0);
    const int64_t end = std::min(pieces.back().end().value, numberOfGlyphs().value);
    int64_t at = pieces.front().location.value;
    if (at >= end)
        return Utf16Offset(end);
    size_t p = paragraphIndexForCharacter(Utf16Offset(at));
    int64_t start = paragraphStart(p).value;
    size_t run = 0;
    size_t piece = 0;
    while (at < end) {
        const LayoutParagraph& paragraph = *m_paragraphs[p];
        if (at >= start + paragraph.length) {
            start += paragraph.length;
            ++p;
            run = 0;
            continue;
        }
        // The colour set at `at`, and where it stops holding.
        const TemporaryRuns& runs = paragraph.temporary;
        const int64_t offset = at - start;
        while (run < runs.size() && runs[run].end() <= offset)
            ++run;
        const bool inRun = run < runs.size() && runs[run].start <= offset;
        const std::optional<graphics::Color> set = inRun ? runs[run].attributes.foregroundColor : std::nullopt;
        // The colour holds to the end of the run, in a gap to the next run, and after the last run
        // to the paragraph's end.
        const int64_t setEnd = start + (inRun ? runs[run].end() : run < runs.size() ? runs[run].start : paragraph.length);
        while (pieces[piece].end().value <= at)
            ++piece;
        if (set != colours[piece])
            return Utf16Offset(at);
        at = std::min(setEnd, pieces[piece].end().value);
    }
    return Utf16Offset(end);
}

// Mirrors firstForegroundDifference from the back: it answers the offset one past the last
// differing character, or the beginning when all colours agree.
Utf16Offset LayoutManager::lastForegroundDifference(std::span<const Range> pieces, std::span<const std::optional<graphics::Color>> colours) const
{
    if (pieces.empty())
        return Utf16Offset(0);
    const int64_t begin = pieces.front().location.value;
    int64_t at = std::min(pieces.back().end().value, numberOfGlyphs().value);
    if (at <= begin)
        return Utf16Offset(begin);
    size_t p = paragraphIndexForCharacter(Utf16Offset(at - 1));
    int64_t start = paragraphStart(p).value;
    std::ptrdiff_t run = std::ptrdiff_t(m_paragraphs[p]->temporary.size()) - 1;
    std::ptrdiff_t piece = std::ptrdiff_t(pieces.size()) - 1;
    // `at` is the end of what has been compared: the character looked at is the one before it.
    while (at > begin) {
        if (at - 1 < start) {
            --p;
            start -= m_paragraphs[p]->length;
            run = std::ptrdiff_t(m_paragraphs[p]->temporary.size()) - 1;
            continue;
        }
        const TemporaryRuns& runs = m_paragraphs[p]->temporary;
        const int64_t offset = at - 1 - start;
        while (run >= 0 && runs[size_t(run)].start > offset)
            --run;
        const bool inRun = run >= 0 && runs[size_t(run)].end() > offset;
        const std::optional<graphics::Color> set = inRun ? runs[size_t(run)].attributes.foregroundColor : std::nullopt;
        // In a gap the unset stretch reaches back to the end of the run before, or to the
        // paragraph's start.
        const int64_t setStart = start + (inRun ? runs[size_t(run)].start : run >= 0 ? runs[size_t(run)].end() : 0);
        while (pieces[size_t(piece)].location.value > at - 1)
            --piece;
        if (set != colours[size_t(piece)])
            return Utf16Offset(at);
        at = std::max(setStart, pieces[size_t(piece)].location.value);
    }
    return Utf16Offset(begin);
}

void LayoutManager::addTemporaryAttributes(const TemporaryAttributes& attributes, Range range)
{
    changeTemporaryAttributes(std::span<const Range>(&range, 1), [&](TemporaryAttributes& a, size_t) { a.merge(attributes); });
}

void LayoutManager::removeTemporaryAttribute(TemporaryAttributeName name, Range range)
{
    changeTemporaryAttributes(std::span<const Range>(&range, 1), [&](TemporaryAttributes& a, size_t) {
        switch (name) {
        case TemporaryAttributeName::ForegroundColor: a.foregroundColor.reset(); break;
        case TemporaryAttributeName::BackgroundColor: a.backgroundColor.reset(); break;
        case TemporaryAttributeName::UnderlineStyle: a.underlineStyle.reset(); break;
        }
    });
}

void LayoutManager::removeTemporaryAttribute(std::string_view name, Range range)
{
    changeTemporaryAttributes(std::span<const Range>(&range, 1), [&](TemporaryAttributes& a, size_t) {
        if (auto found = a.named.find(name); found != a.named.end())
            a.named.erase(found);
    });
}

void LayoutManager::invalidateDisplayForCharacterRange(Range range)
{
    range = range.intersection(Range { Utf16Offset(0), numberOfGlyphs() });
    if (m_paragraphs.empty())
        return;
    size_t p = paragraphIndexForCharacter(range.location);
    int64_t start = paragraphStart(p).value;
    // The body runs at least once, so an empty range still marks its paragraph, and the extra 1
    // gives it a stretch that is not empty. In later paragraphs the start offset is negative, and
    // the end may lie past the paragraph's length.
    do {
        m_paragraphs[p]->markPaintStale(range.location.value - start, range.end().value - start + 1, true);
        start += m_paragraphs[p]->length;
        ++p;
    } while (p < m_paragraphs.size() && start < range.end().value);
    invalidated();
}

TemporaryAttributes LayoutManager::temporaryAttributesAtCharacterIndex(Utf16Offset index, Range* effectiveRange) const
{
    if (m_paragraphs.empty() || index < Utf16Offset(0) || index >= numberOfGlyphs()) {
        if (effectiveRange)
            *effectiveRange = Range { index, Utf16Offset(0) };
        return {};
    }
    size_t p = paragraphIndexForCharacter(index);
    const LayoutParagraph& paragraph = *m_paragraphs[p];
    const int64_t start = paragraphStart(p).value;
    int64_t stretchStart = 0, stretchLength = 0;
    // The stretch is looked for in this paragraph alone, so the effective range stops at its
    // borders even where the next one has the same attributes.
    TemporaryAttributes attributes = paragraph.temporary.at(index.value - start, paragraph.length, stretchStart, stretchLength);
    if (effectiveRange)
        *effectiveRange = Range { Utf16Offset(start + stretchStart), Utf16Offset(stretchLength) };
    return attributes;
}

void LayoutManager::drawBackgroundForGlyphRange(Range, Point) {}

void LayoutManager::drawGlyphsForGlyphRange(Range glyphRange, Point origin)
{
    graphics::Context* context = graphics::Context::current();
    if (!context || m_paragraphs.empty())
        return;
    size_t p0 = paragraphIndexForCharacter(glyphRange.location);
    size_t p1 = paragraphIndexForCharacter(glyphRange.end());
    ensureLayoutThrough(p1);
    context->beginUprightBox(Rect { origin, graphics::Size {} });
    cairo_t* cr = context->cairo();
    const double padding = m_container.lineFragmentPadding();
    // Below full alpha the lines go into a group that is painted once, so overlapping parts do not
    // show through each other.
    bool drawingWithAlpha = context->alpha() < 1;
    if (drawingWithAlpha)
        cairo_push_group(cr);
    SegmentPainter painter(*this);
    int64_t start = paragraphStart(p0).value;
    // `start` must advance before `p`, since it adds the length of the paragraph just drawn.
    for (size_t p = p0; p <= p1; start += m_paragraphs[p]->length, ++p) {
        LayoutParagraph& paragraph = *m_paragraphs[p];
        const double top = paragraphTop(p);
        // The lines of the range only: a long paragraph's other lines are neither coloured nor drawn.
        size_t line = paragraph.lines.indexForOffset(glyphRange.location.value - start);
        if (line > 0 && start + paragraph.lines[line].start == glyphRange.location.value)
            --line; // a range that starts where a line starts touches the line before too
        // A line that starts exactly at the range's end is drawn too, as is one that ends exactly
        // at its start.
        for (; line < paragraph.lines.size() && start + paragraph.lines[line].start <= glyphRange.end().value; ++line) {
            const LineFragment& fragment = paragraph.lines[line];
            if (start + fragment.start + fragment.length < glyphRange.location.value)
                continue;
            cairo_move_to(cr, padding + fragment.x, top + fragment.top + fragment.baseline);
            painter.drawLine(cr, paragraph, start, fragment);
        }
    }
    if (drawingWithAlpha) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, context->alpha());
    }
    context->restoreGState();
}

} // namespace appkit
