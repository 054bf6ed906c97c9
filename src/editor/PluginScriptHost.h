#pragma once
// Where the editor runs plug-ins: a private web page that evaluates CoffeeScript and JavaScript
// and answers with JSON values. The editor owns this interface; the preview provides the page
// (a web view with no page loaded) and installs a factory for it at start-up. Without a factory
// the editor has no plug-in host and plug-ins cannot run.
//
// Completions come later on the main queue, never from inside the call that caused them, and not
// at all once the host is gone.

#include "platform/foundation/Json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace editor {

class PluginScriptHost {
public:
    // The value the script produced (null for undefined), or the message of the error it raised.
    // A value that cannot cross to this side (a function) counts as an error.
    using Completion = std::function<void(const std::optional<foundation::Json>& result, const std::optional<std::string>& error)>;

    virtual ~PluginScriptHost() = default;

    // Evaluates CoffeeScript source in the page with the page's own compiler, which is loaded
    // into the page first when `typeof CoffeeScript` is "undefined" there.
    virtual void evaluateCoffeeScript(const std::string& source, Completion completion) = 0;
    // Evaluates JavaScript in the page; `completion` may be empty.
    virtual void evaluateJavaScript(const std::string& script, Completion completion) = 0;

    // The JSON text that puts `value` into a script: none gives "null", a string its JSON string
    // literal (quotes and escapes included). None, with `error` set, for a value that cannot be
    // written, such as a string that is not UTF-8.
    static std::optional<std::string> toJson(const std::optional<foundation::Json>& value, std::string* error = nullptr);
};

using PluginScriptHostFactory = std::function<std::unique_ptr<PluginScriptHost>()>;
// Installed once by the application (main thread); an empty factory removes it.
void setPluginScriptHostFactory(PluginScriptHostFactory factory);
// A new host from the installed factory, or null when none is installed.
std::unique_ptr<PluginScriptHost> makePluginScriptHost();

} // namespace editor
