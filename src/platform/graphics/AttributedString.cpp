/*
 * Keeps text and its attributes as a list of segments that store only lengths, so positions come
 * from summing lengths from the start. Between calls the lengths add up to the text's length, no
 * segment is empty and neighbours differ in attributes. Both range edits go through changeRange,
 * which splits at the range's ends, changes the segments between them and joins equal neighbours
 * again. Measuring and drawing each build a TextLayout for that one call.
 */
#include "platform/graphics/AttributedString.h"

#include "platform/graphics/TextLayout.h"

namespace graphics {

using foundation::Range;
using foundation::Utf16Offset;

int TextAttributes::count() const
{
    return int(foregroundColor.has_value()) + int(font.has_value()) + int(kern.has_value()) + int(backgroundColor.has_value())
        + int(paragraphStyle.has_value()) + int(underlineStyle.has_value()) + int(link.has_value());
}

void TextAttributes::merge(const TextAttributes& other)
{
    // An attribute absent from other is left alone, so merging cannot clear one; a kern of 0
    // counts as present and does replace 1.5.
    if (other.foregroundColor) foregroundColor = other.foregroundColor;
    if (other.font) font = other.font;
    if (other.kern) kern = other.kern;
    if (other.backgroundColor) backgroundColor = other.backgroundColor;
    if (other.paragraphStyle) paragraphStyle = other.paragraphStyle;
    if (other.underlineStyle) underlineStyle = other.underlineStyle;
    if (other.link) link = other.link;
}

AttributedString::AttributedString(foundation::UString text, TextAttributes attributes)
    : m_text(std::move(text))
{
    // Empty text gets no segment, so the attributes passed with it are dropped. length() reads
    // m_text, which already holds the moved text.
    if (!m_text.empty())
        m_segments.push_back({ length(), std::move(attributes) });
}

TextAttributes AttributedString::attributesAt(Utf16Offset offset, Range* effectiveRange) const
{
    Utf16Offset start(0);
    for (const Segment& segment : m_segments) {
        // Segment ends are exclusive: with lengths 3 and 4, offset 3 belongs to the second
        // segment, while offset 7 matches none and gives empty attributes.
        if (offset < start + segment.length) {
            if (effectiveRange)
                *effectiveRange = { start, segment.length };
            return segment.attributes;
        }
        start += segment.length;
    }
    if (effectiveRange)
        *effectiveRange = Range::notFound();
    return {};
}

std::vector<AttributedString::Run> AttributedString::runs() const
{
    std::vector<Run> result;
    Utf16Offset start(0);
    for (const Segment& segment : m_segments) {
        result.push_back({ { start, segment.length }, segment.attributes });
        start += segment.length;
    }
    return result;
}

void AttributedString::splitAt(Utf16Offset offset)
{
    Utf16Offset start(0);
    for (size_t i = 0; i < m_segments.size(); ++i) {
        Utf16Offset end = start + m_segments[i].length;
        // An offset on an existing boundary or at either end of the text splits nothing, which
        // keeps empty segments out of the list.
        if (offset > start && offset < end) {
            Segment tail { end - offset, m_segments[i].attributes };
            m_segments[i].length = offset - start;
            m_segments.insert(m_segments.begin() + long(i) + 1, std::move(tail));
            return;
        }
        start = end;
    }
}

void AttributedString::coalesce()
{
    std::vector<Segment> merged;
    for (Segment& segment : m_segments) {
        // Equality compares the stored segments, so strings with the same attributes throughout
        // would differ if one were left split.
        if (!merged.empty() && merged.back().attributes == segment.attributes)
            merged.back().length += segment.length;
        else
            merged.push_back(std::move(segment));
    }
    m_segments = std::move(merged);
}

template<typename Change>
void AttributedString::changeRange(Range range, Change&& change)
{
    // Ranges are clipped to the text, so a caller's stale range cannot reach past it.
    range = range.intersection(fullRange());
    if (range.length.value <= 0)
        return;
    // After both splits each segment lies wholly inside or outside the range, so testing its start
    // is enough. Ten units in one segment, changed from 3 up to 7, become lengths 3, 4 and 3, and
    // only the segment starting at 3 is changed.
    splitAt(range.location);
    splitAt(range.end());
    Utf16Offset start(0);
    for (Segment& segment : m_segments) {
        if (start >= range.location && start < range.end())
            change(segment.attributes);
        start += segment.length;
    }
    coalesce();
}

void AttributedString::setAttributes(const TextAttributes& attributes, Range range)
{
    changeRange(range, [&](TextAttributes& a) { a = attributes; });
}

void AttributedString::addAttributes(const TextAttributes& attributes, Range range)
{
    changeRange(range, [&](TextAttributes& a) { a.merge(attributes); });
}

Rect AttributedString::boundingRect(Size maximumSize, unsigned options) const
{
    // The height of maximumSize takes no part in the layout, so the result can be taller than it.
    double width = (options & UsesLineFragmentOrigin) ? maximumSize.width : -1;
    TextLayout layout(*this, width);
    Size size = layout.size();
    return { 0, 0, size.width, size.height };
}

void AttributedString::drawInRect(Context& context, const Rect& rect) const
{
    TextLayout layout(*this, rect.width());
    layout.drawInRect(context, rect);
}

} // namespace graphics
