// The completion list over a source of its own, not the pop-up's controller: its columns follow
// the source's look, its rows the source's offers, and a click on a row and a change of the editor
// font size reach the source.

#include "EditorHarness.h"

#include "editor/EditorDefaults.h"
#include "editor/QKAutoCompleteListSource.h"
#include "editor/QKAutoCompleteTableViewController.h"
#include "editor/QKAutoCompleteTextFieldWrappingView.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace editor;
using namespace editor::testing;

namespace {

// Fixed offers over scratch defaults; counts what the list tells it.
class ListSource : public QKAutoCompleteListSource {
public:
    const QKAutoCompleteLook& look() const override { return lookValue; }
    foundation::UserDefaults& defaults() const override { return scratch.defaults; }
    // A stored size of zero or less falls back to kDefaultEditorFontSize, so with nothing set in
    // the scratch defaults the list measures its rows from that default.
    double editorFontSize() const override
    {
        const double size = scratch.defaults.doubleForKey(QKCodeEditorFontSize);
        return size > 0 ? size : kDefaultEditorFontSize;
    }
    double columnMargin() const override { return 6; }
    // Handed out by reference, so a test changes what the list sees by editing `offers` in place
    // and then calling reloadData().
    const QKAutoCompletionSet& autoCompletionSet() const override { return offers; }
    foundation::Range currentRangeForUserCompletion() const override { return typed; }
    void listDidChooseSelectedRow() override { ++choices; }
    void listFontSizeDidChange() override { ++fontSizeChanges; }

    // Mutable because defaults() is const yet has to return a reference through which settings can
    // be written.
    mutable ScratchDefaults scratch;
    QKAutoCompleteLook lookValue;
    QKAutoCompletionSet offers;
    // Location 0 and length 2 in UTF-16 units, the "al" that both "alpha" and "also" begin with.
    foundation::Range typed { foundation::Utf16Offset(0), foundation::Utf16Offset(2) };
    int choices = 0;
    int fontSizeChanges = 0;
};

// Keeps the order of tableColumns(), so comparing the result checks the position of the columns as
// well as their presence.
std::vector<std::string> columnIdentifiers(const QKAutoCompleteTableViewController& list)
{
    std::vector<std::string> identifiers;
    for (const QKAutoCompleteTableColumn* column : list.tableColumns())
        identifiers.push_back(column->identifier);
    return identifiers;
}

// Asks the list for the cell directly, so no window is needed. A null view or one of another class
// gives "<no cell>", which fails the comparison instead of crashing. `column` is not checked and
// must be a valid index into tableColumns().
std::string cellText(QKAutoCompleteTableViewController& list, int column, int row)
{
    std::shared_ptr<appkit::View> view = list.viewForTableColumn(*list.tableColumns()[size_t(column)], row);
    auto cell = std::dynamic_pointer_cast<QKAutoCompleteTextFieldWrappingView>(view);
    return cell ? foundation::toUtf8(cell->textField().attributedStringValue().string()) : "<no cell>";
}

} // namespace

TEST(AutoCompleteListSource, ColumnsFollowTheLookOfTheSource)
{
    const std::string word = QKAutoCompleteWordColumnIdentifier, type = QKAutoCompleteTypeColumnIdentifier,
                      icon = QKAutoCompleteTypeIconColumnIdentifier;
    struct Case {
        bool typeOnLeft, showTypeIcon, typeIconOnLeft;
        std::vector<std::string> columns;
    };
    // typeOnLeft swaps word and type, while the icon, when shown, goes outside that pair: with all
    // three flags set the order is icon, type, word.
    const Case cases[] = {
        { false, false, false, { word, type } },
        { true, false, false, { type, word } },
        { false, false, true, { word, type } }, // no icons: where they would go does not matter
        { false, true, false, { word, type, icon } },
        { false, true, true, { icon, word, type } },
        { true, true, true, { icon, type, word } },
    };
    for (const Case& c : cases) {
        ListSource source;
        // The look is filled in before make(), so the columns compared are the ones the list
        // starts with.
        source.lookValue.typeOnLeft = c.typeOnLeft;
        source.lookValue.showTypeIcon = c.showTypeIcon;
        source.lookValue.typeIconOnLeft = c.typeIconOnLeft;
        auto list = QKAutoCompleteTableViewController::make(source);
        EXPECT_EQ(columnIdentifiers(*list), c.columns) << c.typeOnLeft << c.showTypeIcon << c.typeIconOnLeft;
    }
}

TEST(AutoCompleteListSource, RowsShowTheOffersOfTheSource)
{
    ListSource source;
    source.offers.completions = { { "alpha", "number", std::nullopt, false }, { "also", "layer", std::nullopt, false } };
    auto list = QKAutoCompleteTableViewController::make(source);
    list->reloadData();
    EXPECT_EQ(list->tableView().numberOfRows(), 2);
    // Relies on the default look, which puts the word in column 0 and the type in column 1.
    EXPECT_EQ(cellText(*list, 0, 1), "also");
    EXPECT_EQ(cellText(*list, 1, 1), "layer");
    // Row 2 is one past the last of two offers; the list must answer null for it.
    EXPECT_EQ(list->viewForTableColumn(*list->tableColumns()[0], 2), nullptr);

    source.offers.completions.pop_back();
    list->reloadData();
    EXPECT_EQ(list->tableView().numberOfRows(), 1);
}

TEST(AutoCompleteListSource, AClickOnARowChoosesItAndAClickBelowTheRowsDoesNot)
{
    // The host has to be in place before the window is made and clicked.
    host::headless::install();
    ListSource source;
    source.offers.completions = { { "alpha", "number", std::nullopt, false }, { "also", "layer", std::nullopt, false } };
    auto list = QKAutoCompleteTableViewController::make(source);
    appkit::Window window({ 0, 0, 200, 200 }, appkit::WindowStyleTitled);
    list->scrollView().setFrame({ 0, 0, 200, 200 });
    window.contentView()->addSubview(list->sharedScrollView());
    window.makeKeyAndOrderFront();
    list->reloadData();
    appkit::TableView& table = list->tableView();

    // Converting to a null view gives window coordinates, which the click expects.
    const graphics::Rect second = table.convertRectToView(table.rectOfRow(1), nullptr);
    host::headless::click(window, { second.midX(), second.midY() });
    EXPECT_EQ(table.selectedRow(), 1);
    EXPECT_EQ(source.choices, 1);

    // The two rows fill the top of the window; its bottom has none.
    ASSERT_GT(second.minY(), 20);
    // Window y grows upwards, so y = 10 lies under the second row, whose lower edge was just
    // asserted to be above 20. The count must stay at the 1 left by the first click.
    host::headless::click(window, { 100, 10 });
    EXPECT_EQ(source.choices, 1);
}

TEST(AutoCompleteListSource, AFontSizeChangeTellsTheSourceAndResizesTheRows)
{
    // Declared before the list so that it outlives it, since the list keeps using the source and
    // its defaults.
    ListSource source;
    auto list = QKAutoCompleteTableViewController::make(source);
    EXPECT_EQ(list->rowHeight(), 2 * kDefaultEditorFontSize);
    source.scratch.defaults.setDouble(QKCodeEditorFontSize, 18);
    // Checked without draining the main queue: the change has to reach the source during
    // setDouble() itself.
    EXPECT_EQ(source.fontSizeChanges, 1);
    // Rows are twice the font size, so 18 gives 36.
    EXPECT_EQ(list->rowHeight(), 36);
    list.reset();
    // The list no longer observes once it has gone.
    source.scratch.defaults.setDouble(QKCodeEditorFontSize, 14);
    // Still 1 from the change to 18; a 2 here would mean the change to 14 was also reported, after
    // the list was released.
    EXPECT_EQ(source.fontSizeChanges, 1);
}
