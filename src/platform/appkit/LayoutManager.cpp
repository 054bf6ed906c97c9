#include "platform/appkit/LayoutManager.h"

#include "platform/appkit/TextStorage.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PangoSupport.h"
#include "platform/graphics/PangoText.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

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

} // namespace

struct LayoutManager::Line {
    int64_t start = 0;  // in the paragraph, UTF-16
    int64_t length = 0; // without the paragraph's terminator
    double top = 0;     // in the paragraph
    double height = 0;  // with line spacing
    double contentHeight = 0;
    double baseline = 0; // from the line's top
    double x = 0;        // Pango's offset of the line (alignment)
};

struct TemporaryRun {
    int64_t start;
    int64_t length;
    TemporaryAttributes attributes;
};

struct LayoutManager::Paragraph {
    int64_t length = 0;
    int terminatorLength = 0;
    std::unique_ptr<PangoLayout, PangoLayoutDeleter> layout;
    std::vector<int> byteOffsets; // UTF-8 offset of every UTF-16 offset of the content, plus the end
    std::vector<Line> lines;
    bool laidOut = false;
    bool attributesStale = false;
    bool attributesForScreen = true;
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
    for (auto& paragraph : m_paragraphs)
        paragraph->laidOut = false;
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
    for (size_t i = first; i <= last && i < m_paragraphs.size(); ++i)
        m_paragraphs[i]->laidOut = false;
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

void LayoutManager::applyPangoAttributes(Paragraph& paragraph, int64_t start)
{
    PangoAttrList* list = pango_attr_list_new();
    const Range content { Utf16Offset(start), Utf16Offset(paragraph.contentLength()) };
    auto byteAt = [&](int64_t absolute) { return paragraph.byteOffsets[size_t(std::clamp<int64_t>(absolute - start, 0, paragraph.contentLength()))]; };
    if (m_storage && content.length.value > 0) {
        for (const TextStorage::Run& run : m_storage->runs(content)) {
            int a = byteAt(run.range.location.value), b = byteAt(run.range.end().value);
            const StorageAttributes& attributes = run.attributes;
            insertAttribute(list, pango_attr_font_desc_new((attributes.font ? *attributes.font : defaultFont()).pangoDescription()), a, b);
            insertColor(list, attributes.foregroundColor.value_or(graphics::Color::black()), false, a, b);
            if (attributes.backgroundColor && !attributes.backgroundColor->isClear())
                insertColor(list, *attributes.backgroundColor, true, a, b);
            if (attributes.underlineStyle)
                insertUnderline(list, *attributes.underlineStyle, a, b);
        }
    }
    std::shared_ptr<LayoutManagerDelegate> delegate = m_delegate.lock();
    for (const TemporaryRun& run : paragraph.temporary) {
        if (run.start >= paragraph.contentLength())
            continue;
        auto apply = [&](const TemporaryAttributes& attributes, int64_t from, int64_t to) {
            int a = byteAt(from), b = byteAt(to);
            if (attributes.foregroundColor)
                insertColor(list, *attributes.foregroundColor, false, a, b);
            if (attributes.backgroundColor && !attributes.backgroundColor->isClear())
                insertColor(list, *attributes.backgroundColor, true, a, b);
            if (attributes.underlineStyle)
                insertUnderline(list, *attributes.underlineStyle, a, b);
        };
        const Range runRange { Utf16Offset(start + run.start), Utf16Offset(std::min(run.length, paragraph.contentLength() - run.start)) };
        if (!delegate) {
            if (m_drawingToScreen)
                apply(run.attributes, runRange.location.value, runRange.end().value);
            continue;
        }
        if (run.attributes.foregroundColor || !m_storage) {
            apply(delegate->shouldUseTemporaryAttributes(*this, run.attributes, m_drawingToScreen, runRange.location), runRange.location.value,
                  runRange.end().value);
            continue;
        }
        // A run without a colour of its own shows the storage's colours: the delegate sees the
        // colour the text is drawn in, piece by piece, so that it can change it.
        for (const TextStorage::Run& piece : m_storage->runs(runRange)) {
            TemporaryAttributes seen = run.attributes;
            seen.foregroundColor = piece.attributes.foregroundColor.value_or(graphics::Color::black());
            apply(delegate->shouldUseTemporaryAttributes(*this, seen, m_drawingToScreen, piece.range.location), piece.range.location.value,
                  piece.range.end().value);
        }
    }
    pango_layout_set_attributes(paragraph.layout.get(), list);
    pango_attr_list_unref(list);
    paragraph.attributesStale = false;
    paragraph.attributesForScreen = m_drawingToScreen;
}

void LayoutManager::layOut(size_t index, int64_t start)
{
    Paragraph& paragraph = *m_paragraphs[index];
    ++m_layoutCount;
    foundation::UStringView text = m_storage ? foundation::UStringView(m_storage->string()) : foundation::UStringView();
    foundation::UStringView content = text.substr(size_t(start), size_t(paragraph.contentLength()));

    const std::string utf8 = graphics::utf8ForPango(content, paragraph.byteOffsets);

    if (!paragraph.layout)
        paragraph.layout.reset(pango_layout_new(graphics::sharedPangoContext()));
    PangoLayout* layout = paragraph.layout.get();
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    double wrap = m_container.wrappingWidth();
    pango_layout_set_width(layout, wrap > 0 ? int(wrap * PANGO_SCALE) : -1);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);

    // The paragraph's font and style are those of its first character (or of the character
    // before an empty last paragraph).
    StorageAttributes first = m_typingAttributes;
    if (m_storage && m_storage->length().value > 0)
        first = m_storage->attributesAt(Utf16Offset(std::min<int64_t>(start, m_storage->length().value - 1)));
    const graphics::Font& font = first.font ? *first.font : defaultFont();
    pango_layout_set_font_description(layout, font.pangoDescription());
    graphics::ParagraphStyle style = first.paragraphStyle.value_or(graphics::ParagraphStyle {});
    switch (style.alignment) {
    case graphics::TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case graphics::TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    applyPangoAttributes(paragraph, start);

    paragraph.lines.clear();
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    double top = 0;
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
        line.start = utf16ForByte(paragraph, pangoLine->start_index);
        line.length = utf16ForByte(paragraph, pangoLine->start_index + pangoLine->length) - line.start;
        line.top = top;
        line.contentHeight = height;
        line.height = height + style.lineSpacing;
        line.baseline = height - descent;
        line.x = logical.x / double(PANGO_SCALE);
        paragraph.lines.push_back(line);
        top += line.height;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    paragraph.laidOut = true;
    if (paragraph.lines.size() == 1)
        m_estimatedHeight = top;
    if (m_heights.value(index) != top)
        m_heights.set(index, top);
}

int64_t LayoutManager::utf16ForByte(const Paragraph& paragraph, int byteIndex) const
{
    auto it = std::lower_bound(paragraph.byteOffsets.begin(), paragraph.byteOffsets.end(), byteIndex);
    return int64_t(it - paragraph.byteOffsets.begin());
}

const LayoutManager::Line& LayoutManager::lineForOffset(const Paragraph& paragraph, int64_t offset) const
{
    for (size_t i = 1; i < paragraph.lines.size(); ++i)
        if (offset < paragraph.lines[i].start)
            return paragraph.lines[i - 1];
    return paragraph.lines.back();
}

double LayoutManager::xForOffset(const Paragraph& paragraph, const Line& line, int64_t offset) const
{
    int lineNumber = int(&line - paragraph.lines.data());
    PangoLayoutLine* pangoLine = pango_layout_get_line_readonly(paragraph.layout.get(), lineNumber);
    int x = 0;
    int byte = paragraph.byteOffsets[size_t(std::clamp<int64_t>(offset, 0, paragraph.contentLength()))];
    pango_layout_line_index_to_x(pangoLine, byte, false, &x);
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

    // Temporary runs of the touched paragraphs, relative to the region, with the edit applied:
    // kept before it, moved after it, none on the new characters.
    std::vector<TemporaryRun> runs;
    {
        int64_t offset = 0;
        const int64_t relStart = editStart - regionStart, relOldEnd = oldEnd - regionStart;
        for (size_t i = first; i <= last; ++i) {
            for (const TemporaryRun& run : m_paragraphs[i]->temporary) {
                int64_t s = run.start + offset, e = s + run.length;
                if (s < relStart)
                    runs.push_back({ s, std::min(e, relStart) - s, run.attributes });
                if (e > relOldEnd) {
                    int64_t from = std::max(s, relOldEnd);
                    runs.push_back({ from + delta, e - from, run.attributes });
                }
            }
            offset += m_paragraphs[i]->length;
        }
    }

    std::vector<ParagraphSpan> spans = splitParagraphs(text, regionStart, regionNewEnd, atEnd);
    std::vector<std::unique_ptr<Paragraph>> replacements;
    int64_t spanStart = 0;
    size_t runIndex = 0;
    for (const ParagraphSpan& span : spans) {
        auto paragraph = std::make_unique<Paragraph>();
        paragraph->length = span.length;
        paragraph->terminatorLength = span.terminatorLength;
        const int64_t spanEnd = spanStart + span.length;
        // Runs are in order; one crossing a paragraph's end continues in the next.
        for (size_t r = runIndex; r < runs.size(); ++r) {
            int64_t s = std::max(runs[r].start, spanStart), e = std::min(runs[r].start + runs[r].length, spanEnd);
            if (e > s) {
                std::vector<TemporaryRun>& kept = paragraph->temporary;
                // Pieces that an edit brought together join again.
                if (!kept.empty() && kept.back().attributes == runs[r].attributes && kept.back().start + kept.back().length == s - spanStart)
                    kept.back().length += e - s;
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
            // Keep the Pango layout object for reuse; its text is set again.
            replacements[i]->layout = std::move(m_paragraphs[first + i]->layout);
            replacements[i]->lines = std::move(m_paragraphs[first + i]->lines);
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
            double x0 = xForOffset(paragraph, line, from - start), x1 = xForOffset(paragraph, line, to - start);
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
    double y = point.y - paragraphTop(p);
    const Line* line = &paragraph.lines.back();
    for (const Line& candidate : paragraph.lines)
        if (y < candidate.top + candidate.height) {
            line = &candidate;
            break;
        }
    int lineNumber = int(line - paragraph.lines.data());
    int byte = 0, trailing = 0;
    double x = point.x - m_container.lineFragmentPadding() - line->x;
    pango_layout_line_x_to_index(pango_layout_get_line_readonly(paragraph.layout.get(), lineNumber), int(std::lround(x * PANGO_SCALE)), &byte, &trailing);
    int64_t offset = std::min(utf16ForByte(paragraph, byte), line->start + std::max<int64_t>(0, line->length - 1));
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
    const Line* line = &paragraph.lines.back();
    for (const Line& candidate : paragraph.lines)
        if (y < candidate.top + candidate.height) {
            line = &candidate;
            break;
        }
    int lineNumber = int(line - paragraph.lines.data());
    PangoLayoutLine* pangoLine = pango_layout_get_line_readonly(paragraph.layout.get(), lineNumber);
    int byte = 0, trailing = 0;
    double x = point.x - m_container.lineFragmentPadding() - line->x;
    pango_layout_line_x_to_index(pangoLine, int(std::lround(x * PANGO_SCALE)), &byte, &trailing);
    // `trailing` counts the characters of the grapheme to pass when the point lies past its middle.
    const char* text = pango_layout_get_text(paragraph.layout.get());
    const char* position = text + byte;
    for (int i = 0; i < trailing; ++i)
        position = g_utf8_next_char(position);
    auto it = std::upper_bound(paragraph.byteOffsets.begin(), paragraph.byteOffsets.end(), int(position - text));
    int64_t offset = std::max<int64_t>(0, int64_t(it - paragraph.byteOffsets.begin()) - 1);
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
        // The parts of the ranges inside this paragraph, in its own offsets.
        std::vector<std::pair<int64_t, int64_t>> parts;
        while (next < ranges.size()) {
            const Range range = Range::fromBounds(Utf16Offset(std::max(ranges[next].location.value, done)), ranges[next].end()).intersection(all);
            if (range.length.value <= 0) {
                ++next;
                continue;
            }
            if (range.location.value >= end)
                break;
            parts.emplace_back(std::max(range.location.value, start) - start, std::min(range.end().value, end) - start);
            if (range.end().value > end)
                break; // goes on in the next paragraph
            ++next;
        }
        done = end;
        if (parts.empty())
            continue;
        touched = true;
        // The paragraph as pieces without gaps (a gap has no attributes), each split at the
        // ranges' ends with the change applied inside; then empty pieces go and equal neighbours
        // join. One pass, however many ranges.
        std::vector<TemporaryRun> dense;
        int64_t cursor = 0;
        for (const TemporaryRun& run : paragraph.temporary) {
            if (run.start > cursor)
                dense.push_back({ cursor, run.start - cursor, {} });
            dense.push_back(run);
            cursor = run.start + run.length;
        }
        if (cursor < paragraph.length)
            dense.push_back({ cursor, paragraph.length - cursor, {} });
        std::vector<TemporaryRun> result;
        auto emit = [&](int64_t s, int64_t e, const TemporaryAttributes& attributes) {
            if (e <= s || attributes.isEmpty())
                return;
            if (!result.empty() && result.back().attributes == attributes && result.back().start + result.back().length == s)
                result.back().length += e - s;
            else
                result.push_back({ s, e - s, attributes });
        };
        size_t k = 0;
        for (const TemporaryRun& piece : dense) {
            const int64_t s = piece.start, e = piece.start + piece.length;
            TemporaryAttributes inside = piece.attributes;
            change(inside);
            int64_t at = s;
            while (k < parts.size() && parts[k].first < e) {
                const auto [from, to] = parts[k];
                emit(at, std::min(e, from), piece.attributes);
                emit(std::max(at, from), std::min(e, to), inside);
                at = std::max(at, std::min(e, to));
                if (to > e)
                    break; // goes on in the next piece
                ++k;
            }
            emit(at, e, piece.attributes);
        }
        paragraph.temporary = std::move(result);
        paragraph.attributesStale = true;
    }
    if (touched)
        invalidated();
}

void LayoutManager::setTemporaryAttributes(const TemporaryAttributes& attributes, Range range)
{
    changeTemporaryAttributes(std::span<const Range>(&range, 1), [&](TemporaryAttributes& a) { a = attributes; });
}

void LayoutManager::setTemporaryAttributes(const TemporaryAttributes& attributes, std::span<const Range> ranges)
{
    changeTemporaryAttributes(ranges, [&](TemporaryAttributes& a) { a = attributes; });
}

void LayoutManager::addTemporaryAttributes(const TemporaryAttributes& attributes, Range range)
{
    changeTemporaryAttributes(std::span<const Range>(&range, 1), [&](TemporaryAttributes& a) { a.merge(attributes); });
}

void LayoutManager::removeTemporaryAttribute(TemporaryAttributeName name, Range range)
{
    changeTemporaryAttributes(std::span<const Range>(&range, 1), [&](TemporaryAttributes& a) {
        switch (name) {
        case TemporaryAttributeName::ForegroundColor: a.foregroundColor.reset(); break;
        case TemporaryAttributeName::BackgroundColor: a.backgroundColor.reset(); break;
        case TemporaryAttributeName::UnderlineStyle: a.underlineStyle.reset(); break;
        }
    });
}

void LayoutManager::removeTemporaryAttribute(std::string_view name, Range range)
{
    changeTemporaryAttributes(std::span<const Range>(&range, 1), [&](TemporaryAttributes& a) {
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
    do {
        m_paragraphs[p]->attributesStale = true;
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
        if (paragraph.attributesStale || paragraph.attributesForScreen != m_drawingToScreen)
            applyPangoAttributes(paragraph, start);
        const double top = paragraphTop(p);
        for (size_t l = 0; l < paragraph.lines.size(); ++l) {
            const Line& line = paragraph.lines[l];
            int64_t lineStart = start + line.start;
            if (lineStart + line.length < glyphRange.location.value || lineStart > glyphRange.end().value)
                continue;
            cairo_move_to(cr, padding + line.x, top + line.top + line.baseline);
            pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(paragraph.layout.get(), int(l)));
        }
    }
    if (drawingWithAlpha) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, context->alpha());
    }
    context->restoreGState();
}

} // namespace appkit
