/*
 * Runs the pop-over around one address, which the menu and the actions ask for afresh instead of
 * keeping it. Clicks on buttons and menu items come in as action names registered in the
 * constructor and end at the sharing object or the pasteboard. The views are built once, and
 * refresh() then brings the shown text and the enabled buttons up to date. The sharing object is
 * held weakly, so each use has to lock it first.
 */
#include "preview/NRMirrorPopupViewController.h"

#include "platform/appkit/Button.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuPopUp.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/dispatch/Queue.h"
#include "preview/NRMirrorPopupBottomView.h"
#include "preview/NRMirrorSharing.h"

#include <chrono>

namespace preview {

namespace {

constexpr std::string_view kHttpPrefix = "http://";
constexpr dispatch::Seconds kCloseDelay { 0.3 };
constexpr double kWidth = 320;
// The two heights add up to the content's height of 80: the bar takes 0 to 40, the address line
// lies above it.
constexpr double kBottomHeight = 40;
constexpr double kAddressHeight = 40;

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
        // Read at the click, so a handler set after construction still counts. The menu is built
        // anew each time and so reflects the address of that moment.
        if (popUpShareMenu)
            popUpShareMenu(shareMenu());
    });
    addAction("shareMenuClick:", [this](appkit::Responder* sender) {
        // The service name travels as the item's represented object; a sender that is no menu
        // item, or that carries no string, is ignored.
        if (auto* item = dynamic_cast<appkit::MenuItem*>(sender); item && item->representedObject().is_string())
            shareMenuClick(item->representedObject().get<std::string>());
    });
    addAction("copy:", [this](appkit::Responder*) { copy(); });
    addAction("open:", [this](appkit::Responder*) { open(); });
    addAction("help:", [this](appkit::Responder*) { help(); });
}

std::optional<NRMirrorPopupViewController::UrlText> NRMirrorPopupViewController::urlText() const
{
    // A missing callback counts the same as a callback that has no address.
    std::optional<std::string> address = m_mirrorAddress ? m_mirrorAddress() : std::nullopt;
    if (!address)
        return std::nullopt;
    // The prefix is 7 characters long, so the rest starts at index 7. The match is case-sensitive
    // and covers the whole prefix: an address beginning with "https" goes undivided into `rest`,
    // with nothing to grey.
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
    // Added only below sharing items, so that the menu never starts with a separator.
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
    // Asked again at the click, as the address or the sharing object may have changed since the
    // menu was built.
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
    // Returning here also skips closeSoon(), so the pop-over stays open when there was nothing to
    // copy.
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
    // Help needs no address, only a page and a living sharing object; the pop-over closes in
    // either case.
    if (auto sharing = m_sharing.lock(); sharing && !m_helpUrl.empty())
        sharing->openUrl(m_helpUrl);
    closeSoon();
}

// Buttons made here target this controller, so `action` has to be one of the names registered in
// the constructor.
std::shared_ptr<appkit::Button> NRMirrorPopupViewController::makeButton(const std::string& title, const std::string& action, graphics::Rect frame)
{
    auto button = std::make_shared<appkit::Button>(frame);
    button->setTitle(title);
    button->setTarget(this);
    button->setAction(action);
    return button;
}

std::shared_ptr<appkit::View> NRMirrorPopupViewController::view()
{
    // Later calls return the same view as it stands; showing a newer address takes a call to
    // refresh().
    if (m_view)
        return m_view;
    m_view = std::make_shared<appkit::View>(graphics::Rect { 0, 0, kWidth, kBottomHeight + kAddressHeight });
    // Margins of 12 all round: the line is 320 - 24 = 296 wide and runs from 52 to 68 in the
    // 80-high content.
    m_addressView = std::make_shared<NRMirrorAddressView>(graphics::Rect { 12, kBottomHeight + 12, kWidth - 24, 16 });
    m_view->addSubview(m_addressView);
    auto bottom = std::make_shared<NRMirrorPopupBottomView>(graphics::Rect { 0, 0, kWidth, kBottomHeight });
    m_view->addSubview(bottom);
    // The buttons span 8 to 82, 88 to 158, 164 to 234 and 240 to 312: gaps of 6 between them and 8
    // at both ends of the 320-wide bar. With 8 below and 8 above, the height of 24 fills the bar's
    // 40.
    m_shareButton = makeButton("Share\u2026", "share:", { 8, 8, 74, 24 });
    m_openButton = makeButton("Open", "open:", { 88, 8, 70, 24 });
    m_copyButton = makeButton("Copy", "copy:", { 164, 8, 70, 24 });
    m_helpButton = makeButton("Help", "help:", { 240, 8, 72, 24 });
    for (const auto& button : { m_shareButton, m_openButton, m_copyButton, m_helpButton })
        bottom->addSubview(button);
    // A handler that was set before the view is first made is kept.
    if (!popUpShareMenu) {
        // By default the share menu opens below the share button.
        std::weak_ptr<appkit::Button> shareButton = m_shareButton;
        popUpShareMenu = [shareButton](std::shared_ptr<appkit::Menu> menu) {
            if (auto button = shareButton.lock())
                appkit::popUpMenuPositioningItem(std::move(menu), -1, graphics::Point { 0, button->bounds().height() }, *button);
        };
    }
    // Comes last because it needs the address view and all four buttons.
    refresh();
    return m_view;
}

void NRMirrorPopupViewController::refresh()
{
    // Before view() has run there are no buttons to update, and view() refreshes by itself at its
    // end.
    if (!m_view)
        return;
    const bool hasAddress = urlText().has_value();
    m_addressView->setUrlText(urlText());
    m_shareButton->setEnabled(hasAddress);
    m_openButton->setEnabled(hasAddress);
    m_copyButton->setEnabled(hasAddress);
    m_helpButton->setEnabled(!m_helpUrl.empty());
}

void NRMirrorAddressView::setUrlText(std::optional<NRMirrorPopupViewController::UrlText> text)
{
    m_text = std::move(text);
    setNeedsDisplay(true);
}

void NRMirrorAddressView::drawRect(const graphics::Rect&)
{
    graphics::Context* context = graphics::Context::current();
    if (!context)
        return;
    graphics::ParagraphStyle style;
    style.lineBreakMode = graphics::LineBreakMode::ByTruncatingTail;
    // Equal minimum and maximum fix the line height whatever the font's own would be.
    style.minimumLineHeight = 15;
    style.maximumLineHeight = 15;
    graphics::TextAttributes normal;
    normal.font = graphics::Font::systemFont(11);
    normal.foregroundColor = graphics::Color::rgba(0, 0, 0);
    normal.paragraphStyle = style;
    // A copy, so that the two parts of the address differ in colour alone.
    graphics::TextAttributes grey = normal;
    grey.foregroundColor = graphics::Color::rgba(0.55, 0.55, 0.55);
    graphics::AttributedString text;
    if (!m_text) {
        text = graphics::AttributedString::fromUtf8(kPlaceholder, grey);
    } else {
        text = graphics::AttributedString::fromUtf8(m_text->greyPrefix + m_text->rest, normal);
        const foundation::Utf16Offset prefix = foundation::length(foundation::fromUtf8(m_text->greyPrefix));
        if (prefix.value > 0)
            text.setAttributes(grey, { foundation::Utf16Offset(0), prefix });
    }
    text.drawInRect(*context, bounds());
}

void NRMirrorPopupViewController::closeSoon()
{
    // The pop-over may be gone with its controller by then.
    std::weak_ptr<appkit::Responder> self = weakReference();
    // The close function is captured by value, so the delayed block never reads a member through a
    // controller that may be gone.
    dispatch::after(kCloseDelay, [self, close = m_closePopover] {
        if (!self.expired() && close)
            close();
    });
}

} // namespace preview
