#pragma once
// Dictionaries, arrays and JSON text, as the platform's JSON serialization gives them.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace foundation {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The value of `text`, or none when it is not JSON.
inline std::optional<Json> parseJson(std::string_view text)
{
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// The value at `key` when `object` is an object that has it, else null.
inline const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace foundation
