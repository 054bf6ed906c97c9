#include "DocumentFakes.h"

#include <gtest/gtest.h>

#include "support/Waiting.h"

#include <set>
#include <thread>

using namespace app;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

// Changes a watched folder from another thread, as another program would, and waits until the
// document has examined every file event of the change, whatever it then did with them. A marker
// file is written after the change, and a folder monitor of the test's own waits for it: the events
// of one folder reach every monitor of it in the order they happened, so the document's monitor has
// the change's events by then (draining the main queue hands them over, should its source have come
// ready in the same pass). The document's debounced check of them has run once none is pending.
class OutsideWriter {
public:
    OutsideWriter(const fs::path& folder, const TestDocument& document)
        : m_folder(folder)
        , m_document(document)
        , m_monitor(foundation::FileMonitor::watchFolder(folder, [this](const fs::path& entry) { m_seen.insert(entry.filename().string()); }))
    {
        EXPECT_TRUE(m_monitor);
    }

    void change(const std::function<void()>& change)
    {
        const std::string marker = ".outside-change-" + std::to_string(++m_changes);
        std::thread writer([&] {
            change();
            writeText(m_folder / marker, "done");
        });
        const bool markerSeen = dispatch::runMainLoopUntil([&] { return m_seen.count(marker) != 0; }, 60s);
        writer.join();
        ASSERT_TRUE(markerSeen);
        ASSERT_TRUE(testsupport::drainMainQueue());
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !m_document.document->isFileChangePending(); }, 60s));
    }

private:
    fs::path m_folder;
    const TestDocument& m_document;
    std::set<std::string> m_seen;
    std::unique_ptr<foundation::FileMonitor> m_monitor;
    int m_changes = 0;
};

struct WatchedProject {
    ScratchFolder scratch;
    fs::path project = makeProject(scratch / "Watched.vorlen");
    TestDocument document;
    OutsideWriter outside { project, document };

    WatchedProject()
    {
        writeText(project / "app.coffee", "one\n");
        EXPECT_TRUE(document->readFromURL(project));
        // The mount answers on the main queue; the folder is watched from here on.
        EXPECT_TRUE(testsupport::drainMainQueue());
    }

    void changeOutside(const std::function<void()>& change) { outside.change(change); }
};

void run(const std::vector<std::string>& argv, const fs::path& folder)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    gint status = 0;
    ASSERT_TRUE(g_spawn_sync(folder.c_str(), args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, nullptr));
    ASSERT_EQ(status, 0);
}

} // namespace

TEST(OutsideChanges, EachWayOfWritingReachesTheEditorOnce)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& project)> change;
        const char* expected;
    } cases[] = {
        { "sed -i", [](const fs::path& p) { run({ "sed", "-i", "s/one/two/", "app.coffee" }, p); }, "two\n" },
        { "new file renamed over it", [](const fs::path& p) {
             writeText(p / ".app.coffee.swp", "renamed\n");
             fs::rename(p / ".app.coffee.swp", p / "app.coffee");
         }, "renamed\n" },
    };
    for (const Case& c : cases) {
        WatchedProject watched;
        const int reloads = watched.document.preview->reloads;
        watched.changeOutside([&] { c.change(watched.project); });
        EXPECT_EQ(watched.document.editor->utf8(), c.expected) << c.name;
        EXPECT_EQ(watched.document.editor->replacements, 1) << c.name;
        EXPECT_EQ(watched.document.preview->reloads, reloads + 1) << c.name;
        EXPECT_EQ(watched.document.server->evals, std::vector<std::string> { "location.reload()" }) << c.name;
    }
}

TEST(OutsideChanges, TwoWritesInQuickSuccessionReplaceTheTextOnce)
{
    WatchedProject watched;
    std::chrono::steady_clock::duration gap {};
    watched.changeOutside([&] {
        writeText(watched.project / "app.coffee", "first\n");
        auto first = std::chrono::steady_clock::now();
        writeText(watched.project / "app.coffee", "second\n");
        gap = std::chrono::steady_clock::now() - first;
    });
    EXPECT_EQ(watched.document.editor->utf8(), "second\n");
    // A loaded machine may hold the writer back past the debounce time between the two writes;
    // only a real burst must give a single replacement.
    if (gap < 40ms)
        EXPECT_EQ(watched.document.editor->replacements, 1);
    else
        EXPECT_LE(watched.document.editor->replacements, 2);
}

TEST(OutsideChanges, AChangeOfIndexHtmlAloneDoesNothing)
{
    WatchedProject watched;
    const int reloads = watched.document.preview->reloads;
    watched.changeOutside([&] { writeText(watched.project / "index.html", "<html></html>"); });
    EXPECT_EQ(watched.document.editor->replacements, 0);
    EXPECT_EQ(watched.document.preview->reloads, reloads);
}

TEST(OutsideChanges, TheEchoOfOurOwnSaveNeverTakesBackWhatWasTypedSince)
{
    WatchedProject watched;
    watched.document.editor->type("saved text\n");
    watched.document->saveDocument();
    watched.document.editor->type("saved text\nand typed right after\n");
    // Nothing written from outside: the events of the save itself come through and are examined.
    watched.changeOutside([] {});
    EXPECT_EQ(watched.document.editor->utf8(), "saved text\nand typed right after\n");
    EXPECT_EQ(watched.document.editor->replacements, 0);

    // A real outside change after that is still taken.
    watched.changeOutside([&] { writeText(watched.project / "app.coffee", "from elsewhere\n"); });
    EXPECT_EQ(watched.document.editor->utf8(), "from elsewhere\n");
}

TEST(OutsideChanges, AnUntitledDocumentWatchesNothing)
{
    TestDocument document;
    document->setupProject();
    OutsideWriter outside(document->temporaryPath(), document);
    outside.change([&] { writeText(document->temporaryPath() / "app.coffee", "changed\n"); });
    EXPECT_EQ(document.editor->replacements, 0);
}
