/*
 * Paints laid-out Pango lines in the colours and underlines of the text storage and the temporary
 * attributes, without changing the layout's own runs. For each line drawn, stale paint of its
 * segment is dropped first, then painted copies of the line's runs are taken from the segment's
 * cache or built, and these stand in for the line's own runs while Pango draws. Whether drawing
 * goes to the screen matters throughout: it is part of what keeps the cache valid, and it decides
 * how temporary attributes apply.
 */
#include "platform/appkit/SegmentPainter.h"

#include "platform/appkit/LayoutManager.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace appkit {

using foundation::Range;
using foundation::Utf16Offset;

namespace {

// Maps 0 to 1 onto Pango's 16-bit channels, so 0.5 becomes 32768. Values outside the range are
// clamped first, as the cast would otherwise wrap them round.
guint16 colourChannel16(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

// Start and end are byte positions in the layout's UTF-8 text, the end exclusive. The list takes
// ownership of the attribute, so callers must not free it or insert it twice.
void insertPaint(PangoAttrList* list, PangoAttribute* attribute, int startByte, int endByte)
{
    attribute->start_index = static_cast<guint>(startByte);
    attribute->end_index = static_cast<guint>(endByte);
    pango_attr_list_insert(list, attribute);
}

void insertPaintColour(PangoAttrList* list, const graphics::Color& color, bool background, int start, int end)
{
    const guint16 red = colourChannel16(color.red), green = colourChannel16(color.green), blue = colourChannel16(color.blue);
    if (background) {
        insertPaint(list, pango_attr_background_new(red, green, blue), start, end);
        // Pango's colour attributes carry no alpha, so translucency needs an attribute of its own;
        // an opaque colour does without.
        if (color.alpha < 1)
            insertPaint(list, pango_attr_background_alpha_new(colourChannel16(color.alpha)), start, end);
    } else {
        insertPaint(list, pango_attr_foreground_new(red, green, blue), start, end);
        if (color.alpha < 1)
            insertPaint(list, pango_attr_foreground_alpha_new(colourChannel16(color.alpha)), start, end);
    }
}

void insertPaintUnderline(PangoAttrList* list, graphics::UnderlineStyle style, int start, int end)
{
    if (style == graphics::UnderlineStyle::None)
        return;
    PangoUnderline underline = style == graphics::UnderlineStyle::Double ? PANGO_UNDERLINE_DOUBLE : PANGO_UNDERLINE_SINGLE;
    insertPaint(list, pango_attr_underline_new(underline), start, end);
}

// Draws `line` with `runs` (its own runs split where their colours change) in the place of its
// own: Pango draws a line from its runs, and the colours of a run travel with it.
void showLineWithRuns(cairo_t* cr, PangoLayoutLine* line, GSList* runs)
{
    // The line's own runs belong to its layout, so they are put back right after drawing; the
    // painted ones stay with the segment's cache.
    GSList* own = line->runs;
    line->runs = runs;
    pango_cairo_show_layout_line(cr, line);
    line->runs = own;
}

} // namespace

void SegmentPainter::drawLine(cairo_t* cr, LayoutParagraph& paragraph, int64_t start, const LineFragment& line)
{
    LayoutSegment& segment = paragraph.segments[line.segment];
    // Has to come before paintedRuns(), which returns cached runs without checking whether they
    // are still current.
    dropStalePaint(paragraph, segment);
    showLineWithRuns(cr, segment.pangoLine(line.pangoLine), paintedRuns(paragraph, segment, start, line));
}

void SegmentPainter::dropStalePaint(const LayoutParagraph& paragraph, LayoutSegment& segment)
{
    const bool toScreen = m_manager.isDrawingToScreen();
    // Cached paint can be kept only if no repaint is forced and it was made for the same kind of
    // target, screen or not. Marked stale, it still survives when the temporary runs equal those
    // it was painted with.
    if (!segment.attributesForced && segment.attributesForScreen == toScreen) {
        if (!segment.attributesStale)
            return;
        // Colours set again as they were need no new painting.
        if (paragraph.temporary.meetingEquals(segment.start, segment.end, segment.appliedRuns)) {
            segment.attributesStale = false;
            return;
        }
    }
    // Drops the paint of every line in the segment; each line is rebuilt when it is next drawn.
    // The temporary runs are recorded below for the next comparison.
    segment.painted.clear();
    segment.attributesStale = false;
    segment.attributesForced = false;
    segment.attributesForScreen = toScreen;
    segment.appliedRuns = paragraph.temporary.meeting(segment.start, segment.end);
}

GSList* SegmentPainter::paintedRuns(const LayoutParagraph& paragraph, LayoutSegment& segment, int64_t start, const LineFragment& line)
{
    if (GSList* painted = segment.painted.of(line.pangoLine))
        return painted;
    PangoAttrList* list = paintAttributes(paragraph, segment, start, line.start, line.start + line.length);
    const char* text = pango_layout_get_text(segment.layout.get());
    GSList* painted = nullptr;
    // Each run's pieces are appended after the last one so far: a line of many colours costs one
    // pass, not a walk of the whole list per run.
    GSList** tail = &painted;
    for (GSList* run = segment.pangoLine(line.pangoLine)->runs; run; run = run->next) {
        // Applying attributes consumes the glyph item and may split it into several, so it works
        // on a copy and leaves the layout's run whole. A run whose colour changes once inside
        // comes back as two pieces.
        PangoGlyphItem* copy = pango_glyph_item_copy(static_cast<PangoGlyphItem*>(run->data));
        *tail = pango_glyph_item_apply_attrs(copy, text, list);
        while (*tail)
            tail = &(*tail)->next;
    }
    pango_attr_list_unref(list);
    segment.painted.set(line.pangoLine, painted);
    return painted;
}

PangoAttrList* SegmentPainter::paintAttributes(const LayoutParagraph& paragraph, const LayoutSegment& segment, int64_t start, int64_t lineFrom,
                                               int64_t lineTo)
{
    PangoAttrList* list = pango_attr_list_new();
    // The storage's attributes go in first: Pango keeps insertion order among attributes with the
    // same start, so the temporary ones follow them.
    addStorageAttributes(list, segment, start, lineFrom, lineTo);
    addTemporaryAttributes(list, paragraph, segment, start, lineFrom, lineTo);
    return list;
}

void SegmentPainter::addStorageAttributes(PangoAttrList* list, const LayoutSegment& segment, int64_t start, int64_t lineFrom, int64_t lineTo)
{
    const TextStorage* storage = m_manager.textStorage();
    // Without a storage, or for an empty line, there is nothing to look up.
    if (!storage || lineTo <= lineFrom)
        return;
    for (const TextStorage::Run& run : storage->runs(Range::fromBounds(Utf16Offset(start + lineFrom), Utf16Offset(start + lineTo)))) {
        // Storage positions count from the start of the text, while the segment converts offsets
        // relative to start: with start 100, a run from 105 to 110 is looked up as 5 to 10 and
        // becomes byte positions.
        const int a = segment.byteForOffset(run.range.location.value - start), b = segment.byteForOffset(run.range.end().value - start);
        const StorageAttributes& attributes = run.attributes;
        // Text without a colour is given black explicitly, the same default the delegate is shown
        // for such text below.
        insertPaintColour(list, attributes.foregroundColor.value_or(graphics::Color::black()), false, a, b);
        if (attributes.backgroundColor && !attributes.backgroundColor->isClear())
            insertPaintColour(list, *attributes.backgroundColor, true, a, b);
        if (attributes.underlineStyle)
            insertPaintUnderline(list, *attributes.underlineStyle, a, b);
    }
}

void SegmentPainter::addTemporaryAttributes(PangoAttrList* list, const LayoutParagraph& paragraph, const LayoutSegment& segment, int64_t start,
                                            int64_t lineFrom, int64_t lineTo)
{
    const TextStorage* storage = m_manager.textStorage();
    const std::shared_ptr<LayoutManagerDelegate> delegate = m_manager.delegate();
    const bool toScreen = m_manager.isDrawingToScreen();
    // Only attributes that are set are added, so whatever a temporary run leaves out stays as the
    // storage has it.
    auto apply = [&](const TemporaryAttributes& attributes, Range range) {
        const int a = segment.byteForOffset(range.location.value - start), b = segment.byteForOffset(range.end().value - start);
        if (attributes.foregroundColor)
            insertPaintColour(list, *attributes.foregroundColor, false, a, b);
        if (attributes.backgroundColor && !attributes.backgroundColor->isClear())
            insertPaintColour(list, *attributes.backgroundColor, true, a, b);
        if (attributes.underlineStyle)
            insertPaintUnderline(list, *attributes.underlineStyle, a, b);
    };
    // Only the runs that meet the line: a long line's thousands of colours reach Pango a line at
    // a time.
    for (auto run = paragraph.temporary.firstEndingAfter(lineFrom); run != paragraph.temporary.end() && run->start < lineTo; ++run) {
        // Cuts the run to the line: for a line from 10 to 20, a run from 5 to 15 paints 10 to 15.
        const int64_t runStart = std::max(run->start, lineFrom), runEnd = std::min(run->end(), lineTo);
        if (runEnd <= runStart)
            continue;
        const Range runRange = Range::fromBounds(Utf16Offset(start + runStart), Utf16Offset(start + runEnd));
        // With no delegate, temporary attributes show on screen only. A delegate is asked for
        // other targets too and is told which kind it is.
        if (!delegate) {
            if (toScreen)
                apply(run->attributes, runRange);
            continue;
        }
        // One question covers the whole run when it has its own colour, or when there is no
        // storage to take a colour from; the position passed is the run's first within the line.
        if (run->attributes.foregroundColor || !storage) {
            apply(delegate->shouldUseTemporaryAttributes(m_manager, run->attributes, toScreen, runRange.location), runRange);
            continue;
        }
        // A run without a colour of its own shows the storage's colours: the delegate sees the
        // colour the text is drawn in, piece by piece, so that it can change it.
        for (const TextStorage::Run& piece : storage->runs(runRange)) {
            // A copy is filled in, so the stored run stays without a colour and follows later
            // changes of the storage's colours.
            TemporaryAttributes seen = run->attributes;
            seen.foregroundColor = piece.attributes.foregroundColor.value_or(graphics::Color::black());
            apply(delegate->shouldUseTemporaryAttributes(m_manager, seen, toScreen, piece.range.location), piece.range);
        }
    }
}

} // namespace appkit
