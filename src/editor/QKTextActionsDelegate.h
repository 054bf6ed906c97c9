#pragma once
// Paints and removes the action links of the code: while the user holds the modifier key, the
// module name of every `require "name"` and every quoted path into the "images" folder among the
// visible lines becomes a link (underline, pointing hand, an `ActionLink`). They are removed when
// the key goes up, when focus, the window or the application is left, at a paste or a save, and
// before any edit of the characters, so no link ever stays on text it no longer describes.

#include "editor/ActionLink.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/UString.h"

#include <vector>

namespace editor {

class QKCodeTextView;

inline constexpr const char* NRApplicationWillResignActiveNotifcation = "NRApplicationWillResignActiveNotifcation";

class QKTextActionsDelegate {
public:
    QKTextActionsDelegate() = default;
    virtual ~QKTextActionsDelegate() = default;

    virtual void showActionsInTextView(QKCodeTextView& textView);
    virtual void hideActionsInTextView(QKCodeTextView& textView);
    void hideActions();

    // The area painted last; not found when nothing is painted.
    foundation::Range paintedLinks() const { return m_paintedLinks; }

    // The links of `type` in `range` of `text`: (link range, link).
    static std::vector<std::pair<foundation::Range, ActionLink>> findLinks(foundation::UStringView text, int32_t type, foundation::Range range);

private:
    void setupNotificationsForTextView(QKCodeTextView& textView);
    void showTextActionsInTextView(QKCodeTextView& textView, int32_t type, foundation::Range range);

    QKCodeTextView* m_textView = nullptr;
    foundation::Range m_paintedLinks = foundation::Range::notFound();
    bool m_notificationsHaveBeenSetup = false;
    std::vector<foundation::ScopedObserver> m_observers;
};

} // namespace editor
