/*
 * Maps completion kinds to and from their raw strings, picks a kind for an inferred type, and
 * decides whether typed text fits an offer. The kind's numeric value is its index in one string
 * table, which both directions share. Matching ignores case but also records on the offer whether
 * the case agreed, and the validators judge the typed text alone.
 */
#include "completion/Completion.h"

#include "platform/foundation/UString.h"
#include "platform/foundation/UnicodeText.h"

#include <array>

namespace completion {

namespace {

const std::array<std::string, kAutocompleteTypeCount>& rawStrings()
{
    // The order must follow the enumerators. A forgotten last string would still compile and leave
    // an empty one at the end.
    static const std::array<std::string, kAutocompleteTypeCount> strings { "string", "number", "boolean", "any", "color", "point", "size",
        "frame", "rect", "", "constructor", "function", "object", "enum", "array", "layer", "backgroundLayer", "pageComponent",
        "scrollComponent", "sliderComponent", "animation", "Screen", "Events", "Canvas", "Device", "Utils", "language", "module" };
    return strings;
}

} // namespace

const std::string& rawValue(AutocompleteType type)
{
    return rawStrings()[static_cast<size_t>(type)];
}

std::optional<AutocompleteType> autocompleteTypeFromRawValue(std::string_view raw)
{
    const auto& strings = rawStrings();
    for (size_t i = 0; i < strings.size(); ++i) {
        // The comparison is case-sensitive: "Screen" is found, "screen" is not.
        if (strings[i] == raw)
            return static_cast<AutocompleteType>(i);
    }
    return std::nullopt;
}

AutocompleteType autocompleteTypeFromCodeType(const inference::TypePtr& type)
{
    if (!inference::is<inference::TObject>(type))
        return AutocompleteType::Any;
    // Tested before the name, or a constructor would be classed by its type's name instead.
    if (auto function = inference::as<inference::TFunc>(type); function && function->isCTOR())
        return AutocompleteType::Constructor;
    return autocompleteTypeFromRawValue(type->name()).value_or(AutocompleteType::Any);
}

namespace {

bool isAscii(std::string_view text)
{
    // Read as unsigned, since a signed char would make bytes from 0x80 up negative and let them
    // pass.
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool CaseInsensitivePrefixMatcher::matchEntry(const std::string& entry, Completion& completion)
{
    // ASCII on both sides, as almost every offer and entry is: case mapping touches only A-Z and
    // decomposition nothing, so the test reads the bytes. This runs for every offer at every
    // keystroke while the list is open.
    if (isAscii(entry) && isAscii(completion.text)) {
        const std::string& text = completion.text;
        // An empty entry matches no offer on this path.
        if (entry.empty() || text.size() < entry.size())
            return false;
        for (size_t i = 0; i < entry.size(); ++i) {
            if (asciiLowercase(text[i]) != asciiLowercase(entry[i]))
                return false;
        }
        // For the offer "Width", both "wi" and "Wi" match, but only "Wi" sets the flag. A failed
        // match leaves the flag as it was.
        completion.literalMatch = text.compare(0, entry.size(), entry) == 0;
        return true;
    }
    const foundation::UString text = foundation::fromUtf8(completion.text);
    const foundation::UString typed = foundation::fromUtf8(entry);
    if (!foundation::hasCanonicalPrefix(foundation::lowercase(text), foundation::lowercase(typed)))
        return false;
    // The same prefix test without lowercasing, so it fails when only the case differs.
    completion.literalMatch = foundation::hasCanonicalPrefix(text, typed);
    return true;
}

bool vIdentifier(std::string_view text)
{
    if (text.empty())
        return true;
    const foundation::UString units = foundation::fromUtf8(text);
    auto allowed = [](char16_t c, bool first) {
        // A digit is refused only in first place: "a1" passes, "1a" does not. Surrogates lie above
        // 0xA0, so characters stored as pairs pass one half at a time.
        return c == u'_' || c == u'$' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xA0
            || (!first && c >= u'0' && c <= u'9');
    };
    for (size_t i = 0; i < units.size(); ++i) {
        if (!allowed(units[i], i == 0))
            return false;
    }
    return true;
}

bool vAnyNonWhitespace(std::string_view)
{
    // "^\S*" matches the empty run at the start of every text.
    return true;
}

} // namespace completion
