/*
 * Paints the row's fill and passes the matching state on to its content. While drawRect runs, the
 * two fill methods only record their state through setRowState, the later one winning, and the
 * recorded state goes to the subviews once the base class has finished.
 */
#include "welcome/WelcomeWindowRecentsRowBackgroundView.h"

#include "platform/graphics/ColorExtras.h"
#include "platform/graphics/Context.h"

namespace welcome {

void WelcomeWindowRecentsRowBackgroundView::drawBackgroundInRect(const graphics::Rect& rect)
{
    if (auto* context = graphics::Context::current())
        context->fillRect(rect, graphics::Color::white());
    setRowState(WelcomeWindowRecentsRowState::Normal);
}

void WelcomeWindowRecentsRowBackgroundView::drawSelectionInRect(const graphics::Rect& rect)
{
    if (auto* context = graphics::Context::current())
        context->fillRect(rect, graphics::colorWithHexColorString("28affa"));
    setRowState(WelcomeWindowRecentsRowState::Selected);
}

void WelcomeWindowRecentsRowBackgroundView::drawRect(const graphics::Rect& dirtyRect)
{
    m_drawing = true;
    appkit::TableRowView::drawRect(dirtyRect);
    // Has to be cleared before the call below, or setRowState would only record the state again
    // and the subviews would not hear of it.
    m_drawing = false;
    setRowState(m_drawnState);
}

void WelcomeWindowRecentsRowBackgroundView::setRowState(WelcomeWindowRecentsRowState state)
{
    if (m_drawing) {
        m_drawnState = state;
        return;
    }
    for (auto& subview : subviews())
        if (auto* row = dynamic_cast<WelcomeWindowRowSelectionProtocol*>(subview.get()))
            row->setRowState(state);
}

} // namespace welcome
