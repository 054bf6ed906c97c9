#include "platform/dispatch/Queue.h"
#include "platform/foundation/JsonPieces.h"

#include "platform/NestedJsonText.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using foundation::Json;
using foundation::kJsonNestingLimit;
using foundation::parseJson;
using foundation::parseJsonInPieces;
using foundation::parseLargeJson;

namespace {

// A document shaped like a compile answer: a large object holding a tree of nodes, a long array of
// lines with nulls among them, and strings that hold brackets, commas, colons and escapes.
std::string answerLikeText(int nodes)
{
    std::string tree = "{\"type\":\"Block\",\"expressions\":[";
    for (int i = 0; i < nodes; ++i) {
        if (i)
            tree += ',';
        tree += "{\"type\":\"Value\",\"location\":\"" + std::to_string(i) + ":0-" + std::to_string(i) + ":9\",\"data\":\"[{,:\\\"\\\\}]\","
            "\"base\":{\"type\":\"Literal\",\"children\":[]},\"children\":[\"base\"]}";
    }
    tree += "],\"children\":[\"expressions\"]}";
    std::string lines = "[";
    for (int i = 0; i < nodes; ++i)
        lines += std::string(i ? "," : "") + (i % 3 ? "null" : "{\"columns\":[null,{\"sourceLine\":" + std::to_string(i) + ",\"sourceColumn\":2}]}");
    lines += "]";
    return " {\"js\":\"a = [1, {b: 2}]\",\n \"ast\":" + tree + ",\"sourceMap\":{\"lines\":" + lines + "},\"info\":{}} \n";
}

} // namespace

// Whatever the piece size, the answer is the one of the plain parser: the same value for a JSON
// text, none for anything else.
TEST(JsonPieces, AnswersAsThePlainParserForEveryPieceSize)
{
    const std::string answer = answerLikeText(200);
    const std::string texts[] = {
        answer,
        "[1, 2, [3, 4, [5, 6]], {\"a\": [7, 8], \"b\": {\"c\": 9}}, \"x\"]",
        "{\"k\" : {\"inner\" : [1,2,3]} , \"l\" :[ ] ,\"m\":{ }}",
        // Duplicate keys: the last one wins, in one piece or across pieces.
        "{\"a\": [1, 2, 3], \"b\": 0, \"a\": {\"again\": [4, 5, 6]}}",
        "[\"[\", \"]\", \"{\", \"\\\"]\", \"\\\\\", \"\\\\\\\"\", \",\", \":\"]",
        "{\"key with \\\" quote\": [1, 2, 3, 4], \"\\u0041\": [5, 6, 7, 8]}",
        "  [  ]  ",
        "[" + std::string(100, ' ') + "]",
        nestedJsonArrays(kJsonNestingLimit, "1"),
        // Not JSON: the glue between elements, and what stands around the top value.
        "[1,,2]",
        "[1, 2,]",
        "[,1]",
        "[[1, 2, 3], ]",
        "{\"a\": [1, 2, 3],}",
        "{\"a\" [1, 2, 3]}",
        "{\"a\": [1, 2, 3] 4}",
        "{\"a\": [1, 2, 3], \"b\" 4}",
        "{\"a\": [1, 2, 3], b: 4}",
        "{[1, 2, 3]: 4}",
        "{1: [1, 2, 3]}",
        "[[1, 2, 3] [4]]",
        "[1, 2, 3] x",
        "x [1, 2, 3]",
        "[1, 2, 3] [4]",
        "[1, 2, 3}",
        "{\"a\": [1, 2, 3]]",
        "[1, 2, [3, 4]",
        "[\"unclosed string, 1, 2]",
        "[\"tab\tinside\", [1, 2, 3]]",
        "[tru, [1, 2, 3]]",
        nestedJsonArrays(kJsonNestingLimit + 1),
        "{\"a\":" + nestedJsonArrays(kJsonNestingLimit) + "}",
        // Not an array or object at the top: read whole.
        "42",
        "\"[1, 2]\"",
        "",
        "   ",
    };
    for (const std::string& text : texts) {
        const std::optional<Json> expected = parseJson(text);
        for (size_t pieceSize : { 1, 2, 5, 16, 100, 100000 }) {
            const std::optional<Json> read = parseJsonInPieces(text, pieceSize);
            ASSERT_EQ(read.has_value(), expected.has_value()) << text.substr(0, 80) << " in pieces of " << pieceSize;
            if (expected) {
                EXPECT_EQ(*read, *expected) << text.substr(0, 80) << " in pieces of " << pieceSize;
            }
        }
    }
}

TEST(JsonPieces, ReadsALongTextInPiecesAsAWhole)
{
    const std::string text = answerLikeText(3000);
    ASSERT_GE(text.size(), foundation::kJsonPiecesThreshold);
    const std::optional<Json> expected = parseJson(text);
    ASSERT_TRUE(expected);
    const std::optional<Json> read = parseLargeJson(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *expected);

    // One broken element deep inside: refused, as by the plain parser.
    std::string broken = text;
    broken.replace(broken.rfind("\"sourceColumn\":2"), 16, "\"sourceColumn\":-");
    EXPECT_FALSE(parseJson(broken));
    EXPECT_FALSE(parseLargeJson(broken));
}

// The calling thread parses pieces itself: with every worker of the global queue held up, and
// when called from one of those workers, the read still finishes.
TEST(JsonPieces, FinishesWhileEveryWorkerIsBusy)
{
    const std::string text = answerLikeText(300);
    const std::optional<Json> expected = parseJson(text);
    ASSERT_TRUE(expected);

    std::mutex mutex;
    std::condition_variable changed;
    unsigned holding = 0;
    unsigned left = 0;
    bool release = false;
    const unsigned width = dispatch::globalQueueWidth();
    // All workers but one wait; the last one reads the text.
    for (unsigned i = 0; i + 1 < width; ++i) {
        dispatch::globalQueue().async([&] {
            std::unique_lock lock(mutex);
            ++holding;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            ++left;
            changed.notify_all();
        });
    }
    std::optional<Json> readOnWorker;
    bool finished = false;
    dispatch::globalQueue().async([&] {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return holding + 1 == width; });
        }
        std::optional<Json> read = parseJsonInPieces(text, 64);
        std::lock_guard lock(mutex);
        readOnWorker = std::move(read);
        finished = true;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished; }));
    }
    // The main thread reads too while the workers are still held.
    const std::optional<Json> readOnMain = parseJsonInPieces(text, 64);
    {
        std::unique_lock lock(mutex);
        release = true;
        changed.notify_all();
        // The held blocks use this function's locals until they have left.
        changed.wait(lock, [&] { return left + 1 == width; });
    }
    ASSERT_TRUE(readOnWorker);
    ASSERT_TRUE(readOnMain);
    EXPECT_EQ(*readOnWorker, *expected);
    EXPECT_EQ(*readOnMain, *expected);
}
