// The editor as a desktop text editor: GTK's keys bound to the editor's own moves and deletions,
// page moves that scroll, the Edit menu's commands enabled only when they apply (in the menu bar
// and the right-click menu), a copy that offers plain text, and input-method composition.

#include "EditorHarness.h"

#include "editor/EditorContextMenu.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Pasteboard.h"

#include <gtest/gtest.h>

using namespace editor;
using namespace editor::testing;
using appkit::KeyCode::DownArrow;
using appkit::KeyCode::End;
using appkit::KeyCode::Home;
using appkit::KeyCode::LeftArrow;
using appkit::KeyCode::PageDown;
using appkit::KeyCode::PageUp;
using appkit::KeyCode::RightArrow;
using foundation::UString;

namespace {

constexpr uint32_t Control = appkit::CommandKeyMask; // the hosts report Control as the Command flag
constexpr uint32_t Shift = appkit::ShiftKeyMask;

// Gives `lines` lines, each closed by a line feed, so the text ends with an empty line after the
// last feed. The first two lines are fixed and are the ones the key cases look at; the rest are
// filler, numbered from 2, that make the text long enough to scroll. A count below 2 still gives
// the two fixed lines.
UString program(int lines)
{
    UString text = u"alpha.beta = gamma_delta(1)\n\tindented.call 'x'\n";
    for (int i = 2; i < lines; ++i)
        text += foundation::fromUtf8("item" + std::to_string(i) + " = new Layer x: " + std::to_string(i) + "\n");
    return text;
}

// One key press, in the order that keyDown takes its arguments. The moves and deletions in the
// table carry no characters, so they are told apart by code and modifiers alone.
struct Key {
    uint16_t code;
    const char* characters;
    uint32_t modifiers;
};

// One row of the key table: the keys are pressed in order, starting from a caret at offset 0 in a
// newly made editor.
struct KeyCase {
    const char* name;
    std::vector<Key> keys;
    // The text after the keys, with "|" at the caret or "[…]" around the selection, for the first
    // two lines (the rest never changes).
    const char16_t* expected;
};

// "[" and "]" around the selection, "|" for a caret, over the first two lines.
UString marked(QKCodeTextView& view)
{
    const UString& text = view.string();
    // The offset just past the second line feed, so the text must hold at least two. In program()
    // the feeds are at 27 and 46, which makes this 47.
    const size_t end = text.find(u'\n', text.find(u'\n') + 1) + 1;
    const foundation::Range selection = view.selectedRange();
    UString out = text.substr(0, end);
    // A caret that has left the two lines is reported in words, so a failing case prints something
    // readable. Only the start is tested here: a case's selection must also end within these
    // lines, because insert throws for a position past the end of `out`.
    if (size_t(selection.location.value) > end)
        return out + u"(caret below)";
    if (selection.length.value == 0)
        return out.insert(size_t(selection.location.value), u"|");
    // The closing bracket goes in first, since an opening one would push the end along by one. For
    // the selection 0 to 10, "]" is put at 10 and then "[" at 0.
    out.insert(size_t(selection.end().value), u"]");
    return out.insert(size_t(selection.location.value), u"[");
}

} // namespace

TEST(EditorKeys, GtkKeysRunTheEditorsOwnWordMovesDeletionsAndLineCommands)
{
    // Offsets for the word moves: Control-Right from 0 stops at 5 (after "alpha"), at 10 (the dot
    // and "beta") and at 11, where "=" is no variable character and only the space is passed.
    // Control-Left from the line's end at 27 stops at 25 (the bracket and "1") and then at 13,
    // before "gamma_delta". Home goes to column 0, in front of the tab, and not to the first
    // visible character.
    const KeyCase cases[] = {
        // A word step passes one character of any kind, then variable characters.
        { "Control-Right thrice", { { RightArrow, "", Control }, { RightArrow, "", Control }, { RightArrow, "", Control } },
          u"alpha.beta |= gamma_delta(1)\n\tindented.call 'x'\n" },
        { "End, Control-Left twice", { { End, "", 0 }, { LeftArrow, "", Control }, { LeftArrow, "", Control } },
          u"alpha.beta = |gamma_delta(1)\n\tindented.call 'x'\n" },
        { "Shift-Control-Right twice", { { RightArrow, "", Control | Shift }, { RightArrow, "", Control | Shift } },
          u"[alpha.beta] = gamma_delta(1)\n\tindented.call 'x'\n" },
        { "Control-Right twice, Control-Backspace",
          { { RightArrow, "", Control }, { RightArrow, "", Control }, { appkit::KeyCode::Delete, "", Control } },
          u"alpha.| = gamma_delta(1)\n\tindented.call 'x'\n" },
        { "Control-Delete", { { appkit::KeyCode::ForwardDelete, "", Control } }, u"|.beta = gamma_delta(1)\n\tindented.call 'x'\n" },
        { "Down, End, Home", { { DownArrow, "", 0 }, { End, "", 0 }, { Home, "", 0 } }, u"alpha.beta = gamma_delta(1)\n|\tindented.call 'x'\n" },
        { "Shift-End", { { End, "", Shift } }, u"[alpha.beta = gamma_delta(1)]\n\tindented.call 'x'\n" },
        { "Down, Shift-Tab", { { DownArrow, "", 0 }, { appkit::KeyCode::Tab, "", Shift } }, u"alpha.beta = gamma_delta(1)\n|indented.call 'x'\n" },
        { "Control-End, Control-Home", { { End, "", Control }, { Home, "", Control } }, u"|alpha.beta = gamma_delta(1)\n\tindented.call 'x'\n" },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each row, so neither text, selection nor undo history carries over from
        // the row before.
        CodeViewHarness harness;
        harness.show();
        harness.text().setString(program(500));
        // The caret is put at the start explicitly, so that the expected offsets don't depend on
        // where setString leaves it.
        harness.text().setSelectedRange(R(0, 0));
        for (const Key& key : c.keys)
            host::headless::keyDown(harness.window, key.code, key.characters, key.modifiers);
        EXPECT_EQ(marked(harness.text()), c.expected);
    }
}

// Control-End is checked on a long text, then two deletions in a row are undone one at a time.
// Were they merged into one step, the first undo would bring back the whole text.
TEST(EditorKeys, ControlEndGoesToTheEndAndEachDeletionIsOneUndoStep)
{
    CodeViewHarness harness;
    harness.show();
    const UString text = program(500);
    harness.text().setString(text);
    harness.text().setSelectedRange(R(0, 0));
    host::headless::keyDown(harness.window, End, "", Control);
    // The text ends with a line feed, so this is the start of the empty last line.
    EXPECT_EQ(harness.text().selectedRange(), R(int64_t(text.size()), 0));

    // Back to offset 0 first: the two deletions then take "alpha" and ".beta", which leaves " =
    // gamma_delta(1)" at the front.
    host::headless::keyDown(harness.window, Home, "", Control);
    host::headless::keyDown(harness.window, appkit::KeyCode::ForwardDelete, "", Control);
    host::headless::keyDown(harness.window, appkit::KeyCode::ForwardDelete, "", Control);
    EXPECT_EQ(harness.text().string().substr(0, 8), u" = gamma");
    harness.text().undo();
    // Only the second deletion has come back: ".beta" is there again while "alpha" is still gone.
    EXPECT_EQ(harness.text().string().substr(0, 8), u".beta = ");
    harness.text().undo();
    EXPECT_EQ(harness.text().string(), text);
}

// Starts at the top, pages down twice and up twice, and compares caret and scroll position after
// the steps. The first page's length is measured and then serves as the yardstick for the later
// ones.
TEST(EditorKeys, PageDownAndUpMoveTheCaretByTheVisibleHeightAndScrollAsFar)
{
    CodeViewHarness harness({ 500, 400 });
    harness.show();
    harness.text().setString(program(500));
    harness.text().setSelectedRange(R(0, 0));
    QKCodeTextView& view = harness.text();
    appkit::ClipView& clip = *harness.codeView->scrollView()->contentView();
    // Reads the start of the selection anew on each call. For a bare caret that is the caret's
    // line; for a selection it is the line of the upper end, whichever end is moving.
    auto caretLine = [&] { return view.lineNumbersManager().lineIndexForLocation(view.selectedRange().location).value; };

    host::headless::keyDown(harness.window, PageDown);
    const int64_t page = caretLine();
    const double lineHeight = 16 + 4; // 12 pt: lines 16 high with 4 of spacing
    // The visible height need not be a whole number of 20-point lines, so the page may differ from
    // the quotient by up to a line and a half.
    EXPECT_NEAR(double(page), clip.bounds().height() / lineHeight, 1.5);
    EXPECT_NEAR(clip.bounds().origin.y, clip.bounds().height(), 1);
    // The caret began in column 0, so keeping its column means standing at the very start of the
    // new line.
    EXPECT_EQ(view.selectedRange().location, view.lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(page)).location)
        << "the caret keeps its column";

    host::headless::keyDown(harness.window, PageDown);
    EXPECT_NEAR(double(caretLine()), double(2 * page), 1);
    host::headless::keyDown(harness.window, PageUp);
    // No tolerance here: a page up after a page down has to return to the same line.
    EXPECT_EQ(caretLine(), page);
    EXPECT_NEAR(clip.bounds().origin.y, clip.bounds().height(), 1);

    // Shift extends the selection from where it stood.
    host::headless::keyDown(harness.window, PageUp, "", Shift);
    EXPECT_EQ(view.selectedRange().location.value, 0);
    // The selection was extended upwards, so its fixed end is its upper offset: the start of line
    // `page`, where the caret stood before the key.
    EXPECT_EQ(view.selectedRange().end(), view.lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(page)).location);
    EXPECT_LE(clip.bounds().origin.y, 10) << "scrolled back to the top";
}

// The states run one after another on the same view, each building on what the one before left, so
// their order matters. The context menu is then compared while the last state still holds.
TEST(EditMenu, CommandsApplyOnlyWhenTheyCanActAndTheRightClickMenuFollowsTheSameRule)
{
    CodeViewHarness harness;
    harness.show();
    appkit::Application& application = appkit::Application::shared();
    QKCodeTextView& view = harness.text();
    view.setString(u"one two");
    view.setSelectedRange(R(7, 0));
    auto enabled = [&](const char* action) { return application.canSendAction(action); };
    // Builds the menu anew for each question, so that it shows the view's present state. A title
    // the menu doesn't have also counts as not enabled.
    auto menuEnabled = [&](const char* title) {
        std::shared_ptr<appkit::Menu> menu = makeEditorContextMenu(view);
        appkit::MenuItem* item = menu->itemWithTitle(title);
        return item && item->isEnabled();
    };

    // `make` brings the view into the state; `actions` lists the commands that are worth asking
    // about there, not the whole menu.
    struct State {
        const char* name;
        std::function<void()> make;
        std::vector<std::pair<const char*, bool>> actions;
    };
    // The first row needs an untouched undo history. Typing "!" then gives a single step, so
    // undoing it leaves nothing more to undo and one step to redo. Read-only comes last because
    // the menu checks after the loop rely on it.
    const State states[] = {
        { "caret, nothing done",
          [] {},
          { { "undo:", false }, { "redo:", false }, { "cut:", false }, { "copy:", false }, { "delete:", false }, { "paste:", true },
            { "selectAll:", true }, { "commentSelection:", true }, { "shiftLeft:", true }, { "shiftRight:", true }, { "showFindBar:", true },
            { "findNext:", false }, { "findPrevious:", false }, { "menuLarger:", true }, { "menuSmaller:", true }, { "menuReset:", false } } },
        { "a word selected after typing",
          [&] {
              view.insertText(UString(u"!"));
              view.setSelectedRange(R(0, 3));
          },
          { { "undo:", true }, { "redo:", false }, { "cut:", true }, { "copy:", true }, { "delete:", true } } },
        { "undone", [&] { view.undo(); }, { { "undo:", false }, { "redo:", true } } },
        { "read-only", [&] { view.setEditable(false); view.setSelectedRange(R(0, 3)); },
          { { "cut:", false }, { "copy:", true }, { "paste:", false }, { "delete:", false }, { "commentSelection:", false }, { "shiftRight:", false } } },
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.make();
        for (const auto& [action, expected] : state.actions)
            EXPECT_EQ(enabled(action), expected) << action;
    }
    // The view is still read-only with "one" selected: copying changes nothing and stays
    // available, while commands that would edit are off.
    EXPECT_TRUE(menuEnabled("Copy"));
    EXPECT_FALSE(menuEnabled("Paste"));
    EXPECT_FALSE(menuEnabled("Toggle Comment"));
    view.setEditable(true);
    // Also shows that the item exists, so the refusal just before came from the read-only state
    // and not from a missing title.
    EXPECT_TRUE(menuEnabled("Toggle Comment"));

    // Zoom stops at its ends; Normal Size applies away from 12 points.
    harness.codeView->increaseFontSize();
    EXPECT_TRUE(enabled("menuReset:"));
    // Twenty further steps are enough to reach the largest size, and steps asked for beyond it do
    // no harm.
    for (int i = 0; i < 20; ++i)
        harness.codeView->increaseFontSize();
    EXPECT_FALSE(enabled("menuLarger:"));
    EXPECT_TRUE(enabled("menuSmaller:"));
}

// Sends the commands with no target, so the application has to find the editor itself. Each step
// works on the text and selection the previous one left, hence the ASSERTs.
TEST(EditMenu, MenuCommandsReachTheEditorThroughTheFocusedChain)
{
    CodeViewHarness harness;
    harness.show();
    QKCodeTextView& view = harness.text();
    view.setString(u"a = 1\nb = 2\n");
    // The first line with its feed is 6 long, so 8 reaches two characters into the second line.
    // Touching a line is enough for it to be commented and shifted whole.
    view.setSelectedRange(R(0, 8));
    appkit::Application& application = appkit::Application::shared();
    ASSERT_TRUE(application.sendAction("commentSelection:", nullptr, nullptr));
    EXPECT_EQ(view.string(), u"# a = 1\n# b = 2\n");
    ASSERT_TRUE(application.sendAction("shiftRight:", nullptr, nullptr));
    EXPECT_EQ(view.string(), u"\t# a = 1\n\t# b = 2\n");
    ASSERT_TRUE(application.sendAction("shiftLeft:", nullptr, nullptr));
    ASSERT_TRUE(application.sendAction("delete:", nullptr, nullptr));
    // An empty text shows that the line commands left both lines fully selected, including the
    // added "# " and the last line feed.
    EXPECT_EQ(view.string(), u"");
    ASSERT_TRUE(application.sendAction("undo:", nullptr, nullptr));
    // Undo takes back the deletion alone; the shift to the left before it stays done.
    EXPECT_EQ(view.string(), u"# a = 1\n# b = 2\n");
    const double size = harness.codeView->currentFont().pointSize();
    ASSERT_TRUE(application.sendAction("menuLarger:", nullptr, nullptr));
    EXPECT_EQ(harness.codeView->currentFont().pointSize(), size + 1);
}

TEST(EditorCopy, ACopyOffersTheSelectionAsPlainTextOnly)
{
    // The general pasteboard is shared by the whole process, so any backend set earlier is taken
    // off before the copy is read back.
    appkit::Pasteboard::general().setBackend(nullptr);
    CodeViewHarness harness;
    harness.show();
    harness.text().setString(u"layer = new Layer\n\tx: 10\n");
    // Offset 8 is just after "layer = ". The 13 characters are "new Layer", the line feed, the tab
    // and "x:", so the copy has to keep both kinds of white space.
    harness.text().setSelectedRange(R(8, 13));
    harness.text().copy();
    EXPECT_EQ(appkit::Pasteboard::general().string(), "new Layer\n\tx:");
    EXPECT_FALSE(appkit::Pasteboard::general().rtf()) << "a plain-text view offers no rich text";
}

TEST(EditorInputMethod, CompositionIsDrawnAtTheCaretAndItsCommitIsOneUndoStep)
{
    CodeViewHarness harness;
    harness.show();
    QKCodeTextView& view = harness.text();
    view.setString(u"x = ");
    view.setSelectedRange(R(4, 0));
    // Two separate insertions, as when typing. They join into one undo step, which the last undo
    // of this test relies on.
    view.insertText(std::string("a"));
    view.insertText(std::string("b"));

    view.setMarkedText("zhong", { foundation::Utf16Offset(5), foundation::Utf16Offset(0) });
    EXPECT_TRUE(view.hasMarkedText());
    EXPECT_EQ(view.string(), u"x = ab") << "a composition stays out of the text";
    // Starts at the caret, 6, and is as long as the composition, 5. The text itself has only 6
    // characters, so this range must not be used to index the string.
    EXPECT_EQ(view.markedRange(), R(6, 5));
    // The input method is told the composition's caret: right of where the composition starts.
    const std::optional<graphics::Rect> start = view.firstRectForCharacterRange(R(6, 0));
    // Converted out of the view with a null target, so that it can be compared with the rectangle
    // given to the input method.
    const graphics::Rect caretAtSix = view.convertRectToView(view.insertionPointRectForCharacterIndex(foundation::Utf16Offset(6)), nullptr);
    ASSERT_TRUE(start);
    EXPECT_GT(start->minX(), caretAtSix.minX() + 20);
    EXPECT_EQ(start->minY(), caretAtSix.minY());
    // Drawn underlined in the text's colour where the caret is.
    harness.window.display();
    // The text ends at offset 6, where the box begins, so none of its characters fall inside. The
    // 4 points added above and below leave room for the underline.
    const graphics::Rect box { caretAtSix.minX(), caretAtSix.minY() - 4, 60, caretAtSix.height() + 8 };
    EXPECT_GT(pixelsOfColor(harness.window, box, graphics::Color::white()), 20);

    // Three UTF-8 bytes that make one character, so the text grows by one and the five composed
    // letters never enter it.
    view.insertText(std::string("\xE4\xB8\xAD"));
    view.unmarkText();
    EXPECT_FALSE(view.hasMarkedText());
    EXPECT_EQ(view.string(), u"x = ab\u4E2D");
    view.undo();
    EXPECT_EQ(view.string(), u"x = ab") << "the commit is a step of its own";
    view.undo();
    EXPECT_EQ(view.string(), u"x = ");
}
