/*
 * Draws attributed text and lets the user follow the links in it. Drawing and hit testing each lay
 * the text out afresh at the current width of the bounds: drawing uses a copy with the links
 * recoloured, hit testing the stored text. A tracking area over the bounds brings the mouse moves
 * that switch the cursor over links. A press remembers the link under it, and the release opens
 * that link only if it lands on the same one.
 */
#include "platform/appkit/RichTextView.h"

#include "platform/appkit/Window.h"
#include "platform/foundation/Workspace.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/RtfReader.h"
#include "platform/graphics/TextLayout.h"

namespace appkit {

RichTextView::RichTextView(graphics::Rect frame)
    : View(frame)
{
    m_linkAttributes.foregroundColor = graphics::Color::rgba(0, 0, 0.93, 1);
    updateTrackingArea();
}

void RichTextView::setAttributedString(graphics::AttributedString text)
{
    m_text = std::move(text);
    setNeedsDisplay(true);
}

bool RichTextView::readRTFFromFile(const std::filesystem::path& file)
{
    // A file that can't be read leaves the current text in place.
    auto text = graphics::attributedStringFromRTFFile(file);
    if (!text)
        return false;
    setAttributedString(std::move(*text));
    return true;
}

void RichTextView::setLinkTextAttributes(LinkTextAttributes attributes)
{
    m_linkAttributes = attributes;
    setNeedsDisplay(true);
}

graphics::AttributedString RichTextView::displayedText() const
{
    graphics::AttributedString shown = m_text;
    // Without a link colour, links keep the colours the text itself gives them.
    if (!m_linkAttributes.foregroundColor)
        return shown;
    // Walks the runs of m_text while changing the copy, so the runs being iterated stay as they
    // are. Only the foreground colour is set on the link attributes added here.
    for (const auto& run : m_text.runs()) {
        if (!run.attributes.link)
            continue;
        graphics::TextAttributes link;
        link.foregroundColor = m_linkAttributes.foregroundColor;
        shown.addAttributes(link, run.range);
    }
    return shown;
}

std::optional<std::string> RichTextView::linkAtPoint(graphics::Point point) const
{
    graphics::TextLayout layout(m_text, bounds().width());
    auto offset = layout.characterAtPoint(point);
    // Guards attributesAt against an offset at or past the end of the text, and so covers empty
    // text too.
    if (!offset || *offset >= m_text.length())
        return std::nullopt;
    return m_text.attributesAt(*offset).link;
}

void RichTextView::setFrameSize(graphics::Size size)
{
    // The base class goes first because updateTrackingArea reads the bounds, which must already
    // have the new size.
    View::setFrameSize(size);
    updateTrackingArea();
}

void RichTextView::updateTrackingArea()
{
    // The old area is taken out first; otherwise each resize would leave another one behind, still
    // covering the former bounds.
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea.get());
    m_trackingArea = std::make_shared<TrackingArea>(bounds(), TrackingMouseEnteredAndExited | TrackingMouseMoved | TrackingActiveAlways, this);
    addTrackingArea(m_trackingArea);
}

void RichTextView::drawRect(const graphics::Rect&)
{
    auto* context = graphics::Context::current();
    if (!context)
        return;
    graphics::TextLayout layout(displayedText(), bounds().width());
    layout.drawInRect(*context, bounds());
}

void RichTextView::showCursor(Cursor cursor)
{
    // Mouse moves arrive in quick succession, so the backend is called only when the cursor
    // changes.
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    if (window() && window()->backend())
        window()->backend()->setCursor(cursor);
}

void RichTextView::mouseMoved(const Event& event)
{
    bool overLink = linkAtPoint(convertPointFromView(event.locationInWindow, nullptr)).has_value();
    showCursor(overLink ? m_linkAttributes.cursor : Cursor::Arrow);
}

void RichTextView::mouseExited(const Event&)
{
    showCursor(Cursor::Arrow);
}

void RichTextView::mouseDown(const Event& event)
{
    // Empty when the press is not on a link, which makes the following release do nothing.
    m_pressedLink = linkAtPoint(convertPointFromView(event.locationInWindow, nullptr));
}

void RichTextView::mouseUp(const Event& event)
{
    auto link = linkAtPoint(convertPointFromView(event.locationInWindow, nullptr));
    // Links are compared by their text and not their position, so releasing on another run with
    // the same link still opens it.
    bool sameLink = link && m_pressedLink && *link == *m_pressedLink;
    // Cleared before the opener runs, so a press counts for one release at most, wherever that
    // release lands.
    m_pressedLink.reset();
    if (!sameLink)
        return;
    if (m_opener)
        m_opener(*link);
    else
        foundation::Workspace::openURL(*link);
}

} // namespace appkit
