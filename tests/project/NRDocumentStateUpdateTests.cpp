/*
 * Checks how document state updates are built, and how they travel from poster to observer. The
 * factory functions turn a reported position into a stored index, each kind with its own offset,
 * and hold the result within zero and the largest 64-bit value. A posted update goes through the
 * default notification center and is read back from the notification, which gives nothing when it
 * does not carry a real update record. The delivery test relies on observers being called during
 * the post, since it checks what arrived without running a main loop.
 */
#include "project/NRDocumentStateUpdate.h"

#include <gtest/gtest.h>

#include <climits>

using namespace app;

TEST(NRDocumentStateUpdate, ReportsAsThePreviewMakesThem)
{
    auto ok = NRDocumentStateUpdate::success(0.012, 9);
    EXPECT_FALSE(ok.isError());
    EXPECT_FALSE(ok.type.has_value());
    EXPECT_FALSE(ok.message.has_value());
    EXPECT_EQ(ok.clientCodeId, 9u);

    auto syntax = NRDocumentStateUpdate::syntaxError("unexpected ,", 4, 7);
    EXPECT_TRUE(syntax.isError());
    EXPECT_EQ(syntax.type, "syntax");
    EXPECT_EQ(syntax.lineIndex.value, 5);
    EXPECT_EQ(syntax.columnIndex.value, 8);
    EXPECT_FALSE(syntax.duration.has_value());

    auto runtime = NRDocumentStateUpdate::runtimeError("x is not defined", 3, 10);
    EXPECT_EQ(runtime.type, "runtime");
    EXPECT_EQ(runtime.lineIndex.value, 2);
    EXPECT_EQ(runtime.columnIndex.value, 9);
}

TEST(NRDocumentStateUpdate, PositionsNeverWrapBelowZero)
{
    struct Case {
        int64_t line, column;
        // Subtracting one would take 0 to -1 and would overflow at INT64_MIN, so both must end at
        // 0. The pair 1, 1 reaches 0 by plain subtraction and marks the edge of the range.
        int64_t expectedLine, expectedColumn;
    } runtimeCases[] = { { 0, 0, 0, 0 }, { -5, -1, 0, 0 }, { INT64_MIN, INT64_MIN, 0, 0 }, { 1, 1, 0, 0 } };
    for (const Case& c : runtimeCases) {
        auto update = NRDocumentStateUpdate::runtimeError("m", c.line, c.column);
        EXPECT_EQ(update.lineIndex.value, c.expectedLine) << c.line;
        EXPECT_EQ(update.columnIndex.value, c.expectedColumn) << c.column;
    }
    auto missing = NRDocumentStateUpdate::syntaxError("m", -1, -1); // the missing position
    EXPECT_EQ(missing.lineIndex.value, 0);
    // Adding one to INT64_MAX would overflow, so the line stays at the maximum, while column -7
    // becomes -6 and is raised to 0.
    auto huge = NRDocumentStateUpdate::syntaxError("m", INT64_MAX, -7);
    EXPECT_EQ(huge.lineIndex.value, INT64_MAX);
    EXPECT_EQ(huge.columnIndex.value, 0);
    EXPECT_EQ(NRDocumentStateUpdate::moduleError("m", -3).lineIndex.value, 0);
}

TEST(NRDocumentStateUpdate, ModuleMessagesAreShortenedWhenTheyHaveSeveralLines)
{
    EXPECT_EQ(NRDocumentStateUpdate::moduleError("boom", 0).message, "ModuleBuildError: boom");
    // With several lines, the path in the first is cut to the file name, the second is quoted with
    // its indentation kept, and the caret line is dropped.
    EXPECT_EQ(NRDocumentStateUpdate::moduleError("/p/modules/a.coffee:3:1: error: unexpected ,\n  x = ,\n  ^", 2).message,
              "ModuleBuildError: a.coffee:3:1: error: unexpected , near '  x = ,'");
}

TEST(NRDocumentStateUpdate, TravelsInTheNotificationUnderUpdate)
{
    // Only the address matters: it identifies the sender that the observer is registered for.
    int document = 0;
    std::vector<NRDocumentStateUpdate> received;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The callback writes to received by reference. The scoped observer is declared after the
    // vector and so is destroyed before it.
    foundation::ScopedObserver observer(center, center.addObserver(NRDocumentStateUpdateNotification, &document, [&](const foundation::Notification& note) {
        if (auto update = NRDocumentStateUpdate::fromNotification(note))
            received.push_back(*update);
    }));
    NRDocumentStateUpdate::syntaxError("bad", 1, 2).post(&document);
    NRDocumentStateUpdate::success(0.5, 7).post(&document);
    // Positions beyond what JSON numbers hold exactly arrive as they were made.
    NRDocumentStateUpdate::syntaxError("far", INT64_MAX - 1, INT64_MAX).post(&document);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].message, "bad");
    EXPECT_EQ(received[0].lineIndex.value, 2);
    EXPECT_EQ(received[0].columnIndex.value, 3);
    EXPECT_TRUE(received[0].isError());
    EXPECT_EQ(received[1].duration, 0.5);
    EXPECT_EQ(received[1].clientCodeId, 7u);
    EXPECT_FALSE(received[1].type.has_value());
    EXPECT_FALSE(received[1].message.has_value());
    // INT64_MAX - 1 plus one gives INT64_MAX, and the column is already held there. A double has
    // 53 bits of precision and could not carry such values exactly.
    EXPECT_EQ(received[2].lineIndex.value, INT64_MAX);
    EXPECT_EQ(received[2].columnIndex.value, INT64_MAX);

    // Any state but the error state is a success for a consumer.
    NRDocumentStateUpdate other;
    other.state = "whatever";
    EXPECT_FALSE(other.isError());

    // Only the record under "update" is a report: neither a notification without one nor JSON data
    // that looks like one.
    EXPECT_FALSE(NRDocumentStateUpdate::fromNotification(foundation::Notification { "x", nullptr, foundation::Json::object(), {} }).has_value());
    // The name and the sender are right and only the place is wrong: the data sits in the JSON
    // part instead of among the user objects.
    const foundation::Json lookalike { { "update", { { "state", NRDocumentStateError }, { "lineIndex", 3 } } } };
    EXPECT_FALSE(NRDocumentStateUpdate::fromNotification(foundation::Notification { NRDocumentStateUpdateNotification, &document, lookalike, {} }).has_value());
    foundation::Notification otherRecord { NRDocumentStateUpdateNotification, &document, foundation::Json::object(), {} };
    // Here the key is in the right place but holds a string, so the type of the stored object has
    // to be checked as well as its key.
    otherRecord.userObjects.emplace("update", std::string("NRDocumentStateError"));
    EXPECT_FALSE(NRDocumentStateUpdate::fromNotification(otherRecord).has_value());
}
