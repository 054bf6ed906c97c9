/*
 * Exercises the undo manager through a small value that registers the reverse of each change.
 * Undoing runs that reverse through the same setter, which registers again, and this is how a redo
 * step comes about. The tests cover grouping, step names, step identifiers and switched-off
 * registration.
 */
#include "platform/foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <string>

using foundation::UndoManager;

namespace {

// A value whose every change registers the change back, as a document does.
struct Value {
    UndoManager& undo;
    std::string text;
    void set(std::string next)
    {
        // The old text is copied into the closure because the member is overwritten right after.
        // The closure also holds this, so the value must stay at its address while the manager
        // keeps the step.
        std::string previous = text;
        undo.registerUndo([this, previous] { set(previous); });
        text = std::move(next);
    }
};

} // namespace

TEST(UndoManager, GroupsUndoAsOneStepAndRedoUnderTheSameName)
{
    UndoManager undo;
    Value value { undo, "a" };
    value.set("b");
    undo.setActionName("First");
    undo.beginUndoGrouping();
    value.set("c");
    undo.beginUndoGrouping(); // nested: still one step
    value.set("d");
    undo.endUndoGrouping();
    undo.setActionName("Second");
    EXPECT_FALSE(undo.canUndo()) << "not while a group is open";
    undo.endUndoGrouping();
    // Setting "b" is one step, and the outer group with "c" and "d" is the other.
    EXPECT_EQ(undo.undoCount(), 2u);
    EXPECT_EQ(undo.undoActionName(), "Second");

    undo.undo();
    EXPECT_EQ(value.text, "b") << "the whole group, last action first";
    EXPECT_EQ(undo.redoActionName(), "Second");
    EXPECT_EQ(undo.undoActionName(), "First");
    undo.undo();
    EXPECT_EQ(value.text, "a");
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    undo.redo();
    EXPECT_EQ(value.text, "d");
    EXPECT_EQ(undo.undoActionName(), "Second");
    EXPECT_FALSE(undo.canRedo());

    // A new change after an undo drops what could be redone.
    undo.undo();
    value.set("x");
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(value.text, "b");
}

TEST(UndoManager, EmptyGroupsLeaveNoStepAndDisabledRegistrationIsDropped)
{
    UndoManager undo;
    Value value { undo, "a" };
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    EXPECT_FALSE(undo.canUndo());
    undo.disableUndoRegistration();
    // The text still changes to "b"; only the way back is not recorded.
    value.set("b");
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.canUndo());
    value.set("c");
    // Zero is the answer when there is nothing to undo, so a real step must have another number.
    const uint64_t step = undo.latestUndoGroupIdentifier();
    EXPECT_NE(step, 0u);
    value.set("d");
    EXPECT_NE(undo.latestUndoGroupIdentifier(), step) << "each step has its own identity";
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.latestUndoGroupIdentifier(), 0u);
}
