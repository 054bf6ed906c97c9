// Inserting a chosen completion over the partial word: one undoable user change through the edit
// path, nothing at all when the range already holds the word (a cancel writing the typed word back),
// and ranges outside the text clamped to it.

#include "TextViewHarness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace texttest;
using foundation::Range;
using foundation::UString;
using foundation::Utf16Offset;

TEST(TextViewCompletionInsert, TheWordReplacesTheRangeAsOneUndoableChangeAfterTheTyping)
{
    TextViewHarness harness(u"layer = 1\n");
    RecordingTextView& view = *harness.view;
    // The first line is ten characters with its newline, so typing starts at 10 and the "op" of
    // "layer.op" lies at 16 to 18.
    view.setSelectedRange(R(10, 0));
    type(view, u"layer.op");
    foundation::UndoManager& undo = view.undoManager();
    const size_t stepsBefore = undo.undoCount();
    // Cleared after the typing, so that the log compared below holds only what the insertion
    // causes.
    view.log.clear();

    view.insertCompletion(u"opacity", R(16, 2), 0, true);
    EXPECT_EQ(harness.text(), u"layer = 1\nlayer.opacity");
    EXPECT_EQ(view.selectedRange(), R(23, 0)) << "the caret follows the word";
    EXPECT_EQ(view.log, (std::vector<std::string> { "shouldChange", "didChangeText", "textDidChange", "selection" }));
    EXPECT_EQ(undo.undoCount(), stepsBefore + 1) << "a step of its own, not merged into the typing";

    // The first undo brings back the partial word, the second takes away all of the typing, which
    // was a single step; two redos replay both in order.
    view.undo();
    EXPECT_EQ(harness.text(), u"layer = 1\nlayer.op");
    view.undo();
    EXPECT_EQ(harness.text(), u"layer = 1\n");
    view.redo();
    view.redo();
    EXPECT_EQ(harness.text(), u"layer = 1\nlayer.opacity");
}

TEST(TextViewCompletionInsert, TheSameWordOverItselfWritesNothingAndLeavesNoStep)
{
    TextViewHarness harness(u"x = lay");
    RecordingTextView& view = *harness.view;
    view.setSelectedRange(R(7, 0));
    const size_t steps = view.undoManager().undoCount();
    // Placing the caret may log a selection change, so the log is emptied before the call under
    // test.
    view.log.clear();
    view.insertCompletion(u"lay", R(4, 3), 23, false);
    EXPECT_EQ(harness.text(), u"x = lay");
    EXPECT_EQ(view.undoManager().undoCount(), steps);
    EXPECT_TRUE(view.log.empty()) << "no change was announced";

    // A delegate that refuses the change keeps the text as it was.
    harness.delegate->allowChanges = false;
    // "layer" differs from the "lay" in the range, so this call is not skipped as an equal word
    // and does depend on the delegate's answer.
    view.insertCompletion(u"layer", R(4, 3), 0, true);
    EXPECT_EQ(harness.text(), u"x = lay");
}

TEST(TextViewCompletionInsert, RangesOutsideTheTextAreClampedToIt)
{
    struct Case {
        const char* name;
        Range range;
        std::u16string expected;
    };
    // Both ends are clamped: -3 with length 5 ends at 2, so only "ab" is replaced. A negative
    // length counts as empty and inserts at 2, and a range that is not found appends. In the last
    // case location plus length does not fit in 64 bits, so the end cannot be found by plain
    // addition.
    const Case cases[] = {
        { "inside", R(2, 2), u"abWORDef" },
        { "running past the end", R(4, 50), u"abcdWORD" },
        { "starting past the end", R(40, 3), u"abcdefWORD" },
        { "not found", Range::notFound(), u"abcdefWORD" },
        { "not found with a length", Range { foundation::kNotFound, Utf16Offset(5) }, u"abcdefWORD" },
        { "negative location", Range { Utf16Offset(-3), Utf16Offset(5) }, u"WORDcdef" },
        { "negative length", Range { Utf16Offset(2), Utf16Offset(-4) }, u"abWORDcdef" },
        { "huge length", Range { Utf16Offset(1), Utf16Offset(std::numeric_limits<int64_t>::max()) }, u"aWORD" },
    };
    for (const Case& c : cases) {
        TextViewHarness harness(u"abcdef");
        harness.view->insertCompletion(u"WORD", c.range, 0, true);
        EXPECT_EQ(harness.text(), c.expected) << c.name;
    }
}
