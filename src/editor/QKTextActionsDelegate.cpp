/*
 * Finds require names and quoted image paths in the visible lines and marks them as links through
 * attributes on the text storage. Showing records the visible range before painting and hiding
 * clears that same range, so both share m_textView and m_paintedLinks. The first show also
 * registers the observers that hide the links again.
 */
#include "editor/QKTextActionsDelegate.h"

#include "editor/QKCodeTextView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/RegularExpression.h"

namespace editor {

using foundation::Range;

namespace {

// Capture group numbers for one alternative of a pattern: link is the group that gets painted,
// name the one whose text goes into the ActionLink. They must be renumbered when a capturing
// bracket is added or removed before them.
struct MatchGroup {
    size_t link;
    size_t name;
};

struct LinkKind {
    const char16_t* pattern;
    std::vector<MatchGroup> groups;
};

const LinkKind& linkKind(int32_t type)
{
    // Groups 1 and 3 span the whole require call, 2 and 4 only the name, so require "ring" links
    // ring without its quotes. Only word characters match, so a name with a slash gets no link.
    static const LinkKind module { uR"re((require[ ]*[(]?[ ]*"(\w+)"[ ]*[)]?)|(require[ ]*[(]?[ ]*'(\w+)'[ ]*[)]?))re", { { 2, 2 }, { 4, 4 } } };
    // In "images/cat.png" group 2 is images/cat.png, which is painted, and group 3 is cat.png,
    // which becomes the link's name; 5 and 6 do the same for single quotes.
    static const LinkKind media {
        uR"re(("(images[\/]([\w- .]+(?:(?:.png)|(?:.gif)|(?:.tif)|(?:.jpg)|(?:.mov)|(?:.mp4)|(?:.m4a))))")|('(images[\/]([\w- .]+(?:(?:.png)|(?:.gif)|(?:.tif)|(?:.jpg)|(?:.mov)|(?:.mp4)|(?:.m4a))))'))re",
        { { 2, 3 }, { 5, 6 } }
    };
    return type == ActionLink::kModule ? module : media;
}

const foundation::RegularExpression& linkExpression(int32_t type)
{
    // Compiled on first use and then kept. The choice by type must agree with linkKind, whose
    // group numbers index these matches.
    static const foundation::RegularExpression module
        = *foundation::RegularExpression::make(linkKind(ActionLink::kModule).pattern, foundation::RegularExpression::CaseInsensitive);
    static const foundation::RegularExpression media
        = *foundation::RegularExpression::make(linkKind(ActionLink::kMedia).pattern, foundation::RegularExpression::CaseInsensitive);
    return type == ActionLink::kModule ? module : media;
}

} // namespace

std::vector<std::pair<Range, ActionLink>> QKTextActionsDelegate::findLinks(foundation::UStringView text, int32_t type, Range range)
{
    std::vector<std::pair<Range, ActionLink>> links;
    range = foundation::safeRange(text, range);
    for (const foundation::RegexMatch& match : linkExpression(type).matches(text, range)) {
        for (const MatchGroup& group : linkKind(type).groups) {
            // A match takes one alternative, so the groups of the other are not found and are
            // skipped.
            if (group.name >= match.ranges.size() || match.ranges[group.name].isNotFound())
                continue;
            links.emplace_back(match.ranges[group.link],
                               ActionLink { foundation::toUtf8(foundation::substring(text, match.ranges[group.name])), type });
        }
    }
    return links;
}

void QKTextActionsDelegate::showActionsInTextView(QKCodeTextView& textView)
{
    setupNotificationsForTextView(textView);
    m_textView = &textView;
    m_paintedLinks = textView.visibleLineRange();
    if (m_paintedLinks.isNotFound())
        return;
    showTextActionsInTextView(textView, ActionLink::kModule, m_paintedLinks);
    showTextActionsInTextView(textView, ActionLink::kMedia, m_paintedLinks);
}

void QKTextActionsDelegate::hideActionsInTextView(QKCodeTextView& textView)
{
    // The recorded range is cleared in this view, so it has to be the one painted last.
    m_textView = &textView;
    hideActions();
}

void QKTextActionsDelegate::showTextActionsInTextView(QKCodeTextView& textView, int32_t type, Range range)
{
    appkit::TextStorage& storage = textView.textStorage();
    storage.beginEditing();
    // Adding attributes leaves the characters alone, so the ranges found beforehand stay valid
    // through the loop.
    for (const auto& [linkRange, link] : findLinks(textView.string(), type, range)) {
        appkit::StorageAttributes attributes;
        attributes.underlineStyle = graphics::UnderlineStyle::Single;
        attributes.cursor = appkit::CursorKind::PointingHand;
        attributes.link = appkit::makeTextLink(link);
        storage.addAttributes(attributes, linkRange);
    }
    storage.endEditing();
    textView.setNeedsDisplay(true);
}

void QKTextActionsDelegate::hideActions()
{
    if (!m_textView || m_paintedLinks.isNotFound() || m_paintedLinks.length.value == 0) {
        m_paintedLinks = Range::notFound();
        return;
    }
    appkit::TextStorage& storage = m_textView->textStorage();
    // The text may have become shorter since painting, so the range is cut to the storage's
    // present length.
    const Range range = m_paintedLinks.intersection(Range { foundation::Utf16Offset(0), storage.length() });
    m_paintedLinks = Range::notFound();
    if (range.length.value == 0)
        return;
    storage.beginEditing();
    storage.removeAttribute(appkit::AttributeName::Link, range);
    storage.removeAttribute(appkit::AttributeName::UnderlineStyle, range);
    storage.removeAttribute(appkit::AttributeName::Cursor, range);
    storage.endEditing();
    m_textView->setNeedsDisplay(true);
}

void QKTextActionsDelegate::setupNotificationsForTextView(QKCodeTextView& textView)
{
    // Observers are added once per delegate, not per view, since the handler reads m_textView when
    // it runs.
    if (m_notificationsHaveBeenSetup)
        return;
    m_notificationsHaveBeenSetup = true;
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, const void* object) {
        m_observers.emplace_back(center, center.addObserver(name, object, [this](const foundation::Notification&) { hideActions(); }));
    };
    // Any window resigning key: the text view's window may change after the first show.
    observe(appkit::WindowDidResignKeyNotification, nullptr);
    observe(NRApplicationWillResignActiveNotifcation, nullptr);
    observe(HideActionsNotification, nullptr);
    observe(QKCodeTextViewResignFirstResponderNotification, nullptr);
}

} // namespace editor
