// The view-based table: rows from its data source and delegate, one selection at most (always one
// when an empty selection is not allowed), clicks, arrow keys, the double action travelling the
// responder chain, and the right-click menu.

#include "platform/appkit/Menu.h"
#include "platform/appkit/ScrollView.h"
#include "platform/appkit/TableView.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

namespace headless = host::headless;
namespace KeyCode = appkit::KeyCode;

namespace {

// One object serves as both data source and delegate. Even rows are 20 high and odd rows 30, so
// the five default rows start at 0, 20, 50, 70 and 100 and end at 120, taller than the 100-point
// scroll view.
struct Rows : appkit::TableViewDataSource, appkit::TableViewDelegate {
    int count = 5;
    int rowViewsMade = 0;
    int numberOfRowsInTableView(appkit::TableView&) override { return count; }
    double heightOfRow(appkit::TableView&, int row) override { return 20 + row % 2 * 10; }
    std::shared_ptr<appkit::View> viewForRow(appkit::TableView&, int) override { return std::make_shared<appkit::View>(); }
    std::shared_ptr<appkit::TableRowView> rowViewForRow(appkit::TableView&, int) override
    {
        ++rowViewsMade;
        return std::make_shared<appkit::TableRowView>();
    }
};

// Counts the requests for a menu and returns none, so a test can check that the table was asked
// without a menu opening.
class MenuTable : public appkit::TableView {
public:
    using appkit::TableView::TableView;
    int asked = 0;
    std::shared_ptr<appkit::Menu> menuForEvent(const appkit::Event&) override
    {
        ++asked;
        return nullptr;
    }
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::install();
        window = std::make_unique<appkit::Window>(graphics::Rect { 0, 0, 200, 100 }, appkit::WindowStyleTitled);
        scroll = std::make_shared<appkit::ScrollView>(graphics::Rect { 0, 0, 200, 100 });
        table = std::make_shared<MenuTable>(graphics::Rect { 0, 0, 200, 100 });
        // The fixture keeps its own reference so that a test can change count; the table is
        // expected to follow at the next reloadData().
        rows = std::make_shared<Rows>();
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->setColumnWidth(190);
        scroll->setDocumentView(table);
        window->contentView()->addSubview(scroll);
        // The handler sits on the window, not on the table, so the action arrives here only by
        // passing up from the table.
        window->addAction("opened:", [this](appkit::Responder* sender) {
            ++doubleActions;
            lastSender = sender;
        });
        table->setDoubleAction("opened:");
        table->reloadData();
        window->makeKeyAndOrderFront();
        window->makeFirstResponder(table.get());
    }
    // Mouse events need window coordinates: row 1 spans 20 to 50 in the table, so its centre is y
    // 35 before the conversion.
    graphics::Point rowCentre(int row) { return table->convertPointToView({ 50, table->rectOfRow(row).midY() }, nullptr); }

    std::unique_ptr<appkit::Window> window;
    std::shared_ptr<appkit::ScrollView> scroll;
    std::shared_ptr<MenuTable> table;
    std::shared_ptr<Rows> rows;
    int doubleActions = 0;
    appkit::Responder* lastSender = nullptr;
};

} // namespace

TEST_F(TableViewTest, RowsStackWithTheirHeightsAndTheContentHasTheColumnWidth)
{
    ASSERT_EQ(table->numberOfRows(), 5);
    // Row rectangles take the table's width of 200, while the cell views take the column's 190.
    EXPECT_EQ(table->rectOfRow(0), (graphics::Rect { 0, 0, 200, 20 }));
    EXPECT_EQ(table->rectOfRow(1), (graphics::Rect { 0, 20, 200, 30 }));
    EXPECT_EQ(table->viewAtRow(2)->frame().size.width, 190);
    EXPECT_EQ(table->frame().height(), 20 * 3 + 30 * 2);
    // Row 2 spans 50 to 70, so 55 falls in it; 500 is past the last row's end at 120.
    EXPECT_EQ(table->rowAtPoint({ 10, 55 }), 2);
    EXPECT_EQ(table->rowAtPoint({ 10, 500 }), -1);
    EXPECT_EQ(table->selectedRow(), -1);
}

TEST_F(TableViewTest, WithoutEmptySelectionOneRowStaysSelectedThroughReloads)
{
    table->setAllowsEmptySelection(false);
    table->reloadData();
    EXPECT_EQ(table->selectedRow(), 0);
    table->selectRow(-1);
    EXPECT_EQ(table->selectedRow(), 0);
    table->selectRow(3);
    EXPECT_TRUE(table->rowViewAtRow(3)->isSelected());
    EXPECT_FALSE(table->rowViewAtRow(0)->isSelected());
    table->selectRow(9); // out of range: nothing
    EXPECT_EQ(table->selectedRow(), 3);
    // Row 3 does not exist among two rows, so the selection falls back to row 0. With no rows at
    // all it becomes -1, even though an empty selection is not allowed.
    rows->count = 2;
    table->reloadData();
    EXPECT_EQ(table->selectedRow(), 0);
    rows->count = 0;
    table->reloadData();
    EXPECT_EQ(table->selectedRow(), -1);
}

TEST_F(TableViewTest, ArrowsMoveTheSelectionAndStopAtTheEndsScrollingTheRowIntoView)
{
    headless::keyDown(*window, KeyCode::DownArrow);
    EXPECT_EQ(table->selectedRow(), 0);
    // Four presses go from row 0 to row 4; the other six must leave the selection there.
    for (int i = 0; i < 10; ++i)
        headless::keyDown(*window, KeyCode::DownArrow);
    EXPECT_EQ(table->selectedRow(), 4);
    // Row 4 ends at 120 and the scroll view is 100 high, so this holds only once the table has
    // scrolled.
    EXPECT_GE(scroll->documentVisibleRect().maxY(), table->rectOfRow(4).maxY());
    headless::keyDown(*window, KeyCode::UpArrow);
    EXPECT_EQ(table->selectedRow(), 3);
}

TEST_F(TableViewTest, AClickSelectsADoubleClickSendsTheDoubleActionUpTheChainAndARightClickAsksForAMenu)
{
    headless::mouseDown(*window, rowCentre(1), 1);
    headless::mouseUp(*window, rowCentre(1), 1);
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(doubleActions, 0);
    // The last argument is the click count: 2 makes this press a double click, and the sender must
    // be the table.
    headless::mouseDown(*window, rowCentre(1), 2);
    headless::mouseUp(*window, rowCentre(1), 2);
    EXPECT_EQ(doubleActions, 1);
    EXPECT_EQ(lastSender, table.get());

    appkit::Event right;
    right.type = appkit::EventType::RightMouseDown;
    right.locationInWindow = rowCentre(2);
    right.window = window.get();
    window->sendEvent(right);
    EXPECT_EQ(table->asked, 1);
}
