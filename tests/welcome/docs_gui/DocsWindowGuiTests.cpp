// The documentation window with the generated documentation page on real WebKitGTK: a query and
// Return mark the matches in the page, Return and Shift-Return move the current match, Escape
// closes, an anchor asked before the page has loaded lands after it, and every type and member the
// inferencer describes has its anchor in the page.

#include "welcome/NRDocsWindowController.h"
#include "welcome/QKDocsSearchField.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/host/gtk/GtkHost.h"
#include "support/WebKitDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

using namespace std::chrono_literals;
using foundation::Json;
using welcome::NRDocsWindowController;

// GTK, WebKit and the libraries under them keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return VORLEN_WEBKIT_LEAK_SUPPRESSIONS;
}

namespace {

constexpr dispatch::Seconds kBound { 60.0 };

class DocsWindowGui : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        hostReady = testsupport::installGtkHostWithWebKit();
    }
    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        docs = NRDocsWindowController::make();
    }
    void TearDown() override
    {
        if (docs && docs->window())
            docs->window()->close();
        docs.reset();
    }

    std::optional<Json> evaluate(const std::string& script)
    {
        std::optional<Json> result;
        bool done = false;
        docs->webViewController()->evaluateJavaScript(script, [&](const Json& value, const std::optional<std::string>& error) {
            EXPECT_FALSE(error.has_value()) << *error;
            result = value;
            done = true;
        });
        EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return done; }, kBound)) << script;
        return result;
    }
    // Waits until `script` evaluates to `expected` in the page.
    bool pageReaches(const std::string& script, const Json& expected)
    {
        std::optional<Json> last;
        const bool reached = dispatch::runMainLoopUntil([&] {
            last = evaluate(script);
            return last == expected;
        }, kBound);
        if (!reached)
            ADD_FAILURE() << script << " is " << (last ? last->dump() : "nothing") << ", not " << expected.dump();
        return reached;
    }
    bool waitForReady()
    {
        return dispatch::runMainLoopUntil([&] { return docs->webViewController()->isDocumentReady(); }, kBound);
    }
    void key(uint16_t keyCode, const std::string& characters, uint32_t modifiers = 0)
    {
        appkit::Event event;
        event.type = appkit::EventType::KeyDown;
        event.keyCode = keyCode;
        event.characters = characters;
        event.modifierFlags = modifiers;
        event.window = docs->window();
        docs->window()->sendEvent(event);
    }

    static inline bool hostReady = false;
    std::shared_ptr<NRDocsWindowController> docs;
};

} // namespace

TEST_F(DocsWindowGui, AnAnchorAskedBeforeTheLoadLandsAfterIt)
{
    ASSERT_FALSE(docs->webViewController()->isDocumentReady());
    docs->showInfoForAnchor("layer.opacity");
    EXPECT_TRUE(docs->window()->isVisible());
    ASSERT_TRUE(waitForReady());
    EXPECT_TRUE(pageReaches("window.vorlenDocs.anchor", "layer.opacity"));
    EXPECT_TRUE(pageReaches("window.scrollY > 0", true)) << "the page scrolled to the member";

    // Unknown members show their type's heading, unknown types the top.
    docs->showInfoForAnchor("color.nothing");
    EXPECT_TRUE(pageReaches("window.vorlenDocs.anchor", "color.color"));
    docs->showInfoForAnchor("nothing.at.all");
    EXPECT_TRUE(pageReaches("window.vorlenDocs.anchor", "top"));
}

TEST_F(DocsWindowGui, QueryAndReturnMarkMatchesAndReturnAndShiftReturnMoveTheCurrentOne)
{
    ASSERT_TRUE(waitForReady());
    docs->showWindow(nullptr);
    // A word of the prose that names no member, so the search starts at its first match.
    for (char c : std::string("Colour"))
        key(appkit::KeyCode::Other, std::string(1, c));
    key(appkit::KeyCode::Return, "\r");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return docs->searchActive(); }, kBound)) << "the page answers the search";
    const std::optional<Json> count = evaluate("document.querySelectorAll('mark.vd-match').length");
    ASSERT_TRUE(count && count->is_number());
    EXPECT_GT(count->get<int>(), 2);
    EXPECT_TRUE(pageReaches("window.vorlenDocs.matches.every(function (m) { return m.textContent.toLowerCase() === 'colour'; })", true));
    EXPECT_TRUE(pageReaches("window.vorlenDocs.current", 0));

    key(appkit::KeyCode::Return, "\r");
    EXPECT_TRUE(pageReaches("window.vorlenDocs.current", 1));
    key(appkit::KeyCode::Return, "\r");
    EXPECT_TRUE(pageReaches("window.vorlenDocs.current", 2));
    key(appkit::KeyCode::Return, "\r", appkit::ShiftKeyMask);
    EXPECT_TRUE(pageReaches("window.vorlenDocs.current", 1));
    EXPECT_TRUE(pageReaches("document.querySelectorAll('mark.vd-current').length", 1));

    // Emptying the field takes the marks away.
    key(appkit::KeyCode::Other, "a", appkit::CommandKeyMask);
    key(appkit::KeyCode::Delete, "\x7f");
    EXPECT_TRUE(pageReaches("document.querySelectorAll('mark.vd-match').length", 0));

    key(appkit::KeyCode::Escape, "\x1b");
    EXPECT_FALSE(docs->window()->isVisible());
}

TEST_F(DocsWindowGui, EveryTypeAndMemberTheInferencerDescribesHasAnAnchor)
{
    ASSERT_TRUE(waitForReady());
    const std::optional<std::filesystem::path> inferencer = foundation::Bundle::main().pathForResource("inferencer", "js", "VorlenTranspiler");
    ASSERT_TRUE(inferencer.has_value());
    std::ifstream in(*inferencer);
    const std::string source((std::istreambuf_iterator<char>(in)), {});
    // The anchors as the editor forms them: the short type (up to its second capital letter, the
    // whole name for BackgroundLayer and VideoLayer) lower-cased, ".", the member.
    const std::string check = source + R"JS(
;(function () {
  function shortType(name) {
    var n = name === 'BackgroundLayer' || name === 'VideoLayer' ? name.toLowerCase() : name;
    for (var i = 1; i < n.length; i++) if (n[i] >= 'A' && n[i] <= 'Z') return n.slice(0, i);
    return n;
  }
  var globals = Inferencer.getGlobals();
  var missing = [];
  var wanted = ['layer.layer', 'color.color', 'scroll.scrollcomponent', 'backgroundlayer.backgroundlayer'];
  Object.keys(globals).forEach(function (key) {
    var name = key.replace(/^@/, '');
    var type = shortType(name).toLowerCase();
    Object.keys(globals[key].members || {}).forEach(function (member) { wanted.push(type + '.' + member); });
  });
  wanted.forEach(function (anchor) { if (!document.getElementById(anchor)) missing.push(anchor); });
  return { checked: wanted.length, missing: missing };
})()
)JS";
    const std::optional<Json> result = evaluate(check);
    ASSERT_TRUE(result && result->is_object());
    EXPECT_GT((*result)["checked"].get<int>(), 100);
    EXPECT_EQ((*result)["missing"], Json::array());
}

TEST_F(DocsWindowGui, SearchingForAMemberFindsItsDescriptionAndExampleUnderTheContents)
{
    ASSERT_TRUE(waitForReady());
    docs->showWindow(nullptr);
    EXPECT_TRUE(pageReaches("document.querySelectorAll('nav.contents a[href=\\'#layer.layer\\']').length", 1));
    for (char c : std::string("animate"))
        key(appkit::KeyCode::Other, std::string(1, c));
    key(appkit::KeyCode::Return, "\r");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return docs->searchActive(); }, kBound));
    // Among the matches is the heading of the layer's member, whose element holds its words.
    const std::string member = "(function () { var found = null; window.vorlenDocs.matches.forEach(function (m) {"
                               "  var h = m.closest('h3'); if (h && h.textContent === 'Layer.animate') found = h.parentNode; });"
                               "  return found && { id: found.id, description: found.querySelector('.description').textContent,"
                               "  example: found.querySelector('pre.example').textContent }; })()";
    const std::optional<Json> found = evaluate(member);
    ASSERT_TRUE(found && found->is_object()) << (found ? found->dump() : "nothing");
    EXPECT_EQ((*found)["id"], "layer.animate");
    EXPECT_NE((*found)["description"].get<std::string>().find("Animates"), std::string::npos);
    EXPECT_NE((*found)["example"].get<std::string>().find("layer.animate"), std::string::npos);
    // The search starts at that heading, not at the first "animate" of the page (Layer's own
    // description has one), so that the member's description and example are what it shows.
    const std::optional<Json> current = evaluate("(function () { var s = window.vorlenDocs; var h = s.matches[s.current].closest('h3');"
                                                 "  return h ? h.textContent : ''; })()");
    ASSERT_TRUE(current && current->is_string());
    EXPECT_EQ(*current, "Layer.animate");
    // A query that names no member starts at its first match.
    evaluate("window._receive('search', { search: 'rectangle' }); 0");
    EXPECT_EQ(evaluate("window.vorlenDocs.current"), Json(0));
}

TEST_F(DocsWindowGui, SearchingForATypeLandsOnTheTypesHeadingBeforeAnyMemberOfTheName)
{
    ASSERT_TRUE(waitForReady());
    docs->showWindow(nullptr);
    for (char c : std::string("Layer"))
        key(appkit::KeyCode::Other, std::string(1, c));
    key(appkit::KeyCode::Return, "\r");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return docs->searchActive(); }, kBound));
    // A member has the name too ("AnimationOptions.layer"); the search starts at the heading of
    // Layer's own section all the same.
    EXPECT_TRUE(pageReaches("window.vorlenDocs.matches.some(function (m) { var h = m.closest('h3');"
                            "  return h && h.textContent === 'AnimationOptions.layer'; })",
                            true));
    const std::string current = "(function () { var s = window.vorlenDocs; var m = s.matches[s.current];"
                                "  var h = m.closest('section.type > h2'); return h ? h.id + ' ' + h.textContent : m.parentNode.textContent; })()";
    EXPECT_EQ(evaluate(current), Json("layer.layer Layer"));
    // Typed in lower case, the same.
    evaluate("window._receive('search', { search: 'layer' }); 0");
    EXPECT_EQ(evaluate(current), Json("layer.layer Layer"));
}
