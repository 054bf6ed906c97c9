#pragma once
// The mirror pop-over: shows the project's mirror address and lets the user send it by mail or
// message, open it in the browser, copy it, or open the help page about mirroring. The share
// menu always offers Open and Copy (disabled while there is no address yet), also when no mail
// or message service is available.

#include "platform/appkit/Responder.h"
#include "platform/appkit/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace appkit {
class Button;
class Menu;
}

namespace preview {

class NRMirrorSharing;

class NRMirrorPopupViewController : public appkit::Responder {
public:
    // `mirrorAddress` answers the document's mirror address (none before its first mount);
    // `closePopover` closes the pop-over that shows this controller; `helpUrl` is the page about
    // mirroring (empty: none).
    NRMirrorPopupViewController(std::function<std::optional<std::string>()> mirrorAddress, std::weak_ptr<NRMirrorSharing> sharing,
                                std::function<void()> closePopover, std::string helpUrl = {});

    // The text of the address field: "http://" drawn grey, the rest in the normal colour. None
    // while there is no address: the field keeps its own text.
    struct UrlText {
        std::string greyPrefix;
        std::string rest;
    };
    std::optional<UrlText> urlText() const;

    // The pop-over's content, made on first use: the address line above a bottom bar with the
    // share button ("Share…", which pops up the share menu), "Open", "Copy" and "Help" (disabled
    // without a help page). Open and Copy are disabled while there is no address.
    std::shared_ptr<appkit::View> view();
    // Shows the current address again (the project may have been mounted since).
    void refresh();

    // The share menu, titled "SharingMenu": "Send as Mail…" and "Send as Message…" for the
    // services available, a separator, "Open in Browser…" and "Copy to Clipboard". Every item
    // targets this controller.
    std::shared_ptr<appkit::Menu> shareMenu();

    // Shows the share menu below the share button; set by whoever shows the pop-over. The
    // "share:" action builds the menu and hands it over.
    std::function<void(std::shared_ptr<appkit::Menu>)> popUpShareMenu;

    // The actions (also reachable as "shareMenuClick:", "copy:", "open:" and "help:"). Each of
    // the last three closes the pop-over 0.3 s later, so that the user sees the click.
    void shareMenuClick(const std::string& service);
    void copy();
    void open();
    void help();

    const std::optional<std::string>& currentSharingService() const { return m_currentSharingService; }

private:
    void closeSoon();
    std::shared_ptr<appkit::Button> makeButton(const std::string& title, const std::string& action, graphics::Rect frame);

    std::function<std::optional<std::string>()> m_mirrorAddress;
    std::weak_ptr<NRMirrorSharing> m_sharing;
    std::function<void()> m_closePopover;
    std::string m_helpUrl;
    std::optional<std::string> m_currentSharingService;
    std::shared_ptr<appkit::View> m_view;
    std::shared_ptr<class NRMirrorAddressView> m_addressView;
    std::shared_ptr<appkit::Button> m_shareButton, m_openButton, m_copyButton, m_helpButton;
};

// The address line of the pop-over: system font of size 11 on one line, cut at the tail with an
// ellipsis when it is too long, line height 15; a leading "http://" grey, the rest in the text
// colour. Without an address it shows its placeholder.
class NRMirrorAddressView : public appkit::View {
public:
    using appkit::View::View;
    static constexpr const char* kPlaceholder = "The project has no address yet";
    void setUrlText(std::optional<NRMirrorPopupViewController::UrlText> text);
    const std::optional<NRMirrorPopupViewController::UrlText>& urlText() const { return m_text; }
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    std::optional<NRMirrorPopupViewController::UrlText> m_text;
};

} // namespace preview
