/*
 * Runs module builds in scratch folders and judges them by what they leave behind: the built
 * script, the hash file beside it, the error text and the build count. A build ends
 * asynchronously, so each test hands over a completion that sets a flag and runs the main loop
 * until the flag is up. The tests of content and hashing use the manager's own builder and load
 * its script in node. The failure, waiting and stopping tests put a small Python script in
 * builderPath before the first build. Those that stop a builder learn its process id from a file
 * the script writes, then watch it in /proc.
 */
#include "app/process/NRVorlenModuleManager.h"

#include "AppTestSupport.h"
#include "app/process/ApplicationTermination.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include "platform/dispatch/Timer.h"
#include "support/ElapsedTime.h"
#include "support/Waiting.h"

#include <glib.h>

#include <optional>
#include <sstream>

using namespace app;
using apptest::ScratchFolder;
using apptest::writeText;
namespace fs = std::filesystem;

namespace {

// Runs the built script in node and answers what the given expression prints.
std::string runInNode(const fs::path& script, const std::string& expression)
{
    // With -e, node lists no script name, so process.argv[1] is the path that follows the program.
    // runInThisContext evaluates the built script in the global scope, so the require it sets up
    // is the one the expression then calls.
    std::string program = "const vm = require('vm'); vm.runInThisContext(require('fs').readFileSync(process.argv[1], 'utf8'));"
                          "console.log(JSON.stringify(" + expression + "));";
    const gchar* argv[] = { "node", "-e", program.c_str(), script.c_str(), nullptr };
    gchar* out = nullptr;
    gint status = 0;
    // If node cannot be started, out stays null and the answer is empty, which no expected text
    // matches. Node's own error output is not captured and shows up with the test's.
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status, nullptr);
    std::string answer = out ? out : "";
    g_free(out);
    // console.log ends its line with a newline, which the expected texts do not have.
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

// Asks for a build and runs the main loop until it has ended; answers whether it did in time.
bool buildAndWait(NRVorlenModuleManager& manager, const fs::path& output)
{
    bool ended = false;
    manager.buildForPath(output, [&] { ended = true; });
    // True means only that the completion came. It comes after a failed build too, so callers look
    // at lastError to learn how the build went.
    return dispatch::runMainLoopUntil([&] { return ended; }, std::chrono::seconds(120));
}

// Two modules in two languages, one requiring the other from a subfolder, and an output folder
// that has no script yet. The folder is declared first because the two paths are initialised from
// it.
struct ModulesProject {
    ScratchFolder folder;
    fs::path modules = folder / "modules";
    fs::path output = folder / "vorlen" / "vorlen.modules.js";

    ModulesProject()
    {
        writeText(modules / "greeting.coffee", "exports.greet = (name) -> \"hi #{name}\"\n");
        writeText(modules / "lib" / "numbers.js", "var greeting = require('greeting');\nmodule.exports = { four: 2 + 2, hello: greeting.greet('you') };\n");
        fs::create_directories(folder / "vorlen");
    }
};

} // namespace

TEST(NRVorlenModuleManager, BuildsAScriptWhoseRequireGivesEachModulesExports)
{
    ModulesProject project;
    NRVorlenModuleManager manager(project.modules);
    ASSERT_TRUE(buildAndWait(manager, project.output));
    // The text after << is evaluated only when the assertion fails, and then there is an error to
    // dereference.
    ASSERT_FALSE(manager.lastError().has_value()) << *manager.lastError();
    ASSERT_TRUE(fs::exists(project.output));
    // The value needs both modules: four is 2 + 2 worked out in numbers.js, and hello comes from
    // the compiled CoffeeScript function that numbers.js got through require.
    EXPECT_EQ(runInNode(project.output, "require('lib/numbers')"), R"({"four":4,"hello":"hi you"})");
    // A leading ./ and the extension lead to the same module as the bare name greeting used inside
    // numbers.js.
    EXPECT_EQ(runInNode(project.output, "require('./greeting.coffee').greet('me')"), R"("hi me")");
    // An unknown name goes on to the require that was there before (node's own here).
    EXPECT_EQ(runInNode(project.output, "(() => { try { require('nothing'); } catch (e) { return e.message.startsWith(\"Cannot find module 'nothing'\"); } })()"), "true");
    // A successful build leaves the hash of the module sources next to the script, in the very
    // form hashForPath gives.
    EXPECT_EQ(apptest::readText(NRVorlenModuleManager::hashPathForPath(project.output)), NRVorlenModuleManager::hashForPath(project.modules));
}

TEST(NRVorlenModuleManager, RebuildsOnlyWhenAModuleFileOrTheOutputChanges)
{
    ModulesProject project;
    NRVorlenModuleManager manager(project.modules);
    ASSERT_TRUE(buildAndWait(manager, project.output));
    ASSERT_TRUE(buildAndWait(manager, project.output));
    // The second call still runs its completion but starts no builder, since neither the sources
    // nor the script changed.
    EXPECT_EQ(manager.buildCount(), 1);

    // Neither file counts as a module: the .json has another extension, and .JS differs in case
    // from .js.
    writeText(project.modules / "data.json", "{}");
    writeText(project.modules / "UPPER.JS", "module.exports = 1;");
    ASSERT_TRUE(buildAndWait(manager, project.output));
    EXPECT_EQ(manager.buildCount(), 1);

    // The path stays the same and only the text changes, so the hash has to cover the contents as
    // well as the names.
    writeText(project.modules / "lib" / "numbers.js", "module.exports = { four: 4 };\n");
    ASSERT_TRUE(buildAndWait(manager, project.output));
    EXPECT_EQ(manager.buildCount(), 2);

    // The hash file still matches the sources here. The missing script alone has to bring on the
    // third build.
    fs::remove(project.output);
    ASSERT_TRUE(buildAndWait(manager, project.output));
    EXPECT_EQ(manager.buildCount(), 3);
    EXPECT_TRUE(fs::exists(project.output));
}

TEST(NRVorlenModuleManager, HashCoversCoffeeAndJsFilesAtAnyDepth)
{
    ScratchFolder folder;
    // A folder that does not exist gives an empty hash, not an error.
    EXPECT_EQ(NRVorlenModuleManager::hashForPath(folder / "missing"), "");
    writeText(folder / "a" / "b" / "deep.coffee", "x = 1");
    writeText(folder / "skip.JS", "x");
    writeText(folder / "skip.json", "x");
    // The one matching file gives a digest, a colon and its full path. The two skipped files add
    // nothing, and since the path is part of the hash, moving the modules changes it.
    EXPECT_EQ(NRVorlenModuleManager::hashForPath(folder.path()), "d37ffc54b67ce8de1f01efb1f2e33689:" + (folder / "a" / "b" / "deep.coffee").string());
    // The hash file stays in the script's folder, with a dot before the whole file name and .hash
    // after it.
    EXPECT_EQ(NRVorlenModuleManager::hashPathForPath("/p/vorlen/vorlen.modules.js"), fs::path("/p/vorlen/.vorlen.modules.js.hash"));
}

TEST(NRVorlenModuleManager, AnErrorInOneModuleIsReportedWithItsMessageAndBuildsAgainNextTime)
{
    ModulesProject project;
    // The stray comma is on the second line, which is where the 2 in the expected message and in
    // lastErrorLine comes from.
    writeText(project.modules / "broken.coffee", "a = 1\nb = ,\n");
    NRVorlenModuleManager manager(project.modules);
    ASSERT_TRUE(buildAndWait(manager, project.output));
    ASSERT_TRUE(manager.lastError().has_value());
    EXPECT_NE(manager.lastError()->find("broken.coffee:2"), std::string::npos) << *manager.lastError();
    EXPECT_NE(manager.lastError()->find("unexpected ,"), std::string::npos) << *manager.lastError();
    EXPECT_EQ(manager.lastErrorLine(), 2);
    // Without a hash file the failed build cannot pass for an up-to-date one, so the same sources
    // are built again below and the count reaches 2.
    EXPECT_FALSE(fs::exists(NRVorlenModuleManager::hashPathForPath(project.output)));

    ASSERT_TRUE(buildAndWait(manager, project.output));
    EXPECT_EQ(manager.buildCount(), 2);

    // With the module mended, the next build has to clear the earlier error as well as write the
    // hash.
    writeText(project.modules / "broken.coffee", "a = 1\n");
    ASSERT_TRUE(buildAndWait(manager, project.output));
    EXPECT_FALSE(manager.lastError().has_value());
    EXPECT_TRUE(fs::exists(NRVorlenModuleManager::hashPathForPath(project.output)));
}

TEST(NRVorlenModuleManager, BuildersThatFailQuietlyDoNotStartOrHangAreBuildErrors)
{
    // Four ways to fail without a message from the compiler. Only the builder that never ends gets
    // a short timeout, so the other three cannot fail by being slow.
    struct Case {
        const char* name;
        const char* program; // none: a builder file that does not exist
        double timeout;
    } cases[] = {
        { "exits non-zero without an error object", "import sys\nsys.exit(2)\n", 60 },
        { "succeeds but writes nothing", "print('done')\n", 60 },
        { "never ends", "import time\ntime.sleep(60)\n", 0.5 },
        { "is missing", nullptr, 60 },
    };
    for (const Case& c : cases) {
        ModulesProject project;
        NRVorlenModuleManager manager(project.modules);
        manager.builderPath = project.folder / "builder.py";
        // For the missing builder the path is set but no file is written, so the interpreter is
        // given a script that is not there.
        if (c.program)
            writeText(*manager.builderPath, c.program);
        manager.buildTimeout = dispatch::Seconds(c.timeout);
        auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(buildAndWait(manager, project.output));
        // The hanging builder sleeps for 60 s, so ending within 20 s shows that the 0.5 s timeout
        // cut it off.
        EXPECT_TRUE(testsupport::tookLessThan(started, std::chrono::seconds(20), "a build whose builder " + std::string(c.name)));
        EXPECT_TRUE(manager.lastError().has_value()) << c.name;
        EXPECT_FALSE(fs::exists(NRVorlenModuleManager::hashPathForPath(project.output))) << c.name;
    }
}

// A builder that takes its time: the main loop goes on meanwhile (timers fire, blocks run), the
// completion comes once the builder has ended and its script is there, and a build asked for
// during the wait is taken up after it.
TEST(NRVorlenModuleManager, TheMainLoopRunsDuringTheBuildAndTheCompletionComesAfterIt)
{
    ModulesProject project;
    NRVorlenModuleManager manager(project.modules);
    // The builder loops until this file exists, so the test decides when the build ends and does
    // not depend on how fast the machine is.
    const fs::path gate = project.folder / "go";
    manager.builderPath = project.folder / "slow-builder.py";
    // Dumping the path as JSON quotes and escapes it, which also makes it a valid Python string
    // literal. The builder gets the output path as its second argument.
    writeText(*manager.builderPath, "import os, sys, time\n"
                                    "while not os.path.exists(" + foundation::Json(gate.string()).dump() + "):\n"
                                    "    time.sleep(0.02)\n"
                                    "open(sys.argv[2], 'w').write('window.built = 1;')\n");
    bool ended = false;
    manager.buildForPath(project.output, [&] { ended = true; });
    // The call returns with the build under way, and the completion has not run inside it.
    EXPECT_TRUE(manager.isBuilding());
    EXPECT_FALSE(ended);

    int ticks = 0;
    auto timer = dispatch::Timer::scheduled(dispatch::Seconds(0.01), true, [&](dispatch::Timer&) { ++ticks; });
    bool blockRan = false;
    dispatch::mainQueue().async([&] { blockRan = true; });
    bool secondEnded = false;
    // Asked for while the first build is running. The count checked below stays at 1, so no second
    // builder runs beside the first.
    manager.buildForPath(project.output, [&] { secondEnded = true; });
    // The gate is still closed, so three ticks and the block can only have happened while the
    // builder was running.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return ticks >= 3 && blockRan; }, std::chrono::seconds(60)));
    EXPECT_FALSE(ended);
    EXPECT_FALSE(fs::exists(project.output));
    EXPECT_EQ(manager.buildCount(), 1);

    writeText(gate, "");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return ended; }, std::chrono::seconds(60)));
    EXPECT_FALSE(manager.lastError().has_value()) << *manager.lastError();
    EXPECT_EQ(apptest::readText(project.output), "window.built = 1;");
    // The second call found the modules built and ended without a build of its own.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return secondEnded; }, std::chrono::seconds(60)));
    EXPECT_EQ(manager.buildCount(), 1);
    EXPECT_FALSE(manager.isBuilding());
    // The timer repeats and its block writes to the local ticks, so it is stopped before the test
    // returns.
    timer->invalidate();
}

// A manager that goes while its builder runs stops the builder and never calls back.
TEST(NRVorlenModuleManager, AManagerThatGoesMidBuildStopsItsBuilder)
{
    ModulesProject project;
    const fs::path pidFile = project.folder / "builder.pid";
    // Held in an optional so that reset can destroy the manager at a chosen moment, in the middle
    // of the build.
    std::optional<NRVorlenModuleManager> manager(std::in_place, project.modules);
    manager->builderPath = project.folder / "sleepy-builder.py";
    writeText(*manager->builderPath, "import os, time\n"
                                     "open(" + foundation::Json(pidFile.string()).dump() + ", 'w').write(str(os.getpid()))\n"
                                     "time.sleep(120)\n");
    bool called = false;
    manager->buildForPath(project.output, [&] { called = true; });
    auto pidText = [&] { return foundation::FileManager::readFile(pidFile).value_or(""); };
    // The builder writes its pid as its first act, so a non-empty file means it is running and has
    // its long sleep ahead of it.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !pidText().empty(); }, std::chrono::seconds(60)));
    const int pid = std::stoi(pidText());
    manager.reset();
    // Gone, or a zombie until the runner reaps it.
    auto alive = [&] {
        // In /proc the state letter follows the program name in brackets, so ") Z " marks a
        // zombie. A process that has gone has no stat file, which reads as empty text.
        const std::string stat = foundation::FileManager::readFile(fs::path("/proc") / std::to_string(pid) / "stat").value_or("");
        return !stat.empty() && stat.find(") Z ") == std::string::npos;
    };
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return !alive(); }, std::chrono::seconds(60)));
    // A completion already queued would run now, so called is checked only after the queue is
    // empty.
    testsupport::drainMainQueue();
    EXPECT_FALSE(called);
}

// The builder runs a compiler of its own: stopping the build, when its manager goes or when the
// application quits, ends both, even when they ignore the request to end (killed after the grace),
// and the wait at quit lasts until the last of them has gone. Nothing is reported.
TEST(NRVorlenModuleManager, AStoppedBuildEndsTheBuilderAndTheProgramsItStarted)
{
    // The cases vary who stops the build and whether the builder itself ignores SIGTERM. The child
    // ignores it in all three.
    struct Case {
        const char* name;
        bool atQuit;
        bool builderIgnoresTheRequest;
    } cases[] = {
        { "the manager goes", false, true },
        { "the application quits", true, true },
        // The builder ends when asked, and leaves behind a child that does not.
        { "the application quits, the builder alone ending when asked", true, false },
    };
    auto alive = [](int pid) {
        const std::string stat = foundation::FileManager::readFile(fs::path("/proc") / std::to_string(pid) / "stat").value_or("");
        return !stat.empty() && stat.find(") Z ") == std::string::npos;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModulesProject project;
        const fs::path pidFile = project.folder / "builder.pids";
        std::optional<NRVorlenModuleManager> manager(std::in_place, project.modules);
        manager->builderPath = project.folder / "builder.py";
        const std::string ignore = "signal.signal(signal.SIGTERM, signal.SIG_IGN)";
        // The child prints a line only once it ignores SIGTERM, and the builder waits for that
        // line before going on, so no signal can arrive too early. The pids are written to a .part
        // file and then renamed, so the file the test waits for appears with both numbers in it.
        writeText(*manager->builderPath,
                  "import os, signal, subprocess, sys, time\n"
                  "child = subprocess.Popen([sys.executable, '-c', 'import signal, time; " + ignore + "; print(1, flush=True); time.sleep(600)'],\n"
                  "                         stdout=subprocess.PIPE)\n"
                  "child.stdout.readline()\n"
                  + (c.builderIgnoresTheRequest ? ignore + "\n" : std::string())
                  + "pids = " + foundation::Json(pidFile.string()).dump() + "\n"
                    "open(pids + '.part', 'w').write('%d %d' % (os.getpid(), child.pid))\n"
                    "os.rename(pids + '.part', pids)\n"
                    "time.sleep(600)\n");
        bool called = false;
        manager->buildForPath(project.output, [&] { called = true; });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return fs::exists(pidFile); }, std::chrono::seconds(60)))
            << "waited 60 s for the builder to start its child";
        int builder = 0, child = 0;
        std::istringstream(apptest::readText(pidFile)) >> builder >> child;
        ASSERT_TRUE(alive(builder) && alive(child));

        const auto start = std::chrono::steady_clock::now();
        if (c.atQuit) {
            foundation::NotificationCenter::defaultCenter().post(NRApplicationWillTerminateNotification, nullptr);
            // Posting the notification stands in for a real quit. This wait has to cover the grace
            // and the kill after it, so both processes are checked straight afterwards without
            // running the main loop.
            EXPECT_TRUE(CSTaskManager::waitForStoppingChildren(CSTaskManager::kStopGrace + std::chrono::seconds(10)));
            EXPECT_FALSE(alive(builder));
            EXPECT_FALSE(alive(child));
            // Nothing starts once the application quits.
            manager->buildForPath(project.output, [&] { called = true; });
            EXPECT_FALSE(manager->isBuilding());
        } else {
            manager.reset();
            EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return !alive(builder) && !alive(child); }, std::chrono::seconds(60)))
                << "waited 60 s for the builder and its child to end";
        }
        // What ignores the request lasts the grace, and not much longer.
        EXPECT_TRUE(testsupport::tookLessThan(start, CSTaskManager::kStopGrace + std::chrono::seconds(10), "stopping a builder that ignores SIGTERM"));
        ASSERT_TRUE(testsupport::drainMainQueue());
        EXPECT_FALSE(called);
        // At quit the manager is still there, and the build refused after the notification must
        // not be counted. In the other case it has been destroyed, so 1 is used in place of a
        // count.
        EXPECT_EQ(manager ? manager->buildCount() : 1, 1);
    }
}

TEST(NRVorlenModuleManager, NoInterpreterIsABuildError)
{
    ModulesProject project;
    NRVorlenModuleManager manager(project.modules);
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The project folder holds no python3, so the search for the interpreter finds nothing.
    setenv("PATH", project.folder.path().c_str(), 1);
    ASSERT_TRUE(buildAndWait(manager, project.output));
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(manager.lastError().has_value());
    EXPECT_NE(manager.lastError()->find("python3"), std::string::npos);
    EXPECT_FALSE(fs::exists(NRVorlenModuleManager::hashPathForPath(project.output)));
    // PATH is back and the failure left no hash, so this call builds with the same manager and
    // clears the error.
    ASSERT_TRUE(buildAndWait(manager, project.output));
    EXPECT_FALSE(manager.lastError().has_value());
}
