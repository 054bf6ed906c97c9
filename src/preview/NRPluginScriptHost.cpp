/*
 * Runs plug-in scripts in a private web view and answers through a completion with either a JSON
 * value or an error text. Scripts pass through evaluate, which counts them as pending and drops
 * answers that come after the host is gone. JavaScript takes one evaluation. CoffeeScript takes up
 * to three, each started from the answer before it: a probe for the compiler, the compiler itself
 * when the page lacks it, then the call that runs the source.
 */
#include "preview/NRPluginScriptHost.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/webkit/WebView.h"

namespace preview {

using foundation::Json;

namespace {

// Hands an engine answer over as a JSON value or an error message.
void deliver(const editor::PluginScriptHost::Completion& completion, const webkit::JavaScriptResult& result)
{
    if (!completion)
        return;
    if (!result.succeeded()) {
        completion(std::nullopt, result.error);
        return;
    }
    std::optional<Json> value = foundation::parseJson(result.json);
    if (!value) {
        completion(std::nullopt, std::string("the page answered a value that is not JSON"));
        return;
    }
    completion(value, std::nullopt);
}

} // namespace

NRPluginScriptHost::NRPluginScriptHost(std::unique_ptr<webkit::WebEngine> engine, std::optional<std::filesystem::path> compilerScript)
    : m_webView(std::make_shared<webkit::WebView>(graphics::Rect {}, std::move(engine)))
    , m_compilerScript(std::move(compilerScript))
{
    if (!m_compilerScript)
        m_compilerScript = foundation::Bundle::main().pathForResource("coffee-script", "js", "VorlenTranspiler");
}

NRPluginScriptHost::~NRPluginScriptHost()
{
    // A script still running may never return (a plug-in that loops): its page process is ended,
    // or it would go on spinning after the page is gone.
    const bool scriptRunning = m_pendingEvaluations > 0;
    // Ending the process fails the evaluations still due: none of them may reach anyone now.
    m_lifetime.end();
    if (scriptRunning)
        m_webView->engine().terminatePageProcess();
}

void NRPluginScriptHost::evaluate(const std::string& script, webkit::JavaScriptCompletion completion)
{
    ++m_pendingEvaluations;
    foundation::LifetimeHandle alive = m_lifetime.handle();
    m_webView->evaluateJavaScript(script, [this, alive, completion = std::move(completion)](const webkit::JavaScriptResult& result) {
        // Checked before any member is touched: `this` may dangle by now, while `alive` is the
        // callback's own copy.
        if (alive.expired())
            return;
        --m_pendingEvaluations;
        // Last: the completion may end this host.
        completion(result);
    });
}

void NRPluginScriptHost::install()
{
    editor::setPluginScriptHostFactory([] { return std::make_unique<NRPluginScriptHost>(); });
}

void NRPluginScriptHost::evaluateJavaScript(const std::string& script, Completion completion)
{
    evaluate(script, [completion = std::move(completion)](const webkit::JavaScriptResult& result) { deliver(completion, result); });
}

void NRPluginScriptHost::evaluateCoffeeScript(const std::string& source, Completion completion)
{
    evaluate("typeof(CoffeeScript);", [this, source, completion = std::move(completion)](const webkit::JavaScriptResult& kind) mutable {
        // Answers are JSON text, so the string undefined arrives with its quotes. A failed probe
        // also goes on to evaluateWithCompiler, whose own evaluation reports to the completion.
        if (!kind.succeeded() || kind.json != "\"undefined\"") {
            evaluateWithCompiler(source, std::move(completion));
            return;
        }
        std::error_code error;
        std::optional<std::string> compiler;
        if (m_compilerScript)
            compiler = foundation::FileManager::readFile(*m_compilerScript, error);
        if (!compiler) {
            const std::string reason = m_compilerScript ? m_compilerScript->string() + ": " + error.message() : std::string("it is not among the resources");
            if (completion)
                completion(std::nullopt, "the CoffeeScript compiler could not be read (" + reason + ")");
            return;
        }
        // The newline keeps a line comment at the compiler's end from swallowing the suffix, and
        // `undefined` replaces whatever value the compiler script yields. The answer is ignored:
        // if loading failed, the later CoffeeScript.eval call fails and reports it.
        evaluate(*compiler + "\n;undefined", [this, source, completion = std::move(completion)](const webkit::JavaScriptResult&) mutable {
            evaluateWithCompiler(source, std::move(completion));
        });
    });
}

void NRPluginScriptHost::evaluateWithCompiler(const std::string& source, Completion completion)
{
    std::string error;
    std::optional<std::string> literal = toJson(Json(source), &error);
    if (!literal) {
        // An empty errand through the page, so that this error takes the same path as other
        // answers and is dropped if the host is gone.
        evaluate("undefined", [completion = std::move(completion), error](const webkit::JavaScriptResult&) {
            if (completion)
                completion(std::nullopt, "the source cannot be handed to the page: " + error);
        });
        return;
    }
    // The JSON text serves as a JavaScript string literal, with quotes and newlines escaped: the
    // source x = "a" is passed as "x = \"a\"".
    evaluateJavaScript("CoffeeScript.eval(" + *literal + ")", std::move(completion));
}

} // namespace preview
