#pragma once
// A view-based table of one column: the data source and delegate give the number of rows, each
// row's height, its row view (which draws the row's background and, when selected, its selection)
// and the view inside it. One row at most is selected; a table that does not allow an empty
// selection keeps one selected once it has rows. A click selects, a double click sends the double
// action along the responder chain, the up and down arrows move the selection, other keys go on to
// the next responder, and a right click asks `menuForEvent` for a menu to pop up.

#include "platform/appkit/Menu.h"
#include "platform/appkit/View.h"
#include "platform/graphics/Color.h"

#include <memory>
#include <optional>
#include <string>

namespace appkit {

class TableView;

// The row view: paints the row's background, then its selection when the row is selected, then
// its subviews (the row's content view) on top.
class TableRowView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    virtual void drawBackgroundInRect(const graphics::Rect& rect);
    virtual void drawSelectionInRect(const graphics::Rect& rect);
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    bool m_selected = false;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRowsInTableView(TableView&) { return 0; }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual std::shared_ptr<View> viewForRow(TableView&, int row) { return nullptr; }
    virtual double heightOfRow(TableView&, int row) { return 17; }
    virtual std::shared_ptr<TableRowView> rowViewForRow(TableView&, int row) { return nullptr; }
};

class TableView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }

    void setDataSource(std::weak_ptr<TableViewDataSource> source) { m_dataSource = std::move(source); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate) { m_delegate = std::move(delegate); }
    void setDoubleAction(Selector action) { m_doubleAction = std::move(action); }
    const Selector& doubleAction() const { return m_doubleAction; }
    double columnWidth() const { return m_columnWidth; }
    void setColumnWidth(double width) { m_columnWidth = width; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }

    // Asks the data source and delegate again and rebuilds every row. The selection stays when its
    // row still exists.
    void reloadData();
    int numberOfRows() const { return int(m_rows.size()); }
    // The selected row, or -1.
    int selectedRow() const { return m_selectedRow; }
    // Selects `row` alone (-1 clears, unless an empty selection is not allowed); out of range: nothing.
    void selectRow(int row);
    // The row at `point` (table coordinates), or -1.
    int rowAtPoint(graphics::Point point) const;
    graphics::Rect rectOfRow(int row) const;
    TableRowView* rowViewAtRow(int row) const;
    View* viewAtRow(int row) const;

    // The menu for a right click; none shows nothing.
    virtual std::shared_ptr<Menu> menuForEvent(const Event& event) { return nullptr; }

    void mouseDown(const Event& event) override;
    void rightMouseDown(const Event& event) override;
    void keyDown(const Event& event) override;

private:
    struct Row {
        std::shared_ptr<TableRowView> rowView;
        std::shared_ptr<View> view;
    };
    void scrollRowToVisible(int row);

    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    Selector m_doubleAction;
    double m_columnWidth = 0;
    bool m_allowsEmptySelection = true;
    std::vector<Row> m_rows;
    int m_selectedRow = -1;
};

} // namespace appkit
