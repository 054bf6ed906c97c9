#include "preview/NRMirrorPopupViewController.h"

#include "platform/appkit/Menu.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/dispatch/Queue.h"
#include "preview/NRMirrorSharing.h"

#include <chrono>

namespace preview {

namespace {

constexpr std::string_view kHttpPrefix = "http://";
constexpr dispatch::Seconds kCloseDelay { 0.3 };

} // namespace

NRMirrorPopupViewController::NRMirrorPopupViewController(std::function<std::optional<std::string>()> mirrorAddress,
                                                         std::weak_ptr<NRMirrorSharing> sharing, std::function<void()> closePopover,
                                                         std::string helpUrl)
    : m_mirrorAddress(std::move(mirrorAddress))
    , m_sharing(std::move(sharing))
    , m_closePopover(std::move(closePopover))
    , m_helpUrl(std::move(helpUrl))
{
    addAction("share:", [this](appkit::Responder*) {
        if (popUpShareMenu)
            popUpShareMenu(shareMenu());
    });
    addAction("shareMenuClick:", [this](appkit::Responder* sender) {
        if (auto* item = dynamic_cast<appkit::MenuItem*>(sender); item && item->representedObject().is_string())
            shareMenuClick(item->representedObject().get<std::string>());
    });
    addAction("copy:", [this](appkit::Responder*) { copy(); });
    addAction("open:", [this](appkit::Responder*) { open(); });
    addAction("help:", [this](appkit::Responder*) { help(); });
}

std::optional<NRMirrorPopupViewController::UrlText> NRMirrorPopupViewController::urlText() const
{
    std::optional<std::string> address = m_mirrorAddress ? m_mirrorAddress() : std::nullopt;
    if (!address)
        return std::nullopt;
    if (address->starts_with(kHttpPrefix))
        return UrlText { std::string(kHttpPrefix), address->substr(kHttpPrefix.size()) };
    return UrlText { {}, *address };
}

std::shared_ptr<appkit::Menu> NRMirrorPopupViewController::shareMenu()
{
    std::optional<std::string> address = m_mirrorAddress ? m_mirrorAddress() : std::nullopt;
    auto menu = std::make_shared<appkit::Menu>("SharingMenu");
    std::shared_ptr<NRMirrorSharing> sharing = m_sharing.lock();
    if (sharing && address) {
        for (const std::string& service : sharing->sharingServices(*address)) {
            std::string title;
            if (service == kMirrorSharingMail)
                title = "Send as Mail…";
            else if (service == kMirrorSharingMessages)
                title = "Send as Message…";
            else
                continue; // only mail and messages are offered
            appkit::MenuItem* item = menu->addItem(title, "shareMenuClick:", "");
            item->setRepresentedObject(service);
            item->setTarget(this);
        }
    }
    if (menu->numberOfItems() > 0)
        menu->addItem(appkit::MenuItem::separatorItem());
    for (const auto& [title, action] : { std::pair { "Open in Browser…", "open:" }, std::pair { "Copy to Clipboard", "copy:" } }) {
        appkit::MenuItem* item = menu->addItem(title, action, "");
        item->setTarget(this);
        item->setEnabled(address.has_value());
    }
    return menu;
}

void NRMirrorPopupViewController::shareMenuClick(const std::string& service)
{
    std::optional<std::string> address = m_mirrorAddress ? m_mirrorAddress() : std::nullopt;
    auto sharing = m_sharing.lock();
    if (!address || !sharing)
        return;
    m_currentSharingService = service;
    sharing->performSharingService(service, *address);
}

void NRMirrorPopupViewController::copy()
{
    std::optional<std::string> address = m_mirrorAddress ? m_mirrorAddress() : std::nullopt;
    if (!address)
        return;
    appkit::Pasteboard::general().setString(*address);
    closeSoon();
}

void NRMirrorPopupViewController::open()
{
    std::optional<std::string> address = m_mirrorAddress ? m_mirrorAddress() : std::nullopt;
    auto sharing = m_sharing.lock();
    if (!address)
        return;
    if (sharing)
        sharing->openUrl(*address);
    closeSoon();
}

void NRMirrorPopupViewController::help()
{
    if (auto sharing = m_sharing.lock(); sharing && !m_helpUrl.empty())
        sharing->openUrl(m_helpUrl);
    closeSoon();
}

void NRMirrorPopupViewController::closeSoon()
{
    // The pop-over may be gone with its controller by then.
    std::weak_ptr<appkit::Responder> self = weakReference();
    dispatch::after(kCloseDelay, [self, close = m_closePopover] {
        if (!self.expired() && close)
            close();
    });
}

} // namespace preview
