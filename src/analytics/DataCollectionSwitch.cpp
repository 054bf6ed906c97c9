/*
 * Decides whether collection is off by putting the stored default, then the bundle's value,
 * through the same test. Either source can switch it off and neither can switch it back on: a
 * stored false still leaves a bundle's true in force.
 */
#include "analytics/DataCollectionSwitch.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace analytics {

namespace {
std::string lowercasedAndTrimmed(std::string_view text)
{
    // The cast matters for bytes above 127, which as negative chars would be undefined behaviour
    // in isspace.
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}
} // namespace

bool switchesCollectionOff(const foundation::Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Zero alone leaves collection on, so 0.5 and -1 both switch it off.
    if (value.is_number())
        return value.get<double>() != 0;
    if (value.is_string()) {
        const std::string text = lowercasedAndTrimmed(value.get_ref<const std::string&>());
        return text == "yes" || text == "true" || text == "1";
    }
    return false;
}

bool dataCollectionDisabledInBundle(const foundation::Bundle& bundle)
{
    // A null pointer here counts as not switched off.
    const foundation::Json* value = foundation::member(bundle.infoDictionary(), kDataCollectionDisabledKey);
    return value && switchesCollectionOff(*value);
}

bool dataCollectionDisabled(const foundation::UserDefaults& defaults, const foundation::Bundle& bundle)
{
    std::optional<foundation::Json> stored = defaults.objectForKey(kDataCollectionDisabledKey);
    if (stored && switchesCollectionOff(*stored))
        return true;
    return dataCollectionDisabledInBundle(bundle);
}

} // namespace analytics
