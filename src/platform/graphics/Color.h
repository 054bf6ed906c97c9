#pragma once
// An RGBA colour with components from 0 to 1 in the device RGB space. Colours are values: compare
// them with `==` (exact) or `isClose` (what survives a round trip through 8-bit pixels).

#include <cstdint>
#include <ostream>
#include <string>

namespace graphics {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color rgba(double r, double g, double b, double a = 1) { return Color { r, g, b, a }; }
    // From 8-bit components, as pixels and hex colours hold them.
    static constexpr Color fromBytes(uint8_t r, uint8_t g, uint8_t b, double a = 1) { return Color { r / 255.0, g / 255.0, b / 255.0, a }; }
    static constexpr Color clear() { return Color { 0, 0, 0, 0 }; }
    static constexpr Color black() { return Color { 0, 0, 0, 1 }; }
    static constexpr Color white() { return Color { 1, 1, 1, 1 }; }

    // Hue, saturation and brightness, each from 0 to 1 (a hue of 1 is the red of 0); values out
    // of range are clamped, except the hue, which wraps around.
    static Color fromHSB(double hue, double saturation, double brightness, double alpha);
    // The colour's hue, saturation and brightness; a grey has hue 0 and saturation 0.
    void getHSB(double& hue, double& saturation, double& brightness) const;

    constexpr Color withAlpha(double a) const { return Color { red, green, blue, a }; }
    constexpr bool isClear() const { return alpha <= 0; }
    constexpr bool operator==(const Color&) const = default;
    bool isClose(const Color& other, double tolerance = 1.0 / 255) const;

    // "RRGGBB" in upper case (alpha left out), for logs and tests.
    std::string hexString() const;

    friend std::ostream& operator<<(std::ostream& out, const Color& c)
    {
        return out << "#" << c.hexString() << "/" << c.alpha;
    }
};

// The highlight of selections in views that are not the first responder. The program sets its
// own at start-up; until then it is the platform's grey.
Color secondarySelectedControlColor();
void setSecondarySelectedControlColor(Color color);

} // namespace graphics
