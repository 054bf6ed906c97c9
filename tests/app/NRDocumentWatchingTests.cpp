#include "DocumentFakes.h"

#include <gtest/gtest.h>

#include <thread>

using namespace app;
using namespace apptest;
using namespace std::chrono_literals;

namespace {

struct WatchedProject {
    ScratchFolder scratch;
    fs::path project = makeProject(scratch / "Watched.vorlen");
    TestDocument document;

    WatchedProject()
    {
        writeText(project / "app.coffee", "one\n");
        EXPECT_TRUE(document->readFromURL(project));
        // Lets the mount answer and the watcher settle.
        dispatch::runMainLoopFor(100ms);
    }

    // Runs `change` on another thread while the main loop runs, then waits for the editor to settle.
    void changeOutside(std::function<void()> change)
    {
        bool done = false;
        std::thread writer([&] {
            change();
            dispatch::mainQueue().async([&] { done = true; });
        });
        dispatch::runMainLoopUntil([&] { return done; }, 10s);
        writer.join();
        dispatch::runMainLoopUntil([&] { return document.editor->replacements > 0; }, 3s);
        dispatch::runMainLoopFor(300ms);
    }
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
        std::this_thread::sleep_for(20ms);
        writeText(watched.project / "app.coffee", "second\n");
        gap = std::chrono::steady_clock::now() - first;
    });
    EXPECT_EQ(watched.document.editor->utf8(), "second\n");
    // A loaded machine may stretch the pause past the debounce time; only a real burst must
    // give a single replacement.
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
    dispatch::runMainLoopFor(300ms);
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
    writeText(document->temporaryPath() / "app.coffee", "changed\n");
    dispatch::runMainLoopFor(200ms);
    EXPECT_EQ(document.editor->replacements, 0);
}
