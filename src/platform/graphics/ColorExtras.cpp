/*
 * Turns hex text into colours and makes pseudo-random ones, either fresh on each call or derived
 * from a seed text. Hex input goes through a lenient scanner that yields a number, from which the
 * three bytes are cut. Seeded colours depend on nothing but the seed and the hashing steps, so
 * changing those steps changes the colours.
 */
#include "platform/graphics/ColorExtras.h"

#include "platform/foundation/StringExtras.h"

#include <cstdint>
#include <limits>
#include <random>

namespace graphics {

namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

uint32_t scanHex(foundation::UStringView text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        i += 2;
    uint64_t value = 0;
    for (; i < text.size() && hexValue(text[i]) >= 0; ++i) {
        value = value * 16 + uint64_t(hexValue(text[i]));
        // The cap keeps the next multiplication by 16 well within 64 bits, however many digits
        // follow.
        if (value > std::numeric_limits<uint32_t>::max()) {
            value = std::numeric_limits<uint32_t>::max();
            // Keep consuming digits: the result stays saturated.
        }
    }
    return uint32_t(value);
}

// FNV-1a over the UTF-16 units: stable across runs and machines.
uint64_t stableHash(foundation::UStringView text)
{
    uint64_t hash = 14695981039346656037ull;
    for (char16_t unit : text) {
        // Mixes in a whole 16-bit unit at a time, so results differ from a byte-wise FNV-1a of the
        // same text.
        hash ^= uint64_t(unit);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

graphics::Color colorWithHexColorString(foundation::UStringView text)
{
    if (text.size() == 7)
        text.remove_prefix(1);
    // Short text is not expanded: "F00" is read as 0x000F00, giving green 15 and no red.
    uint32_t value = scanHex(text);
    return graphics::Color::fromBytes(uint8_t((value >> 16) & 0xFF), uint8_t((value >> 8) & 0xFF), uint8_t(value & 0xFF));
}

graphics::Color randomColorWithAlpha(double alpha)
{
    // Each thread seeds its own generator once, so calls need no lock.
    thread_local std::mt19937 generator { std::random_device {}() };
    auto component = [&] { return double(generator() % 255) / 255.0; };
    double r = component(), g = component(), b = component();
    return graphics::Color::rgba(r, g, b, alpha);
}

graphics::Color randomColorWithSeed(foundation::UStringView seed, double alpha)
{
    foundation::UString digest = foundation::fromUtf8(foundation::MD5String(foundation::fromUtf8(foundation::MD5String(seed))));
    // The prefix letter gives each component its own hash of the one digest; without it all three
    // would be equal and the colour grey.
    auto component = [&](char16_t prefix) { return double(stableHash(prefix + digest) % 255) / 255.0; };
    double r = component(u'R'), g = component(u'G'), b = component(u'B');
    return graphics::Color::rgba(r, g, b, alpha);
}

} // namespace graphics
