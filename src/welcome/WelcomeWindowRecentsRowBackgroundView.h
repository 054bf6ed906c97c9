#pragma once
// The row view of the recents table: white behind an unselected row, the accent blue behind the
// selected one, and the state handed to the row's content as it draws, so that the content's
// colours follow the selection.

#include "platform/appkit/TableView.h"
#include "welcome/WelcomeWindowRecentsRowState.h"

namespace welcome {

class WelcomeWindowRecentsRowBackgroundView : public appkit::TableRowView, public WelcomeWindowRowSelectionProtocol {
public:
    using appkit::TableRowView::TableRowView;
    void drawBackgroundInRect(const graphics::Rect& rect) override;
    void drawSelectionInRect(const graphics::Rect& rect) override;
    // Tells every direct subview that adopts the protocol; others are left alone.
    void setRowState(WelcomeWindowRecentsRowState state) override;
    // Draws the background, then the selection of a selected row; the content gets only the state
    // the row ends in, so that a selected row does not pass through the unselected look (and redraw
    // for it) on every drawing pass.
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    bool m_drawing = false;
    WelcomeWindowRecentsRowState m_drawnState = WelcomeWindowRecentsRowState::Normal;
};

} // namespace welcome
