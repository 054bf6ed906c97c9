#pragma once
// Text with attributes over ranges of UTF-16 units: foreground colour, font, kerning, run
// background, paragraph style, underline and link. An attribute that is not set is absent, which
// is not the same as a default value (a kerning of 0 is present, no kerning is absent).

#include "platform/foundation/UString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace graphics {

class Context;

// Values as the platform numbers them.
enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

// How a line wider than its box is broken, with the platform's values (those a layout supports).
enum class LineBreakMode { ByWordWrapping = 0, ByTruncatingTail = 4 };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    double minimumLineHeight = 0; // 0: no minimum
    double maximumLineHeight = 0; // 0: no maximum
    double lineSpacing = 0;       // points added below every line of a laid-out text
    // Wrapping continues a long line on the next; truncating keeps every paragraph on one line
    // and ends it with an ellipsis where it reaches the box's width.
    LineBreakMode lineBreakMode = LineBreakMode::ByWordWrapping;
    bool operator==(const ParagraphStyle&) const = default;
};

enum class UnderlineStyle { None = 0, Single = 1, Thick = 2, Double = 9 };

struct TextAttributes {
    std::optional<Color> foregroundColor;
    std::optional<Font> font;
    std::optional<float> kern; // extra points between characters
    std::optional<Color> backgroundColor;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<UnderlineStyle> underlineStyle;
    std::optional<std::string> link;

    // How many attributes are present.
    int count() const;
    // Sets every attribute that `other` has.
    void merge(const TextAttributes& other);
    bool operator==(const TextAttributes&) const = default;
};

// Options of bounding-rectangle measurement, with the platform's values.
enum StringDrawingOptions : unsigned {
    UsesLineFragmentOrigin = 1, // measure (and wrap) as a block of lines from its top-left
    UsesFontLeading = 2,
};

class AttributedString {
public:
    AttributedString() = default;
    AttributedString(foundation::UString text, TextAttributes attributes = {});
    static AttributedString fromUtf8(std::string_view text, TextAttributes attributes = {})
    {
        return AttributedString(foundation::fromUtf8(text), std::move(attributes));
    }

    const foundation::UString& string() const { return m_text; }
    std::string utf8() const { return foundation::toUtf8(m_text); }
    foundation::Utf16Offset length() const { return foundation::length(m_text); }
    foundation::Range fullRange() const { return { foundation::Utf16Offset(0), length() }; }

    // The attributes at `offset`, and the range over which they hold unchanged.
    TextAttributes attributesAt(foundation::Utf16Offset offset, foundation::Range* effectiveRange = nullptr) const;
    void setAttributes(const TextAttributes& attributes, foundation::Range range);
    void addAttributes(const TextAttributes& attributes, foundation::Range range);

    struct Run {
        foundation::Range range;
        TextAttributes attributes;
    };
    // The ranges of equal attributes, in order, covering the text (empty for the empty text).
    std::vector<Run> runs() const;

    bool operator==(const AttributedString&) const = default;

    // The size the text takes when laid out within `maximumSize` (wrapping at its width with
    // UsesLineFragmentOrigin, on one line otherwise), from the top-left of the first line.
    Rect boundingRect(Size maximumSize, unsigned options) const;
    // Draws the text within `rect`, wrapping at its width and aligned by its paragraph style; the
    // first line starts at the rect's top edge.
    void drawInRect(Context& context, const Rect& rect) const;

private:
    struct Segment {
        foundation::Utf16Offset length;
        TextAttributes attributes;
        bool operator==(const Segment&) const = default;
    };
    void splitAt(foundation::Utf16Offset offset);
    void coalesce();
    template<typename Change>
    void changeRange(foundation::Range range, Change&& change);

    foundation::UString m_text;
    std::vector<Segment> m_segments;
};

} // namespace graphics
