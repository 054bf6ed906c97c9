/*
 * Keeps the open project windows in one list and sends each new window through add(), which ties
 * its close notice to documentDidClose() and shows it on request. Opening by path first looks for
 * a window that already holds the folder, and only then reads a new document. Panel, close and
 * delayed callbacks can outlive the controller, so they carry a lifetime handle and do nothing
 * once it has expired. The welcome window comes back only when the list is empty, so the list is
 * changed before that test.
 */
#include "app/NRDocumentController.h"

#include "app/NRApplication.h"

#include "platform/appkit/Alert.h"
#include "platform/appkit/FilePanel.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryRelease.h"

#include <algorithm>

namespace app {

namespace fs = std::filesystem;

namespace {
NRDocumentController* g_sharedController = nullptr;
}

NRDocumentController* NRDocumentController::shared() { return g_sharedController; }

// The application is held by reference, here and in the closures below, so it must outlive the
// controller. Its services, analytics and defaults are fetched now and must be ready; the closures
// ask it again at each call.
NRDocumentController::NRDocumentController(NRApplication& application)
    : m_application(application)
{
    const ApplicationServices& services = application.services();
    m_environment.server = services.server;
    m_environment.analytics = application.documentAnalytics();
    m_environment.welcome = services.welcome;
    m_environment.platform = services.platform;
    m_environment.bundle = services.bundle;
    m_environment.defaults = &application.defaults();
    m_environment.pluginsPath = [&application] { return application.pluginsPath(); };
    m_environment.showPluginsPath = [&application] { application.showPluginsPath(); };
    m_environment.helpPageURL = [&application](const std::string& path) { return application.helpPageURL(path); };
    runAlert = [](const AlertContent& content) {
        appkit::Alert alert;
        alert.setMessageText(content.message);
        alert.setInformativeText(content.informativeText);
        for (const std::string& button : content.buttons)
            alert.addButtonWithTitle(button);
        alert.runModal();
    };
    g_sharedController = this;
}

NRDocumentController::~NRDocumentController()
{
    // A window can be held elsewhere and close after the controller is gone; clearing the hook
    // keeps it from calling back.
    for (auto& document : m_documents)
        document->didClose = nullptr;
    if (g_sharedController == this)
        g_sharedController = nullptr;
}

std::shared_ptr<NRDocumentWindowController> NRDocumentController::add(std::shared_ptr<NRDocument> document, bool display)
{
    auto controller = NRDocumentWindowController::make(m_environment, std::move(document));
    foundation::LifetimeHandle alive = m_lifetime.handle();
    controller->didClose = [this, alive](NRDocumentWindowController& closed) {
        if (!alive.expired())
            documentDidClose(closed);
    };
    // Listed before it is shown, so that a close during showing finds the entry to remove. With
    // `display` false the window is listed but not shown here.
    m_documents.push_back(controller);
    if (display)
        controller->showWindow();
    return controller;
}

std::shared_ptr<NRDocumentWindowController> NRDocumentController::newDocument()
{
    m_environment.welcome->closeWelcomeWindow();
    return add(std::make_shared<NRDocument>(), true);
}

void NRDocumentController::openDocumentWithContentsOfURL(const fs::path& project)
{
    if (!openDocumentWithContentsOfURL(project, true))
        foundation::logMessage("Document", foundation::LogLevelWarning, "Could not open %s", project.c_str());
}

void NRDocumentController::openUntitledDocument(std::function<void(DocumentEditorPane& editor)> editorReady)
{
    auto controller = newDocument();
    if (!controller)
        return;
    // The window's set-up makes the editor before it returns; a window without one has nowhere to
    // put the text.
    if (const auto& editor = controller->codeEditViewController()) {
        if (editorReady)
            editorReady(*editor);
    } else {
        foundation::logMessage("Document", foundation::LogLevelWarning, "The new project has no editor for the linked code");
    }
}

std::shared_ptr<NRDocumentWindowController> NRDocumentController::newDocumentWithTemplatePath(const fs::path& templatePath)
{
    m_environment.welcome->closeWelcomeWindow();
    auto document = std::make_shared<NRDocument>();
    // Set before add(), because createProjectAtPath() copies this folder instead of the built-in
    // template when it is set.
    document->templatePath = templatePath;
    return add(std::move(document), true);
}

std::shared_ptr<NRDocumentWindowController> NRDocumentController::openDocumentWithContentsOfURL(const fs::path& url, bool display)
{
    m_environment.welcome->closeWelcomeWindow();
    std::error_code error;
    // Both sides are made canonical, so that a symbolic link or a ".." in the path still finds the
    // open window. Untitled projects have no saved folder and are passed over.
    fs::path wanted = fs::weakly_canonical(url, error);
    for (auto& controller : m_documents) {
        const auto& file = controller->document().savedProjectFolder();
        if (file && fs::weakly_canonical(*file, error) == wanted) {
            if (display)
                controller->showWindow();
            return controller;
        }
    }
    auto document = std::make_shared<NRDocument>();
    // Reading mounts the project on the server.
    document->server = m_environment.server;
    // A failed read returns before the recent projects or the window list are touched.
    if (!document->readFromURL(url))
        return nullptr;
    noteNewRecentDocumentURL(url);
    return add(std::move(document), display);
}

void NRDocumentController::openDocument()
{
    m_environment.welcome->closeWelcomeWindow();
    appkit::FilePanelOptions options;
    options.mode = appkit::FilePanelOptions::Mode::OpenFolder;
    options.allowedFileType = "vorlen";
    foundation::LifetimeHandle alive = m_lifetime.handle();
    appkit::runFilePanel(nullptr, options, {}, [this, alive](std::optional<fs::path> chosen) {
        if (alive.expired())
            return;
        if (chosen)
            openDocumentChosenByUser(*chosen);
        // A cancelled or failed open leaves no project: the welcome window comes back.
        dispatch::after(kOpenPanelWelcomeCheck, [this, alive] {
            if (!alive.expired() && m_documents.empty())
                m_application.showWelcomeWindow();
        });
    });
}

std::shared_ptr<NRDocumentWindowController> NRDocumentController::openDocumentChosenByUser(const fs::path& url)
{
    std::shared_ptr<NRDocumentWindowController> opened;
    AlertContent alert;
    alert.message = "\u201C" + url.filename().string() + "\u201D could not be opened.";
    // Tested before anything is read, so that the alert can tell an item that is no project from a
    // path with nothing there, and so that neither is altered.
    if (!NRDocument::isProjectFolder(url)) {
        std::error_code error;
        if (fs::exists(url, error))
            alert.informativeText = "It is not a Vorlen Davuve project: only folders whose name ends in \u201C.vorlen\u201D are opened. Nothing in it was changed.";
        else
            alert.informativeText = "There is no folder at \u201C" + url.string() + "\u201D.";
    } else if (!(opened = openDocumentWithContentsOfURL(url, true))) {
        alert.informativeText = "The folder could not be read.";
    }
    if (opened)
        return opened;
    foundation::logMessage("Document", foundation::LogLevelWarning, "Could not open %s", url.c_str());
    if (runAlert)
        runAlert(alert);
    if (m_documents.empty())
        m_application.showWelcomeWindow();
    return nullptr;
}

std::vector<fs::path> NRDocumentController::recentDocumentURLs() const
{
    // The desktop's list, where it keeps one; else the application's own.
    if (auto desktop = m_application.services().platform->recentDocuments())
        return *desktop;
    std::vector<fs::path> urls;
    if (auto list = m_application.defaults().arrayForKey(kRecentDocumentsKey)) {
        // Entries that are not strings are skipped, so a damaged list gives fewer projects instead
        // of an error.
        for (const auto& entry : *list) {
            if (entry.is_string())
                urls.emplace_back(entry.get<std::string>());
        }
    }
    return urls;
}

void NRDocumentController::noteNewRecentDocumentURL(const fs::path& url)
{
    if (m_application.services().platform->noteRecentDocument(url))
        return;
    std::vector<fs::path> urls = recentDocumentURLs();
    // Erasing before inserting moves a known project to the front: noting c in [a, b, c] gives [c,
    // a, b]. A new project on top of ten makes eleven, and the cut drops the last, which is the
    // oldest.
    urls.erase(std::remove(urls.begin(), urls.end(), url), urls.end());
    urls.insert(urls.begin(), url);
    if (urls.size() > kMaximumRecentDocuments)
        urls.resize(kMaximumRecentDocuments);
    foundation::Json list = foundation::Json::array();
    for (const auto& entry : urls)
        list.push_back(entry.string());
    m_application.defaults().setObject(kRecentDocumentsKey, list);
}

void NRDocumentController::documentDidClose(NRDocumentWindowController& closed)
{
    // Noted at closing too, so that a project that began untitled and was saved later also gets
    // into the recent projects.
    if (const auto& file = closed.document().savedProjectFolder())
        noteNewRecentDocumentURL(*file);
    // Matched by address, since the hook passes a plain reference. A window that is not listed
    // ends the work here.
    auto found = std::find_if(m_documents.begin(), m_documents.end(), [&](const auto& entry) { return entry.get() == &closed; });
    if (found == m_documents.end())
        return;
    // Released on the next turn: the window is still inside its own close. What the project held
    // is freed then, and the C library's pages that held it go back to the system.
    std::shared_ptr<NRDocumentWindowController> keep = *found;
    m_documents.erase(found);
    dispatch::mainQueue().async([keep]() mutable {
        // Reset by hand, so that this reference is gone before the freed memory is handed back;
        // left to the closure's own end, it would go too late.
        keep.reset();
        foundation::returnFreedMemorySoon();
    });
    if (m_documents.empty() && m_environment.welcome->shouldShowOnStartup())
        m_application.showWelcomeWindow();
}

} // namespace app
