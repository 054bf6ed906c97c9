#pragma once
// One attributed string laid out by Pango: its size, its drawing, and the positions of its
// characters (for carets and clicks in text fields).

#include "platform/graphics/AttributedString.h"

#include <memory>
#include <optional>
#include <vector>

typedef struct _PangoLayout PangoLayout;

namespace graphics {

class TextLayout {
public:
    // Wraps lines at `width` points when it is positive (or, when the first paragraph style
    // truncates, cuts every paragraph at that width with an ellipsis); one line per paragraph
    // otherwise.
    TextLayout(const AttributedString& text, double width);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    Size size() const;
    int lineCount() const;
    // Heights of each line as laid out (after minimum and maximum line heights).
    std::vector<double> lineHeights() const;

    // Draws with the first line's top at the top edge of `rect`, aligned within its width.
    void drawInRect(Context& context, const Rect& rect) const;
    // How far drawInRect moves unwrapped text right to align it in a box `width` points wide;
    // carets and clicks add it to (or take it from) the positions below.
    double alignmentShift(double width) const;

    // The x position of the caret before the character at `offset` (UTF-16), on the first line.
    double xForOffset(foundation::Utf16Offset offset) const;
    // The caret offset (UTF-16) nearest to `x` on the first line.
    foundation::Utf16Offset offsetForX(double x) const;
    // The character (UTF-16 offset) under `point`, measured from the top-left of the first line,
    // on any line; none when the point lies beside or below the text.
    std::optional<foundation::Utf16Offset> characterAtPoint(Point point) const;

private:
    PangoLayout* m_layout = nullptr;
    std::vector<int> m_byteOffsets; // UTF-8 byte offset of every UTF-16 offset, plus the end
    double m_width;
};

} // namespace graphics
