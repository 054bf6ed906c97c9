#pragma once
// A read-only view of rich text, wrapped to its width: runs with a link are drawn with the link
// text attributes (a colour), show the link cursor while the pointer is over them, and open their
// address in the default browser when clicked.

#include "platform/appkit/View.h"
#include "platform/appkit/WindowBackend.h"
#include "platform/graphics/AttributedString.h"

#include <functional>
#include <optional>
#include <string>

namespace appkit {

class RichTextView : public View {
public:
    explicit RichTextView(graphics::Rect frame);
    bool isFlipped() const override { return true; }

    const graphics::AttributedString& textStorage() const { return m_text; }
    void setAttributedString(graphics::AttributedString text);
    // Reads an RTF file; answers false (keeping the text) when it cannot be read.
    bool readRTFFromFile(const std::filesystem::path& file);

    struct LinkTextAttributes {
        std::optional<graphics::Color> foregroundColor;
        Cursor cursor = Cursor::PointingHand;
    };
    const LinkTextAttributes& linkTextAttributes() const { return m_linkAttributes; }
    void setLinkTextAttributes(LinkTextAttributes attributes);

    // The text as drawn: the stored text with the link attributes over its links.
    graphics::AttributedString displayedText() const;
    // The link under `point` (view coordinates), if any.
    std::optional<std::string> linkAtPoint(graphics::Point point) const;
    // The cursor shown last.
    Cursor currentCursor() const { return m_cursor; }
    // Opens a clicked link; the workspace by default.
    void setLinkOpener(std::function<void(const std::string&)> opener) { m_opener = std::move(opener); }

    void setFrameSize(graphics::Size size) override;
    void drawRect(const graphics::Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    void mouseMoved(const Event& event) override;
    void mouseExited(const Event& event) override;

private:
    void updateTrackingArea();
    void showCursor(Cursor cursor);

    graphics::AttributedString m_text;
    LinkTextAttributes m_linkAttributes;
    std::shared_ptr<TrackingArea> m_trackingArea;
    std::optional<std::string> m_pressedLink;
    Cursor m_cursor = Cursor::Arrow;
    std::function<void(const std::string&)> m_opener;
};

} // namespace appkit
