#pragma once
// Fakes of the document's panes, server and window, recording what the document asked of them,
// and a Trash redirected into the temporary folder so tests never fill the user's own.

#include "app/document/NRDocument.h"

#include "AppTestSupport.h"
#include "platform/dispatch/Queue.h"
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <deque>

namespace apptest {

// GLib reads the data folder once, on first use: set it before any test runs.
inline const fs::path& trashHome()
{
    static const testsupport::ProgramScratchHome home("vorlen-app-test-data", "XDG_DATA_HOME");
    return home.path();
}
inline const bool g_trashRedirected = !trashHome().empty();

inline fs::path trashedItem(const std::string& name) { return trashHome() / "Trash" / "files" / name; }

struct FakeEditor : app::DocumentEditorPane {
    foundation::UString text;
    int replacements = 0;
    foundation::UString content() const override { return text; }
    void setContent(const foundation::UString& t) override { text = t; }
    void replaceAllText(const foundation::UString& t) override
    {
        text = t;
        ++replacements;
    }
    std::string utf8() const { return foundation::toUtf8(text); }
    void type(const std::string& t) { text = foundation::fromUtf8(t); }
};

struct FakePreview : app::DocumentPreviewPane {
    int reloads = 0;
    int deviceUpdates = 0;
    bool mappable = false;
    void reload() override { ++reloads; }
    bool deviceCanBeMappedToNewDevice(const std::string&) const override { return mappable; }
    void updateDevice() override { ++deviceUpdates; }
};

struct FakeServer : app::ProjectServer {
    std::vector<fs::path> mounts;
    std::vector<std::string> evals;
    std::optional<std::string> error;
    void mount(const fs::path& folder, std::function<void(const foundation::Json&, const std::optional<std::string>&)> completion) override
    {
        mounts.push_back(folder);
        foundation::Json reply { { "result", { { "url", "/" + folder.filename().string() } } } };
        dispatch::mainQueue().async([completion, reply, e = error] { completion(reply, e); });
    }
    void eval(const std::string& script) override { evals.push_back(script); }
    std::optional<std::string> url() const override { return std::string("http://127.0.0.1:9"); }
};

struct FakeWindow : app::DocumentWindowServices {
    // What the save panel answers: a path, or none for Cancel. Without answers the panel stays
    // open until `endPanel`.
    std::deque<std::optional<fs::path>> panelAnswers;
    std::vector<app::SavePanelOptions> panels;
    std::function<void(std::optional<fs::path>)> openPanel;
    std::vector<app::AlertContent> alerts;
    std::vector<app::AlertContent> sheets;
    int sheetAnswer = 1; // "Cancel"
    std::vector<std::string> accessories;
    std::vector<fs::path> representedPaths;
    bool handsEnabled = false;
    int progressShown = 0;
    int progressClosed = 0;
    std::vector<fs::path> revealed;

    void runSavePanel(const app::SavePanelOptions& options, app::SavePanelDelegate&, std::function<void(std::optional<fs::path>)> completion) override
    {
        panels.push_back(options);
        if (panelAnswers.empty()) {
            openPanel = completion;
            return;
        }
        auto answer = panelAnswers.front();
        panelAnswers.pop_front();
        completion(answer);
    }
    void endPanel(std::optional<fs::path> answer) { std::exchange(openPanel, nullptr)(answer); }
    void showSavePanelAccessoryText(const std::string& text) override { accessories.push_back(text); }
    void runAlert(const app::AlertContent& alert) override { alerts.push_back(alert); }
    // With `holdSheets` a sheet waits for `answerHeldSheet` instead of being answered at once.
    bool holdSheets = false;
    std::function<void(int)> heldSheet;
    void presentSheet(const app::AlertContent& alert, std::function<void(int)> completion) override
    {
        sheets.push_back(alert);
        if (holdSheets)
            heldSheet = completion;
        else if (completion)
            completion(sheetAnswer);
    }
    void answerHeldSheet(int button)
    {
        if (auto completion = std::exchange(heldSheet, nullptr))
            completion(button);
    }
    void showProgressSheet(std::function<void()>) override { ++progressShown; }
    void closeProgressSheet() override { ++progressClosed; }
    void revealFile(const fs::path& file) override { revealed.push_back(file); }
    void setRepresentedPath(const fs::path& path) override { representedPaths.push_back(path); }
    void setHandsEnabled(bool enabled) override { handsEnabled = enabled; }
};

struct FakeAnalytics : app::DocumentAnalytics {
    std::vector<std::pair<std::string, foundation::Json>> events;
    std::map<std::string, double> counters;
    void track(const std::string& event, const foundation::Json& properties) override { events.emplace_back(event, properties); }
    void increment(const std::string& property, double by) override { counters[property] += by; }
};

// A document wired to fakes.
struct TestDocument {
    std::shared_ptr<FakeEditor> editor = std::make_shared<FakeEditor>();
    std::shared_ptr<FakePreview> preview = std::make_shared<FakePreview>();
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::shared_ptr<FakeAnalytics> analytics = std::make_shared<FakeAnalytics>();
    std::unique_ptr<app::NRDocument> document = std::make_unique<app::NRDocument>();

    TestDocument()
    {
        document->codeEditViewController = editor;
        document->vorlenViewController = preview;
        document->server = server;
        document->window = window;
        document->analytics = analytics;
    }
    // The window controller removes an untitled project's temporary folder when its window
    // closes; these documents have no window controller, so the test does it.
    ~TestDocument()
    {
        std::error_code ignored;
        if (document)
            document->removeTemporaryProject(ignored);
    }
    TestDocument(const TestDocument&) = delete;
    TestDocument& operator=(const TestDocument&) = delete;
    app::NRDocument* operator->() { return document.get(); }
};

// A folder holding the template project, as a new project gets it.
inline fs::path makeProject(const fs::path& path)
{
    app::NRDocument maker;
    maker.createProjectAtPath(path, std::nullopt);
    return path;
}

} // namespace apptest
