#include "app/NRVorlenModuleManager.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <glib.h>

using namespace app;
using apptest::ScratchFolder;
using apptest::writeText;
namespace fs = std::filesystem;

namespace {

// Runs the built script in node and answers what the given expression prints.
std::string runInNode(const fs::path& script, const std::string& expression)
{
    std::string program = "const vm = require('vm'); vm.runInThisContext(require('fs').readFileSync(process.argv[1], 'utf8'));"
                          "console.log(JSON.stringify(" + expression + "));";
    const gchar* argv[] = { "node", "-e", program.c_str(), script.c_str(), nullptr };
    gchar* out = nullptr;
    gint status = 0;
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status, nullptr);
    std::string answer = out ? out : "";
    g_free(out);
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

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
    manager.buildForPath(project.output);
    ASSERT_FALSE(manager.lastError().has_value()) << *manager.lastError();
    ASSERT_TRUE(fs::exists(project.output));
    EXPECT_EQ(runInNode(project.output, "require('lib/numbers')"), R"({"four":4,"hello":"hi you"})");
    EXPECT_EQ(runInNode(project.output, "require('./greeting.coffee').greet('me')"), R"("hi me")");
    // An unknown name goes on to the require that was there before (node's own here).
    EXPECT_EQ(runInNode(project.output, "(() => { try { require('nothing'); } catch (e) { return e.message.startsWith(\"Cannot find module 'nothing'\"); } })()"), "true");
    EXPECT_EQ(apptest::readText(NRVorlenModuleManager::hashPathForPath(project.output)), NRVorlenModuleManager::hashForPath(project.modules));
}

TEST(NRVorlenModuleManager, RebuildsOnlyWhenAModuleFileOrTheOutputChanges)
{
    ModulesProject project;
    NRVorlenModuleManager manager(project.modules);
    manager.buildForPath(project.output);
    manager.buildForPath(project.output);
    EXPECT_EQ(manager.buildCount(), 1);

    writeText(project.modules / "data.json", "{}");
    writeText(project.modules / "UPPER.JS", "module.exports = 1;");
    manager.buildForPath(project.output);
    EXPECT_EQ(manager.buildCount(), 1);

    writeText(project.modules / "lib" / "numbers.js", "module.exports = { four: 4 };\n");
    manager.buildForPath(project.output);
    EXPECT_EQ(manager.buildCount(), 2);

    fs::remove(project.output);
    manager.buildForPath(project.output);
    EXPECT_EQ(manager.buildCount(), 3);
    EXPECT_TRUE(fs::exists(project.output));
}

TEST(NRVorlenModuleManager, HashCoversCoffeeAndJsFilesAtAnyDepth)
{
    ScratchFolder folder;
    EXPECT_EQ(NRVorlenModuleManager::hashForPath(folder / "missing"), "");
    writeText(folder / "a" / "b" / "deep.coffee", "x = 1");
    writeText(folder / "skip.JS", "x");
    writeText(folder / "skip.json", "x");
    EXPECT_EQ(NRVorlenModuleManager::hashForPath(folder.path()), "d37ffc54b67ce8de1f01efb1f2e33689:" + (folder / "a" / "b" / "deep.coffee").string());
    EXPECT_EQ(NRVorlenModuleManager::hashPathForPath("/p/vorlen/vorlen.modules.js"), fs::path("/p/vorlen/.vorlen.modules.js.hash"));
}

TEST(NRVorlenModuleManager, AnErrorInOneModuleIsReportedWithItsMessageAndBuildsAgainNextTime)
{
    ModulesProject project;
    writeText(project.modules / "broken.coffee", "a = 1\nb = ,\n");
    NRVorlenModuleManager manager(project.modules);
    manager.buildForPath(project.output);
    ASSERT_TRUE(manager.lastError().has_value());
    EXPECT_NE(manager.lastError()->find("broken.coffee:2"), std::string::npos) << *manager.lastError();
    EXPECT_NE(manager.lastError()->find("unexpected ,"), std::string::npos) << *manager.lastError();
    EXPECT_EQ(manager.lastErrorLine(), 2);
    EXPECT_FALSE(fs::exists(NRVorlenModuleManager::hashPathForPath(project.output)));

    manager.buildForPath(project.output);
    EXPECT_EQ(manager.buildCount(), 2);

    writeText(project.modules / "broken.coffee", "a = 1\n");
    manager.buildForPath(project.output);
    EXPECT_FALSE(manager.lastError().has_value());
    EXPECT_TRUE(fs::exists(NRVorlenModuleManager::hashPathForPath(project.output)));
}

TEST(NRVorlenModuleManager, BuildersThatFailQuietlyDoNotStartOrHangAreBuildErrors)
{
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
        if (c.program)
            writeText(*manager.builderPath, c.program);
        manager.buildTimeout = dispatch::Seconds(c.timeout);
        auto started = std::chrono::steady_clock::now();
        manager.buildForPath(project.output);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.name;
        EXPECT_TRUE(manager.lastError().has_value()) << c.name;
        EXPECT_FALSE(fs::exists(NRVorlenModuleManager::hashPathForPath(project.output))) << c.name;
    }
}

TEST(NRVorlenModuleManager, TheWaitHandlesTheBuildersOutputAndNothingElse)
{
    ModulesProject project;
    writeText(project.modules / "broken.coffee", "b = ,\n");
    NRVorlenModuleManager manager(project.modules);
    // Work already waiting on the main loop, and a build asked for by it, come after this build.
    bool blockRan = false, delayedRan = false;
    dispatch::mainQueue().async([&] {
        blockRan = true;
        manager.buildForPath(project.output);
    });
    dispatch::after(dispatch::Seconds(0), [&] { delayedRan = true; });
    manager.buildForPath(project.output);
    EXPECT_TRUE(manager.lastError().has_value()) << "the builder's error object arrives during the wait";
    EXPECT_FALSE(blockRan);
    EXPECT_FALSE(delayedRan);
    EXPECT_EQ(manager.buildCount(), 1);

    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return blockRan && delayedRan; }, std::chrono::seconds(30)));
    EXPECT_EQ(manager.buildCount(), 2);
}

TEST(NRVorlenModuleManager, NoInterpreterIsABuildError)
{
    ModulesProject project;
    NRVorlenModuleManager manager(project.modules);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", project.folder.path().c_str(), 1);
    manager.buildForPath(project.output);
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(manager.lastError().has_value());
    EXPECT_NE(manager.lastError()->find("python3"), std::string::npos);
    EXPECT_FALSE(fs::exists(NRVorlenModuleManager::hashPathForPath(project.output)));
    manager.buildForPath(project.output);
    EXPECT_FALSE(manager.lastError().has_value());
}
