// Plug-ins run for real: CoffeeScript compiled by the bundled compiler inside a WebKitGTK page
// that is never loaded and lives in no window.
//
// The web process runs in WebKit's sandbox; where a container refuses it the namespaces it needs,
// set WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 for these tests only.

#include "editor/PluginRunner.h"
#include "platform/dispatch/Queue.h"
#include "platform/host/gtk/GtkHost.h"
#include "preview/NRPluginScriptHost.h"

#include "support/WebKitDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using editor::PluginRunOutcome;
using foundation::Json;

// LeakSanitizer's runtime looks this function up by its exact C name, hence extern "C" and its
// place outside the namespace. A leak is dropped when a frame of its allocation stack matches one
// of the patterns, so leaks allocated through these libraries go unreported, even when the tests'
// own code made the call.
extern "C" const char* __lsan_default_suppressions()
{
    // The adjacent literals join into one string with one pattern per line, so each entry needs
    // its own newline; without it two patterns would merge into one that matches neither library.
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\n"
           "leak:libX11.so\nleak:libxcb\nleak:libdbus-1.so\nleak:libatk\nleak:libgdk_pixbuf\n"
           "leak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libsoup-3.0.so\nleak:libEGL\nleak:libGLX\n"
           "leak:libfontconfig\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n";
}

namespace {

constexpr dispatch::Seconds kPluginWaitBound { 60.0 };

// The GTK and WebKit set-up is done once for the suite, while googletest builds a new fixture
// object for each test. Each test therefore gets its own script host, and the runs inside one test
// share it.
class PluginsOnWebKit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hostReady = testsupport::installGtkHostWithWebKit();
        // The factory is installed only when the display is ready; otherwise SetUp skips each test
        // before asking for a host.
        if (hostReady)
            preview::NRPluginScriptHost::install();
    }

    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        // Made as the editor makes it: through the installed factory, with no page loaded.
        host = editor::makePluginScriptHost();
        ASSERT_NE(host, nullptr);
    }

    // Turns the callback into a return value by running the main loop until the outcome arrives.
    // If none comes within the limit, the test is marked as failed and a failed outcome with an
    // error text is returned, so callers still have something to examine.
    PluginRunOutcome run(const std::string& plugin, const std::string& code)
    {
        std::optional<PluginRunOutcome> outcome;
        editor::runPlugin(*host, plugin, code, [&](const PluginRunOutcome& done) { outcome = done; });
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return outcome.has_value(); }, kPluginWaitBound)) << "no outcome for " << plugin;
        return outcome.value_or(PluginRunOutcome { std::nullopt, "no outcome" });
    }

    static inline bool hostReady = false;
    std::unique_ptr<editor::PluginScriptHost> host;
};

} // namespace

TEST_F(PluginsOnWebKit, APluginRewritesTheWholeCodeItIsGiven)
{
    // Quotes, backslashes, interpolation marks, line separators and emoji survive the round trip.
    const std::string code = "layer = new Layer\nlayer.x = 10 # \"q\" 'a\\b' #{x} \u2028 \U0001F600\n";
    // The pattern is global but case-sensitive: both "layer" names change, while the class name
    // "Layer" stays.
    PluginRunOutcome outcome = run("plugin.run = (code) -> code.replace(/layer/g, 'box')", code);
    // Asserted rather than expected, because the next line dereferences the text, which a failed
    // run does not have.
    ASSERT_TRUE(outcome.succeeded()) << outcome.error;
    EXPECT_EQ(*outcome.text, "box = new Layer\nbox.x = 10 # \"q\" 'a\\b' #{x} \u2028 \U0001F600\n");

    // The compiler is in the page now; a second plug-in in the same page runs too.
    PluginRunOutcome unchanged = run("plugin.run = (code) -> code", "a = 1");
    ASSERT_TRUE(unchanged.succeeded()) << unchanged.error;
    EXPECT_EQ(*unchanged.text, "a = 1");
}

TEST_F(PluginsOnWebKit, PluginsThatGiveNoCodeAreErrorsNotResults)
{
    // The name labels a failing case; errorPart is a fragment to be found anywhere in the error,
    // so the full wording may change around it.
    struct Case {
        const char* name;
        std::string plugin;
        std::string errorPart;
    };
    const Case cases[] = {
        { "throws", "plugin.run = (code) -> throw new Error('no way')", "no way" },
        { "returns a number", "plugin.run = (code) -> 42", "a number (42)" },
        { "returns nothing", "plugin.run = (code) -> return", "returned nothing" },
        { "returns an object", "plugin.run = (code) -> {code}", "an object" },
        { "defines no run", "x = 1", "no plugin.run function" },
        { "does not compile", "plugin.run = (code) -> ]", "unmatched ]" },
    };
    for (const Case& test : cases) {
        PluginRunOutcome outcome = run(test.plugin, "a = 1");
        EXPECT_FALSE(outcome.succeeded()) << test.name;
        EXPECT_NE(outcome.error.find(test.errorPart), std::string::npos) << test.name << ": " << outcome.error;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(outcome.alertMessage().rfind("Plugin error: ", 0), 0u) << test.name;
    }
}

TEST_F(PluginsOnWebKit, APluginThatDoesNotCompileNeverRunsTheOneBeforeIt)
{
    // Leaves a working plugin.run behind in the page. If it were still called after the broken
    // source below, the second outcome would carry the text "REPLACED" instead of an error.
    PluginRunOutcome first = run("plugin.run = (code) -> 'REPLACED'", "a = 1");
    ASSERT_TRUE(first.succeeded()) << first.error;
    EXPECT_EQ(*first.text, "REPLACED");

    PluginRunOutcome broken = run("plugin.run = (code) -> 'x' +", "a = 1");
    EXPECT_FALSE(broken.succeeded());
    EXPECT_FALSE(broken.text.has_value());
}

TEST_F(PluginsOnWebKit, TheHostEvaluatesCoffeeScriptAndJavaScriptDirectly)
{
    // The outer optional tells whether the callback has come, the inner one whether the evaluation
    // gave a value. With a single optional, an evaluation without a value would look like one
    // still pending.
    std::optional<std::optional<Json>> result;
    std::optional<std::string> error;
    host->evaluateCoffeeScript("square = (x) -> x * x\nsquare 7", [&](const auto& value, const auto& failure) {
        result = value;
        error = failure;
    });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return result.has_value(); }, kPluginWaitBound));
    // The streamed part is evaluated only when the expectation fails, which is when error holds a
    // string, so an empty optional is not dereferenced.
    EXPECT_FALSE(error) << *error;
    EXPECT_EQ(*result, Json(49));

    // Without the reset the next wait would end at once on the earlier 49.
    result.reset();
    host->evaluateJavaScript("typeof CoffeeScript.compile", [&](const auto& value, const auto& failure) {
        result = value;
        error = failure;
    });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return result.has_value(); }, kPluginWaitBound));
    EXPECT_EQ(*result, Json("function"));
}
