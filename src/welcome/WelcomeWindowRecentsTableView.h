#pragma once
// The recents table of the welcome window: a table whose right click on a row selects that row
// and offers "Show in Finder", which shows the project in the file manager.

#include "platform/appkit/TableView.h"

namespace welcome {

class WelcomeWindow;

class WelcomeWindowRecentsTableView : public appkit::TableView {
public:
    WelcomeWindowRecentsTableView();
    explicit WelcomeWindowRecentsTableView(graphics::Rect frame);

    WelcomeWindow* welcomeWindow() const;
    void setWelcomeWindow(WelcomeWindow* window);

    // Selects the row under the pointer and pops up its menu itself; answers no menu.
    std::shared_ptr<appkit::Menu> menuForEvent(const appkit::Event& event) override;
    // Shows the selected project in the file manager; nothing without a selected row in the list.
    void showInFinder();
    // The menu last popped up, for whoever needs to look at it.
    const std::shared_ptr<appkit::Menu>& lastMenu() const { return m_lastMenu; }

private:
    void registerActions();

    std::weak_ptr<appkit::Responder> m_welcomeWindow;
    std::shared_ptr<appkit::Menu> m_lastMenu;
};

} // namespace welcome
