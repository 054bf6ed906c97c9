#pragma once
// The editor's plug-in host on a web view of its own: a page that is never loaded, in no window,
// whose engine keeps it running off-screen (WebKitGTK in the application). The CoffeeScript
// compiler, the resource "VorlenTranspiler/coffee-script.js", is evaluated into the page the
// first time CoffeeScript is asked for while `typeof CoffeeScript` is "undefined" there.

#include "editor/PluginScriptHost.h"
#include "platform/foundation/Lifetime.h"
#include "platform/webkit/WebEngine.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace webkit {
class WebView;
}

namespace preview {

class NRPluginScriptHost final : public editor::PluginScriptHost {
public:
    // Without an engine the view gets the installed one (`webkit::makeWebEngine`). Without a
    // compiler path, the bundle's "VorlenTranspiler/coffee-script.js".
    explicit NRPluginScriptHost(std::unique_ptr<webkit::WebEngine> engine = nullptr,
                                std::optional<std::filesystem::path> compilerScript = std::nullopt);
    ~NRPluginScriptHost() override;

    void evaluateCoffeeScript(const std::string& source, Completion completion) override;
    void evaluateJavaScript(const std::string& script, Completion completion) override;

    webkit::WebView& webView() const { return *m_webView; }

    // Makes the editor's plug-in runs use this host. Call once the web engine is installed.
    static void install();

private:
    void evaluateWithCompiler(const std::string& source, Completion completion);
    // Evaluates `script` in the page; `completion` runs unless this host is gone by then.
    void evaluate(const std::string& script, webkit::JavaScriptCompletion completion);

    std::shared_ptr<webkit::WebView> m_webView;
    std::optional<std::filesystem::path> m_compilerScript;
    // Evaluations asked for and not answered yet.
    int m_pendingEvaluations = 0;
    // Answers hold a handle, so that one arriving after this host is gone (should anything keep
    // the web view alive longer) is dropped.
    foundation::Lifetime m_lifetime;
};

} // namespace preview
