/*
 * Shows an append-only log as a scrolling column of equally high lines, bounded in line count and
 * in bytes per line. Appended text is made valid UTF-8, split at newlines into a queue of lines,
 * trimmed from the oldest end, then scrolled to its end. The last entry is the line still being
 * written, so the queue must hold at least one string. Equal heights let scrolling and drawing
 * compute line positions by arithmetic, with text laid out just for the lines being painted.
 */
#include "platform/appkit/LogView.h"

#include "platform/appkit/Event.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/TextLayout.h"
#include "platform/foundation/UnicodeText.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace appkit {

using graphics::Rect;

namespace {

// The longest prefix of `text` within `bytes` that does not split a character.
std::size_t characterBoundaryAtOrBefore(const std::string& text, std::size_t bytes)
{
    if (bytes >= text.size())
        return text.size();
    // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back over them stops at a
    // lead byte, so the cut falls before the whole character: in a two-byte character at the
    // start, a limit of 1 becomes 0.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return bytes;
}

} // namespace

LogView::LogView(Rect frame, graphics::Font font)
    : View(frame)
    , m_font(std::move(font))
    , m_textColor(graphics::Color::black())
    , m_backgroundColor(graphics::Color::white())
{
    m_lineHeight = std::ceil(m_font.metrics().lineHeight);
}

void LogView::appendText(std::string_view text)
{
    if (text.empty())
        return;
    // `rest` is a view into this string, which therefore has to outlive the loop.
    const std::string valid = foundation::validUtf8(text);
    std::string_view rest = valid;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        appendToCurrentLine(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        // A newline opens the next line at once. "a\nb" leaves "a" and "b", while "a\n" leaves "a"
        // and an empty line that the next call continues.
        m_lines.emplace_back();
        m_currentLineCut = false;
        rest.remove_prefix(end + 1);
    }
    trimToBound();
    scrollToEnd();
    setNeedsDisplay(true);
}

void LogView::appendToCurrentLine(std::string_view piece)
{
    // Once a line is cut, further pieces are dropped until a newline resets the flag; otherwise
    // text would pile up after the mark.
    if (m_currentLineCut || piece.empty())
        return;
    std::string& line = m_lines.back();
    line.append(piece);
    if (line.size() <= kMaximumLineBytes)
        return;
    // Room for the mark is taken out of the limit, so the marked line still fits in
    // kMaximumLineBytes. A line of exactly that size is left whole.
    line.resize(characterBoundaryAtOrBefore(line, kMaximumLineBytes - kCutMark.size()));
    line.append(kCutMark);
    m_currentLineCut = true;
}

void LogView::clear()
{
    // One empty string stays, because appending and counting both use the last line.
    m_lines.assign(1, std::string());
    m_currentLineCut = false;
    m_scrollOffset = 0;
    setNeedsDisplay(true);
}

std::string LogView::text() const
{
    std::string joined;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // Newlines go between entries, so a trailing empty line restores the final newline: "a"
        // and "" give "a\n".
        if (i > 0)
            joined += '\n';
        joined += m_lines[i];
    }
    return joined;
}

// An empty last line is not counted: after "a\n" the count is 1, and after clear() it is 0.
std::size_t LogView::lineCount() const { return m_lines.back().empty() ? m_lines.size() - 1 : m_lines.size(); }

void LogView::setMaximumLines(std::size_t lines)
{
    // A bound of at least 1 means trimming stops while the queue still has an entry.
    m_maximumLines = std::max<std::size_t>(lines, 1);
    trimToBound();
    scrollToOffset(m_scrollOffset);
    // Needed even after the scroll call, which returns early when the offset stays the same
    // although lines may have gone.
    setNeedsDisplay(true);
}

void LogView::trimToBound()
{
    while (lineCount() > m_maximumLines) {
        m_lines.pop_front();
        ++m_droppedLines;
    }
}

double LogView::documentHeight() const { return double(lineCount()) * m_lineHeight + 2 * kInset; }

// Never negative, which keeps the bounds of the clamp in scrollToOffset in order when the text is
// shorter than the view.
double LogView::maximumScrollOffset() const { return std::max(0.0, documentHeight() - bounds().height()); }

void LogView::scrollToOffset(double offset)
{
    const double clamped = std::clamp(offset, 0.0, maximumScrollOffset());
    if (clamped == m_scrollOffset)
        return;
    m_scrollOffset = clamped;
    setNeedsDisplay(true);
}

std::size_t LogView::firstVisibleLine() const
{
    if (m_lineHeight <= 0)
        return 0;
    const double top = std::max(0.0, m_scrollOffset - kInset);
    return std::min(lineCount(), std::size_t(top / m_lineHeight));
}

std::size_t LogView::visibleLineCount() const
{
    if (m_lineHeight <= 0)
        return 0;
    const double bottom = m_scrollOffset + bounds().height() - kInset;
    const std::size_t end = std::min(lineCount(), std::size_t(std::max(0.0, std::ceil(bottom / m_lineHeight))));
    const std::size_t first = firstVisibleLine();
    return end > first ? end - first : 0;
}

void LogView::setFrameSize(graphics::Size size)
{
    // Must be read before the resize, since the furthest offset depends on the view's height.
    const bool wasAtEnd = isScrolledToEnd();
    View::setFrameSize(size);
    // A log that showed its end keeps showing it as the window grows or shrinks.
    scrollToOffset(wasAtEnd ? maximumScrollOffset() : m_scrollOffset);
}

void LogView::keyDown(const Event& event)
{
    switch (event.keyCode) {
    // Steps past either end need no test here, as scrollToOffset clamps them.
    case KeyCode::UpArrow: scrollToOffset(m_scrollOffset - m_lineHeight); return;
    case KeyCode::DownArrow: scrollToOffset(m_scrollOffset + m_lineHeight); return;
    case KeyCode::Home: scrollToOffset(0); return;
    case KeyCode::End: scrollToEnd(); return;
    default: View::keyDown(event); return;
    }
}

void LogView::drawRect(const Rect& dirtyRect)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    const Rect area = bounds();
    context->fillRect(dirtyRect, m_backgroundColor);
    graphics::TextAttributes attributes;
    attributes.font = m_font;
    attributes.foregroundColor = m_textColor;
    const std::size_t first = firstVisibleLine();
    const std::size_t end = first + visibleLineCount();
    context->saveGState();
    // The first and last lines may be partly scrolled out; the clip keeps their glyphs inside the
    // view.
    context->clipToRect(area);
    for (std::size_t index = first; index < end; ++index) {
        const std::string& line = m_lines[index];
        // An empty line needs no layout but still takes up its height, because positions come from
        // the index.
        if (line.empty())
            continue;
        const Rect lineRect { area.minX() + kInset, area.minY() + kInset + double(index) * m_lineHeight - m_scrollOffset,
                              std::max(0.0, area.width() - 2 * kInset), m_lineHeight };
        // Skipping lines outside the dirty area avoids laying out text that would not be
        // repainted.
        if (!lineRect.intersects(dirtyRect))
            continue;
        graphics::TextLayout layout(graphics::AttributedString::fromUtf8(line, attributes), -1);
        layout.drawInRect(*context, lineRect);
    }
    context->restoreGState();
}

} // namespace appkit
