#include "editor/PluginRunner.h"

#include "engine/Logging.h"
#include "platform/dispatch/Queue.h"

namespace editor {

using foundation::Json;

namespace {

std::string describeType(const Json& value)
{
    if (value.is_null())
        return "nothing";
    if (value.is_number())
        return "a number (" + value.dump() + ")";
    if (value.is_boolean())
        return "a boolean (" + value.dump() + ")";
    if (value.is_array())
        return "an array";
    return "an object";
}

void finish(const std::function<void(const PluginRunOutcome&)>& completion, PluginRunOutcome outcome)
{
    if (!outcome.succeeded())
        engine::LogMessage("plugin", 1, "Plugin.run error: %s", outcome.error.c_str());
    if (completion)
        completion(outcome);
}

} // namespace

void runPlugin(PluginScriptHost& host, const std::string& pluginSource, const std::string& code,
               std::function<void(const PluginRunOutcome&)> completion)
{
    // Both scripts are made now: the plug-in gets the code as it is at this moment.
    std::string jsonError;
    std::optional<std::string> codeLiteral = PluginScriptHost::toJson(Json(code), &jsonError);
    if (!codeLiteral) {
        dispatch::mainQueue().async([completion, jsonError] {
            finish(completion, { std::nullopt, "the code cannot be handed to the plug-in: " + jsonError });
        });
        return;
    }
    const std::string coffeeScript = "window.plugin = {}; " + pluginSource;
    const std::string runScript = "plugin.run(" + *codeLiteral + ")";

    // `plugin` is emptied in JavaScript before the plug-in is compiled: a plug-in that does not
    // compile must not leave the `run` of an earlier plug-in in place to be run over this code.
    host.evaluateJavaScript("window.plugin = {}; undefined", [&host, coffeeScript, runScript, completion](const auto&, const auto&) {
        host.evaluateCoffeeScript(coffeeScript, [&host, runScript, completion](const auto&, const std::optional<std::string>& coffeeError) {
            // The plug-in's last expression is usually the `run` function itself, which cannot
            // cross to this side, so an error here only counts when no `run` came of it.
            host.evaluateJavaScript("typeof plugin.run", [&host, coffeeError, runScript, completion](const std::optional<Json>& kind, const auto&) {
                if (!kind || *kind != Json("function")) {
                    finish(completion, { std::nullopt, coffeeError ? *coffeeError : std::string("the plug-in defines no plugin.run function") });
                    return;
                }
                host.evaluateJavaScript(runScript, [completion](const std::optional<Json>& result, const std::optional<std::string>& runError) {
                    if (runError) {
                        finish(completion, { std::nullopt, *runError });
                        return;
                    }
                    if (!result || !result->is_string()) {
                        finish(completion, { std::nullopt, "plugin.run returned " + describeType(result ? *result : Json()) + ", not the code as a string" });
                        return;
                    }
                    finish(completion, { result->get<std::string>(), {} });
                });
            });
        });
    });
}

} // namespace editor
