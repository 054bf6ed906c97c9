#pragma once
// The application's list of open projects: opening a project folder (once: a second open brings
// its window forward), a new untitled project from the built-in template or from an example's
// folder, the open panel, and the recent projects. Opening or creating a project closes the
// welcome window; closing the last project window brings it back when the user wants it at
// start-up, and so does an open panel that leaves no project open.

#include "app/DocumentOpener.h"
#include "app/NRDocumentWindowController.h"
#include "platform/foundation/Lifetime.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace app {

class NRApplication;

class NRDocumentController final : public DocumentOpener {
public:
    static constexpr const char* kRecentDocumentsKey = "NRRecentDocumentURLs";
    static constexpr size_t kMaximumRecentDocuments = 10;
    static constexpr std::chrono::milliseconds kOpenPanelWelcomeCheck { 50 };

    explicit NRDocumentController(NRApplication& application);
    ~NRDocumentController() override;

    // The controller of the running application, or null.
    static NRDocumentController* shared();

    // What project windows are given; tests may change it before opening.
    DocumentEnvironment& environment() { return m_environment; }

    const std::vector<std::shared_ptr<NRDocumentWindowController>>& documents() const { return m_documents; }

    std::shared_ptr<NRDocumentWindowController> newDocument();
    // A new untitled project copied from `templatePath`, shown at once.
    std::shared_ptr<NRDocumentWindowController> newDocumentWithTemplatePath(const std::filesystem::path& templatePath);
    // Opens the project folder (or brings its window forward); null when it cannot be read.
    std::shared_ptr<NRDocumentWindowController> openDocumentWithContentsOfURL(const std::filesystem::path& url, bool display);
    // Runs the open panel for a project folder.
    void openDocument();
    // Opens a folder the user named (in the open panel, on the command line). Anything but a
    // ".vorlen" folder gets an alert and is left untouched; with no project open afterwards the
    // welcome window shows. Answers the project's window, or null.
    std::shared_ptr<NRDocumentWindowController> openDocumentChosenByUser(const std::filesystem::path& url);
    // Shows an alert that belongs to no project window (run modally); tests replace it.
    std::function<void(const AlertContent&)> runAlert;

    // --- Link opening: projects that arrive by a link.
    // Opens and shows the project folder; one that cannot be read is logged.
    void openDocumentWithContentsOfURL(const std::filesystem::path& project) override;
    // A new untitled project; `editorReady` gets its editor pane, which the window's set-up made.
    void openUntitledDocument(std::function<void(DocumentEditorPane& editor)> editorReady) override;

    // Most recent first: the desktop's list where the platform keeps one, else the application's
    // own under kRecentDocumentsKey. Noting goes to the same list.
    std::vector<std::filesystem::path> recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const std::filesystem::path& url);

private:
    std::shared_ptr<NRDocumentWindowController> add(std::shared_ptr<NRDocument> document, bool display);
    void documentDidClose(NRDocumentWindowController& controller);

    NRApplication& m_application;
    DocumentEnvironment m_environment;
    std::vector<std::shared_ptr<NRDocumentWindowController>> m_documents;
    foundation::Lifetime m_lifetime;
};

} // namespace app
