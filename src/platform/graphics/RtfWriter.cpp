#include "platform/graphics/RtfWriter.h"

#include "platform/foundation/UString.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace graphics {

namespace {

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

int byteOf(double component) { return int(std::lround(std::clamp(component, 0.0, 1.0) * 255)); }
Rgb rgbOf(const Color& color) { return { byteOf(color.red), byteOf(color.green), byteOf(color.blue) }; }

template<typename Value>
size_t indexIn(std::vector<Value>& table, const Value& value)
{
    auto found = std::find(table.begin(), table.end(), value);
    if (found != table.end())
        return size_t(found - table.begin());
    table.push_back(value);
    return table.size() - 1;
}

void appendUnicodeEscape(std::string& out, char16_t unit)
{
    // RTF reads N as a signed 16-bit number.
    out += "\\u" + std::to_string(int(int16_t(unit))) + "?";
}

// One UTF-16 unit that is neither a line break nor a tab.
void appendUnit(std::string& out, char16_t unit)
{
    if (unit == u'\\' || unit == u'{' || unit == u'}') {
        out += '\\';
        out += char(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
        out += char(unit);
    } else if (unit != 0) {
        appendUnicodeEscape(out, unit);
    }
}

// A font table entry ends at ";", so a family name cannot hold one as it is.
std::string escapedFontName(const std::string& utf8)
{
    std::string out;
    for (char16_t unit : foundation::fromUtf8(utf8)) {
        if (unit == u';')
            out += "\\'3b";
        else
            appendUnit(out, unit);
    }
    return out;
}

// The characters of `piece` in `text`. A CR LF pair split between two pieces is still one break
// when its CR is in the written text, which starts at `writtenStart`.
void appendText(std::string& out, const foundation::UString& text, foundation::Range piece, foundation::Utf16Offset writtenStart)
{
    for (int64_t i = piece.location.value; i < piece.end().value; ++i) {
        char16_t unit = text[size_t(i)];
        switch (unit) {
        case u'\n':
            if (i > writtenStart.value && text[size_t(i - 1)] == u'\r')
                break; // the CR before it wrote the break
            [[fallthrough]];
        case u'\r':
        case 0x2029:
        case 0x0085:
            out += "\\par\n";
            break;
        case 0x2028:
            out += "\\line ";
            break;
        case u'\t':
            out += "\\tab ";
            break;
        default:
            appendUnit(out, unit);
        }
    }
}

} // namespace

std::string RTFFromRange(const AttributedString& text, foundation::Range range)
{
    range = range.intersection(text.fullRange());
    const Font defaultFont = Font::systemFont(12);

    struct Piece {
        foundation::Range range;
        size_t font;
        double pointSize;
        bool bold;
        size_t color; // 0: the reader's automatic colour
    };
    std::vector<std::string> fonts;
    std::vector<Rgb> colors;
    std::vector<Piece> pieces;
    for (const AttributedString::Run& run : text.runs()) {
        foundation::Range part = run.range.intersection(range);
        if (part.length.value == 0)
            continue;
        const Font& font = run.attributes.font ? *run.attributes.font : defaultFont;
        size_t color = run.attributes.foregroundColor ? indexIn(colors, rgbOf(*run.attributes.foregroundColor)) + 1 : 0;
        pieces.push_back({ part, indexIn(fonts, font.installedFamily()), font.pointSize(), font.weight() >= 600, color });
    }
    if (fonts.empty())
        fonts.push_back(defaultFont.installedFamily());

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i)
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 " + escapedFontName(fonts[i]) + ";}";
    out += "}\n{\\colortbl;";
    for (const Rgb& color : colors)
        out += "\\red" + std::to_string(color.red) + "\\green" + std::to_string(color.green) + "\\blue" + std::to_string(color.blue) + ";";
    out += "}\n\\pard\\plain\n";
    for (const Piece& piece : pieces) {
        out += "{\\f" + std::to_string(piece.font) + "\\fs" + std::to_string(std::max(1L, std::lround(piece.pointSize * 2)));
        if (piece.bold)
            out += "\\b";
        out += "\\cf" + std::to_string(piece.color) + " ";
        appendText(out, text.string(), piece.range, range.location);
        out += "}";
    }
    out += "}\n";
    return out;
}

} // namespace graphics
