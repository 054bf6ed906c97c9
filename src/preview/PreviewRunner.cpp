#include "preview/PreviewRunner.h"

#include "preview/LayerSites.h"

#include "engine/CodeTranspiler.h"
#include "engine/Location.h"
#include "engine/SourceMap.h"
#include "engine/TranspileFailure.h"

#include "platform/foundation/LaunchTrace.h"

#include <charconv>
#include <limits>
#include <regex>

namespace preview {

using foundation::Json;

namespace {

// A whole number of a bridge argument; `fallback` when it is none.
int64_t integerArgument(const Json& arguments, const char* key, int64_t fallback)
{
    const Json* value = foundation::member(arguments, key);
    if (!value || !value->is_number())
        return fallback;
    const double number = value->get<double>();
    if (!(number > -9.2e18 && number < 9.2e18))
        return fallback;
    return static_cast<int64_t>(number);
}

// A run of decimal digits as a whole number; the largest one when there are more digits than fit.
// The place in an engine's message is text, and a program can throw text that looks like one.
int64_t digitsValue(const std::string& digits)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<int64_t>::max();
    return value;
}

std::string stringArgument(const Json& arguments, const char* key)
{
    const Json* value = foundation::member(arguments, key);
    if (!value)
        return {};
    return value->is_string() ? value->get<std::string>() : value->dump();
}

// A run-time report positioned at the CoffeeScript position the compile's line map gives for the
// page's 1-based (line, column) in the evaluated JavaScript; line and column 0 when the map has
// no such position.
app::NRDocumentStateUpdate mappedRuntimeError(const std::string& message, const Json& sourceMap, int64_t line, int64_t column)
{
    app::NRDocumentStateUpdate report = app::NRDocumentStateUpdate::runtimeError(message, line, column);
    std::shared_ptr<engine::Location> location = engine::SourceMap::jsToCoffeeLocation(sourceMap, line, column);
    report.lineIndex = location->isMissing() ? foundation::LineNumber(0) : foundation::LineNumber::fromIndex(location->firstLine);
    report.columnIndex = location->isMissing() ? foundation::ColumnNumber(0) : foundation::ColumnNumber::fromIndex(location->firstColumn);
    return report;
}

} // namespace

PreviewRunner::PreviewRunner(Parts parts)
    : m_parts(std::move(parts))
{
}

// Compiles --------------------------------------------------------------------------------------

void PreviewRunner::transpilationSuccess()
{
    foundation::launchMark("compiled");
    std::shared_ptr<engine::CodeTranspiler> compiler = m_parts.transpiler();
    if (!compiler)
        return;
    if (!m_isFirstLoadDone) {
        // The first program of a document runs at once, but never one with a while loop, which
        // would hang the page.
        if (checkForWhileStatements(*compiler))
            return;
        // A compile that ends before the first page is ready has nothing to run in: the first run
        // is then the one of the compile that follows the page's "DOMContentLoaded", at once, not
        // after the live-update delay of later runs.
        if (!m_parts.page.isDocumentReady())
            return;
        m_isFirstLoadDone = true;
        evaluateClientCode();
        return;
    }
    if (compiler->hasPendingCoffeeScript())
        return;
    if (checkForWhileStatements(*compiler))
        return;
    if (compiler->lastSuccessfulId() < 0 || static_cast<uint64_t>(compiler->lastSuccessfulId()) <= m_lastProcessedClientCodeId)
        return;
    const app::ProjectSettings& settings = m_parts.settings;
    if (!settings.liveUpdatesOn() && !m_reloadJSPending)
        return;
    const double delay = settings.updateDelay();
    m_debouncer.debounce("evaluateClientCode", dispatch::Seconds(delay > 0 ? delay : 0), [this] { evaluateClientCode(); });
}

void PreviewRunner::transpilationFailure(const Json& failure)
{
    engine::TranspileFailure read = engine::TranspileFailure::from(failure);
    const engine::TranspileFailure::Position position = read.positionOrNone();
    m_parts.post(app::NRDocumentStateUpdate::syntaxError(read.message, position.line, position.column));
}

bool PreviewRunner::checkForWhileStatements(engine::CodeTranspiler& compiler)
{
    const Json* whiles = foundation::member(compiler.info(), "whiles");
    if (!whiles || !whiles->is_array() || whiles->empty())
        return false;
    const Json* text = foundation::member(whiles->front(), "location");
    engine::Location location;
    if (text && text->is_string())
        location.fromString(text->get<std::string>());
    m_parts.post(app::NRDocumentStateUpdate::syntaxError("Please don't use while loops.", location.firstLine.value, location.firstColumn.value));
    return true;
}

void PreviewRunner::evaluateClientCode()
{
    std::shared_ptr<engine::CodeTranspiler> compiler = m_parts.transpiler();
    if (!compiler || !m_parts.page.isDocumentReady() || compiler->javaScript().empty())
        return;
    // A reload asks for one run in its new page. Only a run that reaches the page answers it: one
    // that finds the page still loading leaves the request for the compile that follows the
    // page's "DOMContentLoaded".
    foundation::launchMark("evaluate program");
    m_reloadJSPending = false;
    m_isEvaluating = true;
    m_runtimeErrorDuringEvaluation = false;
    m_lastProcessedClientCodeId = static_cast<uint64_t>(std::max<int64_t>(0, compiler->lastSuccessfulId()));
    static constexpr std::string_view kReset = "VorlenDavuve.runtime.reset();";
    const std::string script = std::string(kReset) + compiler->javaScript() + ";\n\n//@ sourceURL=app.js";
    // The compiler's output follows the reset and the compile id ("…Id = N;") on the first line.
    const std::string& javaScript = compiler->javaScript();
    const size_t idEnd = javaScript.starts_with(engine::CodeTranspiler::kCompiledCodeIdPrefix) ? javaScript.find(';') : std::string::npos;
    m_parts.page.evaluateJavaScript(layerSitesScript(compiler->info(), kReset.size() + (idEnd == std::string::npos ? 0 : idEnd + 1)));
    const double duration = compiler->duration();
    foundation::ObjectHandle<PreviewRunner> alive = m_lifetime.handle(this);
    m_parts.page.evaluateJavaScript(script, [alive, duration](const Json&, const std::optional<std::string>& error) {
        auto runner = alive.lock();
        if (!runner)
            return;
        PreviewRunner& self = *runner;
        foundation::launchMark("program evaluated");
        self.m_isEvaluating = false;
        if (!error) {
            self.m_parts.post(app::NRDocumentStateUpdate::success(duration));
            return;
        }
        // The page reports errors it sees itself; one it did not see must not leave the previous
        // report (perhaps an Ok) standing.
        if (!self.m_runtimeErrorDuringEvaluation && !self.m_pageLacksRuntime)
            self.reportEvaluationError(*error);
    });
}

// The engine's message of an exception in evaluated code: "URL:LINE:COLUMN: MESSAGE" where it
// knows the place, else the message alone. The evaluated text is the program, so a place in it is
// mapped like any error the page reports in the program.
void PreviewRunner::reportEvaluationError(const std::string& message)
{
    static const std::regex placed(R"(^(.*):(\d+):(\d+): ([\s\S]*)$)");
    std::smatch match;
    std::shared_ptr<engine::CodeTranspiler> compiler = m_parts.transpiler();
    if (std::regex_match(message, match, placed) && compiler) {
        const int64_t line = digitsValue(match[2].str());
        const int64_t column = digitsValue(match[3].str());
        m_parts.post(mappedRuntimeError(match[4].str(), compiler->sourceMap(), line, column));
        return;
    }
    m_parts.post(app::NRDocumentStateUpdate::runtimeError(message, 0, 0));
}

void PreviewRunner::handleRuntimeError(const Json& arguments)
{
    const int64_t lineNumber = integerArgument(arguments, "lineNumber", -1);
    if (std::optional<std::string> moduleError = m_parts.moduleBuildError()) {
        showModuleBuildError(*moduleError, lineNumber);
        return;
    }
    std::shared_ptr<engine::CodeTranspiler> compiler = m_parts.transpiler();
    if (m_isEvaluating && compiler && compiler->lastId() >= 0 && m_lastProcessedClientCodeId < static_cast<uint64_t>(compiler->lastId()))
        return;
    if (m_isEvaluating)
        m_runtimeErrorDuringEvaluation = true;
    const std::string message = stringArgument(arguments, "message");
    if (message.starts_with("[vorlen.js]"))
        m_pageLacksRuntime = true;
    const int64_t columnNumber = integerArgument(arguments, "colNumber", -1);
    const Json* type = foundation::member(arguments, "type");
    if (type && *type == "coffeescript" && compiler) {
        m_parts.post(mappedRuntimeError(message, compiler->sourceMap(), lineNumber, columnNumber));
        return;
    }
    m_parts.post(app::NRDocumentStateUpdate::runtimeError(message, lineNumber, columnNumber));
}

void PreviewRunner::showModuleBuildError(const std::string& error, int64_t line)
{
    const std::string full = m_parts.moduleBuildError().value_or(error);
    m_parts.page.evaluateJavaScript("console.error(" + webkit::NRWebViewController::toJson(Json(full)) + ")");
    m_parts.post(app::NRDocumentStateUpdate::moduleError(error, line));
}

} // namespace preview
