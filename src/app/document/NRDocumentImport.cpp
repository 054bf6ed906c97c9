/*
 * Runs imports through one sheet that is made on first use and then kept, and turns the
 * notification it posts into a snippet in the code. The toolbar actions point the sheet at the
 * project's folder and show it; the observer from setupImportHandler later hands the result to
 * handleImportResult. That method checks the sender, exit status, scale, document name and
 * exported folder in this order. A result from the right sender that fails a check ends in
 * importFailed, which leaves the sheet open, while success closes it and refreshes the toolbar a
 * moment later.
 */
#include "app/document/NRDocumentImport.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Log.h"

#include <charconv>
#include <cmath>

namespace app {

namespace fs = std::filesystem;

NRDocumentImport::NRDocumentImport(NRDocument& document) : m_document(document) {}

void NRDocumentImport::toolbarImport()
{
    if (trackPageEvent)
        trackPageEvent("app|toolbar.import");
    if (!m_importWindowController && makeImportWindowController)
        m_importWindowController = makeImportWindowController();
    if (!m_importWindowController)
        return;
    // Set again at every import, because the kept sheet outlives a save to another place, after
    // which projectPath() is a different folder.
    m_importWindowController->setOutPath(m_document.projectPath() / "imported");
    m_importWindowController->setup();
    m_importWindowController->beginSheet();
}

void NRDocumentImport::toolbarImportAgain()
{
    if (trackPageEvent)
        trackPageEvent("app|toolbar.import.again");
    // Goes first so that the sheet exists, has its folder and is set up before importAgain() is
    // called on it.
    toolbarImport();
    m_toolbarImportAgain = true;
    if (m_importWindowController)
        m_importWindowController->importAgain();
}

void NRDocumentImport::setupImportHandler()
{
    foundation::ObjectHandle<NRDocumentImport> alive = m_lifetime.handle(this);
    auto& center = foundation::NotificationCenter::defaultCenter();
    // No sender is given to the center, as the sheet may not be made yet; handleImportResult
    // compares the sender instead. The callback locks a handle, so a notification that comes after
    // this object's end does nothing.
    m_successObserver = foundation::ScopedObserver(center, center.addObserver(NRImportViewControllerSuccess, nullptr, [alive](const foundation::Notification& notification) {
        if (auto self = alive.lock())
            self->handleImportResult(notification);
    }));
}

std::optional<std::string> NRDocumentImport::scaleText(const foundation::Json* scale)
{
    if (!scale || !scale->is_number() || scale->is_boolean())
        return std::nullopt;
    const double value = scale->get<double>();
    if (!std::isfinite(value) || value <= 0)
        return std::nullopt;
    // An integer 2 gives "2" here, and 2.0 reaches the same text through the whole-number case
    // below, so the folder name does not depend on how the number was encoded.
    if (scale->is_number_integer() || scale->is_number_unsigned())
        return scale->dump();
    // The shortest text that reads back as the same number: 1.5, 0.75; a whole number has no
    // fraction ("2", not "2.0").
    if (value == std::floor(value) && value < 1e15)
        return std::to_string(static_cast<long long>(value));
    // Fractions such as 1.5 get here, and so do whole numbers from 1e15 up, which the bound above
    // keeps away from the cast. The conversion ignores the locale, so the decimal sign is a point,
    // and it writes no terminating zero, hence the string built from both ends.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::optional<std::string>(std::string(buffer, end)) : std::nullopt;
}

foundation::Json NRDocumentImport::importSnippetContext(const std::string& docName, const std::string& scale, double scaleValue, const std::string& identifier)
{
    const bool sketch = identifier.find("sketch") != std::string::npos;
    const std::string appName = sketch ? "Sketch" : "PSD";
    // A scale of 2 gives the comment " (sizes and positions are scaled 1:2)"; a scale of 1 leaves
    // it empty.
    return foundation::Json {
        { "appName", appName },
        { "docName", docName },
        { "variableName", sketch ? "sketch" : "psd" },
        { "scale", scale },
        { "scaleComment", scaleValue == 1.0 ? std::string() : " (sizes and positions are scaled 1:" + scale + ")" },
    };
}

// The reason goes to the log alone: the user sees a fixed text, and analytics gets the identifier.
void NRDocumentImport::importFailed(const std::string& identifier, const std::string& reason)
{
    foundation::logMessage("Document", foundation::LogLevelWarning, "Import failed: %s", reason.c_str());
    if (m_document.window) {
        AlertContent alert;
        alert.message = "Import Failed";
        alert.informativeText = "Please restart Sketch and Vorlen and try again. If this persists, please use the 'Vorlen Davuve → Send Feedback' menu and include the anonymous system profile.";
        alert.buttons = { "OK" };
        m_document.window->runAlert(alert);
    }
    if (m_document.analytics) {
        m_document.analytics->increment("Failed Imports", 1);
        m_document.analytics->track("app.import.error", foundation::Json { { "type", identifier } });
    }
}

void NRDocumentImport::handleImportResult(const foundation::Notification& notification)
{
    // Every project's sheet posts under the one name.
    if (!m_importWindowController || notification.object != m_importWindowController->notificationSender())
        return;
    const foundation::Json& info = notification.userInfo;
    // A missing or non-string entry becomes "". For the document name that leads to a failure
    // below; an empty identifier is let through.
    const auto text = [&](const char* key) {
        const foundation::Json* value = foundation::member(info, key);
        return value && value->is_string() ? value->get<std::string>() : std::string();
    };
    const std::string identifier = text("identifier");
    const std::string docFileName = text("docName");
    const std::string docName = fs::path(docFileName).stem().string();

    // A result without a status passes, as does a numeric 0. A status of 1, or one that is not a
    // number, fails.
    if (const foundation::Json* status = foundation::member(info, "terminationStatus"); status && !(status->is_number() && status->get<double>() == 0)) {
        importFailed(identifier, "the export ended with status " + status->dump());
        return;
    }
    const std::optional<std::string> scale = scaleText(foundation::member(info, "scale"));
    if (!scale) {
        importFailed(identifier, "the result has no scale");
        return;
    }
    // The name comes from the design tool: it must stay one folder name inside "imported".
    if (docName.empty() || docFileName.find('/') != std::string::npos || docFileName.find('\0') != std::string::npos || docName == "..") {
        importFailed(identifier, "the result names no design document");
        return;
    }
    const fs::path folder = m_document.projectPath() / "imported" / (docName + "@" + *scale + "x");
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        importFailed(identifier, folder.string() + " is not a folder");
        return;
    }

    if (m_document.analytics) {
        m_document.analytics->increment("Imports", 1);
        m_document.analytics->track("app.import.success", foundation::Json { { "type", identifier } });
    }
    // The scale entry can be dereferenced here because scaleText has already accepted it as a
    // number.
    const foundation::Json context = importSnippetContext(docName, *scale, foundation::member(info, "scale")->get<double>(), identifier);
    if (insertSnippet)
        insertSnippet("ImportSuccess", context, "ImportSuccessReplace", true);
    m_importWindowController->close();
    m_toolbarImportAgain = false;
    foundation::ObjectHandle<NRDocumentImport> alive = m_lifetime.handle(this);
    dispatch::after(dispatch::Seconds(0.1), [alive] {
        if (auto self = alive.lock(); self && self->toolbarRefresh)
            self->toolbarRefresh();
    });
}

} // namespace app
