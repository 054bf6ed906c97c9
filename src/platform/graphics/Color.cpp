#include "platform/graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace graphics {

bool Color::isClose(const Color& other, double tolerance) const
{
    return std::abs(red - other.red) <= tolerance && std::abs(green - other.green) <= tolerance
        && std::abs(blue - other.blue) <= tolerance && std::abs(alpha - other.alpha) <= tolerance;
}

std::string Color::hexString() const
{
    auto byte = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", byte(red), byte(green), byte(blue));
    return text;
}

namespace {
Color& secondarySelection()
{
    static Color color = Color::fromBytes(0xDC, 0xDC, 0xDC);
    return color;
}
} // namespace

Color secondarySelectedControlColor() { return secondarySelection(); }
void setSecondarySelectedControlColor(Color color) { secondarySelection() = color; }

} // namespace graphics
