// Offer records, categories, the prefix matcher and the validators.

#include "completion/Completion.h"

#include <gtest/gtest.h>

using namespace completion;

TEST(CompletionRecordTest, CategoriesRoundTripThroughTheirRawStrings)
{
    const std::vector<std::pair<AutocompleteType, std::string>> expected {
        { AutocompleteType::String, "string" }, { AutocompleteType::Word, "" }, { AutocompleteType::Layer, "layer" },
        { AutocompleteType::BackgroundLayer, "backgroundLayer" }, { AutocompleteType::Screen, "Screen" },
        { AutocompleteType::Utils, "Utils" }, { AutocompleteType::Language, "language" }, { AutocompleteType::Modules, "module" },
    };
    // This table pins the spelling of some raw strings. The loop after it covers each value below
    // kAutocompleteTypeCount, and two categories sharing a raw string would fail there, as the
    // lookup can return only one of them.
    for (const auto& [type, raw] : expected) {
        EXPECT_EQ(rawValue(type), raw);
        EXPECT_EQ(autocompleteTypeFromRawValue(raw), type) << raw;
    }
    // Every raw string names its own case, in declaration order.
    for (int i = 0; i < kAutocompleteTypeCount; ++i)
        EXPECT_EQ(autocompleteTypeFromRawValue(rawValue(static_cast<AutocompleteType>(i))), static_cast<AutocompleteType>(i));
    // The lookup is exact. "layer" is a category but "Layer" is not, and "modules" fails because
    // the raw string of Modules is the singular "module".
    EXPECT_EQ(autocompleteTypeFromRawValue("Layer"), std::nullopt);
    EXPECT_EQ(autocompleteTypeFromRawValue("modules"), std::nullopt);
}

TEST(CompletionRecordTest, CategoryOfAnInferredType)
{
    using foundation::Json;
    using inference::Type;
    // The description is the JSON form of a type; Type::fromAny turns it into the type whose
    // category is checked.
    struct Case {
        Json description;
        AutocompleteType expected;
    };
    // For an object the name decides, with its case: "layer" gives Layer, no name gives Object,
    // and "Layer" gives Any. For a function the isConstructor flag decides, so the one named
    // "layer" is a Constructor and not a Layer.
    const Case cases[] = {
        { "@Whatever", AutocompleteType::Any },
        { "?", AutocompleteType::Any },
        { Json { { "id", "object" } }, AutocompleteType::Object },
        { Json { { "id", "object" }, { "name", "layer" } }, AutocompleteType::Layer },
        { Json { { "id", "object" }, { "name", "Layer" } }, AutocompleteType::Any },
        { Json { { "id", "object" }, { "name", "Screen" } }, AutocompleteType::Screen },
        { Json { { "id", "func" }, { "name", "layer" }, { "isConstructor", true } }, AutocompleteType::Constructor },
        { Json { { "id", "func" } }, AutocompleteType::Function },
        { Json { { "id", "array" } }, AutocompleteType::Array },
        { Json { { "id", "enum" }, { "values", Json::array({ 1 }) } }, AutocompleteType::Any },
    };
    for (const Case& c : cases)
        EXPECT_EQ(autocompleteTypeFromCodeType(Type::fromAny(c.description)), c.expected) << c.description.dump();
    // A null type is valid input and falls into the same category as an unknown one.
    EXPECT_EQ(autocompleteTypeFromCodeType(nullptr), AutocompleteType::Any);
}

TEST(CompletionRecordTest, TextDefaultsToTheWord)
{
    // With nullopt as the third argument the constructor uses the word as the text.
    Completion plain("opacity", AutocompleteType::Number, std::nullopt, Completion::kResolvedTypeScore);
    EXPECT_EQ(plain.text, "opacity");
    // An explicit text leaves the word alone, so the two can differ: here the text carries a colon
    // and a space that the word lacks.
    Completion key("opacity", AutocompleteType::Number, "opacity: ", Completion::kResolvedKeyScore);
    EXPECT_EQ(key.word, "opacity");
    EXPECT_EQ(key.text, "opacity: ");
    // The flags start out false; literalMatch is later written by the matcher, as the next test
    // shows.
    EXPECT_FALSE(key.literalMatch || key.isObjectKey || key.isUsedObjectKey);
    EXPECT_FALSE(key.codeTypeID.has_value());
}

TEST(CompletionRecordTest, PrefixMatcherIgnoresCaseAndComposition)
{
    // The field matches is the expected return value, and literal the expected literalMatch, true
    // only where the prefix agrees in case as well.
    struct Case {
        const char* entry;
        const char* text;
        bool matches;
        bool literal;
    };
    // "op" matches both "opacity" and "Opacity", but only the first literally. "pac" fails because
    // it occurs inside the text and not at its start, and "opacity" fails against the shorter
    // "op".
    const Case cases[] = {
        { "op", "opacity", true, true },
        { "op", "Opacity", true, false },
        { "OP", "opacity", true, false },
        { "pac", "opacity", false, false },
        { "", "opacity", false, false },
        { "opacity", "op", false, false },
        { "Op", "Op", true, true },
        // Only letters have a case: "[" and "{", "@" and "`" differ by the same bit as "A" and "a".
        { "[", "{x", false, false },
        { "@", "`x", false, false },
        { "x_$1", "X_$1a", true, false },
        // An ASCII entry against a decomposable text: "é" begins with "e" once decomposed.
        { "e", "\xC3\xA9t\xC3\xA9", true, true },
        // "é" precomposed against "e" + combining acute, both ways.
        { "caf\xC3\xA9", "cafe\xCC\x81s", true, true },
        { "cafe\xCC\x81", "caf\xC3\xA9s", true, true },
        { "\xC3\x89t", "\xC3\xA9t\xC3\xA9", true, false },
        // Full case mapping: a capital sharp-less Greek sigma lowers to sigma.
        { "\xCE\xA3", "\xCF\x83\xCE\xB1", true, false },
    };
    // One matcher serves all rows, so a result must not depend on the entry matched before.
    CaseInsensitivePrefixMatcher matcher;
    for (const Case& c : cases) {
        // The word is "w" in each row, so a match can only come from the text. The offer is built
        // anew because matchEntry writes to it.
        Completion offer("w", AutocompleteType::Word, c.text, 40);
        EXPECT_EQ(matcher.matchEntry(c.entry, offer), c.matches) << c.entry << " / " << c.text;
        // Read after the call, since matchEntry sets the flag; it stays false when the prefix does
        // not match.
        EXPECT_EQ(offer.literalMatch, c.literal) << c.entry << " / " << c.text;
    }
}

TEST(CompletionRecordTest, Validators)
{
    EXPECT_TRUE(vIdentifier(""));
    EXPECT_TRUE(vIdentifier("_a$b9"));
    // Letters outside ASCII count as identifier characters, given here as UTF-8 bytes.
    EXPECT_TRUE(vIdentifier("\xC3\xA9t\xC3\xA9"));
    // A digit is refused only in first place; "_a$b9" above ends in one and passes.
    EXPECT_FALSE(vIdentifier("9lives"));
    EXPECT_FALSE(vIdentifier("a-b"));
    EXPECT_TRUE(vAnyNonWhitespace(""));
    // A space between words does not make this validator refuse the text.
    EXPECT_TRUE(vAnyNonWhitespace("two words"));
}
