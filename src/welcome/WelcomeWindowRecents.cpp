// The recents list of the welcome window: its content, the table's data source and delegate, and
// opening the selected project.

#include "welcome/WelcomeWindow.h"

#include "welcome/Welcome.h"
#include "welcome/WelcomeAlert.h"
#include "welcome/WelcomeWindowController.h"
#include "welcome/WelcomeWindowNoRecentDocumentsView.h"
#include "welcome/WelcomeWindowRecentsRowBackgroundView.h"
#include "welcome/WelcomeWindowRecentsRowView.h"
#include "welcome/WelcomeWindowRecentsTableView.h"

namespace welcome {

// Builds the new list aside and moves it in whole, so m_recentDocuments holds a list from here on,
// even an empty one. A list with entries also reloads the table and selects the first row, which
// drops an earlier selection. An empty list leaves the table alone, so callers reload it
// themselves.
void WelcomeWindow::loadRecentFiles()
{
    std::vector<RecentDocument> entries;
    for (auto& path : documents().recentDocumentURLs())
        entries.emplace_back(path);
    m_recentDocuments = std::move(entries);
    if (!m_recentDocuments->empty() && m_recentsTableView) {
        m_recentsTableView->reloadData();
        m_recentsTableView->selectRow(0);
    }
}

void WelcomeWindow::reload()
{
    loadRecentFiles();
    if (m_recentsTableView)
        m_recentsTableView->reloadData();
    showOrHideNoRecentFileInfo();
}

// Goes by the current list, so it has to run after loadRecentFiles. A list that was never loaded
// counts as empty.
void WelcomeWindow::showOrHideNoRecentFileInfo()
{
    if (m_recentDocuments && !m_recentDocuments->empty()) {
        if (m_noRecentDocumentsView)
            m_noRecentDocumentsView->removeFromSuperview();
        return;
    }
    // Created on first need and kept after removal, so the same view is shown again later.
    if (!m_noRecentDocumentsView)
        m_noRecentDocumentsView = std::make_shared<WelcomeWindowNoRecentDocumentsView>(graphics::Rect { 0, 169, SideBarWidth, 49 });
    // The superview test keeps repeated calls from adding the view twice.
    if (m_recentsTableView && m_noRecentDocumentsView->superview() != m_recentsTableView.get())
        m_recentsTableView->addSubview(m_noRecentDocumentsView);
}

void WelcomeWindow::handleDoubleClick() { openRecentFile(); }

void WelcomeWindow::openRecentFile()
{
    if (!m_recentsTableView || !m_recentDocuments)
        return;
    int row = m_recentsTableView->selectedRow();
    if (row < 0 || size_t(row) >= m_recentDocuments->size())
        return;
    const RecentDocument& entry = (*m_recentDocuments)[size_t(row)];
    if (!entry)
        return;
    // A copy, because loadRecentFiles below replaces the vector that `entry` refers into, and the
    // callback needs the path for its message.
    std::filesystem::path folder = *entry;
    // A project that cannot be opened brings the welcome window back with the reason.
    auto weak = weakReference();
    documents().openDocumentWithContentsOfURL(folder, [weak, folder](std::optional<std::string> error) {
        if (!error)
            return;
        auto window = weak.lock();
        if (!window)
            return;
        auto& welcome = static_cast<WelcomeWindow&>(*window);
        welcome.showWelcome();
        showWelcomeAlert(welcome, "The prototype \"" + folder.filename().string() + "\" could not be opened.", *error);
    });
    // Read again after the open request, so that the table shows any change the request has made
    // to the recent documents.
    loadRecentFiles();
    m_recentsTableView->reloadData();
    showOrHideNoRecentFileInfo();
    // Closed unless the failure above has already brought it back with its alert.
    if (!attachedSheet())
        close();
}

int WelcomeWindow::numberOfRowsInTableView(appkit::TableView&)
{
    return m_recentDocuments ? int(m_recentDocuments->size()) : 0;
}

std::shared_ptr<appkit::View> WelcomeWindow::viewForRow(appkit::TableView&, int row)
{
    if (!m_recentDocuments)
        return nullptr;
    auto view = std::make_shared<WelcomeWindowRecentsRowView>();
    // The data goes in before the view is handed to the table, since the row builds its labels
    // when it enters a superview. A row outside the list gets a view with empty labels.
    if (row >= 0 && size_t(row) < m_recentDocuments->size())
        view->setData((*m_recentDocuments)[size_t(row)]);
    return view;
}

std::shared_ptr<appkit::TableRowView> WelcomeWindow::rowViewForRow(appkit::TableView&, int)
{
    return std::make_shared<WelcomeWindowRecentsRowBackgroundView>();
}

} // namespace welcome
