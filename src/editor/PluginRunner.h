#pragma once
// Runs one plug-in over the code. A plug-in is CoffeeScript that assigns a function to the `run`
// member of the global `plugin` object; the function receives the whole code as a string and
// returns the new code as a string.
//
// The outcome is the new code only when `plugin.run` returned a string. A plug-in that does not
// compile, defines no `run`, throws, or returns anything else (a number, undefined) fails with a
// message that says why, and the caller leaves the code as it is. Failures are logged as
// "Plugin.run error: …".

#include "editor/PluginScriptHost.h"

#include <functional>
#include <optional>
#include <string>

namespace editor {

struct PluginRunOutcome {
    // The code the plug-in returned.
    std::optional<std::string> text;
    // Why there is none.
    std::string error;

    bool succeeded() const { return text.has_value(); }
    // What the user is shown: "Plugin error: " and the reason.
    std::string alertMessage() const { return "Plugin error: " + error; }
};

// Runs `pluginSource` over `code` (the code at this moment) in `host`. `completion` runs later on
// the main queue, unless the host is gone by then.
void runPlugin(PluginScriptHost& host, const std::string& pluginSource, const std::string& code,
               std::function<void(const PluginRunOutcome&)> completion);

} // namespace editor
