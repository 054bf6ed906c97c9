#pragma once
// Running the project's program in the preview's page and reporting what came of it. After each
// successful compile the runner waits the project's "updateDelay" (the first program of a page
// runs at once) and evaluates the compiled JavaScript into the page; never a program with a while
// loop, which would hang the page. Every outcome (a run with its compile time, a compile error, a
// while loop, a run-time error mapped back to its CoffeeScript line, a module build error) becomes
// one `NRDocumentStateUpdate`, handed to `post`.

#include "project/NRDocumentStateUpdate.h"
#include "project/ProjectSettings.h"
#include "platform/foundation/Lifetime.h"

#include "platform/dispatch/ObjectDebounce.h"
#include "platform/foundation/Json.h"
#include "platform/webkit/NRWebViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class CodeTranspiler;
}

namespace preview {

class PreviewRunner {
public:
    // What the runner works on.
    struct Parts {
        // The compile pipeline whose programs run; none before there is one.
        std::function<std::shared_ptr<engine::CodeTranspiler>()> transpiler;
        webkit::NRWebViewController& page;
        // The project's settings ("updateDelay").
        const app::ProjectSettings& settings;
        // The error of the last module build, none when it built.
        std::function<std::optional<std::string>()> moduleBuildError;
        // Tells the project what came of a run.
        std::function<void(const app::NRDocumentStateUpdate&)> post;
    };
    explicit PreviewRunner(Parts parts);
    PreviewRunner(const PreviewRunner&) = delete;
    PreviewRunner& operator=(const PreviewRunner&) = delete;

    // The compile pipeline's answers.
    void transpilationSuccess();
    void transpilationFailure(const foundation::Json& failure);
    void evaluateClientCode();
    // Reports the first while loop of the compile; answers whether there was one.
    bool checkForWhileStatements(engine::CodeTranspiler& transpiler);
    // The page's "runtime.error" message.
    void handleRuntimeError(const foundation::Json& arguments);
    // Shows the module builder's error in the page's console and reports it.
    void showModuleBuildError(const std::string& error, int64_t line);

    // A reload wants one run in its new page.
    void requestRun() { m_reloadJSPending = true; }
    // A new page is about to load: what the old page said of itself no longer holds.
    void pageWillLoad() { m_pageLacksRuntime = false; }

    bool reloadJSPending() const { return m_reloadJSPending; }
    bool isEvaluating() const { return m_isEvaluating; }
    bool isFirstLoadDone() const { return m_isFirstLoadDone; }
    uint64_t lastProcessedClientCodeId() const { return m_lastProcessedClientCodeId; }
    // Whether a debounced run of the program is waiting.
    bool isEvaluationPending() const { return m_debouncer.isPending("evaluateClientCode"); }

private:
    void reportEvaluationError(const std::string& message);

    Parts m_parts;
    bool m_reloadJSPending = false;
    bool m_isEvaluating = false;
    bool m_isFirstLoadDone = false;
    uint64_t m_lastProcessedClientCodeId = 0;
    // The page's own run-time error was reported during the evaluation that is running.
    bool m_runtimeErrorDuringEvaluation = false;
    // The page reported that its runtime library is missing or broken: a run that fails there
    // fails for that reason, which the page's own report already says.
    bool m_pageLacksRuntime = false;
    dispatch::Debouncer m_debouncer;
    // Runs that end after this is gone are not reported.
    foundation::Lifetime m_lifetime;
};

} // namespace preview
