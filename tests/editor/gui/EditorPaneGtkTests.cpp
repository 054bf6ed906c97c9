// The editor pane for real: typing through X input into a GTK window (xdotool), and the built-in
// plug-ins running on WebKitGTK.
//
// The web process runs in WebKit's sandbox; where a container refuses it the namespaces it needs,
// set WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 for these tests only.

#include "../EditorHarness.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/host/gtk/GtkHost.h"
#include "preview/NRPluginScriptHost.h"

#include "support/WebKitDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace editor;
using namespace editor::testing;
using namespace std::chrono_literals;
using foundation::UString;

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\n"
           "leak:libX11.so\nleak:libxcb\nleak:libdbus-1.so\nleak:libatk\nleak:libgdk_pixbuf\n"
           "leak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libsoup-3.0.so\nleak:libEGL\nleak:libGLX\n"
           "leak:libfontconfig\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n";
}

namespace {

using testsupport::run;

std::string readResource(const std::string& relative)
{
    std::ifstream file(foundation::Bundle::main().resourcePath() / relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class EditorOnGtk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hostReady = testsupport::installGtkHostWithWebKit();
        if (hostReady)
            preview::NRPluginScriptHost::install();
    }
    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        window = std::make_unique<appkit::Window>(graphics::Rect { 100, 100, 600, 400 }, appkit::WindowStyleTitled);
        CodeEditPaneEnvironment environment;
        environment.settings = &settings;
        environment.userDefaults = &scratch.defaults;
        environment.showAlert = [this](const std::string& message, const std::string&) { alerts.push_back(message); };
        pane = makeCodeEditPane(environment, *window->contentView());
    }
    void TearDown() override
    {
        pane.reset();
        if (window)
            window->close();
    }
    bool runPlugin(const std::string& source)
    {
        std::optional<bool> outcome;
        pane->runPlugin(source, [&](bool succeeded) { outcome = succeeded; });
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return outcome.has_value(); }, 60s));
        return outcome.value_or(false);
    }

    static inline bool hostReady = false;
    ScratchDefaults scratch;
    app::ProjectSettings settings;
    std::vector<std::string> alerts;
    std::unique_ptr<appkit::Window> window;
    std::shared_ptr<NRCodeEditViewController> pane;
};

} // namespace

TEST_F(EditorOnGtk, ABuiltInPluginRenamesAVariableAndOneUndoRestoresIt)
{
    const UString code = u"box = new Layer\nbox.x = 10\nother = box.y\n";
    pane->setContent(code);
    const std::string plugin = readResource("ToolbarSnippets/Rename Layer.coffee");
    ASSERT_FALSE(plugin.empty());
    ASSERT_TRUE(runPlugin(plugin)) << (alerts.empty() ? "" : alerts.back());
    EXPECT_EQ(pane->content(), u"layerA = new Layer\nlayerA.x = 10\nother = layerA.y\n");
    pane->textView()->undo();
    EXPECT_EQ(pane->content(), code);

    // A plug-in that throws and one that answers a number leave the code as it is and say so.
    EXPECT_FALSE(runPlugin("plugin.run = (code) -> throw new Error('nope')"));
    EXPECT_FALSE(runPlugin("plugin.run = (code) -> 42"));
    EXPECT_EQ(pane->content(), code);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[0].find("Plugin error: "), std::string::npos);
    EXPECT_NE(alerts[0].find("nope"), std::string::npos);
}

// Two runs asked for together run in turn, each its own plug-in over the code the one before left,
// and each is one undoable edit.
TEST_F(EditorOnGtk, RunsAskedForTogetherRunInTurnEachWithItsOwnPlugin)
{
    pane->setContent(u"a");
    std::vector<bool> outcomes;
    pane->runPlugin("plugin.run = (code) -> code + 'A'", [&](bool succeeded) { outcomes.push_back(succeeded); });
    pane->runPlugin("plugin.run = (code) -> code + 'B'", [&](bool succeeded) { outcomes.push_back(succeeded); });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return outcomes.size() == 2; }, 60s));
    EXPECT_EQ(outcomes, (std::vector<bool> { true, true })) << (alerts.empty() ? "" : alerts.back());
    EXPECT_EQ(pane->content(), u"aAB");
    pane->textView()->undo();
    EXPECT_EQ(pane->content(), u"aA");
    pane->textView()->undo();
    EXPECT_EQ(pane->content(), u"a");
}

namespace {

// The WebKit web processes below this test process (WebKit may start them through its sandbox),
// with the processor time each has used, in clock ticks.
std::map<int, long long> webProcessesBelowThisOne()
{
    std::map<int, std::pair<int, std::string>> parentAndName;
    std::map<int, long long> ticks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ends meanwhile (any on the machine) cannot be read: it is skipped. An
        // istreambuf_iterator would throw from its read instead.
        const std::string stat = foundation::FileManager::readFile(entry.path() / "stat").value_or("");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        std::string skipped;
        for (int field = 5; field < 14; ++field)
            rest >> skipped;
        long long user = 0, system = 0;
        rest >> user >> system;
        if (state == "Z")
            continue;
        const int pid = std::stoi(name);
        parentAndName[pid] = { parent, stat.substr(open + 1, close - open - 1) };
        ticks[pid] = user + system;
    }
    std::map<int, long long> found;
    for (const auto& [pid, parentName] : parentAndName) {
        if (parentName.second.rfind("WebKitWebProces", 0) != 0)
            continue;
        for (int up = parentName.first; up > 1 && parentAndName.count(up); up = parentAndName[up].first) {
            if (up == getpid()) {
                found[pid] = ticks[pid];
                break;
            }
        }
    }
    return found;
}

} // namespace

// A plug-in that never returns fails once its time is up and leaves the code alone; the process
// of its page is ended rather than left spinning, and the run queued behind it runs on a new page.
TEST_F(EditorOnGtk, ALoopingPluginFailsAfterItsTimeLimitAndTheNextRunGetsANewPage)
{
    pane->setContent(u"a");
    const std::map<int, long long> before = webProcessesBelowThisOne();
    std::vector<bool> outcomes;
    pane->runPlugin("plugin.run = (code) -> loop then null", [&](bool succeeded) { outcomes.push_back(succeeded); });
    pane->runPlugin("plugin.run = (code) -> code + '!'", [&](bool succeeded) { outcomes.push_back(succeeded); });

    // The looping page is the web process that keeps using the processor: a second of it since
    // the test began.
    int looping = 0;
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] {
        for (const auto& [pid, used] : webProcessesBelowThisOne())
            if (used - (before.count(pid) ? before.at(pid) : 0) >= sysconf(_SC_CLK_TCK))
                looping = pid;
        return looping != 0 || !outcomes.empty();
    }, 60s));
    ASSERT_NE(looping, 0) << "no web process ran the loop";

    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return outcomes.size() == 2; }, 60s));
    EXPECT_EQ(outcomes, (std::vector<bool> { false, true }));
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0], "Plugin error: the plug-in did not finish within 10 seconds");
    EXPECT_EQ(pane->content(), u"a!");
    pane->textView()->undo();
    EXPECT_EQ(pane->content(), u"a");
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return webProcessesBelowThisOne().count(looping) == 0; }, 60s))
        << "the looping page's process " << looping << " still runs";
}

TEST_F(EditorOnGtk, TypingThroughXInputFollowsTheTypingAidsAndUndoWalksBack)
{
    if (!testsupport::xdotoolInstalled())
        GTEST_SKIP() << "xdotool is not installed";
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(*window); }, 60s));
    const std::string id = std::to_string(host::gtk::x11WindowId(*window));
    testsupport::raiseAndFocus(id);
    window->makeFirstResponder(pane->textView());
    QKCodeTextView& text = *pane->textView();
    auto textIs = [&](const UString& expected) { return dispatch::runMainLoopUntil([&] { return text.string() == expected; }, 60s); };

    struct Step {
        std::string command;
        UString text;
    };
    const Step steps[] = {
        { "xdotool type --delay 40 'foo = ('", u"foo = ()" },
        { "xdotool key BackSpace", u"foo = " },
        { "xdotool type --delay 40 '{'", u"foo = {}" },
        { "xdotool key Return", u"foo = {\n\t\n}" },
        { "xdotool type --delay 40 '}'", u"foo = {\n}\n}" },
        { "xdotool key ctrl+End Return", u"foo = {\n}\n}\n" },
        { "xdotool type --delay 40 'bar ->'", u"foo = {\n}\n}\nbar ->" },
        { "xdotool key Return", u"foo = {\n}\n}\nbar ->\n\t" },
        { "xdotool type --delay 40 \"x = 'a#b' # c\"", u"foo = {\n}\n}\nbar ->\n\tx = 'a#b' # c" },
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(run(step.command)) << step.command;
        ASSERT_TRUE(textIs(step.text)) << step.command << " gave " << foundation::toUtf8(text.string());
    }
    const UString last = text.string();
    // Control-Z gives earlier texts until the start; Control-Shift-Z walks forward again.
    UString previous = last;
    for (int i = 0; i < 40 && !text.string().empty(); ++i) {
        ASSERT_TRUE(run("xdotool key ctrl+z"));
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return text.string() != previous; }, 60s)) << "undo changed nothing";
        previous = text.string();
    }
    EXPECT_EQ(text.string(), u"");
    for (int i = 0; i < 40 && text.string() != last; ++i) {
        ASSERT_TRUE(run("xdotool key ctrl+shift+z"));
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return text.string() != previous; }, 60s)) << "redo changed nothing";
        previous = text.string();
    }
    EXPECT_EQ(text.string(), last);
}
