// The provider's opening, gathering, listing and ranking, with fixed sources standing in for the
// real ones (the real ones are tested through the delegate in AcceptanceTests.cpp).

#include "completion/CompletionsProvider.h"
#include "completion/OfferIndex.h"
#include "engine/CodeLines.h"

#include <gtest/gtest.h>

using namespace completion;
using foundation::Range;
using foundation::Utf16Offset;
using inference::Type;

namespace {

class FixedSource final : public CompletionSource {
public:
    explicit FixedSource(CompletionList fixedOffers, bool allowsZeroLength = true)
        : offers(std::move(fixedOffers))
        , allowZeroLength(allowsZeroLength)
    {
    }
    CompletionList getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner&, ImportedLayers*) override
    {
        ++calls;
        if (context)
            context->allowZeroLengthEntry = context->allowZeroLengthEntry || allowZeroLength;
        return offers;
    }
    CompletionList offers;
    bool allowZeroLength;
    int calls = 0;
};

// Answers from an index, as the sources of names and words do: only the offers that can match the
// context's entry.
class IndexedSource final : public CompletionSource {
public:
    explicit IndexedSource(CompletionList offers) : index(std::move(offers)) {}
    CompletionList getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner&, ImportedLayers*) override
    {
        ++calls;
        CompletionList candidates;
        index.appendCandidates(context ? foundation::UStringView(context->entry) : foundation::UStringView(), candidates);
        return candidates;
    }
    OfferIndex index;
    int calls = 0;
};

Completion offer(const std::string& word, int score, AutocompleteType type = AutocompleteType::Word)
{
    return Completion(word, type, std::nullopt, score);
}

struct Fixture {
    explicit Fixture(const std::string& text, std::vector<std::shared_ptr<CompletionSource>> sources)
        : lines(std::make_shared<engine::CodeLines>(foundation::fromUtf8(text)))
        , provider(nullptr, lines, nullptr, std::move(sources))
    {
    }
    std::vector<std::string> listAt(Utf16Offset cursor)
    {
        Range range = provider.rangeForUserCompletionAt({ cursor, Utf16Offset(0) });
        if (range.isNotFound())
            return { "<not found>" };
        std::vector<std::string> words;
        for (const auto& item : provider.completionsForPartialWordRange(range, nullptr).second)
            words.push_back(item.word);
        return words;
    }
    std::shared_ptr<engine::CodeLines> lines;
    CompletionsProvider provider;
};

using Words = std::vector<std::string>;

} // namespace

TEST(CompletionsProviderTest, WhereCompletionApplies)
{
    auto source = std::make_shared<FixedSource>(CompletionList { offer("alpha", 40) });
    Fixture f("# al\nx = al\nx = alpha beta\n  ", { source });
    struct Case {
        const char* what;
        int64_t cursor;
        int64_t selectionLength;
        bool found;
    };
    const Case cases[] = {
        { "comment line", 4, 0, false },
        { "after a partial word", 11, 0, true },
        { "over a selection", 11, 2, false },
        { "line start", 5, 0, false },
        { "inside a word", 18, 0, false },
        { "in front of a word", 16, 0, false },
        { "after blanks, zero-length allowed", 29, 0, true },
    };
    for (const Case& c : cases) {
        Range range = f.provider.rangeForUserCompletionAt({ Utf16Offset(c.cursor), Utf16Offset(c.selectionLength) });
        EXPECT_EQ(!range.isNotFound(), c.found) << c.what;
        if (!c.found) {
            EXPECT_FALSE(f.provider.completions.has_value()) << c.what;
        }
    }
    Range partial = f.provider.rangeForUserCompletionAt({ Utf16Offset(11), Utf16Offset(0) });
    EXPECT_EQ(partial, (Range { Utf16Offset(9), Utf16Offset(2) }));
    Range empty = f.provider.rangeForUserCompletionAt({ Utf16Offset(29), Utf16Offset(0) });
    EXPECT_EQ(empty, (Range { Utf16Offset(29), Utf16Offset(0) }));

    auto strict = std::make_shared<FixedSource>(CompletionList { offer("alpha", 40) }, false);
    Fixture g("x = 1\n  ", { strict });
    EXPECT_EQ(g.listAt(Utf16Offset(8)), Words { "<not found>" }) << "no entry and no zero-length permission";
}

TEST(CompletionsProviderTest, FirstSourceWinsAndTypedOutWordsDrop)
{
    auto first = std::make_shared<FixedSource>(CompletionList { offer("layer", 90, AutocompleteType::Layer), offer("la", 90) });
    auto second = std::make_shared<FixedSource>(CompletionList { offer("layer", 40), offer("label", 40), offer("layer", 30) });
    Fixture f("x = la", { first, second });
    EXPECT_EQ(f.listAt(Utf16Offset(6)), (Words { "layer", "label" }));
    ASSERT_TRUE(f.provider.completions);
    EXPECT_EQ(f.provider.completions->size(), 3u);
    EXPECT_EQ(f.provider.completions->front().type, AutocompleteType::Layer);

    // The cache serves the listing: the sources are not asked again while typing.
    const int calls = first->calls;
    auto items = f.provider.completionsForPartialWordRange({ Utf16Offset(4), Utf16Offset(2) }, nullptr).second;
    EXPECT_EQ(first->calls, calls);
    EXPECT_EQ(items.size(), 2u);
    // A range reaching past the text is clipped to it.
    items = f.provider.completionsForPartialWordRange({ Utf16Offset(4), Utf16Offset(200) }, nullptr).second;
    EXPECT_EQ(items.size(), 2u);

    f.provider.clearCompletions();
    EXPECT_TRUE(f.provider.completionsForPartialWordRange({ Utf16Offset(4), Utf16Offset(2) }, nullptr).second.empty());
}

TEST(CompletionsProviderTest, AnIndexedSourceListsWhatTheWholeListWould)
{
    CompletionList offers;
    for (const char* word : { "alpha", "Alder", "amber", "beta", "Bravo", "_private", "$scope", "x1", "Äpfel", "älter", "éclair", "Echo",
                              "ǅemal", "ﬁle", "Ωmega", "ωave" })
        offers.push_back(offer(word, 40));
    auto plain = std::make_shared<FixedSource>(offers, false);
    auto indexed = std::make_shared<IndexedSource>(offers);
    for (const char* entry : { "a", "A", "al", "Ä", "ä", "b", "e", "E", "é", "_", "$", "x", "d", "D", "ǆ", "f", "fi", "ω", "Ω", "z" }) {
        const std::string text = std::string("x = ") + entry;
        Fixture whole(text, { plain });
        Fixture index(text, { indexed });
        const Utf16Offset end = foundation::length(foundation::fromUtf8(text));
        EXPECT_EQ(index.listAt(end), whole.listAt(end)) << entry;
    }

    // Typing on with another initial while the list is open: the offers left out are gathered
    // again for it.
    Fixture f("x = al", { indexed });
    ASSERT_NE(f.listAt(Utf16Offset(6)), Words { "<not found>" });
    const int calls = indexed->calls;
    f.lines->reset(u"x = be");
    auto items = f.provider.completionsForPartialWordRange({ Utf16Offset(4), Utf16Offset(2) }, nullptr).second;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().word, "beta");
    EXPECT_GT(indexed->calls, calls);
    // The same initial is served from the cache.
    const int afterRegather = indexed->calls;
    f.lines->reset(u"x = b");
    items = f.provider.completionsForPartialWordRange({ Utf16Offset(4), Utf16Offset(1) }, nullptr).second;
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(indexed->calls, afterRegather);
}

TEST(CompletionsProviderTest, RankingRules)
{
    auto ctor = [](const std::string& word) {
        return Completion(word, AutocompleteType::Constructor, std::nullopt, 90,
                          Type::fromAny(foundation::Json { { "id", "func" }, { "isConstructor", true } }));
    };
    Completion key = offer("zKey", 40);
    key.isObjectKey = true;
    Completion usedKey = offer("aKey", 40);
    usedKey.isUsedObjectKey = true;
    struct Case {
        const char* what;
        CompletionList offers;
        Words expected;
    };
    const Case cases[] = {
        { "object keys first", { offer("aaa", 110), key }, { "zKey", "aaa" } },
        { "built-in constructors last", { ctor("Object"), ctor("Card") }, { "Card", "Object" } },
        { "higher score first", { offer("a", 40), offer("b", 90) }, { "b", "a" } },
        { "unused keys first", { usedKey, offer("bKey", 40) }, { "bKey", "aKey" } },
        { "shorter first", { offer("abc", 40), offer("zz", 40) }, { "zz", "abc" } },
        { "upper case before lower case", { offer("ab", 40), offer("Ab", 40) }, { "Ab", "ab" } },
        { "grapheme length, not bytes", { offer("abc", 40), offer("\xC3\xA9\xC3\xA9", 40) }, { "\xC3\xA9\xC3\xA9", "abc" } },
    };
    Fixture f("", {});
    for (const Case& c : cases) {
        CompletionList list = c.offers;
        f.provider.sortCompletions(list);
        Words words;
        for (const auto& o : list)
            words.push_back(o.word);
        EXPECT_EQ(words, c.expected) << c.what;
    }
}

TEST(CompletionsProviderTest, LiteralMatchesRankBeforeScore)
{
    auto source = std::make_shared<FixedSource>(CompletionList { offer("Opacity", 90), offer("opaque", 40) });
    Fixture f("x = op", { source });
    EXPECT_EQ(f.listAt(Utf16Offset(6)), (Words { "opaque", "Opacity" }));
}

TEST(CompletionsProviderTest, ExpectedTypeDecidesFirst)
{
    const foundation::Json color { { "id", "object" }, { "name", "color" }, { "members", { { "r", "@Number" } } } };
    const foundation::Json number { { "id", "object" }, { "name", "number" }, { "members", { { "toFixed", "*" } } } };
    Completion tint("tint", AutocompleteType::Color, std::nullopt, 40, Type::fromAny(color));
    Completion count("count", AutocompleteType::Number, std::nullopt, 90, Type::fromAny(number));
    Fixture f("", {});
    f.provider.context = std::make_shared<inference::CodeContext>();
    f.provider.context->expectedType = Type::fromAny(color);
    CompletionList list { count, tint };
    f.provider.sortCompletions(list);
    EXPECT_EQ(list.front().word, "tint");

    // Function types: the constructor flag, then the return type.
    auto fn = [](bool ctor, const char* returns) {
        return Type::fromAny(foundation::Json { { "id", "func" }, { "isConstructor", ctor }, { "returns", returns } });
    };
    auto target = fn(false, "@Number");
    EXPECT_EQ(CompletionsProvider::pickBestMatchingType(target, fn(true, "@Number"), fn(false, "@String"))->toInspect(),
              fn(false, "@String")->toInspect());
    auto best = CompletionsProvider::pickBestMatchingType(target, fn(false, "@String"), fn(false, "@Number"));
    ASSERT_TRUE(best);
    EXPECT_TRUE(best->equals(fn(false, "@Number")));
    EXPECT_FALSE(CompletionsProvider::pickBestMatchingType(target, fn(false, "@Number"), fn(false, "@Number")));
    // A type of the target's class beats one of another class; none against nothing in common.
    EXPECT_TRUE(CompletionsProvider::pickBestMatchingType(Type::fromAny(color), nullptr, Type::fromAny(number)));
    EXPECT_FALSE(CompletionsProvider::pickBestMatchingType(Type::fromAny(color), nullptr, Type::fromAny("@x")));
}

TEST(CompletionsProviderTest, SortStaysInBoundsForACycle)
{
    // Three offers whose types make the expected-type rule cyclic: a function target with a
    // constructor flag and a return type, each offer beating the next on one of the two tests and
    // losing on the other. The sort must finish with the same three offers, whatever their order.
    auto fn = [](bool ctor, const char* returns) {
        return Type::fromAny(foundation::Json { { "id", "func" }, { "isConstructor", ctor }, { "returns", returns } });
    };
    Fixture f("", {});
    f.provider.context = std::make_shared<inference::CodeContext>();
    f.provider.context->expectedType = fn(false, "@Number");
    // a: right flag, wrong return; b: right flag, right return; c: wrong flag -> b > a, a > c, b > c.
    // With an object offer d beating the function ones only by class, and losing to them by score,
    // rules 2 and 5 disagree around the cycle.
    CompletionList offers {
        Completion("a", AutocompleteType::Function, std::nullopt, 40, fn(false, "@String")),
        Completion("b", AutocompleteType::Function, std::nullopt, 40, fn(false, "@Number")),
        Completion("c", AutocompleteType::Function, std::nullopt, 40, fn(true, "@Number")),
        Completion("d", AutocompleteType::Any, std::nullopt, 90, Type::fromAny("@n")),
        Completion("e", AutocompleteType::Any, std::nullopt, 100, nullptr),
    };
    // Many copies, so that the sort's inner loops run long.
    CompletionList list;
    for (int i = 0; i < 200; ++i) {
        for (auto o : offers) {
            o.word += std::to_string(i);
            list.push_back(o);
        }
    }
    // A comparison that is plainly cyclic on three offers.
    const size_t before = list.size();
    f.provider.sortCompletions(list);
    EXPECT_EQ(list.size(), before);
    std::map<char, int> counts;
    for (const auto& o : list)
        ++counts[o.word.front()];
    for (char c : std::string("abcde"))
        EXPECT_EQ(counts[c], 200) << c;
}
