// The code text view's edit path: typing aids carried out as undoable edits, what each edit
// announces, when completion opens, text set or replaced by the program, and action links.

#include "EditorHarness.h"

#include "editor/QKAutoCompleteController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Pasteboard.h"

#include <gtest/gtest.h>

using namespace editor;
using namespace editor::testing;
using foundation::UString;

namespace {

// Records what the completion pop-up is asked.
class RecordingCompletion : public QKAutoCompleteController {
public:
    // Installs itself as the shared controller, through which a text view reaches the pop-up, and
    // takes itself out again on destruction. Declare it before the view harness so that it
    // outlives the view. Its overrides count calls and open nothing; a test sets visible by hand
    // to play an open pop-up.
    RecordingCompletion() { QKAutoCompleteController::setSharedInstance(this); }
    ~RecordingCompletion() override { QKAutoCompleteController::setSharedInstance(nullptr); }
    bool isVisible() const override { return visible; }
    void completeForTextView(QKCodeTextView&) override { ++completes; }
    void completeEnd(QKCodeTextView&) override { ++ends; }
    bool visible = false;
    int completes = 0;
    int ends = 0;
};

// Collects four kinds of notification about one object, in order of arrival. The callbacks capture
// this, so an instance must stay where it was constructed.
struct Notifications {
    explicit Notifications(const void* object)
    {
        foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
        for (const char* name : { QKCodeTextViewTextDidChangeNotification, QKCodeTextViewClickedOnLinkNotification,
                                  QKCodeTextViewPastedImageNotification, QKCodeTextViewPastedModuleNotification })
            observers.emplace_back(center, center.addObserver(name, object, [this](const foundation::Notification& n) { received.push_back(n); }));
    }
    int count(const std::string& name) const
    {
        return int(std::count_if(received.begin(), received.end(), [&](const foundation::Notification& n) { return n.name == name; }));
    }
    std::vector<foundation::Notification> received;
    // Declared after received, so the observers go first on destruction and none can write into a
    // vector that is already gone.
    std::vector<foundation::ScopedObserver> observers;
};

} // namespace

// The keystrokes of a short session, the text after each, then every undo step back and every
// redo step forward again.
TEST(CodeTextViewTyping, ASessionOfTypingAidsUndoesAndRedoesStepByStep)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    struct Step {
        std::function<void()> key;
        UString text;
    };
    // Sends one insertText per character, because the typing aids react to single keystrokes and
    // not to a pasted run. The returned closure keeps just the pointer, which is fine for string
    // literals.
    auto type = [&](const char16_t* characters) {
        return [&view, characters] {
            for (const char16_t* c = characters; *c; ++c)
                view.insertText(UString(1, *c));
        };
    };
    // Each step starts from the text and caret the previous one left, so the order cannot change.
    // "(" brings its ")", Backspace takes both away, and Return between braces opens an indented
    // line and puts the "}" on a line of its own.
    const std::vector<Step> steps {
        { type(u"foo = ("), u"foo = ()" },
        { [&] { view.deleteBackward(); }, u"foo = " },
        { type(u"{"), u"foo = {}" },
        { [&] { view.insertNewline(); }, u"foo = {\n\t\n}" },
        // The typed "}" takes the indentation of the "{" line; the one closed automatically stays.
        { type(u"}"), u"foo = {\n}\n}" },
        { [&] { view.setSelectedRange(R(int64_t(view.string().size()), 0)); }, u"foo = {\n}\n}" },
        { [&] { view.insertNewline(); }, u"foo = {\n}\n}\n" },
        { type(u"bar ->"), u"foo = {\n}\n}\nbar ->" },
        { [&] { view.insertNewline(); }, u"foo = {\n}\n}\nbar ->\n\t" },
        { type(u"x = 'a#b' # c"), u"foo = {\n}\n}\nbar ->\n\tx = 'a#b' # c" },
    };
    // Every text the user saw along the way.
    std::vector<UString> history { view.string() };
    foundation::ScopedObserver seen(foundation::NotificationCenter::defaultCenter(),
                                    foundation::NotificationCenter::defaultCenter().addObserver(
                                        QKCodeTextViewTextDidChangeNotification, &view, [&](const foundation::Notification&) { history.push_back(view.string()); }));
    for (const Step& step : steps) {
        step.key();
        EXPECT_EQ(view.string(), step.text);
    }
    // Undo walks back through earlier texts only, to the empty start; redo walks forward again.
    std::vector<UString> undone { view.string() };
    while (view.undoManager().canUndo()) {
        view.undo();
        undone.push_back(view.string());
    }
    EXPECT_EQ(view.string(), u"");
    for (const UString& text : undone)
        EXPECT_NE(std::find(history.begin(), history.end(), text), history.end()) << "never seen: " << foundation::toUtf8(text);
    // Redo has to arrive at the final text again after a complete walk back.
    while (view.undoManager().canRedo())
        view.redo();
    EXPECT_EQ(view.string(), steps.back().text);
}

// A Return plans the new line's indentation from the lines around the selection only: the text
// it leaves is the one the plan over the whole text (as the line break alone leaves it) gives,
// whatever lies before and after, whichever line ends the text uses.
TEST(CodeTextViewTyping, AReturnIndentsAsThePlanOverTheWholeTextWould)
{
    // A text and the range that Return replaces, counted in UTF-16 units.
    struct Case {
        const char* name;
        UString text;
        int64_t location, length;
    };
    // In the selection case, 8 and 5 cover "\ntwo\n", so the break ends up directly between "{"
    // and "}". The two cases at 6 put the caret just after a CR, once with a tab following and
    // once with the LF of the same line end.
    const Case cases[] = {
        { "between braces mid-program", u"a = 1\n\tfoo = {}\nb = 2\n", 13, 0 },
        { "after an arrow mid-program", u"x\n\tbar ->\ny\n", 9, 0 },
        { "a selection over lines", u"\tone = {\ntwo\n}\nend", 8, 5 },
        { "CR LF lines", u"top\r\n\ta ->\r\nb\r\n", 9, 0 },
        { "right after a lone CR", u"\tx ->\r\ty", 6, 0 },
        { "between CR and LF", u"\tx ->\r\ny", 6, 0 },
        { "at the end of the text", u"first\n\tlast ->", 14, 0 },
        { "at the start", u"\tz = {}", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeViewHarness harness;
        QKCodeTextView& view = harness.text();
        view.setString(c.text);
        view.setSelectedRange(R(c.location, c.length));
        // Builds the text the plan expects: the selection replaced by a bare line break, with the
        // caret just behind it at location + 1.
        UString broken = c.text;
        broken.replace(size_t(c.location), size_t(c.length), u"\n");
        const NewlinePlan plan = planNewline(broken, foundation::Utf16Offset(c.location + 1), view.typingAidSettings());
        UString expected = c.text;
        // The plan comes in two parts around the caret. For "foo = {}" in the session above,
        // beforeCaret is the tab of the new line and afterCaret the break that moves "}" down.
        expected.replace(size_t(c.location), size_t(c.length), u"\n" + plan.beforeCaret + plan.afterCaret);

        view.insertNewline();
        EXPECT_EQ(view.string(), expected);
        // The caret goes after the indentation and before afterCaret, so typing continues on the
        // new line.
        EXPECT_EQ(view.selectedRange(), R(c.location + 1 + int64_t(plan.beforeCaret.size()), 0));
    }
}

TEST(CodeTextViewTyping, AClosingBraceRewriteIsOneUndoableEdit)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    // setString leaves the caret at the end of the text and no undo step behind. The brace typed
    // next therefore lands after the four spaces and is the one step to undo.
    view.setString(u"a = {\n    ");
    view.insertText(u"}");
    EXPECT_EQ(view.string(), u"a = {\n}");
    view.undo();
    EXPECT_EQ(view.string(), u"a = {\n    ") << "one undo restores the line as it was";
}

TEST(CodeTextViewTyping, BackspaceOverAnEmptyPairRemovesBothInOneStep)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    view.insertText(u"(");
    ASSERT_EQ(view.string(), u"()");
    view.deleteBackward();
    EXPECT_EQ(view.string(), u"");
    // Undo brings back the pair, not a lone "(", so both characters belong to a single step.
    view.undo();
    EXPECT_EQ(view.string(), u"()");
}

TEST(CodeTextViewTyping, LineCommandsOverSeveralSelectionsAreOneEdit)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    view.setString(u"a\nb\nc\n");
    // The ranges touch the first and third lines and leave "b" out.
    view.setSelectedRanges({ R(0, 1), R(4, 1) });
    view.commentSelection();
    EXPECT_EQ(view.string(), u"# a\nb\n# c\n");
    // The selections must have moved along with the inserted "# ". In the new text offset 4 is
    // "b", so a range left at its old place would indent the wrong line.
    view.shiftRight();
    EXPECT_EQ(view.string(), u"\t# a\nb\n\t# c\n");
    view.undo();
    EXPECT_EQ(view.string(), u"# a\nb\n# c\n");
    view.undo();
    EXPECT_EQ(view.string(), u"a\nb\nc\n");
}

TEST(CodeTextViewTyping, AWordDeletionOverASelectionDeletesOnlyTheSelection)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    view.setString(u"alpha beta gamma");
    // The range covers "et" in the middle of a word. With a selection, the word command must not
    // reach back to the "b".
    view.setSelectedRange(R(7, 2));
    view.deleteWordBackward();
    EXPECT_EQ(view.string(), u"alpha ba gamma");
    // With an empty selection behind "ba" the command takes back those two letters and leaves both
    // spaces.
    view.setSelectedRange(R(8, 0));
    view.deleteWordBackward();
    EXPECT_EQ(view.string(), u"alpha  gamma");
}

TEST(CodeTextViewEdits, EditedRangeAndLengthDescribeTheLatestEdit)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    Notifications notifications(&view);
    view.setString(u"abcdef");
    EXPECT_EQ(view.editedRange(), R(0, 6));
    EXPECT_EQ(notifications.count(QKCodeTextViewTextDidChangeNotification), 1);
    EXPECT_TRUE(notifications.received.back().userInfo.empty()) << "no user-info after setString";

    view.setSelectedRange(R(2, 2));
    view.insertText(u"XYZ");
    // The range is given in the text after the edit and the length is the signed change: three
    // characters in place of two give (2, 3) and +1. Deleting three leaves an empty range and -3.
    EXPECT_EQ(view.editedRange(), R(2, 3));
    EXPECT_EQ(view.editedLength(), 1);
    view.setSelectedRange(R(0, 3));
    view.deleteBackward();
    EXPECT_EQ(view.editedRange(), R(0, 0));
    EXPECT_EQ(view.editedLength(), -3);
    EXPECT_TRUE(view.editedDate().has_value());
}

TEST(CodeTextViewEdits, TextSetWithoutUndoClearsTheUndoSteps)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    view.insertText(u"x");
    ASSERT_TRUE(view.undoManager().canUndo());
    // Old undo steps hold ranges into the previous text, so loading a new one has to drop them.
    view.setString(u"loaded");
    EXPECT_FALSE(view.undoManager().canUndo());

    view.insertText(u"!");
    ASSERT_TRUE(view.undoManager().canUndo());
    // The last argument chooses whether the change can be undone. With false the step for "!" goes
    // as well; with true, below, the change becomes a named step of its own.
    view.replaceCharactersInRange(R(0, 1), u"L", false);
    EXPECT_EQ(view.string(), u"Loaded!");
    EXPECT_FALSE(view.undoManager().canUndo()) << "a change without undo leaves no step that no longer fits the text";

    view.replaceCharactersInRange(R(0, 1), u"l", true);
    EXPECT_EQ(view.undoManager().undoActionName(), "Content Change");
    view.undo();
    EXPECT_EQ(view.string(), u"Loaded!");

    // In an empty view, a change without undo sets the text.
    view.setString(u"");
    view.replaceCharactersInRange(R(0, 0), u"fresh", false);
    EXPECT_EQ(view.string(), u"fresh");
}

TEST(CodeTextViewCompletion, OpensAfterTypingOnly)
{
    RecordingCompletion completion;
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();

    view.insertText(u"a");
    EXPECT_TRUE(view.hasPendingAutoComplete());
    // Completion starts from a timer, so the main loop has to run before the count rises. The 60
    // seconds are an upper limit for slow machines.
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return completion.completes == 1; }, std::chrono::seconds(60)));

    // Program edits end the pop-up and never open it.
    const int endsBefore = completion.ends;
    view.setString(u"b");
    view.replaceCharactersInRange(R(1, 0), u"c", true);
    EXPECT_FALSE(view.hasPendingAutoComplete());
    // One end for setString and one for the replacement, even though the second could have been
    // undone.
    EXPECT_EQ(completion.ends, endsBefore + 2);

    // A deletion with the pop-up closed does nothing; with it open it completes again.
    view.setSelectedRange(R(2, 0));
    const int endsBeforeDeletion = completion.ends;
    view.deleteBackward();
    EXPECT_FALSE(view.hasPendingAutoComplete());
    EXPECT_EQ(completion.ends, endsBeforeDeletion);
    // Pretends that the pop-up is open; the recorder never changes this flag itself.
    completion.visible = true;
    view.deleteBackward();
    EXPECT_TRUE(view.hasPendingAutoComplete());

    // A negative delay disables the timer.
    view.setAutoCompleteDelay(-1);
    // The deletion above left a completion pending, so false after this keystroke means that the
    // earlier one is gone and no new one was set.
    view.insertText(u"q");
    EXPECT_FALSE(view.hasPendingAutoComplete());
    EXPECT_TRUE(testsupport::drainMainQueue());
}

TEST(CodeTextViewPaste, FilesOfKnownKindsAreAnnouncedInsteadOfPasted)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    Notifications notifications(&view);
    // The upper-case extension must be recognised, and one file of a known kind is enough to stop
    // the text from being pasted; the .txt beside it is not announced.
    appkit::Pasteboard::general().setFilenames({ "/tmp/A.PNG", "/tmp/b.txt" });
    view.paste();
    EXPECT_EQ(notifications.count(QKCodeTextViewPastedImageNotification), 1);
    EXPECT_EQ(notifications.received.front().userInfo["filePath"], "/tmp/A.PNG");
    EXPECT_EQ(view.string(), u"") << "no text is pasted";

    // With no file of a known kind, paste falls back to the string on the pasteboard.
    appkit::Pasteboard::general().setFilenames({ "/tmp/notes.txt" });
    appkit::Pasteboard::general().setString("plain");
    view.paste();
    EXPECT_EQ(view.string(), u"plain");
    appkit::Pasteboard::general().setFilenames({ "/tmp/m.coffee" });
    view.paste();
    EXPECT_EQ(notifications.count(QKCodeTextViewPastedModuleNotification), 1);
    // The general pasteboard is shared, so it is emptied for whatever runs next.
    appkit::Pasteboard::general().clearContents();
}

TEST(CodeTextViewLinks, ModifierShowsLinksAClickDeliversThemAndEditsRemoveThem)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    Notifications notifications(&view);
    view.setString(u"m = require \"foo\"\nimg = 'images/cat.png'\ntxt = 'images/a.txt'\n");
    harness.window.display();

    appkit::Event down;
    down.type = appkit::EventType::FlagsChanged;
    down.modifierFlags = appkit::CommandKeyMask;
    view.flagsChanged(down);
    ASSERT_TRUE(harness.codeView->showActions());
    // Offset 13 is the "f" of foo, the first character inside the quotes.
    const appkit::StorageAttributes module = view.textStorage().attributesAt(foundation::Utf16Offset(13));
    ASSERT_TRUE(module.link);
    EXPECT_EQ(*appkit::textLinkValue<ActionLink>(module.link), (ActionLink { "foo", 0 }));
    EXPECT_EQ(module.underlineStyle, graphics::UnderlineStyle::Single);
    const size_t image = view.string().find(u"images/cat");
    // An image link carries the bare file name without its folder, and 1 where a module link has
    // 0. The .txt path in the same folder gets no link.
    EXPECT_EQ(*appkit::textLinkValue<ActionLink>(view.textStorage().attributesAt(foundation::Utf16Offset(int64_t(image))).link),
              (ActionLink { "cat.png", 1 }));
    EXPECT_FALSE(view.textStorage().attributesAt(foundation::Utf16Offset(int64_t(view.string().find(u"images/a.txt")))).link);
    EXPECT_FALSE(view.undoManager().canUndo()) << "links are no edit";

    std::optional<ActionLink> clicked;
    view.onClickedLink = [&](const ActionLink& link) { clicked = link; };
    // Hands over the link value read from the text. One click must reach both the callback and the
    // notification.
    view.clickedOnLink(module.link, foundation::Utf16Offset(13));
    EXPECT_EQ(clicked, (ActionLink { "foo", 0 }));
    ASSERT_EQ(notifications.count(QKCodeTextViewClickedOnLinkNotification), 1);

    // A character edit takes the painted links off first.
    view.setSelectedRange(R(0, 0));
    // The inserted space moves the "f" from 13 to 14, which is where the link is looked for next.
    // The modifier is still down at this point.
    view.insertText(u" ");
    EXPECT_FALSE(view.textStorage().attributesAt(foundation::Utf16Offset(14)).link);

    appkit::Event up = down;
    up.modifierFlags = 0;
    view.flagsChanged(up);
    EXPECT_FALSE(harness.codeView->showActions());
    // One undo restores the exact text, so painting and removing the links added no steps of their
    // own.
    view.undo();
    EXPECT_EQ(view.string(), u"m = require \"foo\"\nimg = 'images/cat.png'\ntxt = 'images/a.txt'\n");
}

TEST(CodeTextViewLinks, HidingAfterTextShrankClipsToTheText)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    view.setString(u"a = require 'bar'\n\n\n\n");
    QKTextActionsDelegate& actions = *harness.codeView->textActionsDelegate();
    actions.showActionsInTextView(view);
    ASSERT_FALSE(actions.paintedLinks().isNotFound());
    // Cuts the text to 10 characters directly in the storage, bypassing the view's edit path that
    // would take the links off first. The remembered painted range now reaches past the end, since
    // "bar" stood at 13 to 15.
    view.textStorage().replaceCharacters(R(10, view.textStorage().length().value - 10), u"");
    actions.hideActions();
    EXPECT_TRUE(actions.paintedLinks().isNotFound());
    actions.hideActions(); // nothing painted: nothing happens
    EXPECT_EQ(view.string(), u"a = requir");
}

// Goes through window events instead of calling the view, so hit testing and link delivery are
// covered together.
TEST(CodeTextViewLinks, AControlClickOnAModuleNameDeliversItsLink)
{
    CodeViewHarness harness;
    QKCodeTextView& view = harness.text();
    view.setString(u"kit = require 'kit'\n");
    harness.show();
    harness.window.display();
    std::optional<ActionLink> clicked;
    view.onClickedLink = [&](const ActionLink& link) { clicked = link; };

    host::headless::flagsChanged(harness.window, appkit::CommandKeyMask);
    ASSERT_TRUE(harness.codeView->showActions());
    // Offsets 15 to 17 are the kit inside the quotes, not the variable of the same name at the
    // start. The click goes to the middle of that rectangle.
    const graphics::Rect name = harness.windowRect(R(15, 3));
    const graphics::Point at { name.minX() + name.width() / 2, name.minY() + name.height() / 2 };
    host::headless::mouseDown(harness.window, at, 1, appkit::CommandKeyMask);
    host::headless::mouseUp(harness.window, at, 1, appkit::CommandKeyMask);
    EXPECT_EQ(clicked, (ActionLink { "kit", 0 }));
    // Letting go of the modifier takes the links off again, and the text and the undo steps must
    // be untouched by the whole exchange.
    host::headless::flagsChanged(harness.window, 0);
    EXPECT_FALSE(view.textStorage().attributesAt(foundation::Utf16Offset(15)).link);
    EXPECT_EQ(view.string(), u"kit = require 'kit'\n");
    EXPECT_FALSE(view.undoManager().canUndo());
}
