// The document's side of a design import: the sheet it opens, and the success notification turned
// into one snippet at the top of the code, or into the "Import Failed" alert.

#include "app/document/NRDocumentImport.h"

#include "DocumentFakes.h"
#include "support/LogRecorder.h"
#include "support/Waiting.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace apptest;
using app::NRDocumentImport;
using foundation::Json;

namespace {

// Drives the document's import code through fakes and checks what reaches the sheet, the editor,
// the alerts, the analytics and the log. A test builds a project, opens the sheet through a
// toolbar method, creates the folder an export would have left, and posts the success notification
// with that sheet as sender. The toolbar call has to come before the post, because a result from a
// sheet the document did not open is ignored. The project's hooks take the place of the
// application: one hands out the recording sheet, one renders the snippet into the editor, and the
// others record or count. The scale conversion is also tested directly, without a project.
struct FakeImportSheet : app::DocumentImportSheet {
    std::vector<std::string> calls;
    fs::path outPath;
    void setOutPath(const fs::path& folder) override
    {
        outPath = folder;
        calls.push_back("setOutPath");
    }
    void setup() override { calls.push_back("setup"); }
    void beginSheet() override { calls.push_back("beginSheet"); }
    // Comes after beginSheet when an import is repeated and so stays the last entry until the
    // sheet is closed; the tests read calls.back() to tell an open sheet from a closed one.
    void importAgain() override { calls.push_back("importAgain"); }
    void close() override { calls.push_back("close"); }
};

// Renders the application's snippet templates by plain substitution of their "{{{key}}}" and
// "{{key}}" fields (the values here need no escaping) and inserts on top unless the guard is in
// the code, as the editor pane does.
std::string render(const std::string& name, const Json& context)
{
    auto path = foundation::Bundle::main().pathForResource(name, "coffee", "Snippets");
    EXPECT_TRUE(path.has_value()) << name;
    std::string text = path ? readText(*path) : std::string();
    Json values = context;
    // The contexts expected in these tests have no snippetCounter, so the key is added to the
    // copy; without it a template field of that name would stay in the code as literal braces.
    values["snippetCounter"] = "";
    // Each value is read as a string, so the scale has to arrive as text such as "1.5" and not as
    // a number.
    for (const auto& [key, value] : values.items()) {
        // The triple form goes first: "{{docName}}" is also found inside "{{{docName}}}", and
        // replacing it there would leave "{Homepage}". The search resumes at the value just
        // written, so a value that contained its own field would never let the loop end.
        for (const std::string& field : { "{{{" + key + "}}}", "{{" + key + "}}" })
            for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at))
                text.replace(at, field.size(), value.get<std::string>());
    }
    return text;
}

// Member order matters: import is built from the document, and destruction runs in reverse, so
// import goes before the document and the document before the folder that holds its project.
struct ImportProject {
    ScratchFolder scratch;
    TestDocument document;
    std::shared_ptr<FakeImportSheet> sheet = std::make_shared<FakeImportSheet>();
    NRDocumentImport import { *document.document };
    std::vector<std::pair<std::string, Json>> inserted;
    std::vector<std::string> pageEvents;
    int refreshes = 0;

    ImportProject()
    {
        EXPECT_TRUE(document->readFromURL(makeProject(scratch / "Home.vorlen")));
        document.editor->type("layer = new Layer\n");
        import.makeImportWindowController = [this] { return sheet; };
        import.insertSnippet = [this](const std::string& name, const Json& context, const std::string& guard, bool onTop) {
            EXPECT_TRUE(onTop);
            // Recorded before the guard is looked at, so this counts requests for an insertion and
            // not changes to the code.
            inserted.emplace_back(name, context);
            // The guard is rendered with the same context as the snippet, so it tells imports
            // apart by their values. The editor's type() takes the whole new text, which is why
            // the old code is appended to the snippet here.
            if (document.editor->utf8().find(render(guard, context)) == std::string::npos)
                document.editor->type(render(name, context) + document.editor->utf8());
        };
        import.trackPageEvent = [this](const std::string& event) { pageEvents.push_back(event); };
        import.toolbarRefresh = [this] { ++refreshes; };
        import.setupImportHandler();
    }
    // Makes an empty folder; its presence is enough for a result to count as exported.
    void exported(const std::string& folderName) { fs::create_directories(document->projectPath() / "imported" / folderName); }
    void post(const void* sender, Json info)
    {
        foundation::NotificationCenter::defaultCenter().post(app::NRImportViewControllerSuccess, sender, std::move(info));
    }
};

TEST(NRDocumentImport, TheSheetOpensOnTheProjectsImportedFolder)
{
    ImportProject project;
    project.import.toolbarImport();
    project.import.toolbarImportAgain();
    EXPECT_EQ(project.sheet->outPath, project.document->projectPath() / "imported");
    // The first three calls belong to toolbarImport and the last four to toolbarImportAgain, which
    // goes through the same opening steps before it asks for the repeat.
    EXPECT_EQ(project.sheet->calls, (std::vector<std::string> { "setOutPath", "setup", "beginSheet", "setOutPath", "setup", "beginSheet", "importAgain" }));
    // The repeat reports its own event and then the plain one, so two actions give three events.
    EXPECT_EQ(project.pageEvents, (std::vector<std::string> { "app|toolbar.import", "app|toolbar.import.again", "app|toolbar.import" }));
    EXPECT_TRUE(project.import.toolbarImportAgainFlag());
}

TEST(NRDocumentImport, ResultsBecomeOneSnippetOrTheImportFailedAlert)
{
    const std::string sketch = "com.bohemiancoding.sketch3.beta";
    const std::string photoshop = "com.adobe.Photoshop";
    struct Case {
        const char* name;
        bool foreignSheet;
        Json info;
        std::string exportedFolder; // made before the notification; empty for none
        // Expected: the snippet context, or none for a failure (or nothing at all for a foreign sheet).
        std::optional<Json> context;
    } cases[] = {
        { "scale 1", false, { { "docName", "Homepage.sketch" }, { "scale", 1 }, { "identifier", sketch } }, "Homepage@1x",
          Json { { "appName", "Sketch" }, { "docName", "Homepage" }, { "variableName", "sketch" }, { "scale", "1" }, { "scaleComment", "" } } },
        { "scale 2", false, { { "docName", "Homepage.sketch" }, { "scale", 2.0 }, { "identifier", sketch } }, "Homepage@2x",
          Json { { "appName", "Sketch" }, { "docName", "Homepage" }, { "variableName", "sketch" }, { "scale", "2" }, { "scaleComment", " (sizes and positions are scaled 1:2)" } } },
        { "scale 1.5", false, { { "docName", "Site.v2.psd" }, { "scale", 1.5 }, { "identifier", photoshop } }, "Site.v2@1.5x",
          Json { { "appName", "PSD" }, { "docName", "Site.v2" }, { "variableName", "psd" }, { "scale", "1.5" }, { "scaleComment", " (sizes and positions are scaled 1:1.5)" } } },
        { "scale missing", false, { { "docName", "Homepage.sketch" }, { "identifier", sketch } }, "Homepage@x", std::nullopt },
        { "scale not a number", false, { { "docName", "Homepage.sketch" }, { "scale", "2" }, { "identifier", sketch } }, "Homepage@2x", std::nullopt },
        { "folder missing", false, { { "docName", "Homepage.sketch" }, { "scale", 2 }, { "identifier", sketch } }, "", std::nullopt },
        { "export status 1", false, { { "docName", "Homepage.sketch" }, { "scale", 2 }, { "identifier", sketch }, { "terminationStatus", 1 } }, "Homepage@2x", std::nullopt },
        { "name leaves the folder", false, { { "docName", "../Home.vorlen" }, { "scale", 1 }, { "identifier", sketch } }, "", std::nullopt },
        { "another project's sheet", true, { { "docName", "Homepage.sketch" }, { "scale", 1 }, { "identifier", sketch } }, "Homepage@1x", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportProject project;
        // Sets the flag and leaves importAgain as the last call, so the outcomes can be told
        // apart: a success closes the sheet and clears the flag, the others leave both alone.
        project.import.toolbarImportAgain();
        if (!c.exportedFolder.empty())
            project.exported(c.exportedFolder);
        FakeImportSheet otherSheet;
        testsupport::LogRecorder log("Document");
        project.post(c.foreignSheet ? static_cast<const void*>(&otherSheet) : project.sheet.get(), c.info);

        auto& analytics = *project.document.analytics;
        // The info and the folder are those of the first row, which succeeds, so the sender alone
        // makes the difference here.
        if (c.foreignSheet) {
            EXPECT_TRUE(project.inserted.empty());
            EXPECT_TRUE(project.document.window->alerts.empty());
            EXPECT_TRUE(analytics.events.empty());
            EXPECT_EQ(project.sheet->calls.back(), "importAgain");
            EXPECT_TRUE(project.import.toolbarImportAgainFlag());
        } else if (c.context) {
            ASSERT_EQ(project.inserted.size(), 1u);
            EXPECT_EQ(project.inserted[0].first, "ImportSuccess");
            EXPECT_EQ(project.inserted[0].second, *c.context);
            EXPECT_TRUE(project.document.window->alerts.empty());
            EXPECT_EQ(analytics.counters["Imports"], 1);
            ASSERT_EQ(analytics.events.size(), 1u);
            // The event carries the identifier as it came in the notification, not the application
            // name used in the snippet.
            EXPECT_EQ(analytics.events[0], std::make_pair(std::string("app.import.success"), Json { { "type", c.info["identifier"] } }));
            EXPECT_EQ(project.sheet->calls.back(), "close");
            EXPECT_FALSE(project.import.toolbarImportAgainFlag());
            // The count is read after the main loop has run past a 0.1 second deadline, so a
            // refresh put off until then is seen, and a second one would be too.
            ASSERT_TRUE(testsupport::runMainLoopPastDeadline(dispatch::Seconds(0.1)));
            EXPECT_EQ(project.refreshes, 1);
        } else {
            EXPECT_TRUE(project.inserted.empty());
            ASSERT_EQ(project.document.window->alerts.size(), 1u);
            EXPECT_EQ(project.document.window->alerts[0].message, "Import Failed");
            EXPECT_EQ(project.document.window->alerts[0].buttons, std::vector<std::string> { "OK" });
            EXPECT_EQ(analytics.counters["Failed Imports"], 1);
            // count() leaves the map as it is, while [] would add the missing key.
            EXPECT_EQ(analytics.counters.count("Imports"), 0u);
            ASSERT_EQ(analytics.events.size(), 1u);
            EXPECT_EQ(analytics.events[0], std::make_pair(std::string("app.import.error"), Json { { "type", c.info["identifier"] } }));
            EXPECT_EQ(log.count("Import failed: "), 1u) << ::testing::PrintToString(log.messages());
            // The sheet stays open for another try.
            EXPECT_EQ(project.sheet->calls.back(), "importAgain");
            EXPECT_TRUE(project.import.toolbarImportAgainFlag());
            EXPECT_EQ(project.document.editor->utf8(), "layer = new Layer\n");
        }
    }
}

TEST(NRDocumentImport, ARepeatedImportAddsNoSecondLine)
{
    ImportProject project;
    project.import.toolbarImport();
    project.exported("Homepage@2x");
    const Json info { { "docName", "Homepage.sketch" }, { "scale", 2 }, { "identifier", "com.bohemiancoding.sketch3" } };
    project.post(project.sheet.get(), info);
    const std::string once = project.document.editor->utf8();
    // With position 0, rfind can match only at the very start, so this checks that the code begins
    // with these two lines.
    EXPECT_EQ(once.rfind("# Import \"Homepage\" from Sketch (sizes and positions are scaled 1:2)\nsketch = Importer.load \"imported/Homepage@2x\"\n", 0), 0u) << once;

    project.post(project.sheet.get(), info);
    EXPECT_EQ(project.document.editor->utf8(), once);
    // Two requests but one change: the guard kept the second from altering the code.
    EXPECT_EQ(project.inserted.size(), 2u);

    // Another scale of the same document is another import.
    project.exported("Homepage@1x");
    project.post(project.sheet.get(), Json { { "docName", "Homepage.sketch" }, { "scale", 1 }, { "identifier", "com.bohemiancoding.sketch3" } });
    EXPECT_NE(project.document.editor->utf8(), once);
    // Counts results and not snippets: two posts at scale 2 and one at scale 1 make 3, though only
    // two snippets were added.
    EXPECT_EQ(project.document.analytics->counters["Imports"], 3);
}

TEST(NRDocumentImport, ScalesAreWrittenAsPlainDecimals)
{
    // A row without text is a scale that must be refused: zero, negative numbers, strings,
    // booleans and JSON null. Whole numbers lose their fraction, so 2.0 and 2 would name the same
    // folder.
    struct Case {
        Json scale;
        std::optional<std::string> text;
    } cases[] = {
        { 1, "1" }, { 2.0, "2" }, { 1.5, "1.5" }, { 0.5, "0.5" }, { 3u, "3" }, { 0, std::nullopt }, { -2, std::nullopt },
        { "2", std::nullopt }, { true, std::nullopt }, { nullptr, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NRDocumentImport::scaleText(&c.scale), c.text) << c.scale.dump();
    // A null pointer means that there is no scale entry at all, and is refused like the JSON null
    // above.
    EXPECT_EQ(NRDocumentImport::scaleText(nullptr), std::nullopt);
}

} // namespace
