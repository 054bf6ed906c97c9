/*
 * Runs the share action through a list of entries, each tying a project's document to its sharing
 * object and its window. A share first prunes the list, then finds or makes the entry for the
 * window's document and passes the action to it. The button is reached through a weak window
 * pointer, so a running upload does not keep the window alive.
 */
#include "shell/ProjectSharing.h"

#include "app/NRDocumentToolbar.h"

#include "platform/appkit/Control.h"

#include <algorithm>

namespace shell {

namespace {

// The window's share button: disabled while the upload runs.
class ShareButton final : public app::DocumentShareItem {
public:
    explicit ShareButton(std::weak_ptr<app::NRDocumentWindowController> window) : m_window(std::move(window)) {}
    void setUploading(bool uploading) override
    {
        auto window = m_window.lock();
        if (!window)
            return;
        if (appkit::Control* button = window->toolbar().item("toolbarShare:"))
            button->setEnabled(!uploading);
    }

private:
    std::weak_ptr<app::NRDocumentWindowController> m_window;
};

} // namespace

ProjectSharing::ProjectSharing(std::shared_ptr<app::UserNotificationCenter> notifications) : m_notifications(std::move(notifications)) {}

void ProjectSharing::share(app::NRDocumentWindowController& window)
{
    // Done before the search, since erasing would invalidate the iterator found below.
    dropFinished();
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.document.get() == &window.document(); });
    if (found == m_entries.end()) {
        Entry entry;
        entry.window = window.weak_from_this();
        // The sharing object is made from a plain reference, so the entry holds the document to
        // keep it alive after its window has gone.
        entry.document = window.documentPointer();
        entry.sharing = std::make_unique<app::NRDocumentSharing>(*entry.document);
        entry.sharing->shareItem = std::make_shared<ShareButton>(entry.window);
        entry.sharing->notifications = m_notifications;
        m_entries.push_back(std::move(entry));
        // Adding an entry may move the vector's storage, so the iterator is taken afresh.
        found = std::prev(m_entries.end());
    }
    found->sharing->toolbarShare();
}

app::NRDocumentSharing* ProjectSharing::sharingFor(const app::NRDocumentWindowController& window) const
{
    for (const auto& entry : m_entries) {
        if (entry.document.get() == &window.document())
            return entry.sharing.get();
    }
    return nullptr;
}

// A project whose window has gone keeps its sharing object until its upload has ended.
void ProjectSharing::dropFinished()
{
    // Closed but uploading stays, open but idle stays; closed and idle goes, at the next share.
    std::erase_if(m_entries, [](const Entry& entry) {
        auto window = entry.window.lock();
        return (!window || window->isClosed()) && !entry.sharing->isUploading();
    });
}

} // namespace shell
