#pragma once
// The vertical ruler beside the code: the number of every visible line, right-aligned, the line of
// an error in the error colour. Line rectangles are cached per line number and dropped only from
// the edited line down, on a change of the text view's width and on a change of look, so scrolling
// redraws the numbers without asking the layout manager again.

#include "platform/appkit/RulerView.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

#include <cstdint>
#include <map>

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
    void handleTextDidChange();
    void resetLineRectsFromLine(uint64_t line);
    // The rectangle of 1-based line `line` in the text view's coordinates.
    graphics::Rect rectForLine(uint64_t line);
    bool isCached(uint64_t line) const { return m_cachedLineRects.count(line) != 0; }

    void drawRect(const graphics::Rect& dirtyRect) override;
    void drawLineIndex(uint64_t lineIndex, const graphics::Rect& lineRect);

private:
    std::map<uint64_t, graphics::Rect> m_cachedLineRects;
    uint64_t m_cachedLineRectsMaxLine = 0;
    float m_cachedTextViewWidth = -1;
};

} // namespace editor
