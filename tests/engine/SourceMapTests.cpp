/*
 * Checks the lookup from a position in generated JavaScript back to its CoffeeScript source. Small
 * JSON maps are built in place, queried through lookup(), and the resulting location is compared
 * as text. One test covers which entry is chosen, the other the malformed or empty maps that must
 * give the missing position.
 */
#include "engine/SourceMap.h"

#include <gtest/gtest.h>

using engine::SourceMap;
using foundation::Json;

namespace {

std::string lookup(const Json& map, int64_t line, int64_t column)
{
    return SourceMap::jsToCoffeeLocation(map, line, column)->toString();
}

Json entry(int64_t line, int64_t column)
{
    return Json { { "sourceLine", line }, { "sourceColumn", column } };
}

} // namespace

TEST(SourceMap, FindsTheNearestMappedPositionAtOrBefore)
{
    // Generated line 1: columns 1 and 3 mapped; line 2 unmapped; line 3: column 2 mapped.
    const Json map = { { "lines", Json::array({
        Json { { "columns", Json::array({ entry(0, 0), nullptr, entry(0, 4) }) } },
        nullptr,
        Json { { "columns", Json::array({ nullptr, entry(5, 2), 17 }) } },
    }) } };
    struct Case {
        int64_t line, column;
        const char* expected;
    };
    // Queries count from 1 while the arrays and the answers count from 0: query 1:3 reads
    // columns[2] of lines[0] and yields 0:4. For 99:99 both indexes drop to the last element; 17
    // is no object, so the walk goes back to the entry for 5:2. INT64_MIN must be clamped before
    // one is subtracted, as the subtraction would overflow. Query 3:1 finds an object line whose
    // first column is null, and the search does not return to earlier lines.
    const Case cases[] = {
        { 1, 1, "[0:0-0:0]" },
        { 1, 3, "[0:4-0:4]" },
        { 1, 2, "[0:0-0:0]" },        // null column: the earlier one
        { 2, 3, "[0:4-0:4]" },        // null line: the earlier line, column clamped to its own
        { 0, 0, "[0:0-0:0]" },        // below the map: index 0
        { -7, -7, "[0:0-0:0]" },
        { INT64_MIN, INT64_MIN, "[0:0-0:0]" },
        { 99, 99, "[5:2-5:2]" },      // beyond: the last elements, walking back over non-objects
        { 3, 1, "[-1:-1--1:-1]" },    // nothing mapped at or before on the line found
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookup(map, c.line, c.column), c.expected) << c.line << ":" << c.column;
}

TEST(SourceMap, AnswersTheMissingPositionWhenNothingIsFound)
{
    // A usable line placed before the faulty ones. Query 2:2 must still give the missing position,
    // which shows that once a line object is found the search stays on it.
    const Json earlierGood = Json { { "columns", Json::array({ entry(1, 1) }) } };
    // An entry counts only if both numbers are present, are numbers and fit a signed 64-bit
    // integer, which rules out the string "4", 1e300 and UINT64_MAX. An incomplete entry also ends
    // the search: in the map where entry(1, 1) comes first, column 2 holds an object with no
    // sourceColumn, and the answer is missing rather than 1:1.
    const Json maps[] = {
        Json::object(),
        Json { { "lines", "not an array" } },
        Json::array(),
        Json { { "lines", Json::array() } },
        Json { { "lines", Json::array({ nullptr, nullptr }) } },
        Json { { "lines", Json::array({ earlierGood, Json::object() }) } },
        Json { { "lines", Json::array({ earlierGood, Json { { "columns", Json::array() } } }) } },
        Json { { "lines", Json::array({ earlierGood, Json { { "columns", Json::array({ nullptr }) } } }) } },
        Json { { "lines", Json::array({ Json { { "columns", Json::array({ entry(1, 1), Json { { "sourceLine", 3 } } }) } } }) } },
        Json { { "lines", Json::array({ Json { { "columns", Json::array({ Json { { "sourceLine", 3 }, { "sourceColumn", "4" } } }) } } }) } },
        Json { { "lines", Json::array({ Json { { "columns", Json::array({ Json { { "sourceLine", 1e300 }, { "sourceColumn", 4 } } }) } } }) } },
        Json { { "lines", Json::array({ Json { { "columns", Json::array({ Json { { "sourceLine", UINT64_MAX }, { "sourceColumn", 4 } } }) } } }) } },
    };
    for (const Json& map : maps)
        EXPECT_EQ(lookup(map, 2, 2), "[-1:-1--1:-1]") << map.dump();
}
