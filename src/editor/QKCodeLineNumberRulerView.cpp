/*
 * Paints a number beside each visible line of the code. `drawRect` asks the text view which lines
 * show, takes each rectangle from `rectForLine`, shifts it by the scroll position and passes it to
 * `drawLineIndex`, which picks the colour and the laid-out number. The change handlers decide what
 * has become stale: scrolling only asks for a redraw, a new width clears the rectangles, and an
 * edit drops them from its line on. Rectangles are keyed by 1-based line number but layouts by
 * 0-based index, so callers convert between the two.
 */
#include "editor/QKCodeLineNumberRulerView.h"

#include "editor/EditorDefaults.h"
#include "editor/QKCodeTextView.h"
#include "platform/appkit/ScrollView.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/ColorExtras.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PangoSupport.h"

#include <algorithm>

namespace editor {

QKCodeLineNumberRulerView::QKCodeLineNumberRulerView(appkit::ScrollView* scrollView, appkit::RulerOrientation orientation)
    : appkit::RulerView(scrollView, orientation)
    , font(graphics::Font::named(kEditorFontName, 10))
    , backgroundColor(graphics::colorWithHexColorString("19191B"))
    , fontColor(graphics::colorWithHexColorString("36363A"))
    , fontErrorColor(graphics::colorWithHexColorString("FFC22C"))
{
}

QKCodeTextView* QKCodeLineNumberRulerView::textView() const
{
    appkit::ScrollView* scroll = scrollView();
    // Null also when the document is some other kind of view, so callers check the result.
    return scroll ? dynamic_cast<QKCodeTextView*>(scroll->documentView()) : nullptr;
}

void QKCodeLineNumberRulerView::reset()
{
    // No real width or line count is -1, so the next frame or text change cannot be taken for an
    // unchanged one.
    m_cachedTextViewWidth = -1;
    m_lineCount = -1;
    resetLineRectsFromLine(0);
    setNeedsDisplay(true);
}

void QKCodeLineNumberRulerView::handleTextContentViewBoundsDidChange() { setNeedsDisplay(true); }

void QKCodeLineNumberRulerView::handleTextViewFrameDidChange()
{
    QKCodeTextView* view = textView();
    if (!view)
        return;
    const float width = static_cast<float>(view->bounds().width());
    // Only the width counts, because it decides where lines wrap; the height changes with each
    // added line without moving the lines above.
    if (width != m_cachedTextViewWidth) {
        m_cachedTextViewWidth = width;
        resetLineRectsFromLine(0);
    }
}

void QKCodeLineNumberRulerView::handleTextDidChange()
{
    QKCodeTextView* view = textView();
    if (!view) {
        setNeedsDisplay(true);
        return;
    }
    QKCodeLineNumbersManager& lines = view->lineNumbersManager();
    const foundation::Range edited = view->editedRange();
    const foundation::LineIndex line = lines.lineIndexForLocation(edited.location);
    // A negative index is taken as the first line. The number is therefore at least 1 and does not
    // meet the value 0, which means "clear everything" in `resetLineRectsFromLine`.
    const uint64_t number = static_cast<uint64_t>(std::max<int64_t>(0, line.value)) + 1;
    const int64_t lineCount = lines.lineCount();
    const bool sameLineCount = lineCount == m_lineCount;
    // Stored before the early return, so the next edit is compared with the present count.
    m_lineCount = lineCount;
    // An equal count is not enough: pasting "a\nb" over a selection with one line break keeps the
    // count but touches two lines. The measuring call comes last because it alters the cache.
    if (sameLineCount && !edited.isNotFound() && lines.lineIndexForLocation(edited.end()) == line && editLeftLineInPlace(number))
        return;
    resetLineRectsFromLine(number);
    setNeedsDisplay(true);
}

bool QKCodeLineNumberRulerView::editLeftLineInPlace(uint64_t number)
{
    // Typing within a line moves no number unless the line changes height (it wraps anew): the
    // lines below keep their rectangles and the column stays as drawn.
    const auto cached = m_cachedLineRects.find(number);
    if (cached == m_cachedLineRects.end())
        return false;
    const graphics::Rect before = cached->second;
    // Erased first, since `rectForLine` would otherwise return the old rectangle and the
    // comparison would always succeed.
    m_cachedLineRects.erase(cached);
    const graphics::Rect after = rectForLine(number);
    return after.minY() == before.minY() && after.height() == before.height();
}

void QKCodeLineNumberRulerView::resetLineRectsFromLine(uint64_t line)
{
    if (line == 0) {
        m_cachedLineRects.clear();
        m_cachedLineRectsMaxLine = 0;
        return;
    }
    // The maximum is an upper bound on the cached numbers; when it is below `line` there is
    // nothing to erase.
    if (m_cachedLineRectsMaxLine >= line)
        m_cachedLineRects.erase(m_cachedLineRects.lower_bound(line), m_cachedLineRects.end());
    // With lines up to 80 cached, a reset from 20 removes 20 to 80 and leaves 20 as the bound,
    // still not below any cached number.
    m_cachedLineRectsMaxLine = line;
}

graphics::Rect QKCodeLineNumberRulerView::rectForLine(uint64_t line)
{
    if (auto found = m_cachedLineRects.find(line); found != m_cachedLineRects.end())
        return found->second;
    QKCodeTextView* view = textView();
    if (!view || line == 0)
        return {};
    const foundation::Range range = view->lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(int64_t(line) - 1));
    // Nothing is cached for a line without a range, so it is looked up again once it exists.
    if (range.isNotFound())
        return {};
    graphics::Rect rect = view->rectForRange(range);
    if (range.length.value == 0) {
        // The empty last line: the caret's rectangle gives its place.
        rect = view->insertionPointRectForCharacterIndex(range.location);
    }
    m_cachedLineRects[line] = rect;
    m_cachedLineRectsMaxLine = std::max(m_cachedLineRectsMaxLine, line);
    return rect;
}

void QKCodeLineNumberRulerView::drawRect(const graphics::Rect& dirtyRect)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    context->fillRect(dirtyRect, backgroundColor);
    QKCodeTextView* view = textView();
    appkit::ScrollView* scroll = scrollView();
    if (!view || !scroll)
        return;
    const float scrollY = static_cast<float>(scroll->documentVisibleRect().minY());
    const foundation::LineIndices lines = view->visibleLineIndices();
    if (lines.first.value < 0 || lines.count <= 0 || lines.first == foundation::LineIndex(foundation::kNotFound.value))
        return;
    for (int64_t i = lines.first.value; i < lines.first.value + lines.count; ++i) {
        graphics::Rect rect = rectForLine(uint64_t(i) + 1);
        // `rect` is a copy, so the cached rectangle stays in the text view's coordinates and
        // serves at any scroll position.
        rect.origin.y -= scrollY;
        drawLineIndex(uint64_t(i), rect);
    }
}

void QKCodeLineNumberRulerView::drawLineIndex(uint64_t lineIndex, const graphics::Rect& lineRect)
{
    graphics::Context* context = graphics::Context::current();
    QKCodeTextView* view = textView();
    if (!context || !view)
        return;
    bool isError = false;
    // Error lines count from 1, so the index is converted first. An error without a line, 0 or
    // less, matches no number.
    for (const QKCodeError& error : view->errors())
        isError = isError || error.lineIndex == foundation::LineNumber::fromIndex(foundation::LineIndex(int64_t(lineIndex)));
    const float minimumLineHeight = static_cast<float>(view->defaultParagraphStyle().minimumLineHeight);
    const float pointSize = static_cast<float>(font.pointSize());
    const float insetHeight = static_cast<float>(view->textContainerInset().height);
    // Centres the number's point size within the minimum line height. With top 100, inset 8, line
    // height 16 and size 10 it gives 100 - 4 + (8 - 5) + 1 = 100.
    const double y = lineRect.minY() - insetHeight * 0.5 + (minimumLineHeight * 0.5 - pointSize * 0.5) + minimumLineHeight * 0.0625;
    const graphics::Rect numberRect { margin, y, requiredThickness() - 2 * margin, minimumLineHeight };
    numberLayout(lineIndex, isError ? fontErrorColor : fontColor, numberRect.width()).drawInRect(*context, numberRect);
}

const graphics::TextLayout& QKCodeLineNumberRulerView::numberLayout(uint64_t lineIndex, const graphics::Color& color, double width)
{
    // Scrolling through a long program would keep every number ever shown: past a few screens'
    // worth they are all laid out again as needed.
    constexpr size_t kMostKept = 512;
    const unsigned fontSettings = graphics::fontSettingsGeneration();
    // Colour is not part of this test because it is checked per number below, so an error coming
    // or going lays out only its own line again.
    if (!m_numberLayoutsFont || !(font == *m_numberLayoutsFont) || width != m_numberLayoutsWidth || fontSettings != m_numberLayoutsFontSettings
        || m_numberLayouts.size() > kMostKept) {
        m_numberLayouts.clear();
        m_numberLayoutsFont = font;
        m_numberLayoutsWidth = width;
        m_numberLayoutsFontSettings = fontSettings;
    }
    // For a number not seen before this inserts an entry with a null layout, which the next test
    // fills.
    NumberLayout& kept = m_numberLayouts[lineIndex];
    if (!kept.layout || !(kept.color == color)) {
        graphics::TextAttributes attributes;
        attributes.font = font;
        attributes.foregroundColor = color;
        graphics::ParagraphStyle style;
        style.alignment = graphics::TextAlignment::Right;
        attributes.paragraphStyle = style;
        kept.color = color;
        kept.layout = std::make_unique<graphics::TextLayout>(graphics::AttributedString::fromUtf8(std::to_string(lineIndex + 1), attributes), width);
    }
    // The reference holds only until the next call, which may clear the map or replace this
    // layout, so it is to be drawn at once.
    return *kept.layout;
}

} // namespace editor
