/*
 * Works controls the way a user does: the headless host delivers clicks, keys and typed text to a
 * window and renders it for pixel checks. Most tests start from the fixture's fresh key window,
 * 300 by 120, and use an ActionCounter as the target that records what a control sends. View
 * coordinates count from the bottom and snapshot rows from the top, hence the subtractions from
 * the window height. A modal run blocks its caller, so the event that ends it is put on the main
 * queue beforehand.
 */
#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/ValueTransformer.h"
#include "platform/dispatch/Queue.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/TextLayout.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

using namespace appkit;
using graphics::Color;
using graphics::Rect;
namespace headless = host::headless;

namespace {

// A target that answers one named action. The handler captures this, so a counter has to stay
// where it was built.
struct ActionCounter : Responder {
    int count = 0;
    // The sender of the latest action, null until one arrives.
    Responder* sender = nullptr;
    explicit ActionCounter(const std::string& action = "go:")
    {
        addAction(action, [this](Responder* s) { ++count; sender = s; });
    }
};

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host goes in before the window is made, because the window is shown and driven
        // through it.
        headless::install();
        window = std::make_unique<Window>(Rect { 0, 0, 300, 120 }, WindowStyleTitled);
        window->makeKeyAndOrderFront();
    }
    std::unique_ptr<Window> window;
};

} // namespace

TEST_F(ControlTest, ButtonClickFollowsThePointerAndSendsOnceOnReleaseInside)
{
    auto button = std::make_shared<Button>(Rect { 10, 10, 100, 30 });
    ActionCounter counter;
    button->setTarget(&counter);
    button->setAction("go:");
    window->contentView()->addSubview(button);
    // The outside point is beyond the button's edges, which end at 110 and 40, but still within
    // the window.
    graphics::Point inside = headless::centerOf(*button), outside { 250, 100 };

    // The lambdas capture nothing, so they convert to plain function pointers. The sent field is
    // the running total, not the number sent by that step.
    struct Step { void (*act)(Window&, graphics::Point); bool atInside; bool highlighted; int sent; };
    // The first four steps press, leave, come back and release inside, which sends once. The last
    // three release outside after leaving, so the total stays at 1.
    const Step steps[] = {
        { [](Window& w, graphics::Point p) { headless::mouseDown(w, p); }, true, true, 0 },
        { [](Window& w, graphics::Point p) { headless::mouseDragged(w, p); }, false, false, 0 },
        { [](Window& w, graphics::Point p) { headless::mouseDragged(w, p); }, true, true, 0 },
        { [](Window& w, graphics::Point p) { headless::mouseUp(w, p); }, true, false, 1 },
        { [](Window& w, graphics::Point p) { headless::mouseDown(w, p); }, true, true, 1 },
        { [](Window& w, graphics::Point p) { headless::mouseDragged(w, p); }, false, false, 1 },
        { [](Window& w, graphics::Point p) { headless::mouseUp(w, p); }, false, false, 1 },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act(*window, steps[i].atInside ? inside : outside);
        EXPECT_EQ(button->isHighlighted(), steps[i].highlighted) << "step " << i;
        EXPECT_EQ(counter.count, steps[i].sent) << "step " << i;
    }
    EXPECT_EQ(counter.sender, button.get());

    // A disabled button does nothing; a toggle button flips its state on each click.
    button->setEnabled(false);
    headless::click(*window, inside);
    EXPECT_EQ(counter.count, 1);
    button->setEnabled(true);
    button->setButtonType(ButtonType::PushOnPushOff);
    headless::click(*window, inside);
    EXPECT_EQ(button->state(), ControlStateValue::On);
    headless::click(*window, inside);
    EXPECT_EQ(button->state(), ControlStateValue::Off);
}

// A switch is a check box: a click turns it over, and its box shows the state (blue with a white
// tick when on, white when off), with the title beside the box, not over it.
TEST_F(ControlTest, ASwitchShowsItsStateInItsBox)
{
    // With white behind everything, an unticked box can be compared exactly and dark pixels beside
    // it can be counted as title.
    window->setBackgroundColor(Color::white());
    auto box = std::make_shared<Button>(Rect { 10, 10, 150, 20 });
    box->setButtonType(ButtonType::Switch);
    box->setTitle("Live refresh");
    window->contentView()->addSubview(box);
    // A point inside the box clear of the tick, in pixels from the window's top-left corner; the
    // box's middle row.
    const int boxX = 18, boxY = 120 - 20, insideY = boxY - 5;
    // Thresholds leave room in the shade of blue; white fails because its red is 1.
    auto isBlue = [](Color c) { return c.blue > 0.8 && c.red < 0.4; };

    EXPECT_EQ(headless::pixelAt(*window, boxX, insideY), Color::white());
    headless::click(*window, headless::centerOf(*box));
    EXPECT_EQ(box->state(), ControlStateValue::On);
    graphics::Image shot = headless::snapshot(*window);
    EXPECT_TRUE(isBlue(shot.pixelAt(boxX, insideY)));
    // The title stands right of the box.
    int inked = 0;
    // Starts beyond the box, since its blue is also low in red and would be counted as ink. The
    // rows are the twelve around the middle of the button, row 100 from the top.
    for (int x = 10 + int(Button::kCheckBoxSide) + 2; x < 60; ++x)
        for (int y = boxY - 6; y < boxY + 6; ++y)
            inked += shot.pixelAt(x, y).red < 0.5 ? 1 : 0;
    // Asking for more than ten dark pixels means that letters were drawn, not just a stray edge.
    EXPECT_GT(inked, 10);
    headless::click(*window, headless::centerOf(*box));
    EXPECT_EQ(box->state(), ControlStateValue::Off);
    EXPECT_EQ(headless::pixelAt(*window, boxX, insideY), Color::white());
}

TEST_F(ControlTest, TextFieldEditsOfferCommandsToTheDelegateAndReturnSendsTheAction)
{
    // Records each command the editor offers, in order, and counts the text changes.
    struct Delegate : TextFieldDelegate {
        std::vector<Selector> commands;
        int changes = 0;
        bool swallowEscape = true;
        bool control(Control&, FieldEditor&, const Selector& command) override
        {
            commands.push_back(command);
            // Answering true claims the command. The others are answered false and go on to the
            // editor's own handling, so Delete still deletes and Return still sends the action.
            return command == "cancelOperation:" && swallowEscape;
        }
        void controlTextDidChange(TextField&) override { ++changes; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto field = std::make_shared<TextField>(Rect { 10, 10, 150, 22 });
    auto next = std::make_shared<TextField>(Rect { 10, 50, 150, 22 });
    ActionCounter counter("done:");
    field->setDelegate(delegate);
    field->setTarget(&counter);
    field->setAction("done:");
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(next);

    // The click gives the field the focus, and with it the editor that the typing below goes
    // through.
    headless::click(*window, headless::centerOf(*field));
    ASSERT_EQ(window->firstResponder(), field.get());
    headless::typeText(*window, "héllo");
    headless::keyDown(*window, KeyCode::Delete);
    // Delete has left "héll"; the caret now moves before the last "l", so the next letter goes in
    // there and gives "hélXl".
    headless::keyDown(*window, KeyCode::LeftArrow);
    headless::typeText(*window, "X");
    EXPECT_EQ(field->stringValue(), "hélXl");
    // Five typed letters, one deletion and the "X" make seven; moving the caret changes no text.
    EXPECT_EQ(delegate->changes, 7);
    headless::keyDown(*window, KeyCode::Escape);
    headless::keyDown(*window, KeyCode::Return);
    EXPECT_EQ(counter.count, 1);
    // Return keeps the focus in the field and selects its whole text. The length is 5 because "é"
    // is one UTF-16 unit, though it takes two bytes in UTF-8.
    EXPECT_EQ(field->currentEditor()->selectedRange(), (foundation::Range { foundation::Utf16Offset(0), foundation::Utf16Offset(5) }));
    // Typed letters are entered without being offered as commands, so just the four special keys
    // are listed, the claimed Escape among them.
    EXPECT_EQ(delegate->commands, (std::vector<Selector> { "deleteBackward:", "moveLeft:", "cancelOperation:", "insertNewline:" }));

    // Copy, select-all and paste through the pasteboard; a pasted line break does not enter.
    Pasteboard::general().setString("one\ntwo");
    // Everything is still selected after Return, so the paste replaces the old text instead of
    // adding to it.
    headless::keyDown(*window, KeyCode::Other, "v", CommandKeyMask);
    EXPECT_EQ(field->stringValue(), "one");
    headless::keyDown(*window, KeyCode::Other, "a", CommandKeyMask);
    headless::keyDown(*window, KeyCode::Other, "c", CommandKeyMask);
    // The pasteboard held two lines before, so a single "one" can only come from the copy.
    EXPECT_EQ(Pasteboard::general().string(), "one");

    // Tab hands the focus to the next field. The first one gives up its editor but keeps the text.
    headless::keyDown(*window, KeyCode::Tab);
    EXPECT_EQ(window->firstResponder(), next.get());
    EXPECT_EQ(field->stringValue(), "one");
    EXPECT_EQ(field->currentEditor(), nullptr);
}

// The test shares ownership of the field with the content view, so the field is still there after
// the inner block has destroyed the window.
TEST(TextFieldLifetime, AFieldThatOutlivesItsWindowDropsTheWindowsEditor)
{
    headless::install();
    auto field = std::make_shared<TextField>(Rect { 10, 10, 100, 22 });
    {
        Window window({ 0, 0, 200, 50 }, WindowStyleTitled);
        window.contentView()->addSubview(field);
        window.makeFirstResponder(field.get());
        headless::typeText(window, "kept");
        ASSERT_NE(field->currentEditor(), nullptr);
    }
    // The editor went away with its window, so the field must have let go of its pointer by then
    // while keeping the text already typed.
    EXPECT_EQ(field->currentEditor(), nullptr);
    EXPECT_EQ(field->stringValue(), "kept");
    field->insertText("x"); // no editor: nothing happens, nothing dangles
    EXPECT_EQ(field->stringValue(), "kept");
}

TEST_F(ControlTest, CaretAndClicksFollowTheAlignedText)
{
    // "abcd" is far narrower than the field, so each alignment puts it somewhere else; a click in
    // the middle of the field lands past, inside or before it, and the caret is drawn there.
    struct Case {
        // The caret is the expected UTF-16 offset after the click: 4 is behind the text, 2 between
        // "b" and "c", 0 in front. The two bounds limit the pixel column where it is drawn.
        graphics::TextAlignment alignment;
        int64_t caret;
        double caretMinX, caretMaxX;
    };
    const Case cases[] = {
        { graphics::TextAlignment::Left, 4, 3, 100 },
        { graphics::TextAlignment::Center, 2, 135, 165 },
        { graphics::TextAlignment::Right, 0, 200, 297 },
    };
    for (const Case& c : cases) {
        // Each alignment gets its own window, so no editor or selection carries over from the case
        // before.
        Window alignedWindow(Rect { 0, 0, 300, 60 }, WindowStyleTitled);
        alignedWindow.makeKeyAndOrderFront();
        alignedWindow.setBackgroundColor(Color::white());
        auto field = std::make_shared<TextField>(Rect { 0, 20, 300, 22 });
        field->setStringValue("abcd");
        field->setAlignment(c.alignment);
        alignedWindow.contentView()->addSubview(field);

        // The click lands at x = 150 in every case; what changes is where the text lies around
        // that point.
        headless::click(alignedWindow, headless::centerOf(*field));
        ASSERT_NE(field->currentEditor(), nullptr);
        EXPECT_EQ(field->currentEditor()->selectedRange(), (foundation::Range { foundation::Utf16Offset(c.caret), foundation::Utf16Offset(0) })) << int(c.alignment);

        const Color caretColor = Color::fromBytes(0xFF, 0x00, 0x00);
        field->currentEditor()->setInsertionPointColor(caretColor);
        // Asks for a redraw so that the snapshot shows the caret in its new colour.
        field->setNeedsDisplay(true);
        graphics::Image image = headless::snapshot(alignedWindow);
        std::vector<int> caretColumns;
        // A caret between pixels is spread over two columns; text stays grey, never red.
        for (int x = 0; x < 300; ++x) {
            // The field's middle is 20 + 22 / 2 = 31 above the bottom of a window 60 high, hence
            // this row.
            Color pixel = image.pixelAt(x, 60 - 31);
            // A caret that covers half a pixel over white gives red 1 and green about 0.5, which
            // still passes; grey text has no difference between the two.
            if (pixel.red - pixel.green > 0.2)
                caretColumns.push_back(x);
        }
        // Has to stop the test here, because front() and back() below are undefined on an empty
        // vector.
        ASSERT_FALSE(caretColumns.empty()) << int(c.alignment);
        EXPECT_LE(caretColumns.back() - caretColumns.front(), 1) << int(c.alignment);
        EXPECT_GE(caretColumns[0], c.caretMinX) << int(c.alignment);
        EXPECT_LE(caretColumns[0], c.caretMaxX) << int(c.alignment);
    }
}

TEST_F(ControlTest, NonEditableFieldsTakeNoTextAndLabelsNoFocus)
{
    auto label = TextField::labelWithString("Title");
    label->setFrame({ 10, 10, 100, 20 });
    window->contentView()->addSubview(label);
    EXPECT_FALSE(label->acceptsFirstResponder());
    headless::click(*window, headless::centerOf(*label));
    // Nothing had the focus before the click, so null shows that the label did not take it.
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_EQ(label->stringValue(), "Title");
}

TEST_F(ControlTest, PopUpButtonSelectsByTagAndSendsTheChosenItemsAction)
{
    auto popUp = std::make_shared<PopUpButton>(Rect { 10, 10, 120, 24 });
    ActionCounter itemTarget("pick:"), buttonTarget("changed:");
    // This item has no action of its own, which is what makes the button's action go out when it
    // is chosen later.
    MenuItem* first = popUp->menu()->addItem("One", "", "");
    popUp->menu()->addItem(MenuItem::separatorItem());
    MenuItem* third = popUp->menu()->addItem("Three", "pick:", "");
    first->setTag(10);
    third->setTag(30);
    third->setTarget(&itemTarget);
    popUp->setTarget(&buttonTarget);
    popUp->setAction("changed:");
    popUp->selectItemAtIndex(0);
    window->contentView()->addSubview(popUp);

    // Selecting by tag only changes the selection: the item's counter is still expected at 1 after
    // the later choice, so nothing was sent here.
    EXPECT_TRUE(popUp->selectItemWithTag(30));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    EXPECT_EQ(popUp->displayedTitle(), "Three");
    // An unknown tag answers false and leaves the earlier selection in place.
    EXPECT_FALSE(popUp->selectItemWithTag(99));
    EXPECT_EQ(popUp->selectedTag(), 30);

    // Choosing acts as a user's pick does: it sends the item's action with the item, not the
    // button, as sender. The button's own action stays unsent.
    popUp->chooseItemAtIndex(2);
    EXPECT_EQ(itemTarget.count, 1);
    EXPECT_EQ(itemTarget.sender, third);
    popUp->chooseItemAtIndex(0); // no action of its own: the button's goes out
    EXPECT_EQ(buttonTarget.count, 1);
    popUp->chooseItemAtIndex(1); // separators cannot be chosen
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);

    // The host shows the menu; here a presenter stands in and picks the last item.
    setMenuPresenter([](Menu& menu, PopUpButton&, std::function<void(int)> chosen) { chosen(menu.numberOfItems() - 1); });
    // The click makes the button call the presenter, which picks index 3 - 1 = 2; the separator
    // counts as an item.
    headless::click(*window, headless::centerOf(*popUp));
    EXPECT_EQ(itemTarget.count, 2);
    // The presenter is not tied to this window or button, so it is taken out again before other
    // tests run.
    setMenuPresenter(nullptr);
}

TEST_F(ControlTest, AlertRunsModallyAndAsASheet)
{
    Alert alert;
    alert.setMessageText("Save changes?");
    alert.setInformativeText("Your changes will be lost.");
    alert.addButtonWithTitle("Save");
    alert.addButtonWithTitle("Cancel");
    // Queued first, since runModal() does not return until the alert is answered; the key press is
    // then handled inside the modal run. Escape picks "Cancel", the second button, and so answers
    // FirstButton + 1.
    dispatch::mainQueue().async([&] { headless::keyDown(alert.window(), KeyCode::Escape); });
    EXPECT_EQ(alert.runModal(), ModalResponse::FirstButton + 1);
    dispatch::mainQueue().async([&] { headless::keyDown(alert.window(), KeyCode::Return); });
    EXPECT_EQ(alert.runModal(), ModalResponse::FirstButton);

    long response = 0;
    // A sheet does not block: the call returns at once and the code arrives in the callback, so
    // the click below can be made directly.
    alert.beginSheetModalForWindow(*window, [&](long code) { response = code; });
    EXPECT_EQ(window->attachedSheet(), &alert.window());
    headless::click(alert.window(), headless::centerOf(*alert.buttons()[1]));
    EXPECT_EQ(response, ModalResponse::FirstButton + 1);
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // An alert with no buttons gets "OK".
    Alert plain;
    // Asking for the window builds the alert, and that is when the missing button is added, so
    // this has to come before buttons() is read.
    plain.window();
    ASSERT_EQ(plain.buttons().size(), 1u);
    EXPECT_EQ(plain.buttons()[0]->title(), "OK");
}

TEST_F(ControlTest, AlertButtonsAreWideEnoughForTheirTitlesOnOneLine)
{
    Alert alert;
    alert.setMessageText("Unsaved work was kept in a backup.");
    alert.addButtonWithTitle("OK");
    alert.addButtonWithTitle("Show in File Manager");
    alert.addButtonWithTitle("Don't Save");
    // The window is asked for first, because building it lays out the buttons whose frames are
    // measured below.
    Window& shown = alert.window();
    std::vector<Button*> buttons = alert.buttons();
    // Short titles keep the standard width, and the first button its place at the right.
    EXPECT_EQ(buttons[0]->frame().width(), 90);
    EXPECT_EQ(buttons[2]->frame().width(), 90);
    EXPECT_EQ(buttons[0]->frame().maxX(), shown.frame().width() - 20);
    const Button& longer = *buttons[1];
    // A layout width of 0 sets no limit here, so this is the title's natural width on one line.
    const double titleWidth = graphics::TextLayout(longer.attributedTitle(), 0).size().width;
    // Makes sure the title really needs more than the standard 90; otherwise the width checks
    // below would prove nothing.
    EXPECT_GT(titleWidth, 90);
    EXPECT_GE(longer.frame().width(), titleWidth);
    EXPECT_EQ(graphics::TextLayout(longer.attributedTitle(), longer.frame().width()).lineCount(), 1);
    // The buttons stand side by side without overlapping.
    EXPECT_LE(buttons[1]->frame().maxX(), buttons[0]->frame().minX());
    // The buttons run from right to left in the order they were added, so each later one must end
    // before the earlier one begins.
    EXPECT_LE(buttons[2]->frame().maxX(), buttons[1]->frame().minX());
    // The wide button pushes the last one left, and that one must still start inside the window.
    EXPECT_GE(buttons[2]->frame().minX(), 0);
}

// Closing from the title bar: an alert answers as Escape does when it has a "Cancel" button;
// any other sheet or modal window ends as aborted, so that nobody waits for an answer that
// cannot come.
// A pull-down keeps its own title whatever its menu holds or was chosen from it; a pop-up shows
// the item it has selected.
TEST_F(ControlTest, APullDownKeepsItsTitleAndAPopUpShowsItsSelection)
{
    // Both kinds get the same title and menu, so only the pullsDown flag can account for the
    // difference.
    for (bool pullsDown : { true, false }) {
        SCOPED_TRACE(pullsDown ? "pull-down" : "pop-up");
        auto button = std::make_shared<PopUpButton>(Rect { 10, 10, 80, 24 }, pullsDown);
        button->setTitle("Mirror");
        auto menu = std::make_shared<Menu>();
        menu->addItem("A viewer with a long name", "", "");
        menu->addItem("Copy Link", "", "");
        button->setMenu(menu);
        // Setting the menu selects its first item without any choice being made. The pop-up shows
        // that item and ignores "Mirror".
        EXPECT_EQ(button->displayedTitle(), pullsDown ? "Mirror" : "A viewer with a long name");
        button->chooseItemAtIndex(1);
        EXPECT_EQ(button->displayedTitle(), pullsDown ? "Mirror" : "Copy Link");
    }
}

// The tool tip at a point is the deepest view's own, else the nearest superview's; hidden views
// and places without any give none.
TEST_F(ControlTest, AToolTipComesFromTheViewUnderThePointOrItsNearestSuperview)
{
    auto group = std::make_shared<View>(Rect { 0, 0, 200, 100 });
    group->setToolTip("Group");
    auto plain = std::make_shared<View>(Rect { 10, 10, 40, 40 });
    auto own = std::make_shared<Button>(Rect { 60, 10, 40, 40 });
    own->setToolTip("Share");
    auto hidden = std::make_shared<View>(Rect { 110, 10, 40, 40 });
    hidden->setToolTip("Hidden");
    // A hidden view is passed over together with its tip, so the point (120, 20) falls through to
    // the group around it.
    hidden->setHidden(true);
    group->addSubview(plain);
    group->addSubview(own);
    group->addSubview(hidden);
    window->contentView()->addSubview(group);
    auto outside = std::make_shared<View>(Rect { 220, 0, 60, 60 });
    window->contentView()->addSubview(outside);

    struct Case {
        graphics::Point point;
        const char* expected;
    };
    // In order: a view without a tip borrows the group's, the button gives its own, the hidden
    // view is skipped, and the last view has no tip on itself or above it.
    const Case cases[] = { { { 20, 20 }, "Group" }, { { 70, 20 }, "Share" }, { { 120, 20 }, "Group" }, { { 250, 20 }, "" } };
    for (const Case& c : cases) {
        const View* view = window->toolTipViewAt(c.point);
        // No view is answered when there is no tip to show, which is compared here as an empty
        // string.
        EXPECT_EQ(view ? view->toolTip() : std::string(), c.expected) << c.point.x;
    }
}

TEST_F(ControlTest, ClosingASheetOrModalWindowEndsItAsARefusal)
{
    Alert asking;
    asking.addButtonWithTitle("Share");
    // The title "Cancel" decides the answer: closing the window gives this button's code,
    // FirstButton + 1.
    asking.addButtonWithTitle("Cancel");
    long response = 0;
    asking.beginSheetModalForWindow(*window, [&](long code) { response = code; });
    asking.window().close();
    EXPECT_EQ(response, ModalResponse::FirstButton + 1);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_FALSE(asking.window().isVisible());

    Alert telling;
    telling.addButtonWithTitle("OK");
    telling.addButtonWithTitle("Show Folder");
    // Set back to 0 so that the code from the sheet before cannot pass for this one's.
    response = 0;
    telling.beginSheetModalForWindow(*window, [&](long code) { response = code; });
    // Neither button is called "Cancel", so closing picks none of them and the sheet ends as
    // aborted.
    telling.window().close();
    EXPECT_EQ(response, ModalResponse::Abort);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    // Its buttons answer nothing more once it has ended.
    response = 0;
    // The callback would still write to response if it were called, so a value left at 0 shows
    // that the click reached nobody.
    telling.buttons()[0]->performClick();
    EXPECT_EQ(response, 0);

    Window sheet({ 0, 0, 200, 100 }, WindowStyleTitled);
    response = 0;
    // A plain window used as a sheet follows the same rule, without an alert's buttons.
    window->beginSheet(sheet, [&](long code) { response = code; });
    sheet.close();
    EXPECT_EQ(response, ModalResponse::Abort);
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // The same alert is run again, now modally, and closed from within the run; runModal() has to
    // return instead of waiting on.
    dispatch::mainQueue().async([&] { telling.window().close(); });
    EXPECT_EQ(telling.runModal(), ModalResponse::Abort);
}

TEST_F(ControlTest, ImageViewScalesDownProportionallyAndCentres)
{
    auto image = graphics::Image::drawn({ 40, 20 }, [](graphics::Context& c) { c.fillRect({ 0, 0, 40, 20 }, Color::rgba(1, 0, 0)); });
    ImageView view(Rect { 0, 0, 20, 20 });
    view.setImage(image);
    // The scale is the smaller of 20 / 40 and 20 / 20, so 0.5. The image becomes 20 by 10 and is
    // centred at y = (20 - 10) / 2 = 5.
    EXPECT_EQ(view.imageRect(), (Rect { 0, 5, 20, 10 }));
    view.setImageScaling(ImageScaling::AxesIndependently);
    EXPECT_EQ(view.imageRect(), (Rect { 0, 0, 20, 20 }));
    view.setImageScaling(ImageScaling::None);
    // Unscaled, the image is wider than the view and overhangs equally on both sides: x = (20 -
    // 40) / 2 = -10.
    EXPECT_EQ(view.imageRect(), (Rect { -10, 0, 40, 20 }));
}

TEST_F(ControlTest, ProgressBarFillsItsFraction)
{
    auto bar = std::make_shared<ProgressIndicator>(Rect { 0, 0, 200, 20 });
    // The bar has to be determinate for its value to be drawn as a filled part.
    bar->setIndeterminate(false);
    bar->setDoubleValue(50);
    window->setBackgroundColor(Color::white());
    window->contentView()->addSubview(bar);
    graphics::Image image = headless::snapshot(*window);
    // At a value of 50 the fill ends between columns 50 and 150 of the 200 wide bar, so one sample
    // falls on the filled part and the other on the empty track.
    EXPECT_EQ(image.pixelAt(50, 120 - 10), Color::fromBytes(0x28, 0xAF, 0xFA));
    EXPECT_EQ(image.pixelAt(150, 120 - 10), Color::fromBytes(0xD8, 0xD8, 0xD8));
    bar->setDoubleValue(500); // beyond the maximum: full, not past the end
    image = headless::snapshot(*window);
    EXPECT_EQ(image.pixelAt(190, 120 - 10), Color::fromBytes(0x28, 0xAF, 0xFA));
}

TEST(ValueTransformers, RegistryByName)
{
    struct Doubler : ValueTransformer {
        foundation::Json transformedValue(const foundation::Json& v) const override { return v.get<double>() * 2; }
    };
    ValueTransformer::setValueTransformer(std::make_shared<Doubler>(), "Doubler");
    auto found = ValueTransformer::valueTransformerForName("Doubler");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->transformedValue(2.5), foundation::Json(5.0));
    // Registering null under a name takes the entry out. The registry is reached through static
    // calls, so an entry left behind would be seen by other tests.
    ValueTransformer::setValueTransformer(nullptr, "Doubler");
    EXPECT_FALSE(ValueTransformer::valueTransformerForName("Doubler"));
}
