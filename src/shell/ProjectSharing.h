#pragma once
// The project window's share action: one sharing object per project, kept while its window is open
// or its upload runs, with the window's share button as its toolbar item and the desktop's
// notifications for the outcome.

#include "app/document/NRDocumentSharing.h"
#include "app/NRDocumentWindowController.h"
#include "app/document/UserNotifications.h"

#include <memory>
#include <vector>

namespace shell {

class ProjectSharing {
public:
    explicit ProjectSharing(std::shared_ptr<app::UserNotificationCenter> notifications);

    // The share toolbar action of `window`.
    void share(app::NRDocumentWindowController& window);
    // The sharing object of the window's project; null before its first share.
    app::NRDocumentSharing* sharingFor(const app::NRDocumentWindowController& window) const;

private:
    struct Entry {
        std::weak_ptr<app::NRDocumentWindowController> window;
        std::shared_ptr<app::NRDocument> document;
        std::unique_ptr<app::NRDocumentSharing> sharing;
    };
    void dropFinished();

    std::shared_ptr<app::UserNotificationCenter> m_notifications;
    std::vector<Entry> m_entries;
};

} // namespace shell
