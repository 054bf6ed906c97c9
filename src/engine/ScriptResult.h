#pragma once
// The outcome of one evaluate or invoke inside the script engine: the JSON text of the value, or
// the kind of failure and what caused it. Inside the engine every failure keeps its kind, so it is
// logged as what it is; callers of `V8Wrapper::evaluate` and `V8Wrapper::invoke` still get the
// JSON text or "".

#include <string>

namespace engine {

enum class ScriptOutcome {
    Success,
    CompileError,   // the script text is not valid JavaScript
    ObjectNotFound, // no global object of that name (or the name is absent, or not an object)
    MethodNotFound, // the object has no function of that name (or the name is absent)
    BadArguments,   // the argument text is not a JSON array
    Threw,          // the script or function threw an exception
    Terminated,     // the watchdog stopped the script for running too long
    NotSerializable, // the value has no JSON text (JSON.stringify threw on it)
    NoContext,      // the wrapper has no isolate or context to run in
};

// The outcome's name in log messages, e.g. "compile error".
const char* describe(ScriptOutcome outcome);

struct ScriptResult {
    ScriptOutcome outcome = ScriptOutcome::Success;
    // On success the JSON text of the value; on failure what caused it (the exception's text, the
    // missing name, the rejected argument text), possibly empty.
    std::string text;

    static ScriptResult success(std::string json) { return { ScriptOutcome::Success, std::move(json) }; }
    static ScriptResult failure(ScriptOutcome outcome, std::string detail = {}) { return { outcome, std::move(detail) }; }

    bool succeeded() const { return outcome == ScriptOutcome::Success; }
    // What the wrapper's string interface answers: the JSON text, or "" for every failure.
    std::string jsonOrEmpty() const { return succeeded() ? text : std::string(); }
};

// Logs a failure through the engine's log (domain "V8Engine"), one distinct message per kind:
// "Failed to compile: <exception>" for a compile error, "<kind>: <detail>" for the others.
// Nothing for a success.
void logScriptFailure(const ScriptResult& result);

} // namespace engine
