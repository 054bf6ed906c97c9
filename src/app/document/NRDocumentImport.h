#pragma once
// The project document's side of importing layers from a design tool: it opens the import sheet
// on the project's "imported" folder, and turns the sheet's success notification into code: it
// checks that the exported folder "imported/NAME@SCALEx" is there and inserts the import snippet
// at the top of the code (once per document and scale), or tells the user the import failed.
//
// A result counts as a failure, besides a missing folder, when it has no usable scale or reports
// a non-zero "terminationStatus" of the export program.

#include "app/document/NRDocument.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

// Posted by the import sheet when an export has finished. Object: the sheet's controller (its
// `notificationSender`). User info: "docName" (the design document's file name), "docPath",
// "identifier" (the design tool's application identifier), "scale" (number), "info" (the export's
// output) and, when known, "terminationStatus" (the export program's exit status).
inline constexpr const char* NRImportViewControllerSuccess = "NRImportViewControllerSuccess";

// What the document needs of its import sheet; the design-import subsystem implements it.
class DocumentImportSheet {
public:
    virtual ~DocumentImportSheet() = default;
    // The folder the export writes into.
    virtual void setOutPath(const std::filesystem::path& folder) = 0;
    virtual void setup() = 0;
    // Shows the sheet on the preview's window.
    virtual void beginSheet() = 0;
    // Repeats the last import without asking.
    virtual void importAgain() = 0;
    // Ends the sheet and stops watching the design tools.
    virtual void close() = 0;
    // The object its notifications are posted with.
    virtual const void* notificationSender() const { return this; }
};

class NRDocumentImport {
public:
    explicit NRDocumentImport(NRDocument& document);

    // --- Collaborators, given by the window (or a test).
    // Makes the import sheet on first use; it is kept for the document's life.
    std::function<std::shared_ptr<DocumentImportSheet>()> makeImportWindowController;
    // The editor pane's snippet insertion: renders `name` with `context` and inserts it at the
    // top (`onTop`) unless the rendered `ifNotContains` snippet already occurs in the code.
    std::function<void(const std::string& name, const foundation::Json& context, const std::string& ifNotContains, bool onTop)> insertSnippet;
    // Reports a page-analytics event ("app|toolbar.import") without a value.
    std::function<void(const std::string& event)> trackPageEvent;
    // Brings the toolbar up to date; runs 0.1 s after a successful import.
    std::function<void()> toolbarRefresh;

    // --- Actions.
    void toolbarImport();
    void toolbarImportAgain();
    // Observes the success notification of any sheet (other projects' included, which are then
    // ignored) for as long as this object lives.
    void setupImportHandler();
    void handleImportResult(const foundation::Notification& notification);

    bool toolbarImportAgainFlag() const { return m_toolbarImportAgain; }
    DocumentImportSheet* importWindowController() const { return m_importWindowController.get(); }

    // The scale as the folder name and the snippet write it: "1", "2", "1.5". None for anything
    // but a finite positive number.
    static std::optional<std::string> scaleText(const foundation::Json* scale);
    // The snippet context for a design document exported at a scale.
    static foundation::Json importSnippetContext(const std::string& docName, const std::string& scale, double scaleValue, const std::string& identifier);

private:
    void importFailed(const std::string& identifier, const std::string& reason);

    NRDocument& m_document;
    std::shared_ptr<DocumentImportSheet> m_importWindowController;
    bool m_toolbarImportAgain = false;
    foundation::ScopedObserver m_successObserver;
    foundation::Lifetime m_lifetime;
};

} // namespace app
