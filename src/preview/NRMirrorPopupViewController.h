#pragma once
// The mirror pop-over: shows the project's mirror address and lets the user send it by mail or
// message, open it in the browser, copy it, or open the help page about mirroring. The share
// menu always offers Open and Copy (disabled while there is no address yet), also when no mail
// or message service is available.

#include "platform/appkit/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace appkit {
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

    std::function<std::optional<std::string>()> m_mirrorAddress;
    std::weak_ptr<NRMirrorSharing> m_sharing;
    std::function<void()> m_closePopover;
    std::string m_helpUrl;
    std::optional<std::string> m_currentSharingService;
};

} // namespace preview
