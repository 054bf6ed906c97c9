#include "engine/CompileAnswer.h"

#include "platform/foundation/JsonPieces.h"

namespace engine {

namespace {

foundation::Json fallbackFailure(std::string message)
{
    return { { "lineNumber", "-1" }, { "errorType", "Transpiler" }, { "message", std::move(message) } };
}

// Why a success answer cannot be used, or "" when it has every required key with the right kind.
std::string missingSuccessKey(const foundation::Json& answer)
{
    struct Required {
        const char* key;
        bool (foundation::Json::*hasKind)() const noexcept;
        const char* kind;
    };
    static constexpr Required required[] = {
        { "js", &foundation::Json::is_string, "a string" },
        { "ast", &foundation::Json::is_object, "an object" },
        { "info", &foundation::Json::is_object, "an object" },
        { "sourceMap", &foundation::Json::is_object, "an object" },
        { "v3SourceMap", &foundation::Json::is_string, "a string" },
    };
    for (const Required& entry : required) {
        const foundation::Json* value = foundation::member(answer, entry.key);
        if (!value || !(value->*entry.hasKind)())
            return std::string("Returned an incomplete answer: \"") + entry.key + "\" is missing or not " + entry.kind;
    }
    return {};
}

} // namespace

CompileAnswer readCompileAnswer(const std::string& answer)
{
    // A long program's answer runs to megabytes: it is read in pieces on several threads.
    std::optional<foundation::Json> parsed = foundation::parseLargeJson(answer);
    if (!parsed || !parsed->is_object())
        return { std::nullopt, fallbackFailure("Returned invalid JSON string: " + answer) };
    if (const foundation::Json* failure = foundation::member(*parsed, "error"); failure && failure->is_object())
        return { std::nullopt, *failure };
    if (std::string missing = missingSuccessKey(*parsed); !missing.empty())
        return { std::nullopt, fallbackFailure(std::move(missing)) };
    return { std::move(parsed), {} };
}

} // namespace engine
