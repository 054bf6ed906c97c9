/*
 * Covers the two steps that turn a child's raw output into lines. The first joins successive reads
 * and hands each complete line, without its line feed, to a receiver; bytes after the last line
 * feed wait in `pending`, which the caller owns and must pass again with the next read. The second
 * takes one such line and answers text, text with a parsed object, or nothing.
 */
#include "app/process/ChildOutputLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using app::feedChildOutputLines;
using app::readChildOutputLine;
using foundation::Json;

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
        // Lives across all reads of a case: "ab" is held back, "c\nd" completes "abc", and "d"
        // stays behind.
        std::string pending;
        std::vector<std::string> lines;
        for (const std::string& read : c.reads)
            EXPECT_TRUE(feedChildOutputLines(pending, read, [&](std::string_view line) {
                // Copies the bytes, since the view is only used during the call while the
                // comparison comes after it.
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
    // "zero" is completed by the leading line feed. On "one" the receiver holds two lines and
    // answers false, so "two", "three" and the unfinished "tail" are discarded.
    const bool open = feedChildOutputLines(pending, "\none\ntwo\nthree\ntail", [&](std::string_view line) {
        lines.emplace_back(line);
        return lines.size() < 2;
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(lines, (std::vector<std::string> { "zero", "one" }));
    EXPECT_EQ(pending, "");
}

TEST(ChildOutputLines, ALineIsTextOrAnObjectAndNulBytesDoNotCutIt)
{
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    // One level short of the limit, because the object wrapped around it below adds the last one.
    const std::string limit = std::string(foundation::kJsonNestingLimit - 1, '[') + std::string(foundation::kJsonNestingLimit - 1, ']');
    struct Case {
        const char* name;
        std::string line;
        std::optional<std::string> text; // none: dropped
        std::optional<Json> object;
    } cases[] = {
        { "plain", "hello", "hello", std::nullopt },
        { "object", R"({"signal":"ready"})", R"({"signal":"ready"})", Json { { "signal", "ready" } } },
        { "array is text", "[1]", "[1]", std::nullopt },
        { "broken object is text", "{broken", "{broken", std::nullopt },
        { "NUL inside", std::string("a\0b\0", 4), "a\uFFFDb\uFFFD", std::nullopt },
        { "NUL only", std::string(1, '\0'), "\uFFFD", std::nullopt },
        { "not UTF-8", "a\xff", std::nullopt, std::nullopt },
        { "nested too deeply is text", "{\"a\":" + deep + "}", "{\"a\":" + deep + "}", std::nullopt },
        // The object itself is one level: its member may have every other level of the limit.
        { "nested to the limit", "{\"a\":" + limit + "}", "{\"a\":" + limit + "}", Json::parse("{\"a\":" + limit + "}") },
    };
    for (const Case& c : cases) {
        std::optional<app::ChildOutputLine> read = readChildOutputLine(c.line);
        // Must stop the test on a mismatch: below, `c.text` is dereferenced, which is undefined
        // when it is empty.
        ASSERT_EQ(read.has_value(), c.text.has_value()) << c.name;
        if (!read)
            continue;
        // The text is kept as received even when the line also parses as an object.
        EXPECT_EQ(read->text, *c.text) << c.name;
        EXPECT_EQ(read->object, c.object) << c.name;
    }
}
