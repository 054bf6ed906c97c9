/*
 * Lays out attributed text with Pango and answers in points and UTF-16 offsets, while Pango itself
 * works in UTF-8 bytes and its own units. The constructor converts the text, fills the table of
 * byte offsets and turns each run into Pango attributes. Measuring and drawing read that finished
 * layout, and the caret and click functions go through the table in one direction or the other.
 * Caret positions leave out the shift that drawing adds to unwrapped text.
 */
#include "platform/graphics/TextLayout.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/PangoSupport.h"
#include "platform/graphics/PangoText.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace graphics {

using foundation::Utf16Offset;

namespace {

// `points` in Pango units, rounded and clamped to what an int holds: callers pass 1e9 for "no
// limit", and converting a double beyond an int's range is undefined.
int pangoUnits(double points)
{
    // A point is PANGO_SCALE (1024) units, so 12.5 points become 12800, while 1e9 points land far
    // above INT_MAX and are clamped to it. NaN passes through std::clamp unchanged, so it has to
    // be caught before the conversion.
    const double units = std::round(points * PANGO_SCALE);
    if (std::isnan(units))
        return 0;
    return int(std::clamp(units, double(INT_MIN), double(INT_MAX)));
}

guint16 channel16(double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

// Limits `attribute` to the bytes from `startByte` up to but not including `endByte`. The list
// takes ownership, so callers must not free the attribute.
void insertAttribute(PangoAttrList* list, PangoAttribute* attribute, int startByte, int endByte)
{
    attribute->start_index = static_cast<guint>(startByte);
    attribute->end_index = static_cast<guint>(endByte);
    pango_attr_list_insert(list, attribute);
}

PangoAlignment pangoAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Right: return PANGO_ALIGN_RIGHT;
    case TextAlignment::Center: return PANGO_ALIGN_CENTER;
    default: return PANGO_ALIGN_LEFT;
    }
}

} // namespace

TextLayout::TextLayout(const AttributedString& text, double width)
    : m_width(width)
{
    // Has to come before the attributes: runs count in UTF-16 units and Pango in bytes, so their
    // ranges are looked up in the table filled here.
    const std::string utf8 = utf8ForPango(text.string(), m_byteOffsets);

    m_layout = pango_layout_new(sharedPangoContext());
    pango_layout_set_text(m_layout, utf8.c_str(), int(utf8.size()));
    if (width > 0) {
        pango_layout_set_width(m_layout, pangoUnits(width));
        pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
    }

    PangoAttrList* list = pango_attr_list_new();
    static const Font defaultFont = Font::systemFont(12);
    bool alignmentSet = false;
    for (const AttributedString::Run& run : text.runs()) {
        int start = m_byteOffsets[size_t(run.range.location.value)];
        int end = m_byteOffsets[size_t(run.range.end().value)];
        const TextAttributes& a = run.attributes;
        const Font& font = a.font ? *a.font : defaultFont;
        insertAttribute(list, pango_attr_font_desc_new(font.pangoDescription()), start, end);
        Color foreground = a.foregroundColor.value_or(Color::black());
        insertAttribute(list, pango_attr_foreground_new(channel16(foreground.red), channel16(foreground.green), channel16(foreground.blue)), start, end);
        if (foreground.alpha < 1)
            insertAttribute(list, pango_attr_foreground_alpha_new(channel16(foreground.alpha)), start, end);
        if (a.backgroundColor && !a.backgroundColor->isClear()) {
            const Color& b = *a.backgroundColor;
            insertAttribute(list, pango_attr_background_new(channel16(b.red), channel16(b.green), channel16(b.blue)), start, end);
            if (b.alpha < 1)
                insertAttribute(list, pango_attr_background_alpha_new(channel16(b.alpha)), start, end);
        }
        if (a.kern && *a.kern != 0)
            insertAttribute(list, pango_attr_letter_spacing_new(pangoUnits(*a.kern)), start, end);
        if (a.underlineStyle && *a.underlineStyle != UnderlineStyle::None) {
            PangoUnderline underline = *a.underlineStyle == UnderlineStyle::Double ? PANGO_UNDERLINE_DOUBLE : PANGO_UNDERLINE_SINGLE;
            insertAttribute(list, pango_attr_underline_new(underline), start, end);
        }
        if (a.paragraphStyle) {
            const ParagraphStyle& style = *a.paragraphStyle;
            // Alignment, justification and ellipsis belong to the whole Pango layout, so the first
            // run with a paragraph style decides them; later styles only affect line height.
            if (!alignmentSet) {
                pango_layout_set_alignment(m_layout, pangoAlignment(style.alignment));
                pango_layout_set_justify(m_layout, style.alignment == TextAlignment::Justified);
                // Without a height, Pango ellipsizes each paragraph to one line of the width.
                if (style.lineBreakMode == LineBreakMode::ByTruncatingTail && width > 0)
                    pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_END);
                alignmentSet = true;
            }
            // The maximum is applied before the minimum, so the minimum wins a conflict: a natural
            // height of 15 with maximum 12 and minimum 14 becomes 12, then 14. Zero means no
            // limit.
            double natural = font.metrics().lineHeight;
            double height = natural;
            if (style.maximumLineHeight > 0)
                height = std::min(height, style.maximumLineHeight);
            if (style.minimumLineHeight > 0)
                height = std::max(height, style.minimumLineHeight);
            if (height != natural)
                insertAttribute(list, pango_attr_line_height_new_absolute(pangoUnits(height)), start, end);
        }
    }
    pango_layout_set_attributes(m_layout, list);
    pango_attr_list_unref(list);
}

TextLayout::~TextLayout() { g_object_unref(m_layout); }

Size TextLayout::size() const
{
    PangoRectangle logical;
    pango_layout_get_extents(m_layout, nullptr, &logical);
    return { logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE) };
}

int TextLayout::lineCount() const { return pango_layout_get_line_count(m_layout); }

std::vector<double> TextLayout::lineHeights() const
{
    std::vector<double> heights;
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout);
    // A Pango layout has at least one line, even for empty text, so the body can run before the
    // first advance.
    do {
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        heights.push_back((y1 - y0) / double(PANGO_SCALE));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return heights;
}

void TextLayout::drawInRect(Context& context, const Rect& rect) const
{
    context.beginUprightBox(rect);
    cairo_t* cr = context.cairo();
    cairo_translate(cr, alignmentShift(rect.width()), 0);
    cairo_move_to(cr, 0, 0);
    // Faded text is drawn into a group and painted once, so that glyphs and the backgrounds behind
    // them fade as one picture. With the alpha applied to each part, a background would show
    // through its letters.
    if (context.alpha() < 1) {
        cairo_push_group(cr);
        pango_cairo_show_layout(cr, m_layout);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, context.alpha());
    } else {
        pango_cairo_show_layout(cr, m_layout);
    }
    context.restoreGState();
}

double TextLayout::alignmentShift(double width) const
{
    // Wrapped text is aligned by Pango inside its own width; unwrapped text only here.
    if (m_width > 0)
        return 0;
    // In a box of 200, text 80 wide moves by 60 when centred and by 120 when right-aligned. Text
    // wider than the box gives a negative shift: 140 centred in 100 moves by -20.
    double textWidth = size().width;
    switch (pango_layout_get_alignment(m_layout)) {
    case PANGO_ALIGN_CENTER:
        return (width - textWidth) / 2;
    case PANGO_ALIGN_RIGHT:
        return width - textWidth;
    default:
        return 0;
    }
}

double TextLayout::xForOffset(Utf16Offset offset) const
{
    // Offsets outside the text go to its start or to the table's last entry, its end.
    size_t index = size_t(std::clamp<int64_t>(offset.value, 0, int64_t(m_byteOffsets.size()) - 1));
    int x = 0;
    pango_layout_line_index_to_x(pango_layout_get_line_readonly(m_layout, 0), m_byteOffsets[index], false, &x);
    return x / double(PANGO_SCALE);
}

Utf16Offset TextLayout::offsetForX(double x) const
{
    int byteIndex = 0, trailing = 0;
    pango_layout_line_x_to_index(pango_layout_get_line_readonly(m_layout, 0), pangoUnits(x), &byteIndex, &trailing);
    const char* text = pango_layout_get_text(m_layout);
    const char* position = text + byteIndex;
    // `trailing` is zero on the leading side of what was hit, or else the number of characters to
    // step over to reach the caret after it.
    for (int i = 0; i < trailing; ++i)
        position = g_utf8_next_char(position);
    int target = int(position - text);
    // The last offset at that byte: the low half of a surrogate pair shares its byte with the
    // character after the pair, and a caret never goes between the halves.
    auto it = std::upper_bound(m_byteOffsets.begin(), m_byteOffsets.end(), target);
    // For "a", a surrogate pair of four bytes and "b", the table is 0, 1, 5, 5, 6. Target 5 finds
    // index 4, past both fives, and one less gives offset 3, before the "b".
    return Utf16Offset(std::max<int64_t>(0, int64_t(it - m_byteOffsets.begin()) - 1));
}

std::optional<Utf16Offset> TextLayout::characterAtPoint(Point point) const
{
    int byteIndex = 0, trailing = 0;
    if (!pango_layout_xy_to_index(m_layout, int(point.x * PANGO_SCALE), int(point.y * PANGO_SCALE), &byteIndex, &trailing))
        return std::nullopt;
    // `trailing` is not used, as the character itself is wanted and not the nearest caret.
    auto it = std::upper_bound(m_byteOffsets.begin(), m_byteOffsets.end(), byteIndex);
    return Utf16Offset(std::max<int64_t>(0, int64_t(it - m_byteOffsets.begin()) - 1));
}

} // namespace graphics
