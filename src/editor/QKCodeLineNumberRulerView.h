#pragma once
// The vertical ruler beside the code: the number of every visible line, right-aligned, the line of
// an error in the error colour. Line rectangles are cached per line number and dropped only from
// the edited line down, on a change of the text view's width and on a change of look, so scrolling
// redraws the numbers without asking the layout manager again. A keystroke that moves no line
// leaves the column as drawn. The laid-out numbers are kept too: laying out a number costs more
// than drawing it.

#include "platform/appkit/RulerView.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace editor {

class QKCodeTextView;

class QKCodeLineNumberRulerView : public appkit::RulerView {
public:
    QKCodeLineNumberRulerView(appkit::ScrollView* scrollView, appkit::RulerOrientation orientation);

    float margin = 3;
    graphics::Font font;
    graphics::Color backgroundColor;
    graphics::Color fontColor;
    graphics::Color fontErrorColor;
    float defaultWidth = 40;

    // The scroll view's document view, when it is a code text view.
    QKCodeTextView* textView() const;
    double requiredThickness() const override { return defaultWidth; }

    void reset();
    void handleTextContentViewBoundsDidChange();
    void handleTextViewFrameDidChange();
    // Drops the rectangles from the edited line down and redraws, unless the edit stayed inside
    // one line and moved no number.
    void handleTextDidChange();
    void resetLineRectsFromLine(uint64_t line);
    // The rectangle of 1-based line `line` in the text view's coordinates.
    graphics::Rect rectForLine(uint64_t line);
    bool isCached(uint64_t line) const { return m_cachedLineRects.count(line) != 0; }

    void drawRect(const graphics::Rect& dirtyRect) override;
    bool isOpaque() const override { return backgroundColor.alpha >= 1; }
    void drawLineIndex(uint64_t lineIndex, const graphics::Rect& lineRect);

private:
    struct NumberLayout {
        graphics::Color color;
        std::unique_ptr<graphics::TextLayout> layout;
    };
    // The laid-out number of 0-based `lineIndex` in `color`, `width` points wide.
    const graphics::TextLayout& numberLayout(uint64_t lineIndex, const graphics::Color& color, double width);
    // Measures 1-based line `number` again after an edit inside it: whether it kept its top and
    // height. Not known (false) when its rectangle was not cached.
    bool editLeftLineInPlace(uint64_t number);

    std::map<uint64_t, graphics::Rect> m_cachedLineRects;
    // By line index; all of them made with the font, width and font settings below.
    std::map<uint64_t, NumberLayout> m_numberLayouts;
    std::optional<graphics::Font> m_numberLayoutsFont;
    double m_numberLayoutsWidth = -1;
    unsigned m_numberLayoutsFontSettings = 0;
    uint64_t m_cachedLineRectsMaxLine = 0;
    float m_cachedTextViewWidth = -1;
    // The line count at the last text change; -1 when not known.
    int64_t m_lineCount = -1;
};

} // namespace editor
