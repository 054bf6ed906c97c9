/*
 * Converts colours between red-green-blue components and hue, saturation and brightness, compares
 * them within a tolerance and writes them as hex text. The two conversions treat the hue circle as
 * six equal sectors. One replaceable selection colour is also kept here, shared by its getter and
 * setter.
 */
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
    // Clamping first keeps each component to two digits, so six digits and the terminator fit in
    // `text`. 0.5 gives 127.5, which rounds to 128 and prints as "80".
    auto byte = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", byte(red), byte(green), byte(blue));
    return text;
}

Color Color::fromHSB(double hue, double saturation, double brightness, double alpha)
{
    double h = std::isfinite(hue) ? hue - std::floor(hue) : 0;
    double s = std::isfinite(saturation) ? std::clamp(saturation, 0.0, 1.0) : 0;
    double v = std::isfinite(brightness) ? std::clamp(brightness, 0.0, 1.0) : 0;
    double a = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1;
    // Six sectors of 60 degrees, each between two primary or secondary colours.
    double scaled = h * 6;
    // A tiny negative hue can wrap to exactly 1 after rounding, making `scaled` 6; the remainder
    // brings it back to sector 0.
    int sector = static_cast<int>(scaled) % 6;
    double f = scaled - std::floor(scaled);
    double p = v * (1 - s);
    double q = v * (1 - s * f);
    double t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return { v, t, p, a };
    case 1: return { q, v, p, a };
    case 2: return { p, v, t, a };
    case 3: return { p, q, v, a };
    case 4: return { t, p, v, a };
    default: return { v, p, q, a };
    }
}

void Color::getHSB(double& hue, double& saturation, double& brightness) const
{
    double r = std::clamp(red, 0.0, 1.0), g = std::clamp(green, 0.0, 1.0), b = std::clamp(blue, 0.0, 1.0);
    double max = std::max({ r, g, b });
    double min = std::min({ r, g, b });
    double delta = max - min;
    brightness = max;
    saturation = max > 0 ? delta / max : 0;
    // Greys leave here, before the divisions by `delta` below.
    if (delta <= 0) {
        hue = 0;
        return;
    }
    double h;
    if (max == r)
        h = (g - b) / delta;
    else if (max == g)
        h = 2 + (b - r) / delta;
    else
        h = 4 + (r - g) / delta;
    // `h` counts sectors and is negative between magenta and red: (1, 0, 0.5) gives -0.5, then
    // -0.083, and wraps to 0.917.
    h /= 6;
    hue = h < 0 ? h + 1 : h;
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
