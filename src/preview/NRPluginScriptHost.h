#pragma once
// The editor's plug-in host on a web view of its own: a page that is never loaded, in no window,
// whose engine keeps it running off-screen (WebKitGTK in the application). The CoffeeScript
// compiler, the resource "VorlenTranspiler/coffee-script.js", is evaluated into the page the
// first time CoffeeScript is asked for while `typeof CoffeeScript` is "undefined" there.

#include "editor/PluginScriptHost.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace webkit {
class WebEngine;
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

    std::shared_ptr<webkit::WebView> m_webView;
    std::optional<std::filesystem::path> m_compilerScript;
    // Lets an engine answer find out whether this host still exists, should anything else keep
    // the web view alive longer.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace preview
