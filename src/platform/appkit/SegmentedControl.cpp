/*
 * Gives every segment an equal share of the control's width, with hit testing and drawing using
 * the same division so that a click lands on the cell seen under it. A mouse press is turned into
 * a segment index, checked against both enabled states, stored as the selection and then announced
 * by the action. An index out of range is harmless throughout: readers answer with an empty label
 * or false, and setters leave the segments as they are.
 */
#include "platform/appkit/SegmentedControl.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace appkit {

SegmentedControl::SegmentedControl(graphics::Rect frame, std::vector<std::string> labels) : Control(frame)
{
    for (std::string& label : labels)
        m_segments.push_back({ std::move(label), true });
}

void SegmentedControl::setSegmentCount(int count)
{
    // A negative count empties the row. Growing adds enabled segments with empty labels at the
    // end, shrinking drops the last ones: going from 3 to 2 with segment 2 selected leaves no
    // selection.
    m_segments.resize(size_t(std::max(0, count)));
    if (m_selectedSegment >= count)
        m_selectedSegment = -1;
    setNeedsDisplay(true);
}

const std::string& SegmentedControl::labelForSegment(int segment) const
{
    // The result is a reference, so the out-of-range answer needs a string that outlives the call.
    static const std::string none;
    return segment >= 0 && segment < segmentCount() ? m_segments[size_t(segment)].label : none;
}

void SegmentedControl::setLabel(std::string label, int segment)
{
    if (segment >= 0 && segment < segmentCount())
        m_segments[size_t(segment)].label = std::move(label);
    setNeedsDisplay(true);
}

bool SegmentedControl::isEnabledForSegment(int segment) const
{
    return segment >= 0 && segment < segmentCount() && m_segments[size_t(segment)].enabled;
}

void SegmentedControl::setEnabled(bool enabled, int segment)
{
    if (segment >= 0 && segment < segmentCount())
        m_segments[size_t(segment)].enabled = enabled;
    setNeedsDisplay(true);
}

void SegmentedControl::setSelectedSegment(int segment)
{
    m_selectedSegment = segment >= 0 && segment < segmentCount() ? segment : -1;
    setNeedsDisplay(true);
}

int SegmentedControl::segmentAtPoint(graphics::Point point) const
{
    if (m_segments.empty() || !bounds().contains(point))
        return -1;
    const double width = bounds().width() / double(m_segments.size());
    // With three segments over 300 points, x = 250 gives 250 / 100, so segment 2. The minimum
    // keeps a quotient that reaches the count at the right edge on the last segment.
    return std::min(segmentCount() - 1, int((point.x - bounds().minX()) / width));
}

void SegmentedControl::mouseDown(const Event& event)
{
    const int segment = segmentAtPoint(convertPointFromView(event.locationInWindow, nullptr));
    // A press outside the segments arrives as -1, which counts as not enabled and stops here too.
    if (!isEnabled() || !isEnabledForSegment(segment))
        return;
    setSelectedSegment(segment);
    sendAction();
}

void SegmentedControl::drawRect(const graphics::Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context || m_segments.empty())
        return;
    // Half a point inwards, the one-point stroke stays wholly inside the bounds.
    const graphics::Rect box = bounds().insetBy(0.5, 0.5);
    const graphics::Path outline = graphics::Path::roundedRect(box, 4, 4);
    context->fillPath(outline, graphics::Color::white());
    context->strokePath(outline, graphics::Color::fromBytes(0xC8, 0xC8, 0xCC), 1);
    const double width = bounds().width() / double(m_segments.size());
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const graphics::Rect cell(bounds().minX() + width * double(i), bounds().minY(), width, bounds().height());
        if (i > 0)
            context->fillRect(graphics::Rect(cell.minX(), cell.minY() + 3, 1, cell.height() - 6), graphics::Color::fromBytes(0xC8, 0xC8, 0xCC));
        const bool enabled = isEnabled() && m_segments[i].enabled;
        graphics::TextAttributes attributes;
        attributes.font = graphics::Font::systemFont(13);
        attributes.foregroundColor = enabled ? graphics::Color::fromBytes(0x1D, 0x1D, 0x1F) : graphics::Color::fromBytes(0xB0, 0xB0, 0xB4);
        const auto title = graphics::AttributedString::fromUtf8(m_segments[i].label, attributes);
        const graphics::Size size = title.boundingRect({ width, bounds().height() }, 0).size;
        // Centres the measured title in its cell, with one point of width to spare: a title 40
        // wide in the cell from 100 to 200 starts at 130.
        title.drawInRect(*context, graphics::Rect(cell.midX() - size.width / 2, cell.midY() - size.height / 2, size.width + 1, size.height));
    }
}

} // namespace appkit
