/*
 * Turns a right click into a selected row with a menu, and reveals that row's project. The menu
 * item carries no row of its own: menuForEvent selects the row first, and showInFinder later reads
 * selectedRow and looks it up in the window's list.
 */
#include "welcome/WelcomeWindowRecentsTableView.h"

#include "platform/appkit/MenuPopUp.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Workspace.h"
#include "welcome/WelcomeWindow.h"

namespace welcome {

WelcomeWindowRecentsTableView::WelcomeWindowRecentsTableView() { registerActions(); }

WelcomeWindowRecentsTableView::WelcomeWindowRecentsTableView(graphics::Rect frame)
    : appkit::TableView(frame)
{
    registerActions();
}

void WelcomeWindowRecentsTableView::registerActions()
{
    // The name has to match the action string given to the menu item in menuForEvent.
    addAction("showInFinder", [this](appkit::Responder*) { showInFinder(); });
}

// Null once the window is gone or when none was set; the returned pointer does not keep the window
// alive.
WelcomeWindow* WelcomeWindowRecentsTableView::welcomeWindow() const
{
    return static_cast<WelcomeWindow*>(m_welcomeWindow.lock().get());
}

void WelcomeWindowRecentsTableView::setWelcomeWindow(WelcomeWindow* window)
{
    m_welcomeWindow = appkit::weakReferenceTo(window);
}

std::shared_ptr<appkit::Menu> WelcomeWindowRecentsTableView::menuForEvent(const appkit::Event& event)
{
    graphics::Point point = convertPointFromView(event.locationInWindow, nullptr);
    int row = rowAtPoint(point);
    if (row < 0)
        return nullptr;
    selectRow(row);
    auto menu = std::make_shared<appkit::Menu>("Recently Opened Document Options");
    auto item = std::make_shared<appkit::MenuItem>("Show in Finder", "showInFinder", "");
    item->setTarget(this);
    menu->insertItem(item, 0);
    m_lastMenu = menu;
    appkit::popUpMenuPositioningItem(menu, -1, point, *this);
    return nullptr;
}

void WelcomeWindowRecentsTableView::showInFinder()
{
    WelcomeWindow* window = welcomeWindow();
    if (!window || !window->recentDocuments())
        return;
    const auto& entries = *window->recentDocuments();
    int row = selectedRow();
    // The row is checked against the list as it is now, and an entry may hold no path.
    if (row < 0 || size_t(row) >= entries.size() || !entries[size_t(row)])
        return;
    foundation::Workspace::revealItem(*entries[size_t(row)]);
}

} // namespace welcome
