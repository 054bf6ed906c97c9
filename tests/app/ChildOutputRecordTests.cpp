/*
 * Exercises a bounded record of a child's output. Lines are appended in order; the early ones fill
 * a head that is never evicted, later ones a tail that gives up its oldest lines. When lines were
 * lost, the text shows a note with their count between the two parts.
 */
#include "app/process/ChildOutputRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using app::ChildOutputRecord;

TEST(ChildOutputRecord, KeepsTheHeadToTheFirstObjectAndTheLatestLinesBetweenThemTheCountDropped)
{
    struct Line {
        std::string text;
        bool isObject = false;
    };
    struct Case {
        const char* name;
        // Head limit first, then tail limit, in bytes. With { 4, 4 }, "1\n" and "2\n" fill the
        // head; "3\n" and "4\n" fill the tail, and "5\n" pushes out "3\n", so one line is dropped.
        ChildOutputRecord::Limits limits;
        std::vector<Line> lines;
        std::string text;
        size_t dropped;
    } cases[] = {
        { "everything fits", { 100, 100 }, { { "a\n" }, { "{}\n", true }, { "b\n" } }, "a\n{}\nb\n", 0 },
        { "the head ends at the first object",
          { 100, 4 },
          { { "start\n" }, { "{\"signal\":\"ready\"}\n", true }, { "1\n" }, { "2\n" }, { "3\n" }, { "{\"x\":1}\n", true }, { "4\n" } },
          "start\n{\"signal\":\"ready\"}\n[4 lines dropped]\n4\n", 4 },
        { "without an object the head ends when full",
          { 4, 4 },
          { { "1\n" }, { "2\n" }, { "3\n" }, { "4\n" }, { "5\n" } },
          "1\n2\n[1 line dropped]\n4\n5\n", 1 },
        { "a line longer than the whole tail is dropped",
          { 0, 5 },
          { { "aaaaaaaaaa\n" } },
          "[1 line dropped]\n", 1 },
        { "an object past a full head goes to the tail",
          { 3, 100 },
          { { "ab\n" }, { "{}\n", true }, { "c\n" } },
          "ab\n{}\nc\n", 0 },
    };
    for (const Case& c : cases) {
        ChildOutputRecord record(c.limits);
        for (const Line& line : c.lines)
            record.append(line.text, line.isObject);
        EXPECT_EQ(record.text(), c.text) << c.name;
        EXPECT_EQ(record.droppedLines(), c.dropped) << c.name;
    }
}

TEST(ChildOutputRecord, StaysWithinItsBoundsForAnyAmountOfOutput)
{
    ChildOutputRecord record({ 1024, 4096 });
    record.append("{\"signal\":\"ready\"}\n", true);
    for (int index = 0; index < 200000; ++index) {
        record.append("127.0.0.1 GET /" + std::to_string(index) + " 200\n", false);
        if (index % 50000 == 0) {
            // The extra 64 bytes leave room for the note about dropped lines.
            EXPECT_LE(record.text().size(), 1024u + 4096u + 64u) << index;
        }
    }
    const std::string& text = record.text();
    EXPECT_LE(text.size(), 1024u + 4096u + 64u);
    EXPECT_EQ(text.rfind("{\"signal\":\"ready\"}\n", 0), 0u);
    EXPECT_NE(text.find(ChildOutputRecord::droppedLinesNote(record.droppedLines())), std::string::npos);
    EXPECT_TRUE(text.ends_with("127.0.0.1 GET /199999 200\n"));
    // Each line takes at least 21 bytes, so a tail of 4096 holds fewer than 200 of the 200000.
    EXPECT_GT(record.droppedLines(), 190000u);
}
