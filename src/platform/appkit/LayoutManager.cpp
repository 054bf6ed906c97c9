#include "platform/appkit/LayoutManager.h"

#include "platform/appkit/TextStorage.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PangoSupport.h"
#include "platform/graphics/PangoText.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace appkit {

using foundation::Range;
using foundation::Utf16Offset;
using graphics::Point;
using graphics::Rect;

namespace {

guint16 channel16(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

void insertAttribute(PangoAttrList* list, PangoAttribute* attribute, int startByte, int endByte)
{
    attribute->start_index = static_cast<guint>(startByte);
    attribute->end_index = static_cast<guint>(endByte);
    pango_attr_list_insert(list, attribute);
}

void insertColor(PangoAttrList* list, const graphics::Color& color, bool background, int start, int end)
{
    if (background) {
        insertAttribute(list, pango_attr_background_new(channel16(color.red), channel16(color.green), channel16(color.blue)), start, end);
        if (color.alpha < 1)
            insertAttribute(list, pango_attr_background_alpha_new(channel16(color.alpha)), start, end);
    } else {
        insertAttribute(list, pango_attr_foreground_new(channel16(color.red), channel16(color.green), channel16(color.blue)), start, end);
        if (color.alpha < 1)
            insertAttribute(list, pango_attr_foreground_alpha_new(channel16(color.alpha)), start, end);
    }
}

void insertUnderline(PangoAttrList* list, graphics::UnderlineStyle style, int start, int end)
{
    if (style == graphics::UnderlineStyle::None)
        return;
    PangoUnderline underline = style == graphics::UnderlineStyle::Double ? PANGO_UNDERLINE_DOUBLE : PANGO_UNDERLINE_SINGLE;
    insertAttribute(list, pango_attr_underline_new(underline), start, end);
}

const graphics::Font& defaultFont()
{
    static const graphics::Font font = graphics::Font::systemFont(12);
    return font;
}

// The end of the paragraph that starts at `start`: after its terminator (CR LF counts as one).
struct ParagraphSpan {
    int64_t length;
    int terminatorLength;
};

std::vector<ParagraphSpan> splitParagraphs(foundation::UStringView text, int64_t from, int64_t to, bool includeFinal)
{
    std::vector<ParagraphSpan> spans;
    int64_t start = from;
    for (int64_t i = from; i < to; ++i) {
        char16_t unit = text[size_t(i)];
        if (!foundation::isLineTerminator(unit))
            continue;
        int terminator = (unit == u'\r' && i + 1 < int64_t(text.size()) && text[size_t(i + 1)] == u'\n') ? 2 : 1;
        spans.push_back({ i + terminator - start, terminator });
        i += terminator - 1;
        start = i + 1;
    }
    if (includeFinal || start < to)
        spans.push_back({ to - start, 0 });
    return spans;
}

struct PangoLayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};

void freeGlyphItem(gpointer item) { pango_glyph_item_free(static_cast<PangoGlyphItem*>(item)); }

// Draws `line` with `runs` (its own runs split where their colours change) in the place of its
// own: Pango draws a line from its runs, and the colours of a run travel with it.
void showLineWithRuns(cairo_t* cr, PangoLayoutLine* line, GSList* runs)
{
    GSList* own = line->runs;
    line->runs = runs;
    pango_cairo_show_layout_line(cr, line);
    line->runs = own;
}

} // namespace

struct LayoutManager::Line {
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

struct TemporaryRun {
    int64_t start;
    int64_t length;
    TemporaryAttributes attributes;
};

namespace {

bool sameRun(const TemporaryRun& a, const TemporaryRun& b)
{
    return a.start == b.start && a.length == b.length && a.attributes == b.attributes;
}

// Puts `replacement` in the place of runs [at, at + count), moving the runs after them once.
void replaceRuns(std::vector<TemporaryRun>& runs, size_t at, size_t count, std::vector<TemporaryRun>&& replacement)
{
    const size_t common = std::min(count, replacement.size());
    std::move(replacement.begin(), replacement.begin() + std::ptrdiff_t(common), runs.begin() + std::ptrdiff_t(at));
    if (replacement.size() < count)
        runs.erase(runs.begin() + std::ptrdiff_t(at + common), runs.begin() + std::ptrdiff_t(at + count));
    else
        runs.insert(runs.begin() + std::ptrdiff_t(at + common), std::make_move_iterator(replacement.begin() + std::ptrdiff_t(common)),
                    std::make_move_iterator(replacement.end()));
}

// The runs of one paragraph with an edit inside it applied in place: runs before the edit stay,
// runs after it move by `delta`, the replaced characters lose theirs and the new ones have none,
// and pieces the edit brought together join. Only the runs that meet the edit are rebuilt, so a
// keystroke in a long line does not copy the line's thousands of runs.
void applyEditToRuns(std::vector<TemporaryRun>& runs, int64_t editStart, int64_t oldEnd, int64_t delta)
{
    const auto lo = std::partition_point(runs.begin(), runs.end(), [&](const TemporaryRun& run) { return run.start + run.length <= editStart; });
    const auto hi = std::partition_point(lo, runs.end(), [&](const TemporaryRun& run) { return run.start < oldEnd; });
    std::vector<TemporaryRun> met;
    for (auto run = lo; run != hi; ++run) {
        const int64_t s = run->start, e = run->start + run->length;
        if (s < editStart)
            met.push_back({ s, editStart - s, run->attributes });
        if (e > oldEnd)
            met.push_back({ oldEnd + delta, e - oldEnd, std::move(run->attributes) });
    }
    const size_t at = size_t(lo - runs.begin()), count = size_t(hi - lo), added = met.size();
    for (auto run = hi; run != runs.end(); ++run)
        run->start += delta;
    replaceRuns(runs, at, count, std::move(met));
    // Joins where the edit brought equal runs together: around the rebuilt ones.
    size_t i = at > 0 ? at - 1 : 0;
    const size_t last = std::min(runs.size(), at + added + 1);
    for (size_t end = last; i + 1 < end && i + 1 < runs.size();) {
        TemporaryRun& left = runs[i];
        const TemporaryRun& right = runs[i + 1];
        if (left.start + left.length == right.start && left.attributes == right.attributes) {
            left.length += right.length;
            runs.erase(runs.begin() + std::ptrdiff_t(i + 1));
            --end;
        } else {
            ++i;
        }
    }
}

// The runs of a segment's lines as they are drawn, by line of its layout: copies of the line's
// own runs, split where the colours, backgrounds and underlines change and carrying them (none
// where a line has not been drawn since they were last dropped).
class PaintedRuns {
public:
    PaintedRuns() = default;
    PaintedRuns(PaintedRuns&& other) noexcept : m_lines(std::exchange(other.m_lines, {})) {}
    PaintedRuns& operator=(PaintedRuns&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_lines = std::exchange(other.m_lines, {});
        }
        return *this;
    }
    PaintedRuns(const PaintedRuns&) = delete;
    PaintedRuns& operator=(const PaintedRuns&) = delete;
    ~PaintedRuns() { clear(); }

    GSList* of(int line) const { return size_t(line) < m_lines.size() ? m_lines[size_t(line)] : nullptr; }
    void set(int line, GSList* runs)
    {
        if (size_t(line) >= m_lines.size())
            m_lines.resize(size_t(line) + 1, nullptr);
        g_slist_free_full(std::exchange(m_lines[size_t(line)], runs), freeGlyphItem);
    }
    void clear()
    {
        for (GSList* runs : m_lines)
            g_slist_free_full(runs, freeGlyphItem);
        m_lines.clear();
    }

private:
    std::vector<GSList*> m_lines;
};

} // namespace

// A piece of a paragraph laid out on its own: the characters [start, end) of the paragraph, which
// begin a wrapped line (a short paragraph is one segment).
//
// The layout holds the fonts only. Colours, backgrounds and underlines do not change where
// glyphs go, yet giving them to a Pango layout makes it shape its text again: they are applied to
// the runs of a line when it is drawn instead (`painted`), so a recolouring costs no layout.
struct LayoutManager::Segment {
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
    std::vector<TemporaryRun> appliedRuns; // those of the paragraph's runs that met the segment
    PaintedRuns painted;
};

struct LayoutManager::Paragraph {
    int64_t length = 0;
    int terminatorLength = 0;
    std::vector<Segment> segments;
    std::vector<Line> lines;
    bool laidOut = false;
    // After edits that kept the segments: how many characters at the start and at the end of the
    // content are still those the segments were made for (an edit in a long paragraph lays out
    // again only the segments around what changed). None when everything must be laid out again.
    struct Unchanged {
        int64_t head;
        int64_t tail;
    };
    std::optional<Unchanged> unchanged;
    int64_t laidOutLength = 0; // the content length the segments were made for
    std::vector<TemporaryRun> temporary; // sorted, apart, in the paragraph

    int64_t contentLength() const { return length - terminatorLength; }
};

LayoutManager::LayoutManager() { rebuildFromStorage(); }

LayoutManager::~LayoutManager()
{
    if (m_storage)
        m_storage->removeLayoutManager(this);
}

void LayoutManager::setTextStorage(TextStorage* storage)
{
    if (m_storage)
        m_storage->removeLayoutManager(this);
    m_storage = storage;
    if (m_storage)
        m_storage->addLayoutManager(this);
    rebuildFromStorage();
}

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
        auto paragraph = std::make_unique<Paragraph>();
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
    const graphics::Font& font = attributes.font ? *attributes.font : defaultFont();
    graphics::ParagraphStyle style = attributes.paragraphStyle.value_or(graphics::ParagraphStyle {});
    double height = font.metrics().lineHeight;
    if (style.maximumLineHeight > 0)
        height = std::min(height, style.maximumLineHeight);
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
            for (const Line& line : paragraph->lines)
                height += line.height;
        else
            height = paragraph->lines.empty() ? m_estimatedHeight : paragraph->lines.back().top + paragraph->lines.back().height;
        heights.push_back(height);
    }
    m_lengths.assign(lengths);
    m_heights.assign(heights);
}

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

Utf16Offset LayoutManager::numberOfGlyphs() const { return Utf16Offset(m_lengths.total()); }

Utf16Offset LayoutManager::paragraphStart(size_t index) const { return Utf16Offset(m_lengths.prefix(index)); }
double LayoutManager::paragraphTop(size_t index) const { return m_heights.prefix(index); }

size_t LayoutManager::paragraphIndexForCharacter(Utf16Offset index) const
{
    if (index.value <= 0)
        return 0;
    return std::min(m_lengths.indexContaining(index.value), m_paragraphs.size() - 1);
}

void LayoutManager::invalidateParagraphs(size_t first, size_t last)
{
    for (size_t i = first; i <= last && i < m_paragraphs.size(); ++i) {
        m_paragraphs[i]->laidOut = false;
        m_paragraphs[i]->unchanged.reset();
    }
    m_firstInvalid = std::min(m_firstInvalid, first);
}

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

void LayoutManager::setFontAttributes(Segment& segment, int64_t start)
{
    PangoAttrList* list = pango_attr_list_new();
    const int64_t from = start + segment.start, to = start + segment.end;
    auto byteAt = [&](int64_t absolute) { return segment.byteOffsets[size_t(std::clamp<int64_t>(absolute - from, 0, to - from))]; };
    if (m_storage && to > from) {
        for (const TextStorage::Run& run : m_storage->runs(Range::fromBounds(Utf16Offset(from), Utf16Offset(to)))) {
            const StorageAttributes& attributes = run.attributes;
            insertAttribute(list, pango_attr_font_desc_new((attributes.font ? *attributes.font : defaultFont()).pangoDescription()),
                            byteAt(run.range.location.value), byteAt(run.range.end().value));
        }
    }
    pango_layout_set_attributes(segment.layout.get(), list);
    pango_attr_list_unref(list);
    segment.painted.clear();
    segment.attributesStale = true;
    segment.attributesForced = true;
    segment.appliedRuns.clear();
}

PangoAttrList* LayoutManager::paintAttributes(const Paragraph& paragraph, const Segment& segment, int64_t start, int64_t lineFrom,
                                              int64_t lineTo)
{
    PangoAttrList* list = pango_attr_list_new();
    // Absolute character offsets of the segment and their bytes in its layout.
    const int64_t from = start + segment.start, to = start + segment.end;
    auto byteAt = [&](int64_t absolute) { return segment.byteOffsets[size_t(std::clamp<int64_t>(absolute - from, 0, to - from))]; };
    if (m_storage && lineTo > lineFrom) {
        for (const TextStorage::Run& run : m_storage->runs(Range::fromBounds(Utf16Offset(start + lineFrom), Utf16Offset(start + lineTo)))) {
            int a = byteAt(run.range.location.value), b = byteAt(run.range.end().value);
            const StorageAttributes& attributes = run.attributes;
            insertColor(list, attributes.foregroundColor.value_or(graphics::Color::black()), false, a, b);
            if (attributes.backgroundColor && !attributes.backgroundColor->isClear())
                insertColor(list, *attributes.backgroundColor, true, a, b);
            if (attributes.underlineStyle)
                insertUnderline(list, *attributes.underlineStyle, a, b);
        }
    }
    std::shared_ptr<LayoutManagerDelegate> delegate = m_delegate.lock();
    // Only the runs that meet the line: a long line's thousands of colours reach Pango a line at
    // a time.
    auto run = std::upper_bound(paragraph.temporary.begin(), paragraph.temporary.end(), lineFrom,
                                [](int64_t at, const TemporaryRun& candidate) { return at < candidate.start + candidate.length; });
    for (; run != paragraph.temporary.end() && run->start < lineTo; ++run) {
        auto apply = [&](const TemporaryAttributes& attributes, int64_t a0, int64_t b0) {
            int a = byteAt(a0), b = byteAt(b0);
            if (attributes.foregroundColor)
                insertColor(list, *attributes.foregroundColor, false, a, b);
            if (attributes.backgroundColor && !attributes.backgroundColor->isClear())
                insertColor(list, *attributes.backgroundColor, true, a, b);
            if (attributes.underlineStyle)
                insertUnderline(list, *attributes.underlineStyle, a, b);
        };
        const int64_t runStart = std::max(run->start, lineFrom), runEnd = std::min(run->start + run->length, lineTo);
        if (runEnd <= runStart)
            continue;
        const Range runRange = Range::fromBounds(Utf16Offset(start + runStart), Utf16Offset(start + runEnd));
        if (!delegate) {
            if (m_drawingToScreen)
                apply(run->attributes, runRange.location.value, runRange.end().value);
            continue;
        }
        if (run->attributes.foregroundColor || !m_storage) {
            apply(delegate->shouldUseTemporaryAttributes(*this, run->attributes, m_drawingToScreen, runRange.location), runRange.location.value,
                  runRange.end().value);
            continue;
        }
        // A run without a colour of its own shows the storage's colours: the delegate sees the
        // colour the text is drawn in, piece by piece, so that it can change it.
        for (const TextStorage::Run& piece : m_storage->runs(runRange)) {
            TemporaryAttributes seen = run->attributes;
            seen.foregroundColor = piece.attributes.foregroundColor.value_or(graphics::Color::black());
            apply(delegate->shouldUseTemporaryAttributes(*this, seen, m_drawingToScreen, piece.range.location), piece.range.location.value,
                  piece.range.end().value);
        }
    }
    return list;
}

GSList* LayoutManager::paintedRuns(Paragraph& paragraph, Segment& segment, int64_t start, const Line& line)
{
    if (GSList* painted = segment.painted.of(line.pangoLine))
        return painted;
    PangoAttrList* list = paintAttributes(paragraph, segment, start, line.start, line.start + line.length);
    const char* text = pango_layout_get_text(segment.layout.get());
    GSList* painted = nullptr;
    // Each run's pieces are appended after the last one so far: a line of many colours costs one
    // pass, not a walk of the whole list per run.
    GSList** tail = &painted;
    for (GSList* run = pango_layout_get_line_readonly(segment.layout.get(), line.pangoLine)->runs; run; run = run->next) {
        PangoGlyphItem* copy = pango_glyph_item_copy(static_cast<PangoGlyphItem*>(run->data));
        *tail = pango_glyph_item_apply_attrs(copy, text, list);
        while (*tail)
            tail = &(*tail)->next;
    }
    pango_attr_list_unref(list);
    segment.painted.set(line.pangoLine, painted);
    return painted;
}

void LayoutManager::setSegmentText(Segment& segment, int64_t start, int64_t from, int64_t to)
{
    foundation::UStringView text = m_storage ? foundation::UStringView(m_storage->string()) : foundation::UStringView();
    const std::string utf8 = graphics::utf8ForPango(text.substr(size_t(start + from), size_t(to - from)), segment.byteOffsets);
    segment.start = from;
    segment.end = to;
    pango_layout_set_text(segment.layout.get(), utf8.data(), int(utf8.size()));
    m_charactersLaidOut += uint64_t(to - from);
    setFontAttributes(segment, start);
}

void LayoutManager::layOut(size_t index, int64_t start)
{
    Paragraph& paragraph = *m_paragraphs[index];
    ++m_layoutCount;
    const int64_t length = paragraph.contentLength();
    const double wrap = m_container.wrappingWidth();

    // The paragraph's font and style are those of its first character (or of the character
    // before an empty last paragraph).
    StorageAttributes first = m_typingAttributes;
    if (m_storage && m_storage->length().value > 0)
        first = m_storage->attributesAt(Utf16Offset(std::min<int64_t>(start, m_storage->length().value - 1)));
    const graphics::Font& font = first.font ? *first.font : defaultFont();
    const graphics::ParagraphStyle style = first.paragraphStyle.value_or(graphics::ParagraphStyle {});
    auto newLayout = [&] {
        PangoLayout* layout = pango_layout_new(graphics::sharedPangoContext());
        pango_layout_set_width(layout, wrap > 0 ? int(wrap * PANGO_SCALE) : -1);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_font_description(layout, font.pangoDescription());
        switch (style.alignment) {
        case graphics::TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        case graphics::TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
        }
        return std::unique_ptr<PangoLayout, PangoLayoutDeleter>(layout);
    };
    // The UTF-16 offsets (in the paragraph) where the lines of a segment's layout start.
    auto lineStarts = [&](const Segment& segment) {
        std::vector<int64_t> starts;
        for (GSList* line = pango_layout_get_lines_readonly(segment.layout.get()); line; line = line->next)
            starts.push_back(segment.start + utf16ForByte(segment, static_cast<PangoLayoutLine*>(line->data)->start_index));
        return starts;
    };

    std::vector<Segment> segments;
    std::vector<Line> keptLines;
    int64_t from = 0;
    // Old segments that may be taken over from `reusable` on: their characters are unchanged,
    // `shift` further on.
    std::vector<Segment> old = std::move(paragraph.segments);
    std::vector<Line> oldLines = std::move(paragraph.lines);
    size_t reusable = old.size();
    int64_t shift = 0;
    const bool segmented = wrap > 0 && length > 2 * kSegmentLength;
    if (segmented && paragraph.unchanged && old.size() > 1 && !oldLines.empty()) {
        const Paragraph::Unchanged unchanged = *paragraph.unchanged;
        shift = length - paragraph.laidOutLength;
        // The line holding the first changed character, and two lines above it: a shorter first
        // word may move up a line, and the line above decided its end by that word.
        auto changed = std::upper_bound(oldLines.begin(), oldLines.end(), unchanged.head,
                                        [](int64_t at, const Line& line) { return at < line.start; });
        const size_t changedLine = size_t(std::max<std::ptrdiff_t>(0, changed - oldLines.begin() - 1));
        const size_t firstRedone = oldLines[changedLine >= 2 ? changedLine - 2 : 0].segment;
        for (size_t s = 0; s < firstRedone; ++s)
            segments.push_back(std::move(old[s]));
        for (const Line& line : oldLines) {
            if (line.segment >= firstRedone)
                break;
            keptLines.push_back(line);
        }
        from = segments.empty() ? 0 : segments.back().end;
        reusable = firstRedone + 1;
        // Segments that start in the unchanged tail.
        while (reusable < old.size() && old[reusable].start < paragraph.laidOutLength - unchanged.tail)
            ++reusable;
    }

    // Segments from `from` to the end, or until their lines meet an old segment's start.
    std::vector<size_t> segmentOfLine;
    size_t reusedFrom = old.size();
    while (true) {
        while (reusable < old.size() && old[reusable].start + shift < from + kSegmentLength / 2)
            ++reusable;
        const int64_t target = reusable < old.size() ? old[reusable].start + shift : length;
        // A segment ends where a line starts: the trial layout runs past the target, and its last
        // two lines are left to the next segment (the text cut off may have ended the line before
        // differently).
        int64_t to = !segmented ? length : target - from <= 2 * kSegmentLength ? std::min(length, target + kSegmentLength / 2) : from + kSegmentLength;
        Segment segment;
        segment.layout = newLayout();
        std::vector<int64_t> starts;
        foundation::UStringView text = m_storage ? foundation::UStringView(m_storage->string()) : foundation::UStringView();
        while (true) {
            if (to < length && (text[size_t(start + to - 1)] & 0xFC00) == 0xD800)
                ++to;
            setSegmentText(segment, start, from, to);
            if (to == length)
                break;
            starts = lineStarts(segment);
            if (starts.size() >= 3)
                break;
            to = std::min(length, from + 2 * (to - from));
        }
        int64_t end = length;
        bool met = false;
        if (to < length) {
            end = starts[starts.size() - 2];
            if (target < length && std::binary_search(starts.begin() + 1, starts.end() - 1, target)) {
                end = target;
                met = true;
            }
            setSegmentText(segment, start, from, end);
        }
        segments.push_back(std::move(segment));
        from = end;
        if (met) {
            reusedFrom = reusable;
            break;
        }
        if (from >= length)
            break;
    }

    // The lines of the new segments, then of the old ones taken over.
    paragraph.lines = std::move(keptLines);
    double top = paragraph.lines.empty() ? 0 : paragraph.lines.back().top + paragraph.lines.back().height;
    const size_t firstNew = paragraph.lines.empty() ? 0 : paragraph.lines.back().segment + 1;
    for (size_t s = firstNew; s < segments.size(); ++s) {
        const Segment& segment = segments[s];
        PangoLayoutIter* iter = pango_layout_get_iter(segment.layout.get());
        int number = 0;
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
            if (style.minimumLineHeight > 0)
                height = std::max(height, style.minimumLineHeight);
            Line line;
            line.start = segment.start + utf16ForByte(segment, pangoLine->start_index);
            line.length = segment.start + utf16ForByte(segment, pangoLine->start_index + pangoLine->length) - line.start;
            line.top = top;
            line.contentHeight = height;
            line.height = height + style.lineSpacing;
            line.baseline = height - descent;
            line.x = logical.x / double(PANGO_SCALE);
            line.width = logical.width / double(PANGO_SCALE);
            line.segment = s;
            line.pangoLine = number++;
            paragraph.lines.push_back(line);
            top += line.height;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }
    if (reusedFrom < old.size()) {
        const size_t renumber = segments.size();
        for (size_t s = reusedFrom; s < old.size(); ++s) {
            old[s].start += shift;
            old[s].end += shift;
            segments.push_back(std::move(old[s]));
        }
        for (Line line : oldLines) {
            if (line.segment < reusedFrom)
                continue;
            line.segment = line.segment - reusedFrom + renumber;
            line.start += shift;
            line.top = top;
            paragraph.lines.push_back(line);
            top += line.height;
        }
    }
    paragraph.segments = std::move(segments);
    paragraph.laidOut = true;
    paragraph.unchanged.reset();
    paragraph.laidOutLength = length;
    if (paragraph.lines.size() == 1)
        m_estimatedHeight = top;
    if (m_heights.value(index) != top)
        m_heights.set(index, top);
}

int64_t LayoutManager::utf16ForByte(const Segment& segment, int byteIndex) const
{
    // The low half of a surrogate pair maps to the byte after the pair, which is also where the
    // next character starts: the last offset at the byte is that character, the first would be
    // inside the pair.
    auto it = std::upper_bound(segment.byteOffsets.begin(), segment.byteOffsets.end(), byteIndex);
    return int64_t(it - segment.byteOffsets.begin()) - 1;
}

int LayoutManager::byteForOffset(const Segment& segment, int64_t offset) const
{
    return segment.byteOffsets[size_t(std::clamp<int64_t>(offset - segment.start, 0, segment.end - segment.start))];
}

const LayoutManager::Line& LayoutManager::lineForOffset(const Paragraph& paragraph, int64_t offset) const
{
    auto after = std::upper_bound(paragraph.lines.begin() + 1, paragraph.lines.end(), offset,
                                  [](int64_t at, const Line& line) { return at < line.start; });
    return *(after - 1);
}

const LayoutManager::Line& LayoutManager::lineForY(const Paragraph& paragraph, double y) const
{
    auto below = std::upper_bound(paragraph.lines.begin(), paragraph.lines.end(), y,
                                  [](double at, const Line& line) { return at < line.top + line.height; });
    return below == paragraph.lines.end() ? paragraph.lines.back() : *below;
}

const LayoutManager::Segment& LayoutManager::segmentOf(const Paragraph& paragraph, const Line& line) const
{
    return paragraph.segments[line.segment];
}

PangoLayoutLine* LayoutManager::pangoLine(const Paragraph& paragraph, const Line& line) const
{
    return pango_layout_get_line_readonly(segmentOf(paragraph, line).layout.get(), line.pangoLine);
}

double LayoutManager::xForOffset(const Paragraph& paragraph, const Line& line, int64_t offset) const
{
    int x = 0;
    pango_layout_line_index_to_x(pangoLine(paragraph, line), byteForOffset(segmentOf(paragraph, line), offset), false, &x);
    return m_container.lineFragmentPadding() + line.x + x / double(PANGO_SCALE);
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
    const int64_t delta = changeInLength.value;
    const int64_t editStart = editedRange.location.value;
    const int64_t oldEnd = editedRange.end().value - delta;
    const int64_t oldTotal = m_lengths.total();

    // The paragraphs the edit touched: from the one holding its start to the one holding its old
    // end (the next one when the edit removed a terminator), and the one before when it ends in a
    // lone CR that an inserted LF could join.
    size_t first = paragraphIndexForCharacter(Utf16Offset(std::min(editStart, oldTotal)));
    size_t last = paragraphIndexForCharacter(Utf16Offset(std::min(oldEnd, oldTotal)));
    foundation::UStringView text = storage.string();
    if (first > 0) {
        const Paragraph& previous = *m_paragraphs[first - 1];
        int64_t previousEnd = m_lengths.prefix(first);
        if (previous.terminatorLength == 1 && text.size() > 0 && previousEnd - 1 < int64_t(text.size()) && text[size_t(previousEnd - 1)] == u'\r')
            --first;
    }
    const int64_t regionStart = m_lengths.prefix(first);
    const int64_t regionOldEnd = m_lengths.prefix(last + 1);
    const int64_t regionNewEnd = regionOldEnd + delta;
    const bool atEnd = last + 1 == m_paragraphs.size();

    std::vector<ParagraphSpan> spans = splitParagraphs(text, regionStart, regionNewEnd, atEnd);
    // An edit inside one paragraph that stays one paragraph (typing within a line) edits its runs
    // where they are.
    const bool runsInPlace = first == last && spans.size() == 1;
    if (runsInPlace)
        applyEditToRuns(m_paragraphs[first]->temporary, editStart - regionStart, oldEnd - regionStart, delta);

    // Otherwise the temporary runs of the touched paragraphs, relative to the region, with the
    // edit applied: kept before it, moved after it, none on the new characters.
    std::vector<TemporaryRun> runs;
    if (!runsInPlace) {
        int64_t offset = 0;
        const int64_t relStart = editStart - regionStart, relOldEnd = oldEnd - regionStart;
        for (size_t i = first; i <= last; ++i) {
            runs.reserve(runs.size() + m_paragraphs[i]->temporary.size() + 1);
            // The old paragraphs go: their runs' attributes move rather than copy (a long line
            // has thousands).
            for (TemporaryRun& run : m_paragraphs[i]->temporary) {
                int64_t s = run.start + offset, e = s + run.length;
                if (s < relStart && e > relOldEnd)
                    runs.push_back({ s, relStart - s, run.attributes });
                else if (s < relStart)
                    runs.push_back({ s, std::min(e, relStart) - s, std::move(run.attributes) });
                if (e > relOldEnd) {
                    int64_t from = std::max(s, relOldEnd);
                    runs.push_back({ from + delta, e - from, std::move(run.attributes) });
                }
            }
            offset += m_paragraphs[i]->length;
        }
    }

    std::vector<std::unique_ptr<Paragraph>> replacements;
    int64_t spanStart = 0;
    size_t runIndex = 0;
    for (const ParagraphSpan& span : spans) {
        auto paragraph = std::make_unique<Paragraph>();
        paragraph->length = span.length;
        paragraph->terminatorLength = span.terminatorLength;
        const int64_t spanEnd = spanStart + span.length;
        if (runsInPlace)
            paragraph->temporary = std::move(m_paragraphs[first]->temporary);
        // Runs are in order; one crossing a paragraph's end continues in the next.
        for (size_t r = runIndex; r < runs.size(); ++r) {
            int64_t s = std::max(runs[r].start, spanStart), e = std::min(runs[r].start + runs[r].length, spanEnd);
            if (e > s) {
                std::vector<TemporaryRun>& kept = paragraph->temporary;
                // Pieces that an edit brought together join again.
                if (!kept.empty() && kept.back().attributes == runs[r].attributes && kept.back().start + kept.back().length == s - spanStart)
                    kept.back().length += e - s;
                else if (runs[r].start + runs[r].length <= spanEnd)
                    kept.push_back({ s - spanStart, e - s, std::move(runs[r].attributes) }); // its last paragraph
                else
                    kept.push_back({ s - spanStart, e - s, runs[r].attributes });
            }
            if (runs[r].start + runs[r].length <= spanEnd)
                runIndex = r + 1;
            if (runs[r].start >= spanEnd)
                break;
        }
        replacements.push_back(std::move(paragraph));
        spanStart = spanEnd;
    }

    const size_t oldCount = last - first + 1;
    if (replacements.size() == oldCount) {
        for (size_t i = 0; i < oldCount; ++i) {
            Paragraph& before = *m_paragraphs[first + i];
            Paragraph& after = *replacements[i];
            // An edit inside one paragraph's content keeps its segments: the characters before
            // and after it are laid out as they were.
            const int64_t head = editStart - regionStart, oldTail = before.contentLength() - (oldEnd - regionStart);
            if (oldCount == 1 && head >= 0 && oldTail >= 0 && after.terminatorLength == before.terminatorLength
                && (before.laidOut || before.unchanged)) {
                const Paragraph::Unchanged kept = before.laidOut ? Paragraph::Unchanged { before.contentLength(), before.contentLength() }
                                                                 : *before.unchanged;
                after.unchanged = Paragraph::Unchanged { std::min(kept.head, head), std::min(kept.tail, oldTail) };
                after.laidOutLength = before.laidOutLength;
            }
            after.segments = std::move(before.segments);
            after.lines = std::move(before.lines);
            m_paragraphs[first + i] = std::move(replacements[i]);
            m_lengths.set(first + i, m_paragraphs[first + i]->length);
        }
    } else {
        m_paragraphs.erase(m_paragraphs.begin() + std::ptrdiff_t(first), m_paragraphs.begin() + std::ptrdiff_t(last + 1));
        m_paragraphs.insert(m_paragraphs.begin() + std::ptrdiff_t(first), std::make_move_iterator(replacements.begin()),
                            std::make_move_iterator(replacements.end()));
        // Heights of the paragraphs that stayed are kept; new ones count one line for now.
        std::vector<double> heights = m_heights.values();
        heights.erase(heights.begin() + std::ptrdiff_t(first), heights.begin() + std::ptrdiff_t(last + 1));
        heights.insert(heights.begin() + std::ptrdiff_t(first), spans.size(), m_estimatedHeight);
        std::vector<int64_t> lengths = m_lengths.values();
        lengths.erase(lengths.begin() + std::ptrdiff_t(first), lengths.begin() + std::ptrdiff_t(last + 1));
        std::vector<int64_t> added;
        for (const ParagraphSpan& span : spans)
            added.push_back(span.length);
        lengths.insert(lengths.begin() + std::ptrdiff_t(first), added.begin(), added.end());
        m_lengths.assign(lengths);
        m_heights.assign(heights);
    }
    m_firstInvalid = std::min(m_firstInvalid, first);
    invalidated();
}

void LayoutManager::ensureLayoutForCharacterRange(Range range)
{
    ensureLayoutThrough(paragraphIndexForCharacter(range.end()));
}

Rect LayoutManager::lineFragmentRectForGlyphAtIndex(Utf16Offset index, Range* effectiveGlyphRange)
{
    size_t p = paragraphIndexForCharacter(index);
    ensureLayoutThrough(p);
    const Paragraph& paragraph = *m_paragraphs[p];
    int64_t start = paragraphStart(p).value;
    const Line& line = lineForOffset(paragraph, index.value - start);
    if (effectiveGlyphRange) {
        bool lastLine = &line == &paragraph.lines.back();
        *effectiveGlyphRange = Range { Utf16Offset(start + line.start), Utf16Offset(lastLine ? paragraph.length - line.start : line.length) };
    }
    return Rect { 0, paragraphTop(p) + line.top, m_container.containerSize().width, line.height };
}

Rect LayoutManager::extraLineFragmentRect()
{
    const Paragraph& last = *m_paragraphs.back();
    if (last.length != 0)
        return Rect {};
    return lineFragmentRectForGlyphAtIndex(numberOfGlyphs());
}

LayoutManager::CaretPlace LayoutManager::caretPlace(Utf16Offset index)
{
    index = std::clamp(index, Utf16Offset(0), numberOfGlyphs());
    size_t p = paragraphIndexForCharacter(index);
    ensureLayoutThrough(p);
    const Paragraph& paragraph = *m_paragraphs[p];
    int64_t offset = index.value - paragraphStart(p).value;
    const Line& line = lineForOffset(paragraph, offset);
    return CaretPlace { p, &paragraph, &line, offset, xForOffset(paragraph, line, offset) };
}

Rect LayoutManager::insertionPointRectForCharacterIndex(Utf16Offset index)
{
    const CaretPlace at = caretPlace(index);
    return Rect { at.x, paragraphTop(at.paragraphIndex) + at.line->top, 0, at.line->contentHeight };
}

Point LayoutManager::locationForGlyphAtIndex(Utf16Offset index)
{
    const CaretPlace at = caretPlace(index);
    return Point { at.x, at.line->baseline };
}

Range LayoutManager::glyphRangeForBoundingRect(const Rect& rect)
{
    size_t p0 = paragraphIndexForY(rect.minY());
    size_t p1 = paragraphIndexForY(rect.maxY());
    ensureLayoutThrough(p1);
    auto lineStartAt = [&](size_t p, double y, bool firstLine) {
        const Paragraph& paragraph = *m_paragraphs[p];
        double top = paragraphTop(p);
        int64_t start = paragraphStart(p).value;
        const Line* chosen = firstLine ? &paragraph.lines.back() : &paragraph.lines.front();
        for (const Line& line : paragraph.lines) {
            if (firstLine && top + line.top + line.height > y) {
                chosen = &line;
                break;
            }
            if (!firstLine && top + line.top < y)
                chosen = &line;
        }
        bool lastLine = chosen == &paragraph.lines.back();
        return Range { Utf16Offset(start + chosen->start), Utf16Offset(lastLine ? paragraph.length - chosen->start : chosen->length) };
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
        const Paragraph& paragraph = *m_paragraphs[p];
        const int64_t start = paragraphStart(p).value;
        const double top = paragraphTop(p);
        for (const Line& line : paragraph.lines) {
            const bool lastLine = &line == &paragraph.lines.back();
            const int64_t lineStart = start + line.start;
            const int64_t contentEnd = lineStart + line.length;
            const int64_t lineEnd = lastLine ? start + paragraph.length : contentEnd;
            const int64_t from = std::max(range.location.value, lineStart);
            const int64_t to = std::min(range.end().value, lineEnd);
            if (from >= to)
                continue;
            double x0 = xForOffset(paragraph, line, std::min(from, contentEnd) - start);
            // A range that goes on past the line's content fills the rest of the fragment.
            double x1 = range.end().value > contentEnd ? std::max(x0, width) : xForOffset(paragraph, line, to - start);
            rects.push_back(Rect { std::min(x0, x1), top + line.top, std::abs(x1 - x0), line.height });
        }
    }
    return rects;
}

Rect LayoutManager::boundingRectForGlyphRange(Range range)
{
    size_t p0 = paragraphIndexForCharacter(range.location);
    size_t p1 = paragraphIndexForCharacter(range.end());
    ensureLayoutThrough(p1);
    std::optional<Rect> result;
    for (size_t p = p0; p <= p1; ++p) {
        const Paragraph& paragraph = *m_paragraphs[p];
        const int64_t start = paragraphStart(p).value;
        const double top = paragraphTop(p);
        for (const Line& line : paragraph.lines) {
            const int64_t lineStart = start + line.start, lineEnd = lineStart + line.length;
            const bool lastLine = &line == &paragraph.lines.back();
            int64_t from = std::max(range.location.value, lineStart);
            int64_t to = std::min(range.end().value, lineEnd);
            bool meets = range.length.value == 0 ? (range.location.value >= lineStart && (range.location.value < lineEnd || lastLine))
                                                 : (range.location.value < (lastLine ? start + paragraph.length : lineEnd) && range.end().value > lineStart);
            if (!meets)
                continue;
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

Utf16Offset LayoutManager::glyphIndexForPoint(Point point)
{
    size_t p = paragraphIndexForY(point.y);
    ensureLayoutThrough(p);
    const Paragraph& paragraph = *m_paragraphs[p];
    const Line* line = &lineForY(paragraph, point.y - paragraphTop(p));
    const Segment& segment = segmentOf(paragraph, *line);
    int byte = 0, trailing = 0;
    double x = point.x - m_container.lineFragmentPadding() - line->x;
    pango_layout_line_x_to_index(pangoLine(paragraph, *line), int(std::lround(x * PANGO_SCALE)), &byte, &trailing);
    int64_t offset = std::min(segment.start + utf16ForByte(segment, byte), line->start + std::max<int64_t>(0, line->length - 1));
    return Utf16Offset(paragraphStart(p).value + std::max<int64_t>(offset, line->start));
}

Utf16Offset LayoutManager::characterIndexForInsertionAtPoint(Point point)
{
    if (point.y < 0)
        return Utf16Offset(0);
    size_t p = paragraphIndexForY(point.y);
    ensureLayoutThrough(p);
    const Paragraph& paragraph = *m_paragraphs[p];
    double y = point.y - paragraphTop(p);
    if (p + 1 == m_paragraphs.size() && y >= paragraph.lines.back().top + paragraph.lines.back().height)
        return numberOfGlyphs();
    const Line* line = &lineForY(paragraph, y);
    const Segment& segment = segmentOf(paragraph, *line);
    int byte = 0, trailing = 0;
    double x = point.x - m_container.lineFragmentPadding() - line->x;
    pango_layout_line_x_to_index(pangoLine(paragraph, *line), int(std::lround(x * PANGO_SCALE)), &byte, &trailing);
    // `trailing` counts the characters of the grapheme to pass when the point lies past its middle.
    const char* text = pango_layout_get_text(segment.layout.get());
    const char* position = text + byte;
    for (int i = 0; i < trailing; ++i)
        position = g_utf8_next_char(position);
    auto it = std::upper_bound(segment.byteOffsets.begin(), segment.byteOffsets.end(), int(position - text));
    int64_t offset = segment.start + std::max<int64_t>(0, int64_t(it - segment.byteOffsets.begin()) - 1);
    // A wrapped line ends before the character that starts the next one.
    const bool lastLine = line == &paragraph.lines.back();
    offset = std::clamp(offset, line->start, lastLine ? paragraph.contentLength() : line->start + line->length);
    return Utf16Offset(paragraphStart(p).value + offset);
}

Rect LayoutManager::usedRectForTextContainer()
{
    return Rect { 0, 0, m_container.containerSize().width, m_heights.total() };
}

template<typename Change>
void LayoutManager::changeTemporaryAttributes(std::span<const Range> ranges, Change&& change)
{
    const Range all { Utf16Offset(0), numberOfGlyphs() };
    bool touched = false;
    // Everything before `done` is changed; `next` is the first range not wholly done.
    int64_t done = 0;
    size_t next = 0;
    while (next < ranges.size()) {
        const Range first = Range::fromBounds(Utf16Offset(std::max(ranges[next].location.value, done)), ranges[next].end()).intersection(all);
        if (first.length.value <= 0) {
            ++next;
            continue;
        }
        const size_t p = paragraphIndexForCharacter(first.location);
        const int64_t start = paragraphStart(p).value;
        Paragraph& paragraph = *m_paragraphs[p];
        const int64_t end = start + paragraph.length;
        // The parts of the ranges inside this paragraph, in its own offsets, with the index of the
        // range each comes from.
        struct Part {
            int64_t first;
            int64_t second;
            size_t range;
        };
        std::vector<Part> parts;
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
        done = end;
        if (parts.empty())
            continue;
        touched = true;
        // The runs that meet the parts (or touch them, to join), as pieces without gaps (a gap
        // has no attributes), each split at the ranges' ends with the change applied inside; then
        // empty pieces go and equal neighbours join. One pass, however many ranges; the runs
        // before and after stay as they are.
        std::vector<TemporaryRun>& runs = paragraph.temporary;
        const int64_t partsFrom = parts.front().first, partsTo = parts.back().second;
        const auto lo = std::lower_bound(runs.begin(), runs.end(), partsFrom,
                                         [](const TemporaryRun& run, int64_t at) { return run.start + run.length < at; });
        const auto hi = std::upper_bound(lo, runs.end(), partsTo, [](int64_t at, const TemporaryRun& run) { return at < run.start; });
        const int64_t windowFrom = lo != hi ? std::min(partsFrom, lo->start) : partsFrom;
        const int64_t windowTo = lo != hi ? std::max(partsTo, (hi - 1)->start + (hi - 1)->length) : partsTo;
        std::vector<TemporaryRun>& result = m_runScratch;
        result.clear();
        result.reserve(size_t(hi - lo) + 2 * parts.size() + 1);
        auto emit = [&](int64_t s, int64_t e, const TemporaryAttributes& attributes) {
            if (e <= s || attributes.isEmpty())
                return;
            if (!result.empty() && result.back().attributes == attributes && result.back().start + result.back().length == s)
                result.back().length += e - s;
            else
                result.push_back({ s, e - s, attributes });
        };
        size_t k = 0;
        auto piece = [&](int64_t s, int64_t e, const TemporaryAttributes& attributes) {
            int64_t at = s;
            while (k < parts.size() && parts[k].first < e) {
                const auto [from, to, source] = parts[k];
                TemporaryAttributes inside = attributes;
                change(inside, source);
                emit(at, std::min(e, from), attributes);
                emit(std::max(at, from), std::min(e, to), inside);
                at = std::max(at, std::min(e, to));
                if (to > e)
                    break; // goes on in the next piece
                ++k;
            }
            emit(at, e, attributes);
        };
        static const TemporaryAttributes none;
        int64_t cursor = windowFrom;
        for (auto run = lo; run != hi; ++run) {
            if (run->start > cursor)
                piece(cursor, run->start, none);
            piece(run->start, run->start + run->length, run->attributes);
            cursor = run->start + run->length;
        }
        if (cursor < windowTo)
            piece(cursor, windowTo, none);
        // Only the segments where the runs differ give Pango their colours again.
        const std::span<const TemporaryRun> before(lo, hi);
        size_t same = 0;
        while (same < result.size() && same < before.size() && sameRun(result[same], before[same]))
            ++same;
        size_t sameAtEnd = 0;
        while (sameAtEnd < result.size() - same && sameAtEnd < before.size() - same
               && sameRun(result[result.size() - 1 - sameAtEnd], before[before.size() - 1 - sameAtEnd]))
            ++sameAtEnd;
        auto spanOf = [&](std::span<const TemporaryRun> pieces) {
            std::pair<int64_t, int64_t> span { paragraph.length, 0 };
            if (pieces.size() > same + sameAtEnd)
                span = { pieces[same].start, pieces[pieces.size() - 1 - sameAtEnd].start + pieces[pieces.size() - 1 - sameAtEnd].length };
            return span;
        };
        const auto [oldFrom, oldTo] = spanOf(before);
        const auto [newFrom, newTo] = spanOf(result);
        markAttributesStale(paragraph, std::min(oldFrom, newFrom), std::max(oldTo, newTo));
        const size_t at = size_t(lo - runs.begin()), count = size_t(hi - lo);
        if (result.size() == count) {
            std::move(result.begin(), result.end(), runs.begin() + std::ptrdiff_t(at));
        } else {
            runs.erase(runs.begin() + std::ptrdiff_t(at), runs.begin() + std::ptrdiff_t(at + count));
            runs.insert(runs.begin() + std::ptrdiff_t(at), std::make_move_iterator(result.begin()), std::make_move_iterator(result.end()));
        }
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
    pieces.reserve(2 * coloured.size() + 1);
    pieceColours.reserve(2 * coloured.size() + 1);
    int64_t at = range.location.value;
    for (size_t i = 0; i < coloured.size() && i < colours.size(); ++i) {
        const Range run = coloured[i].intersection(range);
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
    if (last <= first)
        return;
    const Range differing = Range::fromBounds(first, last);
    const auto from = std::upper_bound(pieces.begin(), pieces.end(), differing.location.value,
                                       [](int64_t position, const Range& piece) { return position < piece.end().value; });
    const auto to = std::lower_bound(from, pieces.end(), differing.end().value,
                                     [](const Range& piece, int64_t position) { return piece.location.value < position; });
    const size_t firstPiece = size_t(from - pieces.begin());
    std::vector<Range> changed(from, to);
    changed.front() = changed.front().intersection(differing);
    changed.back() = changed.back().intersection(differing);
    changeTemporaryAttributes(changed, [&](TemporaryAttributes& a, size_t piece) { a.foregroundColor = pieceColours[firstPiece + piece]; });
}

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
        const Paragraph& paragraph = *m_paragraphs[p];
        if (at >= start + paragraph.length) {
            start += paragraph.length;
            ++p;
            run = 0;
            continue;
        }
        // The colour set at `at`, and where it stops holding.
        const std::vector<TemporaryRun>& runs = paragraph.temporary;
        const int64_t offset = at - start;
        while (run < runs.size() && runs[run].start + runs[run].length <= offset)
            ++run;
        const bool inRun = run < runs.size() && runs[run].start <= offset;
        const std::optional<graphics::Color> set = inRun ? runs[run].attributes.foregroundColor : std::nullopt;
        const int64_t setEnd = start + (inRun ? runs[run].start + runs[run].length : run < runs.size() ? runs[run].start : paragraph.length);
        while (pieces[piece].end().value <= at)
            ++piece;
        if (set != colours[piece])
            return Utf16Offset(at);
        at = std::min(setEnd, pieces[piece].end().value);
    }
    return Utf16Offset(end);
}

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
        const std::vector<TemporaryRun>& runs = m_paragraphs[p]->temporary;
        const int64_t offset = at - 1 - start;
        while (run >= 0 && runs[size_t(run)].start > offset)
            --run;
        const bool inRun = run >= 0 && runs[size_t(run)].start + runs[size_t(run)].length > offset;
        const std::optional<graphics::Color> set = inRun ? runs[size_t(run)].attributes.foregroundColor : std::nullopt;
        const int64_t setStart = start + (inRun ? runs[size_t(run)].start : run >= 0 ? runs[size_t(run)].start + runs[size_t(run)].length : 0);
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

void LayoutManager::markAttributesStale(Paragraph& paragraph, int64_t from, int64_t to, bool askDelegate)
{
    if (from >= to)
        return;
    for (Segment& segment : paragraph.segments)
        if (segment.start <= to && segment.end >= from) {
            segment.attributesStale = true;
            segment.attributesForced = segment.attributesForced || askDelegate;
        }
}

std::vector<TemporaryRun> LayoutManager::runsMeeting(const Paragraph& paragraph, const Segment& segment) const
{
    auto run = std::upper_bound(paragraph.temporary.begin(), paragraph.temporary.end(), segment.start,
                                [](int64_t at, const TemporaryRun& candidate) { return at < candidate.start + candidate.length; });
    auto end = std::lower_bound(run, paragraph.temporary.end(), segment.end, [](const TemporaryRun& candidate, int64_t at) { return candidate.start < at; });
    std::vector<TemporaryRun> runs(run, end);
    for (TemporaryRun& kept : runs)
        kept.start -= segment.start;
    return runs;
}

void LayoutManager::dropStalePaint(Paragraph& paragraph, Segment& segment)
{
    if (!segment.attributesForced && segment.attributesForScreen == m_drawingToScreen) {
        if (!segment.attributesStale)
            return;
        // Colours set again as they were need no new painting.
        auto run = std::upper_bound(paragraph.temporary.begin(), paragraph.temporary.end(), segment.start,
                                    [](int64_t at, const TemporaryRun& candidate) { return at < candidate.start + candidate.length; });
        auto end = std::lower_bound(run, paragraph.temporary.end(), segment.end, [](const TemporaryRun& candidate, int64_t at) { return candidate.start < at; });
        const int64_t from = segment.start;
        if (std::equal(run, end, segment.appliedRuns.begin(), segment.appliedRuns.end(), [from](const TemporaryRun& now, const TemporaryRun& applied) {
                return now.start - from == applied.start && now.length == applied.length && now.attributes == applied.attributes;
            })) {
            segment.attributesStale = false;
            return;
        }
    }
    segment.painted.clear();
    segment.attributesStale = false;
    segment.attributesForced = false;
    segment.attributesForScreen = m_drawingToScreen;
    segment.appliedRuns = runsMeeting(paragraph, segment);
}

void LayoutManager::invalidateDisplayForCharacterRange(Range range)
{
    range = range.intersection(Range { Utf16Offset(0), numberOfGlyphs() });
    if (m_paragraphs.empty())
        return;
    size_t p = paragraphIndexForCharacter(range.location);
    int64_t start = paragraphStart(p).value;
    do {
        markAttributesStale(*m_paragraphs[p], range.location.value - start, range.end().value - start + 1, true);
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
    const Paragraph& paragraph = *m_paragraphs[p];
    int64_t start = paragraphStart(p).value;
    int64_t offset = index.value - start;
    int64_t gapStart = 0;
    for (const TemporaryRun& run : paragraph.temporary) {
        if (offset < run.start) {
            if (effectiveRange)
                *effectiveRange = Range { Utf16Offset(start + gapStart), Utf16Offset(run.start - gapStart) };
            return {};
        }
        if (offset < run.start + run.length) {
            if (effectiveRange)
                *effectiveRange = Range { Utf16Offset(start + run.start), Utf16Offset(run.length) };
            return run.attributes;
        }
        gapStart = run.start + run.length;
    }
    if (effectiveRange)
        *effectiveRange = Range { Utf16Offset(start + gapStart), Utf16Offset(paragraph.length - gapStart) };
    return {};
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
    bool drawingWithAlpha = context->alpha() < 1;
    if (drawingWithAlpha)
        cairo_push_group(cr);
    int64_t start = paragraphStart(p0).value;
    for (size_t p = p0; p <= p1; start += m_paragraphs[p]->length, ++p) {
        Paragraph& paragraph = *m_paragraphs[p];
        const double top = paragraphTop(p);
        // The lines of the range only: a long paragraph's other lines are neither coloured nor drawn.
        auto line = std::upper_bound(paragraph.lines.begin() + 1, paragraph.lines.end(), glyphRange.location.value - start,
                                     [](int64_t at, const Line& candidate) { return at < candidate.start; })
                    - 1;
        if (line != paragraph.lines.begin() && start + line->start == glyphRange.location.value)
            --line; // a range that starts where a line starts touches the line before too
        for (; line != paragraph.lines.end() && start + line->start <= glyphRange.end().value; ++line) {
            if (start + line->start + line->length < glyphRange.location.value)
                continue;
            Segment& segment = paragraph.segments[line->segment];
            dropStalePaint(paragraph, segment);
            cairo_move_to(cr, padding + line->x, top + line->top + line->baseline);
            showLineWithRuns(cr, pango_layout_get_line_readonly(segment.layout.get(), line->pangoLine), paintedRuns(paragraph, segment, start, *line));
        }
    }
    if (drawingWithAlpha) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, context->alpha());
    }
    context->restoreGState();
}

} // namespace appkit
