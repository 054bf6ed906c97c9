/*
 * Builds a stack of row views from the data source and delegate on reload, then answers geometry,
 * selection and events from that list alone, so changed data shows only after the next reload. A
 * row's number is its index in the list, and the selection is such a number. Clicks and arrow keys
 * both go through selectRow, which moves the highlight from one row view to the other and scrolls
 * the new row into view.
 */
#include "platform/appkit/TableView.h"

#include "platform/appkit/ClipView.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/MenuPopUp.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Context.h"

#include <algorithm>

namespace appkit {

using graphics::Rect;

void TableRowView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setNeedsDisplay(true);
    // The content lies over the selection colour, so it is redrawn along with it.
    for (auto& subview : subviews())
        subview->setNeedsDisplay(true);
}

void TableRowView::drawBackgroundInRect(const Rect&) {}

void TableRowView::drawSelectionInRect(const Rect& rect)
{
    if (auto* context = graphics::Context::current())
        context->fillRect(rect, graphics::Color::fromBytes(0x00, 0x63, 0xE1));
}

void TableRowView::drawRect(const Rect& dirtyRect)
{
    drawBackgroundInRect(dirtyRect);
    if (m_selected)
        drawSelectionInRect(dirtyRect);
}

void TableView::reloadData()
{
    for (auto& row : m_rows)
        row.rowView->removeFromSuperview();
    m_rows.clear();
    // Both are held weakly and stay locked for the whole rebuild. Without a source there are no
    // rows; without a delegate the rows are plain, empty and 17 high.
    auto source = m_dataSource.lock();
    auto delegate = m_delegate.lock();
    int count = source ? std::max(0, source->numberOfRowsInTableView(*this)) : 0;
    double width = m_columnWidth > 0 ? m_columnWidth : bounds().width();
    double y = 0;
    for (int row = 0; row < count; ++row) {
        double height = delegate ? delegate->heightOfRow(*this, row) : 17;
        std::shared_ptr<TableRowView> rowView = delegate ? delegate->rowViewForRow(*this, row) : nullptr;
        if (!rowView)
            rowView = std::make_shared<TableRowView>();
        // The row is at least as wide as the table so that its selection spans it: a 200-point
        // column in a 300-point table gives rows of 300 with content of 200.
        rowView->setFrame({ 0, y, std::max(width, bounds().width()), height });
        std::shared_ptr<View> view = delegate ? delegate->viewForRow(*this, row) : nullptr;
        // The content view has the column's width before it enters the row, so that it can lay
        // itself out from it.
        if (view)
            view->setFrame({ 0, 0, width, height });
        addSubview(rowView);
        if (view)
            rowView->addSubview(view);
        m_rows.push_back({ rowView, view });
        y += height;
    }
    // The table is as tall as its rows, and at least as tall as what shows it.
    double minimumHeight = 0;
    // Three rows of 17 in a clip view 100 high make a table of 100, not 51, so clicks below the
    // last row still reach it.
    if (auto* clip = dynamic_cast<ClipView*>(superview()))
        minimumHeight = clip->bounds().height();
    setFrameSize({ frame().width(), std::max(y, minimumHeight) });
    // A selection past the new end is dropped first, so that the next step can replace it with row
    // 0 where one is required. The selection follows the row number, not the row's data.
    if (m_selectedRow >= count)
        m_selectedRow = -1;
    if (m_selectedRow < 0 && !m_allowsEmptySelection && count > 0)
        m_selectedRow = 0;
    // The row views are new and start unselected. Setting the flag directly, not through
    // selectRow, keeps a reload from scrolling.
    if (m_selectedRow >= 0)
        m_rows[size_t(m_selectedRow)].rowView->setSelected(true);
    setNeedsDisplay(true);
}

void TableView::selectRow(int row)
{
    if (row >= numberOfRows())
        return;
    if (row < 0 && (!m_allowsEmptySelection && numberOfRows() > 0))
        return;
    if (row < -1)
        row = -1;
    if (m_selectedRow >= 0 && m_selectedRow < numberOfRows())
        m_rows[size_t(m_selectedRow)].rowView->setSelected(false);
    m_selectedRow = row;
    if (row >= 0) {
        m_rows[size_t(row)].rowView->setSelected(true);
        scrollRowToVisible(row);
    }
}

int TableView::rowAtPoint(graphics::Point point) const
{
    // A row owns its top edge but not its bottom one: with rows of 17, y = 17 belongs to row 1.
    // Points below the last row find none.
    for (size_t row = 0; row < m_rows.size(); ++row) {
        Rect rect = m_rows[row].rowView->frame();
        if (point.y >= rect.minY() && point.y < rect.maxY() && point.x >= 0 && point.x < bounds().width())
            return int(row);
    }
    return -1;
}

Rect TableView::rectOfRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    return m_rows[size_t(row)].rowView->frame();
}

TableRowView* TableView::rowViewAtRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows[size_t(row)].rowView.get() : nullptr;
}

View* TableView::viewAtRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows[size_t(row)].view.get() : nullptr;
}

void TableView::scrollRowToVisible(int row)
{
    auto* clip = dynamic_cast<ClipView*>(superview());
    if (!clip)
        return;
    Rect rect = rectOfRow(row);
    Rect visible = clip->documentVisibleRect();
    // Scrolls no further than needed: a row above goes to the top edge, one below to the bottom
    // edge. With 0 to 100 visible, a row from 85 to 102 scrolls to y = 2.
    if (rect.minY() < visible.minY())
        clip->scrollToPoint({ visible.minX(), rect.minY() });
    else if (rect.maxY() > visible.maxY())
        clip->scrollToPoint({ visible.minX(), rect.maxY() - visible.height() });
}

void TableView::mouseDown(const Event& event)
{
    // Key presses go to the first responder, so the arrows work after a click.
    if (window())
        window()->makeFirstResponder(this);
    int row = rowAtPoint(convertPointFromView(event.locationInWindow, nullptr));
    if (row >= 0)
        selectRow(row);
    else if (m_allowsEmptySelection)
        selectRow(-1);
    // Sent after the selection has changed, so the action can read the clicked row from
    // selectedRow.
    if (event.clickCount >= 2 && !m_doubleAction.empty() && row >= 0)
        tryToPerform(m_doubleAction, this);
}

void TableView::rightMouseDown(const Event& event)
{
    if (auto menu = menuForEvent(event))
        popUpMenuPositioningItem(menu, -1, convertPointFromView(event.locationInWindow, nullptr), *this);
}

void TableView::keyDown(const Event& event)
{
    if (event.keyCode == KeyCode::DownArrow || event.keyCode == KeyCode::UpArrow) {
        // Without rows the clamp below would get an upper bound under its lower one, which is
        // undefined.
        if (numberOfRows() == 0)
            return;
        int next = m_selectedRow + (event.keyCode == KeyCode::DownArrow ? 1 : -1);
        // With nothing selected, up starts from the last row; plain arithmetic would give -2 and
        // be clamped to the first.
        if (m_selectedRow < 0)
            next = event.keyCode == KeyCode::DownArrow ? 0 : numberOfRows() - 1;
        selectRow(std::clamp(next, 0, numberOfRows() - 1));
        return;
    }
    View::keyDown(event);
}

} // namespace appkit
