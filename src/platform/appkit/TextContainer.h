#pragma once
// The area text is laid out in: its size (a width of `kUnbounded` never wraps), and the padding at
// both ends of every line fragment. A text view makes its container follow its own width.

#include "platform/graphics/Geometry.h"

#include <algorithm>

namespace appkit {

class TextContainer {
public:
    static constexpr double kUnbounded = 1.0e7;

    explicit TextContainer(graphics::Size size = { kUnbounded, kUnbounded }) : m_size(size) {}

    graphics::Size containerSize() const { return m_size; }
    void setContainerSize(graphics::Size size) { m_size = size; }
    double lineFragmentPadding() const { return m_lineFragmentPadding; }
    void setLineFragmentPadding(double padding) { m_lineFragmentPadding = padding; }
    bool widthTracksTextView() const { return m_widthTracksTextView; }
    void setWidthTracksTextView(bool on) { m_widthTracksTextView = on; }

    // The width text wraps at, or 0 when it never wraps.
    double wrappingWidth() const
    {
        return m_size.width >= kUnbounded ? 0 : std::max(1.0, m_size.width - 2 * m_lineFragmentPadding);
    }

private:
    graphics::Size m_size;
    double m_lineFragmentPadding = 5;
    bool m_widthTracksTextView = true;
};

} // namespace appkit
