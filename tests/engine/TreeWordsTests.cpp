// The reader of a syntax tree handed over as words and strings: what it makes of every part of the
// layout, and that broken words give no tree instead of a wrong one or a crash.
#include "engine/TreeWords.h"

#include <gtest/gtest.h>

using engine::TreeWords;
using engine::readTreeWords;
using foundation::Json;

namespace {

// A Block whose "expressions" hold a Value typed by path and expected type, a null, and a nested
// array with a Literal located by text; the Block's "then" is a node child listed after the array
// in the compiler's order, and an Op carries data that is no string.
TreeWords sampleTree()
{
    TreeWords tree;
    tree.strings = { "Block", "expressions", "Value", "#1", "@Layer", "?", "Literal", "x", "1:2-3:4 as written", "then", "Op",
                     R"({"op":"+"})", "base" };
    tree.words = {
        0, 0, 0, 9, 40, -1, -1, 2,          // Block at 0:0-9:40, no data, no type hash, two children
        1, -2, 3,                           //   expressions: an array of three
        2, 1, 0, 1, 5, -3, 2, 3, 5, 4, 3, 1, //     Value at 1:0-1:5, path ["#1", "?"], expected "@Layer", typed "#1"
        12, 6, 1, 0, 1, 0, -2, 7, -1, 0,    //       base: Literal "x" at 1:0-1:0
        -1,                                 //     null
        -2, 1,                              //     an array of one
        6, -2, 8, 0, 0, -1, -1, 0,          //       Literal located by its text, no data, no children
        9, 10, 2, 1, 2, 3, -4, 11, -1, 0,   //   then: an Op at 2:1-2:3 with JSON data
    };
    return tree;
}

TEST(TreeWords, ReadsNodesArraysDataAndLocations)
{
    std::optional<Json> tree = readTreeWords(sampleTree(), 2);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(*tree, Json::parse(R"({
        "type": "Block", "location": "0:0-9:40", "children": ["then", "expressions"],
        "expressions": [
            {"type": "Value", "location": "1:0-1:5", "typeHash": "#1", "children": ["base"],
             "data": {"typePath": ["#1", "?"], "expectedType": "@Layer"},
             "base": {"type": "Literal", "location": "1:0-1:0", "data": "x", "children": []}},
            null,
            [{"type": "Literal", "location": "1:2-3:4 as written", "children": []}]
        ],
        "then": {"type": "Op", "location": "2:1-2:3", "data": {"op": "+"}, "children": []}
    })"));
}

// A Value typed by its path alone or its expected type alone has only that member.
TEST(TreeWords, TypingWithOnePartHasOnlyThatMember)
{
    TreeWords pathOnly { { 0, 0, 0, 0, 0, -3, 1, 1, -1, -1, 0 }, { "Value", "#2" } };
    TreeWords expectedOnly { { 0, 0, 0, 0, 0, -3, -1, 1, -1, 0 }, { "Value", "#2" } };
    EXPECT_EQ(readTreeWords(pathOnly, 2).value_or(Json()), Json::parse(R"({"type": "Value", "location": "0:0-0:0", "children": [],
        "data": {"typePath": ["#2"]}})"));
    EXPECT_EQ(readTreeWords(expectedOnly, 2).value_or(Json()), Json::parse(R"({"type": "Value", "location": "0:0-0:0", "children": [],
        "data": {"expectedType": "#2"}})"));
}

// A location's text has every number in full, the largest a word holds included.
TEST(TreeWords, LocationsOfEveryWidthReadInFull)
{
    const std::pair<std::vector<int32_t>, const char*> cases[] = {
        { { 0, 0, 0, 0 }, "0:0-0:0" },
        { { 12, 345, 6789, 10 }, "12:345-6789:10" },
        { { 2147483647, 2147483647, 2147483647, 2147483647 }, "2147483647:2147483647-2147483647:2147483647" },
    };
    for (const auto& [location, text] : cases) {
        TreeWords tree { { 0, location[0], location[1], location[2], location[3], -1, -1, 0 }, { "Block" } };
        EXPECT_EQ(readTreeWords(tree, 2).value_or(Json()), Json({ { "type", "Block" }, { "location", text }, { "children", Json::array() } }))
            << text;
    }
}

TEST(TreeWords, BrokenWordsGiveNoTree)
{
    const TreeWords sample = sampleTree();
    // Cut short anywhere.
    for (size_t length = 0; length < sample.words.size(); ++length) {
        TreeWords cut = sample;
        cut.words.resize(length);
        EXPECT_FALSE(readTreeWords(cut, 2).has_value()) << "cut to " << length << " words";
    }
    struct Case {
        const char* what;
        std::vector<int32_t> words;
    };
    const Case cases[] = {
        { "a null root", { -1 } },
        { "an array root", { -2, 0 } },
        { "a type past the strings", { 7, 0, 0, 0, 0, -1, -1, 0 } },
        { "a child name past the strings", { 0, 0, 0, 0, 0, -1, -1, 1, 9, -1 } },
        { "a negative child count", { 0, 0, 0, 0, 0, -1, -1, -1 } },
        { "a child count past the words", { 0, 0, 0, 0, 0, -1, -1, 1000000 } },
        { "an array count past the words", { 0, 0, 0, 0, 0, -1, -1, 1, 0, -2, 2000000000 } },
        { "a location never written", { 0, -1, 0, 0, 0, -1, -1, 0 } },
        { "a negative column", { 0, 0, -5, 0, 0, -1, -1, 0 } },
        { "a location text past the strings", { 0, -2, 9, 0, 0, -1, -1, 0 } },
        { "an unknown kind of data", { 0, 0, 0, 0, 0, -7, -1, 0 } },
        { "string data past the strings", { 0, 0, 0, 0, 0, -2, 9, -1, 0 } },
        { "a type path longer than the words", { 0, 0, 0, 0, 0, -3, 50, 0, -1, -1, 0 } },
        { "an expected type past the strings", { 0, 0, 0, 0, 0, -3, -1, 9, -1, 0 } },
        { "JSON data that is no JSON", { 0, 0, 0, 0, 0, -4, 0, -1, 0 } },
        { "a type hash past the strings", { 0, 0, 0, 0, 0, -1, 9, 0 } },
        { "words after the root", { 0, 0, 0, 0, 0, -1, -1, 0, 0 } },
        { "a child named like the node's own members", { 0, 0, 0, 0, 0, -1, -1, 1, 2, -1 } },
    };
    for (const Case& c : cases) {
        TreeWords tree { c.words, { "Block", "name", "children" } };
        EXPECT_FALSE(readTreeWords(tree, 2).has_value()) << c.what;
    }
}

// A string with a lone surrogate (as V8 writes it, in three bytes), or any other byte sequence that
// is no UTF-8, cannot stand in a JSON value.
TEST(TreeWords, StringsThatAreNoUtf8GiveNoTree)
{
    TreeWords tree { { 0, 0, 0, 0, 0, -2, 1, -1, 0 }, { "Literal", "" } };
    for (const char* broken : { "'a\xED\xA0\x80'", "'\xFF'", "'\xC3'", "'\xC0\xAF'" }) {
        tree.strings[1] = broken;
        EXPECT_FALSE(readTreeWords(tree, 2).has_value()) << broken;
    }
    tree.strings[1] = "'\xED\x9F\xBF \xF0\x9F\x98\x80'"; // U+D7FF and a pair: both fine
    EXPECT_TRUE(readTreeWords(tree, 2).has_value());
}

// Arrays nested down to the JSON reader's limit are read; one level more is refused, as the JSON
// text of such a tree was.
TEST(TreeWords, NestingIsBoundLikeJsonText)
{
    auto nested = [](size_t arrays) {
        TreeWords tree { { 0, 0, 0, 0, 0, -1, -1, 1, 1 }, { "Block", "items" } };
        for (size_t i = 0; i < arrays; ++i) {
            tree.words.push_back(-2);
            tree.words.push_back(1);
        }
        tree.words.back() = 0;
        return tree;
    };
    // The root stands at depth 2, inside the object of the parts handed over.
    EXPECT_TRUE(readTreeWords(nested(foundation::kJsonNestingLimit - 2), 2).has_value());
    EXPECT_FALSE(readTreeWords(nested(foundation::kJsonNestingLimit - 1), 2).has_value());
}

} // namespace
