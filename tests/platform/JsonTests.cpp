/*
 * Checks the nesting limit of the JSON parser from both sides. Texts built as bracket runs go
 * through the overload that reports a reason and the one that does not, and both must give the
 * same verdict. A value at the limit is then copied, compared and printed, since those operations
 * have to cope with whatever depth the parser lets through.
 */
#include "platform/foundation/Json.h"

#include "platform/NestedJsonText.h"

#include <gtest/gtest.h>

#include <string>

using foundation::Json;
using foundation::kJsonNestingLimit;
using foundation::parseJson;

TEST(Json, TextNestedBeyondTheLimitIsRefusedWithAReason)
{
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        { "at the limit", nestedJsonArrays(kJsonNestingLimit), true },
        { "one beyond", nestedJsonArrays(kJsonNestingLimit + 1), false },
        { "ten thousand levels", "{\"a\":" + nestedJsonArrays(9999) + "}", false },
        { "a hundred thousand, never closed", std::string(100000, '{'), false },
        // Brackets inside strings, escaped quotes included, are text, not nesting.
        { "brackets in strings", "[\"" + std::string(5000, '[') + "\\\"" + std::string(5000, '{') + "\"]", true },
        { "deep under strings", "[\"[[[\\\"\"," + nestedJsonArrays(kJsonNestingLimit - 1) + "]", true },
        { "closers do not go below zero", "]]]" + nestedJsonArrays(kJsonNestingLimit + 1), false },
        { "plain value", "42", true },
        { "not JSON", "{broken", false },
    };
    // The reason must be empty exactly when a value comes back, so it is filled for plain syntax
    // errors such as "{broken" as well as for excess depth.
    for (const Case& c : cases) {
        std::string error;
        std::optional<Json> value = parseJson(c.text, error);
        EXPECT_EQ(value.has_value(), c.accepted) << c.name;
        EXPECT_EQ(parseJson(c.text).has_value(), c.accepted) << c.name;
        EXPECT_EQ(error.empty(), c.accepted) << c.name;
    }

    std::string error;
    EXPECT_FALSE(parseJson(nestedJsonArrays(kJsonNestingLimit + 1), error));
    EXPECT_EQ(error, "JSON text nests arrays and objects deeper than " + std::to_string(kJsonNestingLimit) + " levels");
}

TEST(Json, AValueAtTheLimitCopiesComparesAndPrints)
{
    std::optional<Json> value = parseJson("{\"a\":" + nestedJsonArrays(kJsonNestingLimit - 1, "1") + "}");
    ASSERT_TRUE(value);
    const Json copy = *value;
    EXPECT_EQ(copy, *value);
    // The object itself takes one level, so the arrays inside it go one less deep. Of the printed
    // text, {"a": and } make 6 characters, each array adds 2 brackets, and the innermost 1 adds
    // the last.
    EXPECT_EQ(copy.dump().size(), 6 + 2 * (kJsonNestingLimit - 1) + 1);
}
