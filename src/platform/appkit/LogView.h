#pragma once
// A read-only view of log text: lines in a monospace font, top to bottom, on a white background,
// scrolled so that the end shows after every append. The keyboard scrolls it back (arrows, Home
// and End) while it is the first responder.
//
// The log is bounded: beyond `maximumLines` lines the oldest go, so that a program that prints
// for days cannot grow the application without end, and a line longer than `kMaximumLineBytes`
// is cut there and ends with "…". Text that is not valid UTF-8 shows U+FFFD
// where its bytes were wrong.

#include "platform/appkit/View.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace appkit {

class LogView : public View {
public:
    static constexpr std::size_t kDefaultMaximumLines = 10000;
    static constexpr std::size_t kMaximumLineBytes = 4096;
    static constexpr std::string_view kCutMark = "\u2026";
    // Margin between the text and the view's edges.
    static constexpr double kInset = 4;

    explicit LogView(graphics::Rect frame = {}, graphics::Font font = graphics::Font::named("Menlo-Regular", 11));

    // Appends `text` after what is there: a line that did not end continues, and every "\n" ends
    // one. Then scrolls to the end.
    void appendText(std::string_view text);
    void clear();

    // Everything shown, its lines joined with "\n" (the unfinished last line included).
    std::string text() const;
    // Lines held, counting an unfinished last line but not an empty one after a final "\n".
    std::size_t lineCount() const;
    const std::string& lineAt(std::size_t index) const { return m_lines.at(index); }
    // Lines removed from the top to keep within the bound, since the view was made.
    std::size_t droppedLineCount() const { return m_droppedLines; }
    void setMaximumLines(std::size_t lines);
    std::size_t maximumLines() const { return m_maximumLines; }

    const graphics::Font& font() const { return m_font; }
    double lineHeight() const { return m_lineHeight; }
    // Height of all lines with the margins.
    double documentHeight() const;
    // How far the text is scrolled up: 0 shows the first line at the top; the largest value
    // shows the last line at the bottom.
    double scrollOffset() const { return m_scrollOffset; }
    double maximumScrollOffset() const;
    void scrollToOffset(double offset);
    void scrollToEnd() { scrollToOffset(maximumScrollOffset()); }
    bool isScrolledToEnd() const { return m_scrollOffset >= maximumScrollOffset(); }
    // The index of the first line that shows (in part or whole), and how many show.
    std::size_t firstVisibleLine() const;
    std::size_t visibleLineCount() const;

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& event) override;
    void drawRect(const graphics::Rect& dirtyRect) override;
    void setFrameSize(graphics::Size size) override;

private:
    void trimToBound();
    void appendToCurrentLine(std::string_view piece);

    graphics::Font m_font;
    double m_lineHeight = 0;
    graphics::Color m_textColor;
    graphics::Color m_backgroundColor;
    // The last entry is the line being written; it is empty after a final "\n".
    std::deque<std::string> m_lines { std::string() };
    std::size_t m_maximumLines = kDefaultMaximumLines;
    std::size_t m_droppedLines = 0;
    // The line being written was cut: the rest of it is dropped until its "\n".
    bool m_currentLineCut = false;
    double m_scrollOffset = 0;
};

} // namespace appkit
