#include "engine/ScriptResult.h"

#include "engine/Logging.h"

namespace engine {

namespace {
constexpr const char* kScriptResultLogDomain = "V8Engine";
constexpr int32_t kWarning = 1;
constexpr int32_t kMessage = 2;
}

const char* describe(ScriptOutcome outcome)
{
    switch (outcome) {
    case ScriptOutcome::Success:
        return "success";
    case ScriptOutcome::CompileError:
        return "compile error";
    case ScriptOutcome::ObjectNotFound:
        return "object not found";
    case ScriptOutcome::MethodNotFound:
        return "method not found";
    case ScriptOutcome::BadArguments:
        return "bad arguments";
    case ScriptOutcome::Threw:
        return "script threw";
    case ScriptOutcome::Terminated:
        return "script terminated";
    case ScriptOutcome::NotSerializable:
        return "result not serializable";
    case ScriptOutcome::NoContext:
        return "no context";
    }
    return "unknown";
}

void logScriptFailure(const ScriptResult& result)
{
    if (result.succeeded())
        return;
    // An exception thrown by the script is the script's own business (a compiler reports its
    // errors that way); everything else means the engine was used wrongly or gave up.
    const int32_t level = result.outcome == ScriptOutcome::Threw ? kMessage : kWarning;
    if (result.outcome == ScriptOutcome::CompileError)
        LogMessage(kScriptResultLogDomain, level, "Failed to compile: %s\n", result.text.c_str());
    else
        LogMessage(kScriptResultLogDomain, level, "%s: %s", describe(result.outcome), result.text.c_str());
}

} // namespace engine
