// The edited state on its own: which texts count as clean, and that the listener hears only the
// changes between edited and clean (the window redraws its title on each one).

#include "app/document/DocumentEditedState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using foundation::fromUtf8;

struct EditedStateRecorder {
    std::vector<bool> heard;
    app::DocumentEditedState state { [this](bool edited) { heard.push_back(edited); } };
};

TEST(DocumentEditedState, TextBackAtTheSavedTextIsCleanWhateverTheWayThere)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        bool edited;
        std::vector<bool> heard;
    };
    const Case cases[] = {
        { "one edit", { "ab" }, true, { true } },
        { "many edits are heard once", { "ab", "abc", "abcd" }, true, { true } },
        { "typed and undone", { "ab", "a" }, false, { true, false } },
        { "undone past the save point and edited again", { "", "x" }, true, { true } },
        { "the same text again after leaving it", { "ab", "a", "ac", "a" }, false, { true, false, true, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditedStateRecorder recorder;
        recorder.state.noteSaved(fromUtf8("a"));
        for (const std::string& text : c.texts)
            recorder.state.textDidChange(fromUtf8(text));
        EXPECT_EQ(recorder.state.isEdited(), c.edited);
        EXPECT_EQ(recorder.heard, c.heard);
    }
}

TEST(DocumentEditedState, WithoutASavedTextEveryChangeCountsEvenToEmpty)
{
    EditedStateRecorder recorder;
    recorder.state.noteSaved(std::nullopt);
    recorder.state.textDidChange(fromUtf8(""));
    EXPECT_TRUE(recorder.state.isEdited());
    recorder.state.noteSaved(fromUtf8(""));
    EXPECT_FALSE(recorder.state.isEdited());
    EXPECT_EQ(recorder.heard, (std::vector<bool> { true, false }));
}

TEST(DocumentEditedState, TextAnotherProgramWroteIsCleanOnceTheEditorHoldsIt)
{
    EditedStateRecorder recorder;
    recorder.state.noteSaved(fromUtf8("a"));
    recorder.state.textDidChange(fromUtf8("typed"));
    recorder.state.noteFileText(fromUtf8("outside"));
    // The file moved on; the editor still shows the user's text.
    EXPECT_TRUE(recorder.state.isEdited());
    recorder.state.textDidChange(fromUtf8("outside"));
    EXPECT_FALSE(recorder.state.isEdited());
    // The old saved text no longer counts as clean.
    recorder.state.textDidChange(fromUtf8("a"));
    EXPECT_TRUE(recorder.state.isEdited());
}

TEST(DocumentEditedState, MarkingCleanTwiceIsHeardOnce)
{
    EditedStateRecorder recorder;
    recorder.state.noteEdited();
    recorder.state.noteEdited();
    EXPECT_EQ(recorder.state.changeCount(), 2);
    recorder.state.markClean();
    recorder.state.markClean();
    EXPECT_EQ(recorder.heard, (std::vector<bool> { true, false }));
}

} // namespace
