// The completion pop-up's look: sizes at several editor font sizes, type colours, the cells and
// bars of its rows, its content size, where it goes on the screen, its descriptions and the
// documentation link, the text size cache and the description label.

#include "AutoCompleteHarness.h"

#include "editor/EditorDefaults.h"
#include "editor/QKAnchorLinkHelper.h"
#include "editor/QKAntialiasedLabel.h"
#include "editor/QKAutoCompletePlacement.h"
#include "editor/QKAutoCompleteTableRowView.h"
#include "editor/QKAutoCompleteTableView.h"
#include "editor/QKAutoCompleteTextFieldWrappingView.h"
#include "platform/graphics/ColorExtras.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor;
using namespace editor::testing;

namespace {

// A controller over scratch defaults, with no text view.
struct LooseController {
    // An absent fontSize leaves the key unset, so the controller meets defaults that hold no size.
    // When one is given it goes into the defaults before the controller is built, because the
    // construction itself must already see it. The description file is a path inside the scratch
    // folder where nothing has been written.
    explicit LooseController(std::optional<double> fontSize = std::nullopt)
    {
        if (fontSize)
            scratch.defaults.setDouble(QKCodeEditorFontSize, *fontSize);
        controller = std::make_unique<QKAutoCompleteController>(scratch.defaults, scratch.folder.path / "missing.json");
    }
    // Declared ahead of the controller, so it is built first and destroyed last: the controller is
    // constructed from these defaults, and tests go on changing them through this member while the
    // controller is alive.
    ScratchDefaults scratch;
    std::unique_ptr<QKAutoCompleteController> controller;
};

// Finds a cell by position: the row's content view holds one wrapping view per column as its
// subviews, index 0 the word and index 1 the type. Neither the row's view nor the column index is
// checked and the cast is static, so call it with a row that already has its view.
QKAutoCompleteTextField& fieldOf(appkit::TableView& table, int row, int column)
{
    appkit::View* content = table.viewAtRow(row);
    return static_cast<QKAutoCompleteTextFieldWrappingView&>(*content->subviews()[size_t(column)]).textField();
}

} // namespace

// Every size the pop-up derives from the editor font size, for the stored sizes 12, 20 and 25, and
// for a controller whose size changes after it was made (the list follows the stored value).
TEST(AutoCompleteSizes, FollowTheEditorFontSize)
{
    // Expected values for one stored size; a column added here needs its own expectation in the
    // loop below.
    struct Case {
        double fontSize;
        double margin, offsetX, offsetY, rowHeight, descriptionHeight, barWidth;
    };
    // The expected numbers lie on straight lines in the font size s. The margin is s / 2 + 1.5,
    // the row height 2s and the description height 2s + 4; offsetX is 0.56s + 1.28 and offsetY is
    // (336 - 12s) / 19. For s = 20 that gives 11.5, 40, 44, 12.48 and 96 / 19. The bar width steps
    // through 1, 2 and 3 points. Note that offsetY shrinks as the font grows.
    const Case cases[] = {
        { 12, 7.5, 8, 192.0 / 19, 24, 28, 1 },
        { 20, 11.5, 12.48, 96.0 / 19, 40, 44, 2 },
        { 25, 14, 15.28, 36.0 / 19, 50, 54, 3 },
    };
    for (const Case& c : cases) {
        // Runs the same expectations along both routes: the size stored before construction, and a
        // controller that starts without a stored size and gets one afterwards.
        for (bool changedLater : { false, true }) {
            SCOPED_TRACE(::testing::Message() << "size " << c.fontSize << (changedLater ? ", changed after set-up" : ""));
            LooseController made(changedLater ? std::nullopt : std::optional<double>(c.fontSize));
            QKAutoCompleteController& controller = *made.controller;
            // No run of the main loop separates this write from the checks, so the derived sizes
            // must be right as soon as the value is stored.
            if (changedLater)
                made.scratch.defaults.setDouble(QKCodeEditorFontSize, c.fontSize);
            EXPECT_DOUBLE_EQ(controller.editorFontSize(), c.fontSize);
            EXPECT_DOUBLE_EQ(controller.columnMargin(), c.margin);
            // The offsets are fractions that binary floating point cannot hold exactly, so they
            // are compared with a small tolerance where the other sizes are compared more
            // strictly.
            EXPECT_NEAR(controller.windowOffset().x, c.offsetX, 1e-9);
            EXPECT_NEAR(controller.windowOffset().y, c.offsetY, 1e-9);
            EXPECT_DOUBLE_EQ(controller.tableViewController().rowHeight(), c.rowHeight);
            EXPECT_DOUBLE_EQ(controller.autocompletedescriptionViewHeight(), c.descriptionHeight);
            EXPECT_DOUBLE_EQ(QKAutoCompleteTableRowView::typeBarWidth(controller.editorFontSize()), c.barWidth);
            EXPECT_EQ(controller.tableViewController().normalTextAttributes().font->pointSize(), c.fontSize);
            // Types are set one point smaller than words: 11 points beside 12, 24 beside 25.
            EXPECT_EQ(controller.tableViewController().typeTextAttributes().font->pointSize(), c.fontSize - 1);
        }
    }
    // No stored size, or a stored 0, is the editor's 12 points.
    for (std::optional<double> stored : { std::optional<double>(), std::optional<double>(0) }) {
        LooseController made(stored);
        EXPECT_DOUBLE_EQ(made.controller->columnMargin(), 7.5);
        EXPECT_DOUBLE_EQ(made.controller->tableViewController().rowHeight(), 24);
        EXPECT_EQ(made.controller->maximumVisibleResults, 8u);
    }
}

TEST(AutoCompleteColours, ColourOfEveryTypeAndItsDarkerForm)
{
    const graphics::Color blue = graphics::Color::rgba(0.42, 0.77, 0.93);
    const graphics::Color yellow = graphics::Color::rgba(1.0, 0.76, 0.17);
    const graphics::Color violet = graphics::Color::rgba(0.69, 0.56, 1.0);
    const graphics::Color green = graphics::Color::rgba(0.62, 0.9, 0.34);
    struct Case {
        const char* type;
        std::optional<graphics::Color> colour;
    };
    // The match is exact and case-sensitive: "layer" has a colour while "Layer" has none, and an
    // empty or unlisted type also gives no colour. The empty optional matters further on, since
    // cells fall back to a plain text colour and the row gets no bar.
    const Case cases[] = {
        { "array", blue }, { "function", blue }, { "object", blue }, { "frame", blue }, { "point", blue }, { "rect", blue }, { "layer", blue },
        { "boolean", yellow }, { "language", yellow }, { "constructor", yellow }, { "number", violet }, { "string", green }, { "color", green },
        { "any", graphics::Color::white() }, { "", std::nullopt }, { "Layer", std::nullopt }, { "Number", std::nullopt }, { "size", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(QKAutoCompleteTableViewController::colorFromType(c.type), c.colour);
    }

    // White turns a 0.7 grey; other colours keep hue and saturation and lose 0.3 of brightness;
    // no colour draws nothing.
    EXPECT_EQ(QKAutoCompleteTableViewController::darkerColor(graphics::Color::white()), graphics::Color::rgba(0.7, 0.7, 0.7, 1));
    EXPECT_EQ(QKAutoCompleteTableViewController::darkerColor(std::nullopt).alpha, 0);
    // The last colour is half transparent, which shows that darkening leaves alpha alone.
    // Brightness in HSB is the largest component, so blue goes from 0.93 to 0.63 and this last one
    // from 0.6 to 0.3.
    for (const graphics::Color& colour : { blue, yellow, violet, green, graphics::Color::rgba(0.5, 0.2, 0.6, 0.5) }) {
        SCOPED_TRACE(::testing::Message() << colour);
        const graphics::Color darker = QKAutoCompleteTableViewController::darkerColor(colour);
        double h0, s0, b0, h1, s1, b1;
        colour.getHSB(h0, s0, b0);
        darker.getHSB(h1, s1, b1);
        EXPECT_NEAR(h1, h0, 1e-6);
        EXPECT_NEAR(s1, s0, 1e-6);
        EXPECT_NEAR(b1, std::max(0.0, b0 - 0.3), 1e-6);
        EXPECT_DOUBLE_EQ(darker.alpha, colour.alpha);
    }
    // Brightness stops at black.
    EXPECT_TRUE(QKAutoCompleteTableViewController::darkerColor(graphics::Color::rgba(0.2, 0.1, 0.25, 0.5)).isClose(graphics::Color::rgba(0, 0, 0, 0.5)));
}

// The cells of a drawn list: word and type colours of selected and unselected rows, used object
// keys, a type without a colour, the white typed prefix, and the bar of the selected row.
TEST(AutoCompleteRows, CellsAndBarsTakeTheirColoursFromTheRowState)
{
    PopUpHarness harness;
    // One offer for each kind of row: a type with a colour, an object key already in use (the
    // final true), and a type name that has no colour because of its capital letter.
    harness.completions->offers = {
        { "opacity", "layer", "layer.opacity", false },
        { "options", "number", std::nullopt, true },
        { "orbit", "Layer", std::nullopt, false },
    };
    harness.openAfter("o");
    ASSERT_TRUE(harness.controller->isVisible());
    appkit::TableView& table = harness.table();
    ASSERT_EQ(table.numberOfRows(), 3);

    // The colours expected in one row while a given row, perhaps another one, is selected.
    struct Expect {
        int selected;
        int row;
        graphics::Color word, type;
    };
    // A used key stays dimmer than its neighbours in both states, and its type takes the word's
    // grey, not the type colour: 444444 unselected, 555555 selected. For "Layer" the selected type
    // falls back to the word's CCCCCC, since there is no type colour to show.
    const Expect cases[] = {
        { 0, 0, hex("CCCCCC"), graphics::Color::rgba(0.42, 0.77, 0.93) },
        { 1, 0, hex("777777"), hex("666666") },
        { 0, 1, hex("444444"), hex("444444") },
        { 1, 1, hex("555555"), hex("555555") },
        { 0, 2, hex("777777"), hex("666666") },
        { 2, 2, hex("CCCCCC"), hex("CCCCCC") },
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " with row " << c.selected << " selected");
        table.selectRow(c.selected);
        // Draws the pop-up with the new selection before the colours are read. The picture it
        // returns is not needed.
        host::headless::snapshot(harness.controller->window());
        EXPECT_EQ(fieldOf(table, c.row, 0).textColor(), c.word);
        EXPECT_EQ(fieldOf(table, c.row, 1).textColor(), c.type);
    }

    // The typed "o" is white in every word, the rest in the field's colour.
    const graphics::AttributedString shown = fieldOf(table, 1, 0).displayedText();
    // The typed prefix is one UTF-16 unit long, so the colour changes between offsets 0 and 1. The
    // loop left row 2 selected, which makes this row an unselected one whose remaining letters are
    // 444444.
    EXPECT_EQ(shown.attributesAt(foundation::Utf16Offset(0)).foregroundColor, graphics::Color::white());
    EXPECT_EQ(shown.attributesAt(foundation::Utf16Offset(1)).foregroundColor, fieldOf(table, 1, 0).textColor());

    // Bars: the type's colour, darker for a used key, none for a type without a colour.
    auto* layerRow = static_cast<QKAutoCompleteTableRowView*>(table.rowViewAtRow(0));
    auto* usedRow = static_cast<QKAutoCompleteTableRowView*>(table.rowViewAtRow(1));
    auto* plainRow = static_cast<QKAutoCompleteTableRowView*>(table.rowViewAtRow(2));
    EXPECT_EQ(layerRow->typeColorHighlight, graphics::Color::rgba(0.42, 0.77, 0.93));
    EXPECT_EQ(usedRow->typeColorHighlight, QKAutoCompleteTableViewController::darkerColor(graphics::Color::rgba(0.69, 0.56, 1.0)));
    EXPECT_FALSE(plainRow->typeColorHighlight);

    // Pixels of the selected layer row: the one-point bar one point in, the active background beside it.
    table.selectRow(0);
    appkit::Window& window = harness.controller->window();
    // Converting to a null view gives window coordinates, in which y grows upwards.
    const graphics::Rect rowInWindow = layerRow->convertRectToView(layerRow->bounds(), nullptr);
    // Pixels are counted from the top of the window, so the row's upper edge is the content height
    // less its maxY. Adding half the row height to it then lands on the row's middle.
    const double top = window.contentView()->frame().height() - rowInWindow.maxY();
    const int y = int(top + rowInWindow.height() / 2);
    const int x0 = int(rowInWindow.minX());
    // At 12 points the bar is one point wide, so it covers x0 + 1 and has ended at x0 + 2. A wider
    // bar or a shifted one fails one of these two checks.
    EXPECT_TRUE(near(host::headless::pixelAt(window, x0 + 1, y), graphics::Color::rgba(0.42, 0.77, 0.93)));
    EXPECT_TRUE(near(host::headless::pixelAt(window, x0 + 2, y), hex("232324")));
}

TEST(AutoCompleteRows, ListHasWordThenTypeColumnsAndNoIcons)
{
    PopUpHarness harness;
    QKAutoCompleteTableViewController& list = harness.controller->tableViewController();
    ASSERT_EQ(list.tableColumns().size(), 2u);
    EXPECT_EQ(list.tableColumns()[0]->identifier, "CompletionWordColumn");
    EXPECT_EQ(list.tableColumns()[1]->identifier, "CompletionTypeColumn");
    // The list still has an accessor for an icon column, and it must give null while the list
    // shows two columns.
    EXPECT_EQ(list.completionTypeIconColumn(), nullptr);
    // The image name is the lower-cased type after "icon-ac-", with "-active" added when the
    // second argument is true. The lookup expects the capitalised spelling: "Layer" has an image
    // and "layer" has none, the reverse of the type colours.
    EXPECT_EQ(QKAutoCompleteController::imageNameForType("Layer", false), "icon-ac-layer");
    EXPECT_EQ(QKAutoCompleteController::imageNameForType("Number", true), "icon-ac-number-active");
    EXPECT_EQ(QKAutoCompleteController::imageNameForType("layer", true), std::nullopt);
}

// Up from the top and Down from the bottom stay; each move keeps the selected row inside the list.
TEST(AutoCompleteRows, MovesStayInsideTheListAndKeepTheRowVisible)
{
    PopUpHarness harness;
    harness.completions->offers.clear();
    // Twelve offers are more than the eight rows the pop-up shows at once, so the later moves have
    // to scroll.
    for (int i = 0; i < 12; ++i)
        harness.completions->offers.push_back({ "item" + std::to_string(i), "number", std::nullopt, false });
    // Opens the list with nothing selected, which the table reports as row -1.
    harness.completions->selection = false;
    harness.openAfter("i");
    QKAutoCompleteTableViewController& list = harness.controller->tableViewController();
    appkit::TableView& table = list.tableView();
    ASSERT_EQ(table.selectedRow(), -1);
    // From no selection, Up must not wrap round to the last row, while Down takes the first.
    list.moveUpSelection();
    EXPECT_EQ(table.selectedRow(), -1);
    list.moveDownSelection();
    EXPECT_EQ(table.selectedRow(), 0);
    list.moveUpSelection();
    EXPECT_EQ(table.selectedRow(), 0);
    // Starting at row 0, eleven moves reach row 11 and the other nine have to leave it there. The
    // row is checked after every move, so scrolling that lags a step behind is caught too.
    for (int i = 0; i < 20; ++i) {
        list.moveDownSelection();
        // The bounds of the scroll view's content view are the part of the table now showing, in
        // the table's own coordinates, so they can be compared directly with rectOfRow.
        const graphics::Rect visible = list.scrollView().contentView()->bounds();
        const graphics::Rect row = table.rectOfRow(table.selectedRow());
        EXPECT_GE(row.minY(), visible.minY());
        EXPECT_LE(row.maxY(), visible.maxY());
    }
    EXPECT_EQ(table.selectedRow(), 11);
}

// Placement on the screen for a word near the top (below) and near the bottom (above), with and
// without a description.
TEST(AutoCompletePlacementTest, BelowOrAboveTheWordAndShrinkingWithoutADescription)
{
    // A word's height on the screen and whether it has a description, with the side and the three
    // frames expected. The pane and list frames are relative to the pop-up window.
    struct Case {
        const char* name;
        double wordY;
        bool description;
        bool above;
        graphics::Rect window, pane, list;
    };
    // Heights add up from the input: the list gets 100 - 28 = 72, the pane 28 plus its 1-point
    // border, the window 100 plus two borders = 102, or 74 without a description. At wordY 50 even
    // 74 points do not fit underneath, so the pop-up goes above; there the bottom edge stays at 62
    // and the top comes down. The pane keeps a frame even without a description, overlapping the
    // list.
    const Case cases[] = {
        { "below", 500, true, false, { 92, 385, 260, 102 }, { 0, 0, 260, 29 }, { 0, 29, 260, 72 } },
        { "above", 50, true, true, { 92, 62, 260, 102 }, { 0, 72, 260, 29 }, { 0, 1, 260, 72 } },
        // Without a description the window keeps its top edge below the word (385 + 102 = 413 + 74).
        { "below, no description", 500, false, false, { 92, 413, 260, 74 }, { 0, 0, 260, 29 }, { 0, 1, 260, 72 } },
        { "above, no description", 50, false, true, { 92, 62, 260, 74 }, { 0, 72, 260, 29 }, { 0, 1, 260, 72 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QKAutoCompletePlacementInput input;
        input.wordOnScreen = { 100, c.wordY, 30, 15 };
        input.textContainerOrigin = { 10, 10 };
        input.windowOffset = { 8, 192.0 / 19 };
        input.fontPointSize = 12;
        // The 100 is what three 24-point rows and a 28-point description take: 72 + 28.
        input.contentSize = { 260, 100 };
        input.descriptionHeight = 28;
        input.borderWidth = 1;
        input.hasDescription = c.description;
        const QKAutoCompletePlacement placement = placeAutoCompleteWindow(input);
        EXPECT_EQ(placement.above, c.above);
        EXPECT_EQ(placement.windowFrame, c.window);
        EXPECT_EQ(placement.descriptionFrame, c.pane);
        EXPECT_EQ(placement.listFrame, c.list);
    }
}

// The real pop-up over an editor window high on the screen and at its bottom: below the word with
// the description under the list, above it with the description on top.
TEST(AutoCompletePlacementTest, ThePopUpOpensAboveNearTheBottomOfTheScreen)
{
    for (bool atBottom : { false, true }) {
        SCOPED_TRACE(atBottom ? "window at the bottom" : "window high up");
        // The twenty line breaks push the word down inside a window that already stands on the
        // screen's bottom edge. In the other case the word is on the first line of a window far
        // above it.
        PopUpHarness harness(atBottom ? graphics::Rect { 100, 0, 500, 400 } : graphics::Rect { 100, 600, 500, 400 });
        harness.openAfter(atBottom ? std::string(20, '\n') + "layer.op" : "layer.op");
        ASSERT_TRUE(harness.controller->isVisible());
        const graphics::Rect popUp = harness.controller->window().frame();
        const graphics::Rect word = harness.editor.windowRect(harness.controller->currentRangeForUserCompletion());
        // windowRect answers in window coordinates, so the window's own bottom edge is added
        // before comparing with the pop-up's screen frame.
        const double wordScreenMinY = harness.editor.window.frame().minY() + word.minY();
        QKAutoCompletionExtraInfoView& pane = harness.controller->extraInfoView();
        const graphics::Rect list = harness.controller->tableViewController().scrollView().frame();
        if (atBottom) {
            EXPECT_GE(popUp.minY(), wordScreenMinY);
            // The border goes on the side that faces the list: the pane's bottom edge when the
            // pane is on top, its top edge otherwise.
            EXPECT_TRUE(pane.borderAtBottom);
            EXPECT_GT(pane.frame().minY(), list.minY());
        } else {
            EXPECT_LT(popUp.maxY(), wordScreenMinY + word.height());
            EXPECT_FALSE(pane.borderAtBottom);
            EXPECT_LT(pane.frame().minY(), list.minY());
        }
        EXPECT_FALSE(pane.isHidden());
    }
}

TEST(AutoCompleteContentSize, WordColumnAtLeast200AndAtMostEightRows)
{
    PopUpHarness harness;
    QKAutoCompleteController& controller = *harness.controller;
    const graphics::TextAttributes& attributes = controller.tableViewController().normalTextAttributes();
    struct Case {
        std::vector<std::string> words;
        size_t shownRows;
    };
    // Three short words hit the 200-point minimum, one long word exceeds it, and twenty equal
    // words go past the eight-row limit. Every word begins with "a", the text typed to open the
    // list.
    const Case cases[] = {
        { { "ab", "abc", "abcd" }, 3 },
        { { "a_rather_long_member_name_that_is_wider_than_two_hundred_points" }, 1 },
        { std::vector<std::string>(20, "aa"), 8 },
    };
    for (const Case& c : cases) {
        harness.completions->offers.clear();
        for (const std::string& word : c.words)
            harness.completions->offers.push_back({ word, "function", std::nullopt, false });
        harness.openAfter("a");
        ASSERT_TRUE(controller.isVisible());
        double wordWidth = 0;
        for (const std::string& word : c.words)
            wordWidth = std::max(wordWidth, double(float(controller.sizeForString(foundation::fromUtf8(word), attributes).width)));
        const double typeWidth = float(controller.sizeForString(u"function", attributes).width);
        const double margin = 7.5;
        const graphics::Size size = controller.calculateContentSize();
        // The word's own margin counts towards the 200-point minimum; the type column and three
        // more margins come on top. For the short words that is 200 + type width + 22.5, rounded
        // up to a whole point.
        EXPECT_EQ(size.width, std::ceil(std::max(wordWidth + margin, 200.0) + typeWidth + margin + 2 * margin));
        // The description's 28 points are part of the height: 100 for three rows, 52 for one and
        // 220 for twenty, which are cut to eight.
        EXPECT_EQ(size.height, 24.0 * double(c.shownRows) + 28);
        // Here float rounding applies to the sum of word and margin, not just to the word, before
        // the minimum is taken.
        EXPECT_EQ(controller.tableViewController().completionWordColumn().width, std::max(double(float(wordWidth + margin)), 200.0));
    }
}

// Sizes are cached by the text and the attributes themselves: texts or attributes that differ in
// any way get their own entries, equal ones share one.
TEST(AutoCompleteTextSizes, CacheKeepsEveryDistinctTextAndAttributesApart)
{
    LooseController made;
    QKAutoCompleteController& controller = *made.controller;
    graphics::TextAttributes small;
    small.font = graphics::Font::named(kEditorFontName, 12);
    graphics::TextAttributes large;
    large.font = graphics::Font::named(kEditorFontName, 24);
    // Has the same font as small, so the measured size is the same and nothing but the colour
    // tells the two keys apart.
    graphics::TextAttributes coloured = small;
    coloured.foregroundColor = graphics::Color::white();

    const graphics::Size a = controller.sizeForString(u"opacity", small);
    const graphics::Size b = controller.sizeForString(u"opacity", large);
    const graphics::Size c = controller.sizeForString(u"opacitx", small);
    EXPECT_GT(b.width, a.width);
    EXPECT_GT(a.width, 0);
    // Both words come out equally wide, so a mix-up between their keys would not show in the
    // widths; the entry count below is what reveals it.
    EXPECT_EQ(c.width, a.width);
    EXPECT_EQ(controller.sizeForString(u"opacity", coloured), a);
    // The four entries are "opacity" in small, large and coloured, and "opacitx" in small. Asking
    // again for the first must find its entry and leave the count at four.
    EXPECT_EQ(controller.textSizeCache().size(), 4u);
    EXPECT_EQ(controller.sizeForString(u"opacity", small), a);
    EXPECT_EQ(controller.textSizeCache().size(), 4u);

    // Keys built to share every hashed part still stay apart.
    QKTextSizeCache cache;
    graphics::TextAttributes red = small;
    red.foregroundColor = graphics::Color::rgba(1, 0, 0);
    graphics::TextAttributes blue = small;
    blue.foregroundColor = graphics::Color::rgba(0, 0, 1);
    cache.insert(u"x", red, { 1, 1 });
    cache.insert(u"x", blue, { 2, 2 });
    // The extra parentheses keep the preprocessor from splitting the braced value at its comma.
    // The sizes put in are arbitrary but different, so an answer taken from the wrong key is
    // visible.
    EXPECT_EQ(cache.find(u"x", red), (graphics::Size { 1, 1 }));
    EXPECT_EQ(cache.find(u"x", blue), (graphics::Size { 2, 2 }));
    // A text that was not stored gives an empty optional, which a caller can tell from a stored
    // size of zero.
    EXPECT_EQ(cache.find(u"y", red), std::nullopt);

    controller.clearTextSizeCache();
    EXPECT_EQ(controller.textSizeCache().size(), 0u);
}

TEST(AutoCompleteDescriptions, WalkTheInfoOneComponentAtATime)
{
    PopUpHarness harness;
    QKAutoCompleteController& controller = *harness.controller;
    struct Case {
        const char* id;
        std::optional<std::string> description;
    };
    // The path may stop at an inner component, but it needs a description of its own there:
    // "layer" has one, "Screen" has none although "Screen.width" does. Going beyond a described
    // member, as in "layer.opacity.deeper", gives nothing and does not fall back to the member's
    // text.
    const Case cases[] = {
        { "layer.opacity", "How opaque the layer is." }, { "layer", "A layer." }, { "Screen.width", "Screen width." },
        { "Screen", std::nullopt }, { "layer.missing", std::nullopt }, { "broken.x", std::nullopt }, { "broken", std::nullopt },
        { "layer.opacity.deeper", std::nullopt }, { "", std::nullopt },
        // Members only the program knows take their type's "*" entry, a further component none.
        { "ImportedLayers.Title", "An imported layer." }, { "ImportedLayers", "Imported layers." }, { "ImportedLayers.Title.x", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(controller.descriptionForCodeTypeID(c.id), c.description);
    }
    // A missing or unreadable file gives no descriptions.
    LooseController missing;
    EXPECT_TRUE(missing.controller->autocompleteInfo().empty());
    const std::filesystem::path bad = missing.scratch.folder.path / "bad.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next controller reads it.
    std::ofstream(bad) << "{ not json";
    QKAutoCompleteController unreadable(missing.scratch.defaults, bad);
    EXPECT_TRUE(unreadable.autocompleteInfo().empty());
    EXPECT_EQ(unreadable.descriptionForCodeTypeID("layer.opacity"), std::nullopt);
}

// The description pane: the selected offer's description and documentation link, the anchor
// itself when there is no description, hidden without an anchor, a constructor's own name.
TEST(AutoCompleteDescriptions, PaneShowsTheSelectedOffersDescriptionAndLink)
{
    PopUpHarness harness;
    // Row order matters: the cases below address these offers by index. The third field is the id
    // looked up for a description and link, and it may be absent.
    harness.completions->offers = {
        { "opacity", "number", "layer.opacity", false },
        { "originX", "number", std::nullopt, false },
        { "other", "number", "Math.other", false },
        { "Layer", "constructor", std::nullopt, false },
        { "flip", "function", std::nullopt, false },
        { "x", "layer", "layer.x", false },
    };
    // Descriptions the answering side gives itself win over the looked-up ones, with or without
    // an id to link.
    harness.completions->offers[4].description = "A member of a class of the program.";
    harness.completions->offers[5].description = "An imported layer named x.";
    std::vector<std::string> opened;
    // The handler is set for the whole class, not for one pane, and it writes into the local
    // vector.
    QKAnchorLinkHelper::setOpenAnchorHandler([&](const std::string& anchor) { opened.push_back(anchor); });
    QKAutoCompleteController& controller = *harness.controller;
    QKAutoCompletionExtraInfoView& pane = controller.extraInfoView();
    struct Case {
        int row;
        bool shown;
        std::string text;
        bool link;
        std::optional<std::string> anchor;
    };
    // Text and link are decided separately. "Math.other" shows its id as text but has no
    // documentation to link, while row 4 has text and no id at all. Row 3 has no id either, yet a
    // constructor's name serves as both text and anchor.
    const Case cases[] = {
        { 0, true, "How opaque the layer is.", true, "layer.opacity" },
        { 1, false, "", false, std::nullopt },
        { 2, true, "Math.other", false, "Math.other" },
        { 3, true, "Layer", true, "Layer" },
        { 4, true, "A member of a class of the program.", false, std::nullopt },
        { 5, true, "An imported layer named x.", true, "layer.x" },
    };
    harness.openAfter("layer.");
    ASSERT_TRUE(controller.isVisible());
    // Taken while the pane is showing, as the reference for the row that hides it.
    const double fullHeight = controller.window().frame().height();
    const double fullTop = controller.window().frame().maxY();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        controller.tableViewController().tableView().selectRow(c.row);
        // The controller keeps a selected row of its own beside the table's, so both are set
        // before the layout that fills the pane and sizes the window.
        controller.selectedRow = c.row;
        controller.layout();
        EXPECT_EQ(!pane.isHidden(), c.shown);
        if (!c.shown) {
            // The window loses exactly the description height and keeps its top edge, so the list
            // does not jump away from the word. The pane's text and link do not matter while it is
            // hidden.
            EXPECT_EQ(controller.window().frame().height(), fullHeight - 28);
            EXPECT_EQ(controller.window().frame().maxY(), fullTop);
            continue;
        }
        EXPECT_EQ(pane.textField()->title(), c.text);
        EXPECT_EQ(pane.currentAnchor(), c.anchor);
        // The button is made on first need, so both a missing button and a hidden one count as no
        // link.
        ASSERT_EQ(pane.docsLinkButton() != nullptr && !pane.docsLinkButton()->isHidden(), c.link);
        if (c.link) {
            host::headless::click(controller.window(), host::headless::centerOf(*pane.docsLinkButton()));
            ASSERT_FALSE(opened.empty());
            // The handler receives the anchor as translated by anchorFor, not the id shown by the
            // pane.
            EXPECT_EQ(opened.back(), QKAnchorLinkHelper::anchorFor(*c.anchor));
        }
    }
    // Taken out before the vector it refers to goes out of scope.
    QKAnchorLinkHelper::setOpenAnchorHandler(nullptr);
}

// The documentation button takes the large images above editor size 18; an anchor without
// documentation hides it.
TEST(AutoCompleteDescriptions, DocumentationButtonFollowsTheFontSizeAndTheAnchor)
{
    // 18 is the last size with the small image and 19 the first with the large one.
    for (double size : { 12.0, 18.0, 19.0, 25.0 }) {
        SCOPED_TRACE(size);
        ScratchDefaults scratch;
        scratch.defaults.setDouble(QKCodeEditorFontSize, size);
        auto pane = QKAutoCompletionExtraInfoView::make(scratch.defaults, { 0, 0, 300, 28 });
        EXPECT_EQ(pane->docsLinkButton(), nullptr);
        pane->setDescription("Opacity.", std::string("layer.opacity"));
        ASSERT_NE(pane->docsLinkButton(), nullptr);
        EXPECT_FALSE(pane->docsLinkButton()->isHidden());
        const std::optional<graphics::Image> expected = graphics::Image::named(size > 18 ? "icon-docs-link-large" : "icon-docs-link");
        ASSERT_TRUE(expected && pane->docsLinkButton()->image());
        EXPECT_EQ(pane->docsLinkButton()->image()->size(), expected->size());
        EXPECT_FALSE(pane->canBecomeKeyView());
        // With the button already made, an anchor that has no documentation must hide it and still
        // replace the text.
        pane->setDescription("Rounds down.", std::string("Math.floor"));
        EXPECT_TRUE(pane->docsLinkButton()->isHidden());
        EXPECT_EQ(pane->textField()->title(), "Rounds down.");
    }
    // The border runs along the top edge, or along the bottom edge when the pop-up is above.
    ScratchDefaults scratch;
    // The height is 28 plus the 1-point border, which puts the top border at y = 28.
    auto pane = QKAutoCompletionExtraInfoView::make(scratch.defaults, { 0, 0, 300, 29 });
    EXPECT_EQ(pane->borderLayer().frame, graphics::Rect(0, 28, 300, 1));
    pane->borderAtBottom = true;
    // The frame is the same as before, yet setting it must place the border again, now that the
    // side has changed.
    pane->setFrame({ 0, 0, 300, 29 });
    EXPECT_EQ(pane->borderLayer().frame, graphics::Rect(0, 0, 300, 1));
}

TEST(AutoCompleteDescriptions, LabelCarriesItsLineMetricsAndNeverTakesFocus)
{
    const graphics::Font font = graphics::Font::named("Roboto-Regular", 11);
    QKAntialiasedLabel label("How opaque", font, hex("666666"), QKAutoCompletionExtraInfoView::kBackgroundColor, graphics::TextAlignment::Left, 0.5);
    const graphics::TextAttributes attributes = label.attributedTitle().attributesAt(foundation::Utf16Offset(0));
    EXPECT_EQ(attributes.foregroundColor, hex("666666"));
    EXPECT_EQ(attributes.backgroundColor, QKAutoCompletionExtraInfoView::kBackgroundColor);
    EXPECT_EQ(attributes.kern, 0.5f);
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->alignment, graphics::TextAlignment::Left);
    // Line metrics follow the font size: at 11 points the maximum line height is 14.3 and the
    // spacing twice the size, 22.
    EXPECT_DOUBLE_EQ(attributes.paragraphStyle->maximumLineHeight, 11 * 1.3);
    EXPECT_DOUBLE_EQ(attributes.paragraphStyle->lineSpacing, 22);
    EXPECT_FALSE(label.canBecomeKeyView());
    EXPECT_FALSE(label.isBordered());
    EXPECT_TRUE(label.antiAliasingEnabled());
}

TEST(AutoCompleteTableViewTest, SelectedRowIsFilledBlue)
{
    // Rows that draw no selection of their own, so what shows is the table's.
    struct PlainRow : appkit::TableRowView {
        void drawSelectionInRect(const graphics::Rect&) override {}
    };
    // Serves as both data source and delegate, handing out three rows that leave the selection to
    // the table.
    struct Rows : appkit::TableViewDataSource, appkit::TableViewDelegate {
        int numberOfRowsInTableView(appkit::TableView&) override { return 3; }
        std::shared_ptr<appkit::TableRowView> rowViewForRow(appkit::TableView&, int) override { return std::make_shared<PlainRow>(); }
    };
    auto rows = std::make_shared<Rows>();
    appkit::Window window({ 0, 0, 100, 60 }, appkit::WindowStyleTitled);
    auto table = std::make_shared<QKAutoCompleteTableView>(graphics::Rect { 0, 0, 100, 60 });
    table->setDataSource(rows);
    table->setDelegate(rows);
    window.contentView()->addSubview(table);
    table->reloadData();
    table->selectRow(1);
    // The middle of each row, in pixels from the window's top.
    auto middleOf = [&](int row) {
        const graphics::Rect rect = table->convertRectToView(table->rectOfRow(row), nullptr);
        // Flips the upward window coordinate into a distance from the top of the 60-point window.
        return int(60 - rect.midY());
    };
    EXPECT_TRUE(near(host::headless::pixelAt(window, 50, middleOf(1)), QKAutoCompleteTableView::kSelectionColor));
    // The neighbours are checked as well, so a fill that spills over the whole table does not
    // pass.
    EXPECT_FALSE(near(host::headless::pixelAt(window, 50, middleOf(0)), QKAutoCompleteTableView::kSelectionColor));
    EXPECT_FALSE(near(host::headless::pixelAt(window, 50, middleOf(2)), QKAutoCompleteTableView::kSelectionColor));
}

// The pop-up stays at the word while the editor window is moved or resized: its place is worked
// out from the editor as it is once the whole window has taken its new frame.
TEST(AutoCompletePlacementTest, ThePopUpFollowsTheWordWhenTheEditorWindowChanges)
{
    struct Case {
        const char* name;
        graphics::Rect frame;
    };
    // The window starts with its top edge at 500 + 400 = 900. The first two frames keep it there
    // (660 + 240 and 300 + 600), so only the height and the bottom edge change; the others move
    // the top edge too.
    const Case cases[] = {
        { "lower and shorter, the top edge kept", { 100, 660, 500, 240 } },
        { "taller, the top edge kept", { 100, 300, 500, 600 } },
        { "moved", { 300, 400, 500, 400 } },
        { "moved and narrower", { 50, 450, 420, 380 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopUpHarness harness({ 100, 500, 500, 400 });
        // Lets the code view grow and shrink with the window, so that a resize really moves the
        // text inside it.
        harness.editor.codeView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
        harness.openAfter("layer = 1\nlayer.op");
        ASSERT_TRUE(harness.controller->isVisible());
        // Measures the word afresh on every call, since both its place in the window and the
        // window itself may have changed.
        auto wordOnScreen = [&] {
            return harness.editor.window.convertRectToScreen(harness.editor.windowRect(harness.controller->currentRangeForUserCompletion()));
        };
        const graphics::Rect word = wordOnScreen();
        const graphics::Rect popUp = harness.controller->window().frame();

        harness.editor.window.setFrame(c.frame);
        // The pop-up is moved by work queued on the main queue, so its frame is read after that
        // has run.
        testsupport::drainMainQueue();
        ASSERT_TRUE(harness.controller->isVisible());
        const graphics::Rect movedWord = wordOnScreen();
        const graphics::Rect movedPopUp = harness.controller->window().frame();
        // The distances between pop-up and word must be the same before and after: left edge to
        // left edge, and the pop-up's top to the word's bottom.
        EXPECT_EQ(movedPopUp.minX() - movedWord.minX(), popUp.minX() - word.minX());
        EXPECT_EQ(movedPopUp.maxY() - movedWord.minY(), popUp.maxY() - word.minY());
        EXPECT_EQ(movedPopUp.size, popUp.size);
    }
}
