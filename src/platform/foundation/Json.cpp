#include "platform/foundation/Json.h"

namespace foundation {

namespace {

// Whether the brackets of `text` nest deeper than `limit`, counting only those outside strings.
// For a valid JSON text this is exactly its nesting; for any other text the answer does not
// matter, since the text is refused either way.
bool nestsDeeperThan(std::string_view text, size_t limit)
{
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

std::string tooDeepMessage()
{
    return "JSON text nests arrays and objects deeper than " + std::to_string(kJsonNestingLimit) + " levels";
}

} // namespace

std::optional<Json> parseJson(std::string_view text)
{
    if (nestsDeeperThan(text, kJsonNestingLimit))
        return std::nullopt;
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parseJson(std::string_view text, std::string& error)
{
    if (nestsDeeperThan(text, kJsonNestingLimit)) {
        error = tooDeepMessage();
        return std::nullopt;
    }
    try {
        return Json::parse(text);
    } catch (const Json::exception& exception) {
        error = exception.what();
        return std::nullopt;
    }
}

} // namespace foundation
