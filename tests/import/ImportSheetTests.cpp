// The import sheet with its three rows, driven by the project document as the application does:
// a real layered Photoshop document (psdwriter.py), found in the desktop's recent files and exported
// by our exporter (psd-tools), the result turned into the import snippet or the "Import Failed"
// alert; the sheet's size and row places, its closing, its refreshes and import again.

#include "ImportTestSupport.h"

#include "app/DocumentFakes.h"
#include "import/NRImportWindowController.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/ApplicationActivation.h"
#include "platform/appkit/FilePanel.h"
#include "support/LogRecorder.h"

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace importtest;
using import::NRImportViewController;
using import::NRImportWindowController;

namespace {

// The exported tree of the realistic document: each level top layer first, frames relative to the
// group, images as large as the layer's pixels (the clipped stripe cut to its base's width).
struct ExpectedLayer {
    std::string name, kind;
    bool visible;
    double opacity;
    int x, y, width, height;
    bool hasImage;
    std::vector<ExpectedLayer> children;
};
const std::vector<ExpectedLayer> kTree {
    { "Title", "type", true, 1, 20, 10, 160, 28, true, {} },
    { "Card", "group", true, 1, 40, 50, 240, 140, false, {
        { "Header", "group", true, 1, 30, 10, 160, 70, false, {
            { "../Badge", "pixel", true, 1, 130, 0, 30, 30, true, {} },
            { "Profile", "group", true, 1, 0, 10, 120, 60, false, {
                { "Name", "pixel", true, 1, 20, 10, 100, 20, true, {} },
                { "Avatar", "pixel", true, 1, 0, 0, 60, 60, true, {} } } } } },
        { "Stripe", "pixel", true, 1, 0, 100, 240, 20, true, {} },
        { "Panel", "pixel", true, 1, 0, 0, 240, 140, true, {} } } },
    { "Shadow", "pixel", true, 0.502, 20, 120, 200, 100, true, {} },
    { "Hidden", "pixel", false, 1, 250, 10, 50, 50, true, {} },
    { "Offcanvas", "pixel", true, 1, -30, 190, 80, 40, true, {} },
    { "Background", "pixel", true, 1, 0, 0, 320, 240, true, {} },
};

void expectTree(const Json& layers, const std::vector<ExpectedLayer>& expected, const fs::path& folder)
{
    ASSERT_TRUE(layers.is_array());
    ASSERT_EQ(layers.size(), expected.size()) << layers.dump();
    for (size_t i = 0; i < expected.size(); ++i) {
        const ExpectedLayer& want = expected[i];
        const Json& layer = layers[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(layer["name"], want.name);
        EXPECT_EQ(layer["kind"], want.kind);
        EXPECT_EQ(layer["visible"], want.visible);
        EXPECT_NEAR(layer["opacity"].get<double>(), want.opacity, 0.001);
        EXPECT_EQ(layer["frame"], (Json { { "x", want.x }, { "y", want.y }, { "width", want.width }, { "height", want.height } }));
        if (want.hasImage) {
            const std::string image = layer["image"]["path"].get<std::string>();
            EXPECT_EQ(image.rfind("images/", 0), 0u) << image;
            EXPECT_EQ(identifySize(folder / image), std::make_pair(want.width, want.height));
        } else {
            EXPECT_TRUE(layer["image"].is_null());
        }
        expectTree(layer["children"], want.children, folder);
    }
}

bool allAnswered(NRImportWindowController& sheet)
{
    return !sheet.sketchImportViewController->isProbing() && !sheet.sketchBetaImportViewController->isProbing()
        && !sheet.photoshopImportViewController->isProbing();
}

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A project with its document, a design in the recent files and the sheet on a project window.
struct PhotoshopProject {
    ScratchFolder scratch;
    apptest::TestDocument document;
    fs::path design = scratch / "designs" / "Poster.psd";
    fs::path recentFiles = scratch / "recently-used.xbel";
    appkit::Window projectWindow { graphics::Rect(100, 100, 800, 600), appkit::WindowStyleTitled };
    std::shared_ptr<NRImportWindowController> sheet;
    app::NRDocumentImport import { *document.document };
    std::vector<std::pair<std::string, Json>> inserted;

    PhotoshopProject()
    {
        clearImportDefaults();
        EXPECT_TRUE(document->readFromURL(apptest::makeProject(scratch / "Home.vorlen")));
        makeRealisticPsd(design);
        writeText(scratch / "designs" / "Old.psd", "older");
        writeText(scratch / "designs" / "notes.txt", "newer, not a design");
        writeRecentFiles(recentFiles, { { scratch / "designs" / "Old.psd", "2026-01-01T10:00:00Z" },
                                          { design, "2026-03-01T10:00:00Z" },
                                          { scratch / "designs" / "Gone.psd", "2026-05-01T10:00:00Z" },
                                          { scratch / "designs" / "notes.txt", "2026-06-01T10:00:00Z" } });
        NRImportWindowController::Probes probes;
        probes.photoshop = std::make_shared<import::PhotoshopExporterProbe>(import::PhotoshopExporterProbe::defaultInterpreters(), recentFiles);
        sheet = NRImportWindowController::make(std::move(probes));
        sheet->parentWindow = [this] { return &projectWindow; };
        import.makeImportWindowController = [this] { return sheet; };
        import.insertSnippet = [this](const std::string& name, const Json& context, const std::string&, bool) { inserted.emplace_back(name, context); };
        import.setupImportHandler();
        projectWindow.makeKeyAndOrderFront();
    }
    ~PhotoshopProject()
    {
        if (sheet->window() && sheet->sheetParent())
            projectWindow.endSheet(*sheet->window());
    }
    fs::path imported() { return document->projectPath() / "imported"; }
    NRImportViewController& photoshop() { return *sheet->photoshopImportViewController; }
    void openSheet()
    {
        import.toolbarImport();
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return allAnswered(*sheet); }, 60s));
    }
    // The user comes back to this program (from the file chooser, another program): the open
    // sheet asks its rows again.
    void comeBack()
    {
        foundation::NotificationCenter::defaultCenter().post(appkit::ApplicationDidBecomeActiveNotification, nullptr);
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return allAnswered(*sheet); }, 60s));
    }
    // Runs the Photoshop row and waits until the document has handled the result.
    void run()
    {
        const size_t handled = inserted.size() + document.window->alerts.size();
        ASSERT_TRUE(photoshop().runButton->isEnabled());
        photoshop().runButton->performClick();
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return inserted.size() + document.window->alerts.size() > handled; }, 120s));
    }
};

} // namespace

TEST(ImportSheet, ThePhotoshopRowExportsTheNewestRecentDocumentIntoTheProject)
{
    PhotoshopProject project;
    project.openSheet();
    NRImportWindowController& sheet = *project.sheet;

    // 420 × 266, the rows 58 points apart from y 2, the sheet on the project window.
    EXPECT_EQ(sheet.window()->frame().size, (graphics::Size { 420, 266 }));
    EXPECT_EQ(sheet.sketchImportViewController->view()->frame().origin, (graphics::Point { 0, 2 }));
    EXPECT_EQ(sheet.sketchBetaImportViewController->view()->frame().origin, (graphics::Point { 0, 60 }));
    EXPECT_EQ(sheet.photoshopImportViewController->view()->frame().origin, (graphics::Point { 0, 118 }));
    EXPECT_EQ(sheet.sheetParent(), &project.projectWindow);

    for (NRImportViewController* sketch : { sheet.sketchImportViewController.get(), sheet.sketchBetaImportViewController.get() }) {
        EXPECT_EQ(sketch->subTitleTextField->stringValue(), "Not running") << sketch->appName;
        EXPECT_FALSE(sketch->runButton->isEnabled());
    }
    // The newest recent ".psd" that exists: not the deleted one, not the newer text file.
    NRImportViewController& photoshop = project.photoshop();
    EXPECT_EQ(photoshop.titleTextField->stringValue(), "Photoshop");
    EXPECT_EQ(photoshop.subTitleTextField->stringValue(), "Poster.psd");
    EXPECT_EQ(photoshop.documentPath, project.design.string());
    EXPECT_TRUE(photoshop.scalePopUpButton->isHidden());
    EXPECT_EQ(photoshop.lastState().interpreter, "/usr/bin/python3") << "Debian's interpreter holds psd-tools";

    const std::set<std::string> before = listTree(project.scratch.path());
    project.run();
    ASSERT_TRUE(project.document.window->alerts.empty()) << project.document.window->alerts[0].message;
    ASSERT_EQ(project.inserted.size(), 1u);
    EXPECT_EQ(project.inserted[0].first, "ImportSuccess");
    EXPECT_EQ(project.inserted[0].second["docName"], "Poster");
    EXPECT_EQ(project.inserted[0].second["variableName"], "psd");
    EXPECT_EQ(project.inserted[0].second["scale"], "1");
    // The document closed the sheet.
    EXPECT_EQ(project.projectWindow.attachedSheet(), nullptr);
    EXPECT_FALSE(sheet.window()->isVisible());

    const fs::path folder = project.imported() / "Poster@1x";
    const Json layers = readJson(folder / "layers.json");
    expectTree(layers, kTree, folder);
    // The preview's copy of the same tree.
    const std::string script = readAll(folder / "layers.json.js");
    const std::string prefix = "(window.VorlenImported = window.VorlenImported || {})[\"imported/Poster@1x\"] = ";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script.substr(0, 120);
    const size_t end = script.rfind(';');
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(Json::parse(script.substr(prefix.size(), end - prefix.size())), layers);

    // Nothing but the export folder was written (a layer named "../Badge" included).
    std::set<std::string> added;
    for (const std::string& entry : listTree(project.scratch.path()))
        if (!before.count(entry))
            added.insert(entry);
    const std::string exportFolder = fs::relative(folder, project.scratch.path()).string();
    // (the row makes the "imported" folder when the project has none)
    for (const std::string& entry : added)
        EXPECT_TRUE(entry.rfind(exportFolder, 0) == 0 || entry == fs::relative(project.imported(), project.scratch.path()).string()) << entry;
    EXPECT_TRUE(added.count(exportFolder + "/layers.json"));
    EXPECT_EQ(foundation::UserDefaults::standard().stringForKey(import::kGeneratorLastImport), "com.adobe.Photoshop");

    // Import again re-runs the Photoshop export without a click.
    const size_t handled = project.inserted.size();
    project.import.toolbarImportAgain();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return project.inserted.size() > handled || !project.document.window->alerts.empty(); }, 120s));
    EXPECT_TRUE(project.document.window->alerts.empty());
    EXPECT_EQ(readJson(folder / "layers.json"), layers);
}

TEST(ImportSheet, AFailedExportShowsImportFailedKeepsTheSheetAndTheEarlierExport)
{
    PhotoshopProject project;
    project.openSheet();
    project.run();
    ASSERT_EQ(project.inserted.size(), 1u);
    const fs::path folder = project.imported() / "Poster@1x";
    const std::set<std::string> exported = listTree(project.imported());
    const std::string layers = readAll(folder / "layers.json");

    // A text file named like the design, newer in the recent files.
    const fs::path fake = project.scratch / "elsewhere" / "Poster.psd";
    writeText(fake, "this is no Photoshop document\n");
    writeRecentFiles(project.recentFiles, { { project.design, "2026-03-01T10:00:00Z" }, { fake, "2026-04-01T10:00:00Z" } });
    project.openSheet();
    ASSERT_EQ(project.photoshop().documentPath, fake.string());
    project.run();

    ASSERT_EQ(project.document.window->alerts.size(), 1u);
    EXPECT_EQ(project.document.window->alerts[0].message, "Import Failed");
    EXPECT_EQ(project.inserted.size(), 1u);
    EXPECT_EQ(project.sheet->sheetParent(), &project.projectWindow) << "the sheet stays";
    EXPECT_NE(project.photoshop().taskManager()->output().find("Error: "), std::string::npos);
    // The earlier export as it was, and no temporary folder left beside it.
    EXPECT_EQ(listTree(project.imported()), exported);
    EXPECT_EQ(readAll(folder / "layers.json"), layers);
}

TEST(ImportSheet, ThePhotoshopExporterRunsOnlyWithAnInterpreterThatHasPsdTools)
{
    ScratchFolder scratch;
    const std::vector<std::string> interpreters = import::PhotoshopExporterProbe::defaultInterpreters();
    ASSERT_FALSE(interpreters.empty());
    EXPECT_EQ(interpreters.back(), "/usr/bin/python3");

    writeText(scratch / "Home.psd", "x");
    writeRecentFiles(scratch / "recent.xbel", { { scratch / "Home.psd", "2026-01-01T10:00:00Z" } });
    import::PhotoshopExporterProbe missing({ (scratch / "no-python3").string(), "/bin/false" }, scratch / "recent.xbel");
    EXPECT_FALSE(missing.probe("com.adobe.Photoshop").running);
    import::PhotoshopExporterProbe found({ (scratch / "no-python3").string(), "/usr/bin/python3" }, scratch / "recent.xbel");
    const import::DesignAppState state = found.probe("com.adobe.Photoshop");
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.interpreter, "/usr/bin/python3");
    EXPECT_FALSE(state.shortVersion.has_value());
    ASSERT_TRUE(state.frontDocument.has_value());
    EXPECT_EQ(state.frontDocument->name, "Home.psd");
    // Asked again (the sheet asks on every return to the application), the interpreter found is
    // not started again.
    const int tried = found.interpretersTried();
    EXPECT_EQ(tried, 2);
    EXPECT_EQ(found.probe("com.adobe.Photoshop").interpreter, "/usr/bin/python3");
    EXPECT_EQ(found.interpretersTried(), tried);
    // No recent-files list: running, without a document.
    import::PhotoshopExporterProbe noList({ "/usr/bin/python3" }, scratch / "none.xbel");
    EXPECT_FALSE(noList.probe("com.adobe.Photoshop").frontDocument.has_value());
}

// A named pipe in place of the recent-files list (or a link to one) is skipped with a log line:
// the row finds no document rather than waiting for a writer.
TEST(ImportSheet, ARecentFilesListThatIsANamedPipeIsSkipped)
{
    ScratchFolder scratch;
    ASSERT_EQ(::mkfifo((scratch / "recent.xbel").c_str(), 0600), 0);
    fs::create_symlink("recent.xbel", scratch / "link.xbel");
    for (const char* name : { "recent.xbel", "link.xbel" }) {
        SCOPED_TRACE(name);
        testsupport::LogRecorder log("FileManager");
        import::PhotoshopExporterProbe probe({ "/usr/bin/python3" }, scratch / name);
        auto newest = std::async(std::launch::async, [&probe] { return probe.newestRecentDocument(); });
        if (newest.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "waited 60 s: the probe waits for a writer of the list";
            int writer = ::open((scratch / "recent.xbel").c_str(), O_WRONLY | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_FALSE(newest.get().has_value());
        EXPECT_TRUE(log.contains("Skipped " + (scratch / name).string() + ": it is a named pipe")) << testing::PrintToString(log.messages());
    }
}

TEST(ImportSheet, ClosingAnUnattachedSheetClosesOnlyTheSheet)
{
    clearImportDefaults();
    appkit::Window projectWindow(graphics::Rect(100, 100, 800, 600), appkit::WindowStyleTitled);
    projectWindow.makeKeyAndOrderFront();
    NRImportWindowController::Probes probes;
    probes.photoshop = std::make_shared<FakeProbe>();
    auto sheet = NRImportWindowController::make(probes);
    sheet->setup();
    sheet->showWindow(nullptr);
    ASSERT_TRUE(sheet->window()->isVisible());
    ASSERT_EQ(sheet->sheetParent(), nullptr);
    sheet->close();
    EXPECT_FALSE(sheet->window()->isVisible());
    EXPECT_TRUE(projectWindow.isVisible());

    // Attached, closing ends the sheet.
    sheet->beginSheetOnWindow(projectWindow);
    ASSERT_EQ(sheet->sheetParent(), &projectWindow);
    sheet->close();
    EXPECT_EQ(projectWindow.attachedSheet(), nullptr);
    EXPECT_FALSE(sheet->window()->isVisible());
    EXPECT_TRUE(projectWindow.isVisible());
}

TEST(ImportSheet, RowsRefreshOncePerActivationWhileSetUpAndImportAgainRunsOnlyTheLastApplication)
{
    ScratchFolder scratch;
    clearImportDefaults();
    writeText(scratch / "export.py", "import os, sys\nos.makedirs(sys.argv[1])\n");
    auto sketch = std::make_shared<FakeProbe>(readyState("Home.sketch", "/d/Home.sketch"));
    auto beta = std::make_shared<FakeProbe>(readyState("Home.sketch", "/d/Home.sketch"));
    auto photoshop = std::make_shared<FakeProbe>();
    auto sheet = NRImportWindowController::make({ sketch, beta, photoshop });
    sheet->setOutPath(scratch / "imported");
    sheet->setup();
    sheet->setup();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return allAnswered(*sheet); }, 60s));
    sheet->sketchImportViewController->exportScriptPath = scratch / "export.py";
    sheet->sketchBetaImportViewController->exportScriptPath = scratch / "export.py";
    EXPECT_EQ(sheet->sketchImportViewController->outputPath, scratch / "imported");

    // This program becoming active again asks every row once.
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    const int asked = sketch->questions();
    foundation::NotificationCenter::defaultCenter().post(appkit::ApplicationDidBecomeActiveNotification, nullptr);
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return allAnswered(*sheet); }, 60s));
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    EXPECT_EQ(sketch->questions(), asked + 1);
    EXPECT_EQ(photoshop->questions(), asked + 1);

    // Nothing exported yet: import again starts nothing.
    ResultRecorder recorder;
    sheet->importAgain();
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_FALSE(sheet->sketchImportViewController->isRunning());
    EXPECT_EQ(sheet->sketchImportViewController->taskManager(), nullptr);

    // After a Sketch export, only the Sketch row runs again (not Sketch Beta).
    foundation::UserDefaults::standard().setString(import::kGeneratorLastImport, "com.bohemiancoding.sketch3");
    sheet->importAgain();
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.results[0].object, sheet->notificationSender());
    EXPECT_EQ(recorder.results[0].userInfo["identifier"], "com.bohemiancoding.sketch3");
    EXPECT_EQ(sheet->sketchBetaImportViewController->taskManager(), nullptr);
    EXPECT_TRUE(fs::is_directory(scratch / "imported" / "Home@1x"));

    // Closed, the sheet no longer follows activations.
    sheet->close();
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    const int afterClose = photoshop->questions();
    foundation::NotificationCenter::defaultCenter().post(appkit::ApplicationDidBecomeActiveNotification, nullptr);
    ASSERT_TRUE(testsupport::waitForGlobalQueueWork());
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(photoshop->questions(), afterClose);
}

namespace {

// Stands in for the host's file chooser: records what was asked and answers `choice`.
struct ChooserStandIn {
    std::vector<appkit::FilePanelOptions> asked;
    std::optional<fs::path> choice;
    ChooserStandIn()
    {
        appkit::setFilePanelPresenter([this](appkit::Window*, const appkit::FilePanelOptions& options, appkit::FilePanelHooks hooks,
                                          appkit::FilePanelCompletion completion) -> std::shared_ptr<appkit::FilePanelSession> {
            asked.push_back(options);
            if (choice) {
                EXPECT_TRUE(hooks.shouldEnable && hooks.shouldEnable(*choice)) << "the chooser offers the file";
            }
            EXPECT_FALSE(hooks.shouldEnable && hooks.shouldEnable("/tmp/notes.txt"));
            dispatch::mainQueue().async([completion, chosen = choice] { completion(chosen); });
            return nullptr;
        });
    }
    ~ChooserStandIn() { appkit::setFilePanelPresenter(nullptr); }
};

} // namespace

TEST(ImportSheet, WithNoRecentDocumentThePhotoshopRowOffersToChooseOneAndExportsIt)
{
    PhotoshopProject project;
    writeRecentFiles(project.recentFiles, { { project.scratch / "designs" / "notes.txt", "2026-06-01T10:00:00Z" } });
    project.openSheet();
    NRImportViewController& photoshop = project.photoshop();
    EXPECT_EQ(photoshop.subTitleTextField->stringValue(), "Open a saved document");
    EXPECT_FALSE(photoshop.runButton->isEnabled());
    ASSERT_FALSE(photoshop.chooseButton->isHidden());
    ASSERT_TRUE(photoshop.chooseButton->isEnabled());

    // Cancelled: nothing changes.
    ChooserStandIn chooser;
    photoshop.chooseButton->performClick();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return chooser.asked.size() == 1; }, 60s));
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(chooser.asked[0].mode, appkit::FilePanelOptions::Mode::OpenFile);
    EXPECT_EQ(chooser.asked[0].allowedFileType, "psd");
    EXPECT_EQ(photoshop.subTitleTextField->stringValue(), "Open a saved document");
    EXPECT_FALSE(photoshop.runButton->isEnabled());
    EXPECT_TRUE(project.inserted.empty());

    // Chosen: the document is the row's, and Run exports it as any other.
    chooser.choice = project.design;
    photoshop.chooseButton->performClick();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return photoshop.subTitleTextField->stringValue() == "Poster.psd"; }, 60s));
    EXPECT_EQ(photoshop.documentPath, project.design.string());
    project.run();
    ASSERT_TRUE(project.document.window->alerts.empty()) << project.document.window->alerts[0].message;
    ASSERT_EQ(project.inserted.size(), 1u);
    EXPECT_EQ(project.inserted[0].second["docName"], "Poster");
    expectTree(readJson(project.imported() / "Poster@1x" / "layers.json"), kTree, project.imported() / "Poster@1x");
    // Coming back to the sheet keeps the chosen document while no program names another.
    project.openSheet();
    EXPECT_EQ(photoshop.subTitleTextField->stringValue(), "Poster.psd");
}

TEST(ImportSheet, AChosenDocumentWinsOverTheRecentOneAndAnotherCanBeChosenAtAnyTime)
{
    PhotoshopProject project;
    const fs::path layout = project.scratch / "elsewhere" / "Layout.psd";
    const fs::path blends = project.scratch / "elsewhere" / "Blends.psd";
    makeWriterPsd(layout, "layout");
    makeWriterPsd(blends, "blends");
    project.openSheet();
    NRImportViewController& photoshop = project.photoshop();
    // The recent document is offered, and so is another.
    EXPECT_EQ(photoshop.subTitleTextField->stringValue(), "Poster.psd");
    EXPECT_TRUE(photoshop.runButton->isEnabled());
    ASSERT_FALSE(photoshop.chooseButton->isHidden());
    ASSERT_TRUE(photoshop.chooseButton->isEnabled());

    ChooserStandIn chooser;
    // Each round chooses a document in the sheet as it stands (after the previous import the
    // document opens it again) and imports it; the recent document never comes back meanwhile.
    for (const auto& round : { std::pair { layout, std::string("Layout@1x") }, std::pair { blends, std::string("Blends@1x") } }) {
        // Named copies: a lambda may not capture a structured binding under every compiler.
        const fs::path& chosen = round.first;
        const std::string& folder = round.second;
        SCOPED_TRACE(folder);
        chooser.choice = chosen;
        ASSERT_TRUE(photoshop.chooseButton->isEnabled());
        photoshop.chooseButton->performClick();
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return photoshop.documentPath == chosen.string(); }, 60s));
        EXPECT_EQ(photoshop.subTitleTextField->stringValue(), chosen.filename().string());
        // The desktop's recent files are read again when the user comes back: the choice stays.
        project.comeBack();
        EXPECT_EQ(photoshop.documentPath, chosen.string());
        const size_t before = project.inserted.size();
        project.run();
        ASSERT_TRUE(project.document.window->alerts.empty()) << project.document.window->alerts[0].message;
        ASSERT_EQ(project.inserted.size(), before + 1);
        EXPECT_EQ(project.inserted.back().second["docName"], chosen.stem().string());
        EXPECT_TRUE(fs::is_regular_file(project.imported() / folder / "layers.json"));
        project.openSheet();
        EXPECT_FALSE(photoshop.chooseButton->isHidden()) << "Choose… stays after a choice";
    }
    EXPECT_FALSE(fs::exists(project.imported() / "Poster@1x")) << "the recent document was never exported";

    // A chosen document that has gone: the recent one is offered again.
    fs::remove(blends);
    project.comeBack();
    EXPECT_EQ(photoshop.subTitleTextField->stringValue(), "Poster.psd");
}
