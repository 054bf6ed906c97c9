#include "engine/LineMapFromV3.h"

#include <gtest/gtest.h>

using engine::lineMapFromV3SourceMap;
using foundation::Json;

namespace {

Json mapOf(const std::string& mappings)
{
    return lineMapFromV3SourceMap(Json { { "version", 3 }, { "sources", { "" } }, { "mappings", mappings } }.dump());
}

} // namespace

TEST(LineMapFromV3, DecodesEverySegmentToItsGeneratedLineAndColumn)
{
    struct Case {
        const char* mappings;
        const char* expected;
    };
    const Case cases[] = {
        // Columns count from the previous segment of the line, sources from the previous segment of
        // the map; unmapped lines and columns are null.
        { "AAAA,EAAE;;AACA",
          R"({"lines": [{"columns": [{"sourceLine": 0, "sourceColumn": 0}, null, {"sourceLine": 0, "sourceColumn": 2}]},
                        null, {"columns": [{"sourceLine": 1, "sourceColumn": 2}]}]})" },
        // Negative deltas, and numbers of several digits (gB is 16).
        { "AAAE,CAAD,gBACA", R"({"lines": [{"columns": [{"sourceLine": 0, "sourceColumn": 2}, {"sourceLine": 0, "sourceColumn": 1},
                                  null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
                                  {"sourceLine": 1, "sourceColumn": 1}]}]})" },
        // A leading empty line; lines after the last mapped one are left out.
        { ";AAAA;;;", R"({"lines": [null, {"columns": [{"sourceLine": 0, "sourceColumn": 0}]}]})" },
        // A column without a source maps nothing; a name index is read and not kept.
        { "AAAA,C,CAACA", R"({"lines": [{"columns": [{"sourceLine": 0, "sourceColumn": 0}, null, {"sourceLine": 0, "sourceColumn": 1}]}]})" },
        { "", R"({"lines": []})" },
        { ";;", R"({"lines": []})" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapOf(c.mappings), Json::parse(c.expected)) << c.mappings;
}

TEST(LineMapFromV3, MapsNothingWhenTheMapIsBroken)
{
    const Json empty = Json::parse(R"({"lines": []})");
    const char* const brokenMappings[] = {
        "AA",            // two fields
        "AAAAAA",        // six fields
        "A!AA",          // not base64
        "AAAg",          // a number that never ends
        "AADA",          // a source line before the first
        "D",             // a column before the first
        "AAAA,//////////B", // a number beyond 32 bits
    };
    for (const char* mappings : brokenMappings)
        EXPECT_EQ(mapOf(mappings), empty) << mappings;
    for (const char* text : { "", "not json", "[]", R"({"version": 3})", R"({"mappings": 5})" })
        EXPECT_EQ(lineMapFromV3SourceMap(text), empty) << text;
}
