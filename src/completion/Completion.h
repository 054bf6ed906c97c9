#pragma once
// The vocabulary every completion source shares: the offer record, the score constants that weigh
// an offer by where it comes from, the categories whose raw strings the pop-up receives as item
// types, and the two protocols between the provider, its sources and its entry matcher.

#include "inference/CodeContext.h"
#include "inference/Types.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class CodeScanner;
}

namespace completion {

class ImportedLayers;

// Declaration order is the hash value (0 to 27).
enum class AutocompleteType {
    String,
    Number,
    Boolean,
    Any,
    Color,
    Point,
    Size,
    Frame,
    Rect,
    Word,
    Constructor,
    Function,
    Object,
    Enum,
    Array,
    Layer,
    BackgroundLayer,
    PageComponent,
    ScrollComponent,
    SliderComponent,
    Animation,
    Screen,
    Events,
    Canvas,
    Device,
    Utils,
    Language,
    Modules,
};

inline constexpr int kAutocompleteTypeCount = 28;

// The raw string the pop-up receives ("" for `Word`, "module" for `Modules`).
const std::string& rawValue(AutocompleteType type);
// The case whose raw string equals `raw` exactly (case-sensitive); none for any other text.
std::optional<AutocompleteType> autocompleteTypeFromRawValue(std::string_view raw);
// The category of an inferred type: `Any` for non-object types, `Constructor` for constructor
// functions, otherwise the case named by the type's name (or `Any`).
AutocompleteType autocompleteTypeFromCodeType(const inference::TypePtr& type);

struct Completion {
    static constexpr int kResolvedKeyScore = 110;
    static constexpr int kResolvedTypeScore = 100;
    static constexpr int kInScopeScore = 90;
    static constexpr int kLayerNameScore = 80;
    static constexpr int kModuleFileNameScore = 70;
    static constexpr int kLanguageScore = 60;
    static constexpr int kCustomWordScore = 50;
    static constexpr int kUserCodeScore = 40;

    // Without `shownText`, the word is shown.
    Completion(std::string offeredWord, AutocompleteType category, std::optional<std::string> shownText, int rank)
        : word(std::move(offeredWord))
        , type(category)
        , score(rank)
    {
        text = shownText ? std::move(*shownText) : word;
    }
    Completion(std::string offeredWord, AutocompleteType category, std::optional<std::string> shownText, int rank,
               inference::TypePtr inferredType)
        : Completion(std::move(offeredWord), category, std::move(shownText), rank)
    {
        codeType = std::move(inferredType);
    }

    // All texts UTF-8. `word` names the offer (duplicates, last ranking key); `text` is shown,
    // matched and inserted.
    std::string word;
    AutocompleteType type;
    std::string text;
    int score;
    inference::TypePtr codeType;
    std::optional<std::string> codeTypeID;
    // What the program itself tells of the offer (a layer of an imported design, a class the
    // program defines), shown instead of the written reference's description of `codeTypeID`.
    std::optional<std::string> description;
    bool literalMatch = false;
    bool isObjectKey = false;
    bool isUsedObjectKey = false;
};

using CompletionList = std::vector<Completion>;

// A source of offers. It answers its whole list or nothing for the context; the provider filters
// and ranks. `context` may be updated, or replaced for the sources asked after this one.
class CompletionSource {
public:
    virtual ~CompletionSource() = default;
    virtual CompletionList getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner& scanner,
                                          ImportedLayers* importedLayers) = 0;
};

// Decides whether an offer matches the typed entry; may set fields of the record.
class CompletionSelector {
public:
    virtual ~CompletionSelector() = default;
    virtual bool matchEntry(const std::string& entry, Completion& completion) = 0;
};

// Case-insensitive prefix test (Unicode case mapping, canonically decomposed forms); sets
// `literalMatch` when the text also begins with the entry as typed.
class CaseInsensitivePrefixMatcher final : public CompletionSelector {
public:
    bool matchEntry(const std::string& entry, Completion& completion) override;
};
// The case mapping the matcher applies to ASCII text, where it touches only A-Z; the offer index
// groups offers by the same mapping.
inline char asciiLowercase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole-text identifier test; true for the empty text.
bool vIdentifier(std::string_view text);
// True for the empty text, and for any text (a run of non-blanks, possibly empty, starts it).
bool vAnyNonWhitespace(std::string_view text);

} // namespace completion
