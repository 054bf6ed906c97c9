#include "app/ChildOutputLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using app::feedChildOutputLines;

TEST(ChildOutputLines, LinesCutByReadsArriveWholeAndTheTailWaits)
{
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> lines;
        std::string heldBack;
    } cases[] = {
        { "one read", { "a\nb\n" }, { "a", "b" }, "" },
        { "line cut by a read", { "ab", "c\nd" }, { "abc" }, "d" },
        // "é" is two bytes; the read boundary falls between them.
        { "character cut by a read", { "caf\xc3", "\xa9\n" }, { "caf\xc3\xa9" }, "" },
        { "empty lines kept", { "\n\n", "x\n" }, { "", "", "x" }, "" },
        { "no line feed at all", { "abc", "def" }, {}, "abcdef" },
        { "NUL bytes are bytes", { std::string("a\0b\n", 4) }, { std::string("a\0b", 3) }, "" },
    };
    for (const Case& c : cases) {
        std::string pending;
        std::vector<std::string> lines;
        for (const std::string& read : c.reads)
            EXPECT_TRUE(feedChildOutputLines(pending, read, [&](std::string_view line) {
                lines.emplace_back(line);
                return true;
            })) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(pending, c.heldBack) << c.name;
    }
}

TEST(ChildOutputLines, AReceiverThatGoesAwayStopsDeliveryAndDropsTheRest)
{
    std::string pending = "zero";
    std::vector<std::string> lines;
    const bool open = feedChildOutputLines(pending, "\none\ntwo\nthree\ntail", [&](std::string_view line) {
        lines.emplace_back(line);
        return lines.size() < 2;
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(lines, (std::vector<std::string> { "zero", "one" }));
    EXPECT_EQ(pending, "");
}
