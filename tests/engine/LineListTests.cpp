/*
 * Checks a chunked line list against a plain vector that receives the same edits. Each edit goes
 * to both containers, then size, indexing and iteration are compared, so a wrong result is
 * reported at the edit that first exposes it. One test runs chosen edits around chunk boundaries,
 * another runs seeded random ones, and the last covers copying, equality and clearing.
 */
#include "engine/LineList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using engine::LineList;
using foundation::UString;

namespace {

// Positions are written in terms of the list's own constant, so the boundary cases stay on
// boundaries if the chunk size changes.
constexpr size_t kChunk = LineList::CHUNK_LINES;

UString numbered(size_t n)
{
    const std::string digits = std::to_string(n);
    return UString(digits.begin(), digits.end());
}

// A list and a vector holding the same lines, numbered in the order they were made.
struct Pair {
    LineList list;
    std::vector<UString> expected;
    // Never decreases, even on erase, so no two lines made by one pair share a text and a
    // misplaced line cannot pass for its neighbour.
    size_t made { 0 };

    void append(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            list.push_back(numbered(made));
            // Only this second use advances the counter, so both containers get the same number.
            expected.push_back(numbered(made++));
        }
    }
    // Inserts `count` lines at `at` and names them, through indexing.
    void insert(size_t at, size_t count)
    {
        list.insertEmpty(at, count);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), count, UString());
        for (size_t i = at; i < at + count; ++i) {
            list[i] = numbered(made);
            expected[i] = numbered(made++);
        }
    }
    // Removes the half-open range from `from` up to but not including `to`; it needs from <= to <=
    // size, and equal ends remove nothing.
    void erase(size_t from, size_t to)
    {
        list.erase(from, to);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(from), expected.begin() + static_cast<std::ptrdiff_t>(to));
    }
};

// Size, every index, and iteration all agree with the vector.
void expectSame(const Pair& pair, const std::string& context)
{
    // Sizes come first because a fatal failure returns here, before the loop could index past a
    // shorter list.
    ASSERT_EQ(pair.list.size(), pair.expected.size()) << context;
    ASSERT_EQ(pair.list.empty(), pair.expected.empty()) << context;
    for (size_t i = 0; i < pair.expected.size(); ++i)
        ASSERT_EQ(pair.list[i], pair.expected[i]) << context << " at " << i;
    ASSERT_EQ(std::vector<UString>(pair.list.begin(), pair.list.end()), pair.expected) << context;
}

} // namespace

// Insertions and removals at both ends and at chunk boundaries, pastes that split chunks and
// removals that span and empty several, each from a list that starts with the given lines.
TEST(LineList, EditsAgreeWithAVector)
{
    struct Edit {
        bool insert;
        size_t at;
        size_t countOrEnd; // lines inserted, or the end of the removed lines
    };
    struct Case {
        const char* name;
        size_t lines;
        std::vector<Edit> edits;
    };
    const size_t full = 4 * kChunk + 3;
    const Case cases[] = {
        { "into an empty list", 0, { { true, 0, 1 }, { true, 0, 2 }, { true, 3, 1 } } },
        { "first and last line", full, { { true, 0, 1 }, { true, full + 1, 1 }, { false, 0, 1 }, { false, full, full + 1 } } },
        { "at chunk boundaries", full,
          { { true, kChunk, 1 }, { true, kChunk - 1, 1 }, { false, kChunk, kChunk + 1 }, { false, 2 * kChunk, 2 * kChunk + 2 } } },
        { "a paste that splits its chunk", full, { { true, kChunk + 10, 3 * kChunk + 7 }, { true, 5, 2 * kChunk + 1 } } },
        { "fill a chunk past its limit one line at a time", full, { { true, 3, kChunk + 1 }, { true, 3, 1 }, { true, 4, 1 } } },
        { "removal spanning chunks", full, { { false, kChunk / 2, 3 * kChunk + 1 }, { false, 0, 1 } } },
        { "removal of whole chunks", full, { { false, kChunk, 3 * kChunk } } },
        { "remove everything, then insert", full, { { false, 0, full }, { true, 0, 2 } } },
        { "leave tiny chunks", full, { { false, 1, kChunk - 1 }, { false, 2, kChunk }, { true, 1, 1 }, { false, 0, 3 } } },
    };
    for (const Case& c : cases) {
        Pair pair;
        pair.append(c.lines);
        expectSame(pair, c.name);
        size_t step = 0;
        for (const Edit& edit : c.edits) {
            if (edit.insert)
                pair.insert(edit.at, edit.countOrEnd);
            else
                pair.erase(edit.at, edit.countOrEnd);
            expectSame(pair, std::string(c.name) + " edit " + std::to_string(step++));
            // A fatal assertion leaves only expectSame, so the test must stop itself before
            // editing containers that already differ.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(LineList, RandomEditsAgreeWithAVector)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // A fixed seed repeats the same edits on each run, so the seed and step in a failure
        // message are enough to reproduce it.
        std::mt19937 random(seed);
        Pair pair;
        pair.append(3 * kChunk);
        for (int step = 0; step < 300; ++step) {
            const size_t size = pair.expected.size();
            const size_t at = std::uniform_int_distribution<size_t>(0, size)(random);
            const bool large = random() % 10 == 0;
            // Zero is a possible span, so empty inserts and removals are exercised too.
            const size_t span = std::uniform_int_distribution<size_t>(0, large ? 2 * kChunk + 5 : 3)(random);
            // An empty list always takes the insert branch; elsewhere the removal's end is clipped
            // to the size.
            if (random() % 2 || size == 0)
                pair.insert(at, span);
            else
                pair.erase(at, std::min(size, at + span));
            expectSame(pair, "seed " + std::to_string(seed) + " step " + std::to_string(step));
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(LineList, CopiesAndComparesByContent)
{
    Pair pair;
    pair.append(2 * kChunk + 1);
    LineList copy = pair.list;
    EXPECT_TRUE(copy == pair.list);
    // Writing through the copy must leave the original's line as it was.
    copy[kChunk] = u"changed";
    EXPECT_FALSE(copy == pair.list);
    EXPECT_EQ(pair.list[kChunk], numbered(kChunk));

    // The same lines in differently cut chunks are equal.
    LineList other;
    for (size_t i = 0; i < pair.expected.size(); ++i)
        other.push_back(pair.expected[i]);
    // Adding an empty line at 3 and removing [3, 4) restores the content.
    other.insertEmpty(3, 1);
    other.erase(3, 4);
    EXPECT_TRUE(other == pair.list);
    other.clear();
    EXPECT_TRUE(other.empty());
    EXPECT_TRUE(other.begin() == other.end());
}
