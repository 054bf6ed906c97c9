#pragma once
// A project document with a real compile pipeline and a preview controller on the fake web engine:
// the test plays the page (it answers evaluations and posts bridge messages) and reads the reports,
// the written files and what the editor was asked.

#include "PreviewTestSupport.h"

#include "app/document/NRDocument.h"
#include "project/NRDocumentStateUpdate.h"
#include "app/process/NRVorlenModuleManager.h"
#include "engine/CodeTranspiler.h"
#include "engine/NotificationName.h"
#include "preview/NRLayerPanelViewController.h"
#include "preview/NRVorlenViewController.h"
#include "support/Waiting.h"
#include "support/ScratchFolder.h"

#include "platform/appkit/Beep.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/webkit/FakeWebEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

namespace previewtest {

using foundation::Json;
using namespace std::chrono_literals;

// GLib reads the data folder once: the Trash of these tests lies in a folder of their own.
inline const fs::path& trashHome()
{
    static const testsupport::ProgramScratchHome home("vorlen-preview-test-data", "XDG_DATA_HOME");
    return home.path();
}
inline const bool g_trashRedirected = !trashHome().empty();
inline fs::path trashedItem(const std::string& name) { return trashHome() / "Trash" / "files" / name; }
// Empties the Trash of an earlier item of this name, so that the next one keeps the name.
inline void forgetTrashedItem(const std::string& name)
{
    std::error_code ignored;
    fs::remove(trashedItem(name), ignored);
    fs::remove(trashHome() / "Trash" / "info" / (name + ".trashinfo"), ignored);
}

inline std::string readText(const fs::path& path) { return foundation::FileManager::readFile(path).value_or("<missing>"); }

// The editor pane: its text, a real compile pipeline, and a record of what it was asked.
struct FakeEditorPane : app::DocumentEditorPane {
    foundation::UString text;
    std::shared_ptr<engine::CodeTranspiler> compiler = engine::CodeTranspiler::create();
    struct Snippet {
        std::string name;
        Json context;
        bool onTop;
    };
    std::vector<Snippet> snippets;
    std::vector<foundation::Range> selections;
    std::vector<std::string> calls;
    int retranspiles = 0;

    foundation::UString content() const override { return text; }
    void setContent(const foundation::UString& t) override { text = t; }
    void replaceAllText(const foundation::UString& t) override { text = t; }
    std::shared_ptr<engine::CodeTranspiler> transpiler() const override { return compiler; }
    void retranspile() override
    {
        ++retranspiles;
        compiler->transpileFromString(text);
    }
    const void* textViewObject() const override { return this; }
    bool insertSnippetNamed(const std::string& name, const Json& context, bool onTop) override
    {
        snippets.push_back({ name, context, onTop });
        return true;
    }
    void setSelectedRange(foundation::Range range) override { selections.push_back(range); }
    void highlightLayer(const std::string& hash) override { calls.push_back("highlight:" + hash); }
    void unhighlightLayer() override { calls.push_back("unhighlight"); }
    void scrollToNextHighlight(const std::string& hash) override { calls.push_back("scroll:" + hash); }

    // Types a new program and compiles it as the editor does after an edit.
    void type(const std::string& program)
    {
        text = foundation::fromUtf8(program);
        compiler->transpileFromString(text);
    }
};

struct FakeServer : app::ProjectServer {
    void mount(const fs::path& folder, std::function<void(const Json&, const std::optional<std::string>&)> completion) override
    {
        Json reply { { "result", { { "url", "/0123456789abcdef/" + folder.filename().string() + "/" } } } };
        dispatch::mainQueue().async([completion, reply] { completion(reply, std::nullopt); });
    }
    void eval(const std::string&) override {}
    std::optional<std::string> url() const override { return std::string("http://127.0.0.1:9"); }
    std::string pageKey() const override { return "00112233445566778899aabbccddeeff"; }
};

struct FakeWindow : app::DocumentWindowServices {
    std::vector<app::AlertContent> alerts;
    std::vector<app::AlertContent> sheets;
    int sheetAnswer = 1; // "Cancel"
    void runSavePanel(const app::SavePanelOptions&, app::SavePanelDelegate&, std::function<void(std::optional<fs::path>)> completion) override
    {
        completion(std::nullopt);
    }
    void runAlert(const app::AlertContent& alert) override { alerts.push_back(alert); }
    void presentSheet(const app::AlertContent& alert, std::function<void(int)> completion) override
    {
        sheets.push_back(alert);
        completion(sheetAnswer);
    }
};

// Collects the document's state reports.
struct ReportRecorder {
    explicit ReportRecorder(const void* document)
    {
        auto& center = foundation::NotificationCenter::defaultCenter();
        observer = foundation::ScopedObserver(center, center.addObserver(app::NRDocumentStateUpdateNotification, document,
                                                                          [this](const foundation::Notification& n) {
                                                                              if (auto report = app::NRDocumentStateUpdate::fromNotification(n))
                                                                                  reports.push_back(*report);
                                                                          }));
    }
    std::vector<app::NRDocumentStateUpdate> reports;
    foundation::ScopedObserver observer;
};

// The device state the fake page reports for `_.pick(Vorlen.Device, …)`.
inline Json pageDevice(const std::string& type = "apple-iphone-6s-silver")
{
    return Json { { "deviceType", type }, { "deviceScale", -1 }, { "contentScale", 1 }, { "orientation", 0 }, { "fullScreen", false }, { "selectedHand", "" } };
}

class PreviewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_trashRedirected);
        project = scratch / "Proj.vorlen";
        app::NRDocument maker;
        ASSERT_TRUE(maker.createProjectAtPath(project, std::string("layer = new Layer\n")));
        document = std::make_unique<app::NRDocument>();
        document->codeEditViewController = editor;
        document->server = server;
        document->window = window;
        reports = std::make_unique<ReportRecorder>(document.get());
        ASSERT_TRUE(document->readFromURL(project));
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return document->serverLocalUrl().has_value(); }, 60s));

        auto owned = std::make_unique<webkit::FakeWebEngine>();
        engine = owned.get();
        engine->setEvaluator([this](const std::string& script) { return answer(script); });
        preview = std::make_shared<preview::NRVorlenViewController>(*document, &root, std::move(owned));
        preview->beep = [this] { ++beeps; };
        document->vorlenViewController = preview;
    }

    void TearDown() override
    {
        document->vorlenViewController.reset();
        preview.reset();
        document->cleanup();
        testsupport::drainMainQueue();
    }

    // The fake page's answers: the device state, the run of a program, anything else undefined.
    virtual webkit::JavaScriptResult answer(const std::string& script)
    {
        if (script.starts_with("JSON.stringify(_.pick(Vorlen.Device"))
            return pickAnswer;
        if (script.starts_with("VorlenDavuve.runtime.reset();"))
            return runAnswer;
        return webkit::JavaScriptResult::value("null");
    }

    // The page reports a bridge message.
    void pagePosts(const std::string& method, const Json& arguments = nullptr)
    {
        Json message { { "method", method } };
        if (!arguments.is_null())
            message["arguments"] = arguments;
        engine->postScriptMessage(Json(message.dump()).dump());
    }

    // The first reload has loaded the page; answers whether it did within the bound.
    bool waitForLoad(size_t loads = 1)
    {
        // A reload with modules loads once the module builder (a child process) has ended.
        return dispatch::runMainLoopUntil([&] { return engine->loadedURIs().size() >= loads; }, 60s);
    }

    std::vector<std::string> scriptsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& script : engine->evaluatedScripts())
            if (script.starts_with(prefix))
                found.push_back(script);
        return found;
    }

    size_t runs() const { return scriptsStartingWith("VorlenDavuve.runtime.reset();").size(); }

    bool waitForReports(size_t count) { return dispatch::runMainLoopUntil([&] { return reports->reports.size() >= count; }, 60s); }

    // Loads the page, reports it ready and waits for the program's first run.
    void openAndRun()
    {
        ASSERT_TRUE(waitForLoad());
        pagePosts("DOMContentLoaded");
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return runs() >= 1 && !reports->reports.empty(); }, 60s));
    }

    ScratchFolder scratch;
    fs::path project;
    appkit::View root { graphics::Rect { 0, 0, 800, 600 } };
    std::shared_ptr<FakeEditorPane> editor = std::make_shared<FakeEditorPane>();
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::unique_ptr<app::NRDocument> document;
    std::unique_ptr<ReportRecorder> reports;
    webkit::FakeWebEngine* engine = nullptr;
    std::shared_ptr<preview::NRVorlenViewController> preview;
    webkit::JavaScriptResult pickAnswer = webkit::JavaScriptResult::value(Json(pageDevice().dump()).dump());
    webkit::JavaScriptResult runAnswer = webkit::JavaScriptResult::value("null");
    int beeps = 0;
};

} // namespace previewtest
