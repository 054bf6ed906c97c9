#include "completion/Completion.h"

#include "platform/foundation/UString.h"
#include "platform/foundation/UnicodeText.h"

#include <array>

namespace completion {

namespace {

const std::array<std::string, kAutocompleteTypeCount>& rawStrings()
{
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
        if (strings[i] == raw)
            return static_cast<AutocompleteType>(i);
    }
    return std::nullopt;
}

AutocompleteType autocompleteTypeFromCodeType(const inference::TypePtr& type)
{
    if (!inference::is<inference::TObject>(type))
        return AutocompleteType::Any;
    if (auto function = inference::as<inference::TFunc>(type); function && function->isCTOR())
        return AutocompleteType::Constructor;
    return autocompleteTypeFromRawValue(type->name()).value_or(AutocompleteType::Any);
}

bool CaseInsensitivePrefixMatcher::matchEntry(const std::string& entry, Completion& completion)
{
    const foundation::UString text = foundation::fromUtf8(completion.text);
    const foundation::UString typed = foundation::fromUtf8(entry);
    if (!foundation::hasCanonicalPrefix(foundation::lowercase(text), foundation::lowercase(typed)))
        return false;
    completion.literalMatch = foundation::hasCanonicalPrefix(text, typed);
    return true;
}

bool vIdentifier(std::string_view text)
{
    if (text.empty())
        return true;
    const foundation::UString units = foundation::fromUtf8(text);
    auto allowed = [](char16_t c, bool first) {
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
