// The completion pop-up over a real code view with a fake completion engine: when it opens and
// closes, what each key and click does to the text and to the list, and what happens when the text
// view goes while it shows.

#include "AutoCompleteHarness.h"

#include "editor/EditorDefaults.h"
#include "platform/appkit/ApplicationActivation.h"
#include "platform/appkit/TextField.h"

#include <gtest/gtest.h>

using namespace editor;
using namespace editor::testing;
using foundation::UString;

namespace {

constexpr uint16_t kNoKeyCode = appkit::KeyCode::Other;

int64_t caret(PopUpHarness& harness) { return harness.text().selectedRange().location.value; }

} // namespace

TEST(AutoCompleteOpening, TypingAfterADotOpensTheListUnderTheEditorWindow)
{
    PopUpHarness harness;
    harness.text().setString(u"layer = 1\n");
    harness.text().setSelectedRange(R(10, 0));
    harness.type("layer.o");
    QKAutoCompleteController& controller = *harness.controller;
    ASSERT_TRUE(controller.isVisible());
    EXPECT_EQ(harness.table().numberOfRows(), 4);
    EXPECT_EQ(harness.table().selectedRow(), 0);
    EXPECT_EQ(controller.selectedRow, 0);
    EXPECT_EQ(controller.originalWord(), u"o");
    EXPECT_EQ(controller.currentRangeForUserCompletion(), R(16, 1));
    EXPECT_EQ(harness.completions->lastIndexPointer, nullptr);
    EXPECT_TRUE(controller.isEventMonitorInstalled());
    // A child of the editor window, which keeps the keys.
    EXPECT_EQ(controller.window().parentWindow(), &harness.editor.window);
    EXPECT_TRUE(harness.editor.window.isKeyWindow());
    EXPECT_EQ(controller.extraInfoView().textField()->title(), "How opaque the layer is.");

    // Typing on narrows the list through the text view's own edit.
    harness.type("p");
    ASSERT_TRUE(controller.isVisible());
    EXPECT_EQ(harness.table().numberOfRows(), 1);
    EXPECT_EQ(harness.buffer(), u"layer = 1\nlayer.op");
}

TEST(AutoCompleteOpening, NothingToOfferKeepsItClosed)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<QKAutoCompletion> offers;
        std::optional<foundation::Range> range;
    };
    const Case cases[] = {
        { "empty text", "", layerMembers(), std::nullopt },
        { "no partial word at the caret", "layer ", layerMembers(), std::nullopt },
        { "no offers for the word", "layer.zz", layerMembers(), std::nullopt },
        { "an empty answer", "layer.", {}, std::nullopt },
        // An engine answering a range the text does not have is not followed outside the text.
        { "a range past the end", "layer.o", layerMembers(), R(5, 40) },
        { "a range before the start", "layer.o", layerMembers(), R(-3, 4) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopUpHarness harness;
        harness.completions->offers = c.offers;
        harness.completions->answeredRange = c.range;
        harness.openAfter(c.text);
        EXPECT_FALSE(harness.controller->isVisible());
        EXPECT_FALSE(harness.controller->isEventMonitorInstalled());
        EXPECT_EQ(harness.controller->window().parentWindow(), nullptr);
    }
}

// Up and Down move the selection (no wrap-around) and the description follows; the text never changes.
TEST(AutoCompleteKeys, UpAndDownMoveTheListButNeverTheText)
{
    PopUpHarness harness;
    harness.openAfter("layer.o");
    QKAutoCompleteController& controller = *harness.controller;
    ASSERT_TRUE(controller.isVisible());
    struct Step {
        uint16_t keyCode;
        const char* characters;
        int row;
        const char* description;
    };
    const Step steps[] = {
        { appkit::KeyCode::DownArrow, "", 1, "Listens." },
        { appkit::KeyCode::DownArrow, "", 2, "layer.onClick" },
        { kNoKeyCode, "\xEF\x9C\x81", 3, nullptr }, // U+F701 by its character alone
        { appkit::KeyCode::DownArrow, "", 3, nullptr },
        { appkit::KeyCode::UpArrow, "", 2, "layer.onClick" },
        { kNoKeyCode, "\xEF\x9C\x80", 1, "Listens." }, // U+F700
        { appkit::KeyCode::UpArrow, "", 0, "How opaque the layer is." },
        { appkit::KeyCode::UpArrow, "", 0, "How opaque the layer is." },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "to row " << step.row);
        harness.key(step.keyCode, step.characters);
        EXPECT_TRUE(controller.isVisible());
        EXPECT_EQ(harness.table().selectedRow(), step.row);
        EXPECT_EQ(controller.selectedRow, step.row);
        EXPECT_EQ(harness.buffer(), u"layer.o");
        EXPECT_EQ(caret(harness), 7);
        EXPECT_EQ(controller.extraInfoView().isHidden(), step.description == nullptr);
        if (step.description) {
            EXPECT_EQ(controller.extraInfoView().textField()->title(), step.description);
        }
    }
}

// Return, Enter, Tab and line feed insert the selected word and put the caret after it; with
// Option (Alt) held they reach the text view and nothing from the list is inserted.
TEST(AutoCompleteKeys, InsertionKeysInsertTheSelectedWordUnlessAltIsHeld)
{
    struct Key {
        const char* name;
        uint16_t keyCode;
        const char* characters;
    };
    const Key keys[] = {
        { "Return", appkit::KeyCode::Return, "\r" },
        { "Enter", appkit::KeyCode::KeypadEnter, "\x03" },
        { "Tab", appkit::KeyCode::Tab, "\t" },
        { "line feed", kNoKeyCode, "\n" },
    };
    for (const Key& key : keys) {
        for (bool alt : { false, true }) {
            SCOPED_TRACE(::testing::Message() << key.name << (alt ? " with Alt" : ""));
            PopUpHarness harness;
            harness.openAfter("x = layer.o");
            harness.key(appkit::KeyCode::DownArrow, "");
            harness.key(key.keyCode, key.characters, alt ? uint32_t(appkit::AlternateKeyMask) : 0u);
            testsupport::drainMainQueue();
            if (!alt) {
                EXPECT_EQ(harness.buffer(), u"x = layer.on");
                EXPECT_EQ(harness.text().selectedRange(), R(12, 0));
                EXPECT_FALSE(harness.controller->isVisible());
                EXPECT_FALSE(harness.controller->isEventMonitorInstalled());
                EXPECT_EQ(harness.controller->window().parentWindow(), nullptr);
            } else {
                const UString text = harness.buffer();
                EXPECT_EQ(text.substr(0, 11), u"x = layer.o");
                EXPECT_EQ(text.find(u"layer.on"), UString::npos);
            }
        }
    }
}

// Escape, Left and Right with a row selected write the partial word back and put the caret after
// it; without a selected row Escape only closes (and is not delivered) and Left and Right close and
// reach the text view.
TEST(AutoCompleteKeys, CancelKeysRestoreThePartialWord)
{
    struct Case {
        const char* name;
        bool selection;
        uint16_t keyCode;
        const char* characters;
        int64_t caretAfter;
    };
    const Case cases[] = {
        { "Escape on a row", true, appkit::KeyCode::Escape, "\x1B", 11 },
        { "Left on a row", true, appkit::KeyCode::LeftArrow, "", 11 },
        { "Right on a row", true, appkit::KeyCode::RightArrow, "\xEF\x9C\x83", 11 },
        { "Escape, no row", false, appkit::KeyCode::Escape, "\x1B", 11 },
        { "Left, no row", false, appkit::KeyCode::LeftArrow, "", 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopUpHarness harness;
        harness.completions->selection = c.selection;
        harness.openAfter("x = layer.o");
        ASSERT_TRUE(harness.controller->isVisible());
        EXPECT_EQ(harness.table().selectedRow(), c.selection ? 0 : -1);
        harness.key(c.keyCode, c.characters);
        EXPECT_FALSE(harness.controller->isVisible());
        EXPECT_EQ(harness.buffer(), u"x = layer.o");
        EXPECT_EQ(harness.text().selectedRange(), R(c.caretAfter, 0));
    }
}

// With nothing selected the pop-up shows no description, Return reaches the text view, and Down
// selects the first row.
TEST(AutoCompleteKeys, WithoutASelectedRowReturnGoesToTheText)
{
    PopUpHarness harness;
    harness.completions->selection = false;
    harness.openAfter("layer.o");
    QKAutoCompleteController& controller = *harness.controller;
    ASSERT_TRUE(controller.isVisible());
    EXPECT_EQ(controller.selectedRow, -1);
    EXPECT_TRUE(controller.extraInfoView().isHidden());
    harness.key(appkit::KeyCode::DownArrow, "");
    EXPECT_EQ(harness.table().selectedRow(), 0);
    EXPECT_FALSE(controller.extraInfoView().isHidden());

    harness.openAfter("layer.o");
    ASSERT_EQ(harness.table().selectedRow(), -1);
    harness.key(appkit::KeyCode::Return, "\r");
    testsupport::drainMainQueue();
    EXPECT_EQ(harness.buffer().substr(0, 8), u"layer.o\n");
    EXPECT_EQ(harness.buffer().find(u"opacity"), UString::npos);
}

// A fast typist's keys overlap: the next key arrives before the refresh that the last character
// scheduled has run. Each key is still judged against the text as it is, never against the list
// and the partial word of the text before the character.
TEST(AutoCompleteKeys, AKeyTypedBeforeTheRefreshRanIsJudgedAgainstTheTextAsItIs)
{
    struct Key {
        uint16_t keyCode;
        const char* characters;
    };
    const Key p { kNoKeyCode, "p" }, n { kNoKeyCode, "n" }, z { kNoKeyCode, "z" };
    const Key returnKey { appkit::KeyCode::Return, "\r" }, escape { appkit::KeyCode::Escape, "\x1B" }, down { appkit::KeyCode::DownArrow, "" };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool clickOutsideLast;
        UString text;
        int64_t caret;
    };
    const Case cases[] = {
        { "a letter, then Return", { p, returnKey }, false, u"x = layer.opacity", 17 },
        { "a letter, Down, then Return", { n, down, returnKey }, false, u"x = layer.onClick", 17 },
        { "a letter leaving nothing to offer, then Return", { z, returnKey }, false, u"x = layer.oz\n", 13 },
        { "a letter, then Escape", { p, escape }, false, u"x = layer.op", 12 },
        { "a letter, then a click outside", { p }, true, u"x = layer.op", 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopUpHarness harness;
        harness.openAfter("x = layer.o");
        ASSERT_TRUE(harness.controller->isVisible());
        for (const Key& key : c.keys)
            harness.key(key.keyCode, key.characters);
        if (c.clickOutsideLast) {
            ASSERT_TRUE(harness.text().hasPendingAutoComplete());
            host::headless::click(harness.editor.window, harness.editor.windowRect(R(0, 1)).origin);
        }
        testsupport::drainMainQueue();
        EXPECT_EQ(harness.buffer(), c.text);
        EXPECT_EQ(harness.text().selectedRange(), R(c.caret, 0));
        EXPECT_FALSE(harness.controller->isVisible());
    }
}

// A click outside the pop-up cancels and is not delivered (the caret stays); a click on a row of
// the pop-up chooses that row.
TEST(AutoCompleteMouse, ClickOutsideCancelsAndClickOnARowChooses)
{
    for (bool right : { false, true }) {
        SCOPED_TRACE(right ? "right click" : "left click");
        PopUpHarness harness;
        harness.openAfter("x = layer.o");
        harness.key(appkit::KeyCode::DownArrow, "");
        const graphics::Point start = host::headless::centerOf(harness.text());
        appkit::Event event;
        event.type = right ? appkit::EventType::RightMouseDown : appkit::EventType::LeftMouseDown;
        event.locationInWindow = harness.editor.windowRect(R(0, 1)).origin;
        event.clickCount = 1;
        event.window = &harness.editor.window;
        (void)start;
        harness.editor.window.sendEvent(event);
        EXPECT_FALSE(harness.controller->isVisible());
        EXPECT_EQ(harness.buffer(), u"x = layer.o");
        EXPECT_EQ(harness.text().selectedRange(), R(11, 0));
    }

    PopUpHarness harness;
    harness.openAfter("x = layer.o");
    QKAutoCompleteController& controller = *harness.controller;
    appkit::TableView& table = harness.table();
    const graphics::Rect row2 = table.convertRectToView(table.rectOfRow(2), nullptr);
    host::headless::click(controller.window(), { row2.midX(), row2.midY() });
    EXPECT_EQ(harness.buffer(), u"x = layer.onClick");
    EXPECT_EQ(harness.text().selectedRange(), R(17, 0));
    EXPECT_FALSE(controller.isVisible());
}

// The text view ends completion after every edit of more than one character and every selection;
// while the pop-up is closed that must leave the keys wherever the user put them.
TEST(AutoCompleteClosing, AClosedPopUpLeavesTheFocusAlone)
{
    PopUpHarness harness;
    auto field = std::make_shared<appkit::TextField>(graphics::Rect { 10, 10, 100, 20 });
    harness.editor.window.contentView()->addSubview(field);
    harness.text().setString(u"layer.opacity");
    ASSERT_TRUE(harness.editor.window.makeFirstResponder(field.get()));
    appkit::Responder* focused = harness.editor.window.firstResponder();
    harness.text().setSelectedRange(R(0, 5));
    harness.text().completeEnd();
    harness.controller->completeEnd();
    EXPECT_EQ(harness.editor.window.firstResponder(), focused);

    // Closing an open pop-up gives the keys back to the text view.
    harness.openAfter("layer.o");
    ASSERT_TRUE(harness.controller->isVisible());
    harness.controller->completeEnd();
    EXPECT_EQ(harness.editor.window.firstResponder(), &harness.text());
}

// Closing events: the editor window or the pop-up losing the keys, the application's activation
// changing, the editor font size changing, the word scrolled out of sight.
TEST(AutoCompleteClosing, EventsThatCloseThePopUp)
{
    struct Case {
        const char* name;
        std::function<void(PopUpHarness&)> event;
    };
    const Case cases[] = {
        { "editor window resigns key", [](PopUpHarness& h) { h.editor.window.resignedKeyFromHost(); } },
        { "pop-up resigns key",
          [](PopUpHarness& h) {
              foundation::NotificationCenter::defaultCenter().post(appkit::WindowDidResignKeyNotification, &h.controller->window());
          } },
        { "application becomes active",
          [](PopUpHarness&) { foundation::NotificationCenter::defaultCenter().post(appkit::ApplicationDidBecomeActiveNotification, nullptr); } },
        { "application resigns active",
          [](PopUpHarness&) { foundation::NotificationCenter::defaultCenter().post(appkit::ApplicationWillResignActiveNotification, nullptr); } },
        { "font size changes", [](PopUpHarness& h) { h.editor.scratch.defaults.setDouble(QKCodeEditorFontSize, 20); } },
        { "word scrolled out of sight",
          [](PopUpHarness& h) { h.editor.codeView->scrollView()->contentView()->scrollToPoint({ 0, 3000 }); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopUpHarness harness;
        harness.openAfter("layer.o" + std::string(300, '\n'));
        harness.text().setSelectedRange(R(7, 0));
        harness.controller->completeForTextView(harness.text());
        harness.editor.codeView->scrollView()->contentView()->scrollToPoint({ 0, 0 });
        ASSERT_TRUE(harness.controller->isVisible());
        c.event(harness);
        EXPECT_FALSE(harness.controller->isVisible());
        EXPECT_FALSE(harness.controller->isEventMonitorInstalled());
        EXPECT_EQ(harness.buffer().substr(0, 7), u"layer.o");
    }
}

// After a font size change the list is measured and laid out in the new size.
TEST(AutoCompleteClosing, FontSizeChangeRebuildsTheListFonts)
{
    PopUpHarness harness;
    harness.openAfter("layer.o");
    const graphics::Size before = harness.controller->calculateContentSize();
    harness.editor.scratch.defaults.setDouble(QKCodeEditorFontSize, 25);
    EXPECT_FALSE(harness.controller->isVisible());
    EXPECT_EQ(harness.controller->textSizeCache().size(), 0u);
    harness.openAfter("layer.o");
    ASSERT_TRUE(harness.controller->isVisible());
    EXPECT_EQ(harness.controller->tableViewController().normalTextAttributes().font->pointSize(), 25);
    EXPECT_EQ(harness.table().rectOfRow(0).height(), 50);
    EXPECT_GT(harness.controller->calculateContentSize().height, before.height);
}

// The text view going away while the pop-up shows closes the pop-up at the next thing that would
// have used it; nothing reaches the gone view.
TEST(AutoCompleteClosing, ATextViewThatWentClosesThePopUp)
{
    struct Case {
        const char* name;
        std::function<void(QKAutoCompleteController&, appkit::Window&, QKCodeTextView& bystander)> next;
    };
    const Case cases[] = {
        { "a key", [](QKAutoCompleteController&, appkit::Window& window, QKCodeTextView&) { host::headless::keyDown(window, appkit::KeyCode::DownArrow, ""); } },
        { "Return", [](QKAutoCompleteController&, appkit::Window& window, QKCodeTextView&) { host::headless::keyDown(window, appkit::KeyCode::Return, "\r"); } },
        { "Escape", [](QKAutoCompleteController&, appkit::Window& window, QKCodeTextView&) { host::headless::keyDown(window, appkit::KeyCode::Escape, "\x1B"); } },
        { "a typed letter", [](QKAutoCompleteController&, appkit::Window& window, QKCodeTextView&) { host::headless::keyDown(window, kNoKeyCode, "p"); } },
        { "a scroll", [](QKAutoCompleteController& c, appkit::Window&, QKCodeTextView& other) { c.handleTextContentViewBoundsDidChange(other); } },
        { "a click outside", [](QKAutoCompleteController&, appkit::Window& window, QKCodeTextView&) { host::headless::click(window, { 5, 5 }); } },
        { "a layout", [](QKAutoCompleteController& c, appkit::Window&, QKCodeTextView&) { c.layout(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDefaults scratch;
        appkit::Window window({ 100, 500, 400, 300 }, appkit::WindowStyleTitled);
        // Another editor, which the scroll of this case comes from.
        std::shared_ptr<QKCodeView> bystander = QKCodeView::make({ 0, 0, 100, 100 }, scratch.defaults);
        QKAutoCompleteController controller(scratch.defaults, scratch.folder.path / "none.json");
        QKAutoCompleteController::setSharedInstance(&controller);
        {
            std::shared_ptr<QKCodeView> codeView = QKCodeView::make({ 0, 0, 400, 300 }, scratch.defaults);
            window.contentView()->addSubview(codeView);
            window.makeKeyAndOrderFront();
            window.makeFirstResponder(codeView->textView());
            auto completions = std::make_shared<FakeCompletions>(*codeView->textView());
            completions->offers = layerMembers();
            codeView->setAutoCompleteDelegate(completions);
            codeView->textView()->setString(u"layer.o");
            codeView->textView()->setSelectedRange(R(7, 0));
            controller.completeForTextView(*codeView->textView());
            ASSERT_TRUE(controller.isVisible());
            window.makeFirstResponder(nullptr);
            codeView->removeFromSuperview();
        }
        EXPECT_EQ(controller.textView(), nullptr);
        c.next(controller, window, *bystander->textView());
        EXPECT_FALSE(controller.isVisible());
        EXPECT_FALSE(controller.isEventMonitorInstalled());
        QKAutoCompleteController::setSharedInstance(nullptr);
    }
}
