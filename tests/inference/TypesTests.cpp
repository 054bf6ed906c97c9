/*
 * Checks how JSON type descriptions become type objects, and when two such objects count as equal.
 * Descriptions go through Type::fromAny, and the class and fields of the result are then examined,
 * with malformed or missing keys expected to give defaults instead of errors. The equality tests
 * compare pairs in both directions, then cover the identity rule for enumeration values and the
 * helpers for lists and member tables.
 */
#include "inference/Types.h"

#include <gtest/gtest.h>

using namespace inference;
using foundation::Json;

namespace {

// Parses anew on each call, so two reads of the same text share no JSON storage. The enumeration
// test depends on that difference and does not use this helper.
TypePtr read(const char* text) { return Type::fromAny(Json::parse(text)); }

} // namespace

TEST(TypeDescriptions, EachFormReadsAsItsClass)
{
    struct Case {
        const char* description;
        const char* name;
    };
    // The name serves as a marker for the class that was chosen. A string is a Literal unless it
    // is "?" or "*", even when empty. An object needs a known "id" in the exact case, so "Object"
    // is Unknown, and a "name" that isn't a string falls back to the default, as 7 does.
    const Case cases[] = {
        { "null", "Unknown" },
        { "42", "Unknown" },
        { "true", "Unknown" },
        { "[\"object\"]", "Unknown" },
        { "\"?\"", "Unknown" },
        { "\"*\"", "Any" },
        { "\"\"", "Literal" },
        { "\"number\"", "Literal" },
        { "{\"id\": \"Object\"}", "Unknown" },
        { "{\"id\": 5}", "Unknown" },
        { "{\"name\": \"Layer\"}", "Unknown" },
        { "{\"id\": \"object\"}", "object" },
        { "{\"id\": \"object\", \"name\": \"Layer\"}", "Layer" },
        { "{\"id\": \"object\", \"name\": 7}", "object" },
        { "{\"id\": \"func\"}", "function" },
        { "{\"id\": \"array\"}", "array" },
        { "{\"id\": \"enum\", \"values\": \"a\"}", "enum" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.description)->name(), c.name) << c.description;
    EXPECT_EQ(Type::fromAny(nullptr)->name(), "Unknown");
}

TEST(TypeDescriptions, FunctionArrayAndObjectKeys)
{
    // With only an id, a function has no parameters, is no constructor and returns Unknown instead
    // of null.
    auto function = as<TFunc>(read(R"({"id": "func"})"));
    ASSERT_TRUE(function);
    EXPECT_TRUE(function->paramTypes().empty());
    EXPECT_FALSE(function->isCTOR());
    EXPECT_TRUE(is<Unknown>(function->returnType()));

    // The 3 in paramNames is not a string and becomes an empty name instead of being dropped, so
    // names and parameter types still match by index.
    auto full = as<TFunc>(read(R"({"id": "func", "paramTypes": ["number", "*"], "paramNames": ["a", 3],
                                   "isConstructor": true, "returns": "Layer", "members": {"x": "?"}})"));
    ASSERT_TRUE(full);
    ASSERT_EQ(full->paramTypes().size(), 2u);
    EXPECT_TRUE(is<Any>(full->paramTypes()[1]));
    EXPECT_EQ(full->paramNames(), (std::vector<std::string> { "a", "" }));
    EXPECT_TRUE(full->isCTOR());
    EXPECT_EQ(as<Literal>(full->returns())->value(), "Layer");
    EXPECT_EQ(full->members().size(), 1u);

    auto array = as<TArray>(read(R"({"id": "array"})"));
    ASSERT_TRUE(array);
    EXPECT_TRUE(is<Unknown>(array->type()));
    EXPECT_TRUE(is<Unknown>(array->returnType()));

    // A ctor described by an object without a constructor flag reads as null here, while the
    // string "?" gives an Unknown type.
    EXPECT_FALSE(as<TObject>(read(R"({"id": "object", "ctor": {"id": "func"}})"))->ctor());
    EXPECT_TRUE(is<Unknown>(as<TObject>(read(R"({"id": "object", "ctor": "?"})"))->ctor()));
    // An explicit null for xtends is a description and reads as Unknown; leaving the key out
    // leaves the field null. Code that tests for a base type sees the two differently.
    auto nullBase = as<TObject>(read(R"({"id": "object", "xtends": null})"));
    EXPECT_TRUE(is<Unknown>(nullBase->xtends()));
    EXPECT_FALSE(as<TObject>(read(R"({"id": "object"})"))->xtends());

    // Values that are not an array are ignored, which leaves the list empty.
    auto enumeration = as<TEnum>(read(R"({"id": "enum", "values": "a"})"));
    EXPECT_TRUE(enumeration->values().empty());
    EXPECT_EQ(enumeration->toInspect(), "Type");
}

TEST(TypeDescriptions, ReservedPrefixIsStrippedFromMemberNames)
{
    // The prefix is removed only at the start of a key: the bare prefix leaves an empty name, and
    // one in the middle of a key stays.
    Members members = Type::fromDictionaryToMembers(
        Json::parse(R"({"__reserved__constructor": "a", "__reserved__": "b", "x__reserved__y": "c"})"));
    EXPECT_EQ(members.count("constructor"), 1u);
    EXPECT_EQ(members.count(""), 1u);
    EXPECT_EQ(members.count("x__reserved__y"), 1u);
    // A description that is not an object yields no members.
    EXPECT_TRUE(Type::fromDictionaryToMembers(Json::array()).empty());
}

TEST(TypeDescriptions, CtorOfTypeAndInspectTexts)
{
    // Without a type to construct, the result is still a usable constructor: it returns Any and
    // takes the name "object".
    auto ctor = TFunc::ctorOfType(nullptr);
    EXPECT_TRUE(is<Any>(ctor->returnType()));
    EXPECT_EQ(ctor->name(), "object");
    EXPECT_TRUE(ctor->isCTOR());

    // Absent fields print as nil. Present ones print as Optional with the text in quotes, and a
    // quote inside that text is escaped, so B"q appears as B\"q.
    EXPECT_EQ(read(R"({"id": "object"})")->toInspect(), "object xtends:nil aliasOf:nil asDictOfType:nil");
    EXPECT_EQ(read(R"({"id": "object", "name": "A", "xtends": "B\"q", "asDictOfType": "*"})")->toInspect(),
              "A xtends:Optional(\"B\\\"q\") aliasOf:nil asDictOfType:Optional(\"*\")");
    EXPECT_EQ(read("\"?\"")->toInspect(), "?");
    EXPECT_EQ(read("\"Layer\"")->toInspect(), "Layer");
}

TEST(TypeEquality, TableOfPairs)
{
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    };
    // The accented pairs spell one character in two ways, as U+00E9 and as e followed by U+0301.
    // They must be equal under Unicode canonical equivalence, though their bytes differ, while a
    // plain e stays different from both.
    const Case cases[] = {
        { "\"?\"", "\"?\"", true },
        { "\"*\"", "\"?\"", false },
        { "\"Layer\"", "\"Layer\"", true },
        { "\"Layer\"", "\"layer\"", false },
        { "\"caf\\u00e9\"", "\"cafe\\u0301\"", true },
        { "\"cafe\\u0301\"", "\"caf\\u00e9\"", true },
        { "\"cafe\"", "\"cafe\\u0301\"", false },
        { "\"caf\\u00e9\"", "\"cafe\"", false },
        { "\"Layer\"", R"({"id": "object"})", false },
        // Object types: names are not compared, members are.
        { R"({"id": "object", "name": "A", "members": {"x": "number"}})", R"({"id": "object", "name": "B", "members": {"x": "number"}})", true },
        { R"({"id": "object", "name": "A", "members": {"x": "number"}})", R"({"id": "object", "name": "A", "members": {"x": "string"}})", false },
        { R"({"id": "object", "xtends": "A"})", R"({"id": "object"})", false },
        // Function types compare constructor flag, result and parameter types, not parameter names.
        { R"({"id": "func", "returns": "number"})", R"({"id": "func", "returns": "number"})", true },
        { R"({"id": "func", "returns": "number"})", R"({"id": "func", "returns": "string"})", false },
        { R"({"id": "func", "isConstructor": true})", R"({"id": "func"})", false },
        { R"({"id": "func", "paramTypes": ["number"]})", R"({"id": "func", "paramTypes": ["string"]})", false },
        { R"({"id": "func", "paramTypes": ["number"], "paramNames": ["a"]})", R"({"id": "func", "paramTypes": ["number"], "paramNames": ["b"]})", true },
        { R"({"id": "func", "paramTypes": ["number"]})", R"({"id": "func", "paramTypes": ["number", "number"]})", false },
        { R"({"id": "func"})", R"({"id": "object"})", false },
        // Array types compare their element type.
        { R"({"id": "array", "type": "number"})", R"({"id": "array", "type": "number"})", true },
        { R"({"id": "array", "type": "number"})", R"({"id": "array", "type": "string"})", false },
        { R"({"id": "enum", "type": "number"})", R"({"id": "array", "type": "number"})", false },
    };
    for (const auto& c : cases) {
        TypePtr left = read(c.left);
        TypePtr right = read(c.right);
        // Both directions are checked because the left operand's class decides how the comparison
        // is done, and a one-sided rule would make equality depend on the order.
        EXPECT_EQ(*left == right, c.equal) << c.left << " == " << c.right;
        EXPECT_EQ(*right == left, c.equal) << c.right << " == " << c.left;
    }
    EXPECT_FALSE(*read("\"?\"") == nullptr);
    // Two plain Type objects are unequal: the base class has no notion of equality of its own to
    // offer.
    EXPECT_FALSE(Type().equals(std::make_shared<Type>()));
}

TEST(TypeEquality, EnumerationValuesCompareByIdentity)
{
    // Parsed once and kept in a variable, so that both types are read from the same JSON value and
    // compare equal.
    Json description = Json::parse(R"({"id": "enum", "type": "string", "values": ["a", "b"]})");
    TypePtr first = Type::fromAny(description);
    TypePtr second = Type::fromAny(description);
    EXPECT_TRUE(*first == first);
    EXPECT_TRUE(*first == second);
    // The copy has the same contents in different storage, and that alone makes the enumerations
    // unequal.
    Json copy = description;
    EXPECT_FALSE(*first == Type::fromAny(copy));
}

TEST(TypeEquality, HelperFunctions)
{
    auto number = read("\"number\"");
    auto text = read("\"string\"");
    // Two nulls are equal, but a null never matches a type.
    EXPECT_TRUE(typesAreEqual(nullptr, nullptr));
    EXPECT_FALSE(typesAreEqual(number, nullptr));
    EXPECT_TRUE(typeArraysAreEqual({}, {}));
    EXPECT_FALSE(typeArraysAreEqual({ number }, { text }));
    EXPECT_TRUE(typeArrayIsSubsetOf({}, { number }));
    // The second "number" is a separate object, so membership goes by type equality and not by
    // pointer.
    EXPECT_TRUE(typeArrayIsSubsetOf({ number }, { read("\"number\""), text }));
    EXPECT_FALSE(typeArrayIsSubsetOf({ number, text }, { number }));
    // Equal types under different keys do not make equal member tables.
    EXPECT_FALSE(objectMembersAreEqual({ { "a", number } }, { { "b", number } }));
}
