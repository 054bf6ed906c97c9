#pragma once
// Dictionaries, arrays and JSON text, as the platform's JSON serialization gives them.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The deepest nesting of arrays and objects a JSON text may have to be read. Parsing itself does
// not recurse, but copying, comparing, printing and walking a value recurse once per level, on
// whatever thread holds it: a line of a child process or a settings file nested ten thousand
// levels deep would overflow the stack. Copying a value a thousand levels deep takes one to two
// megabytes of stack in a sanitized debug build, within a thread's eight; it is deeper than the
// syntax tree of any program a person writes (a sum of a hundred terms nests about a hundred
// levels), and than any source map or settings file.
inline constexpr size_t kJsonNestingLimit = 1000;

// The value of `text`, or none when it is not JSON or is nested deeper than kJsonNestingLimit.
// Every JSON text from outside the program (files, child processes, the script engine, the
// network) is read through this function or the one below.
std::optional<Json> parseJson(std::string_view text);

// The same, with the reason for a refusal in `error` (left as it was on success).
std::optional<Json> parseJson(std::string_view text, std::string& error);

// The value at `key` when `object` is an object that has it, else null.
inline const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace foundation
