// The documentation window's side of the search and anchors, on the scripted web engine: what
// goes to the page for each key and answer, the find keys and menu items, and anchors asked
// before the page is ready.

#include "welcome/NRDocsWindowController.h"
#include "welcome/QKDocsSearchField.h"

#include "support/Waiting.h"

#include "platform/appkit/SegmentedControl.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/webkit/FakeWebEngine.h"

#include <gtest/gtest.h>

#include <map>

using foundation::Json;
using welcome::NRDocsWindowController;

namespace {

// Drives a real documentation window from both sides: key() and type() act as the user,
// pageSends() acts as the page, and sent() tells what the window asked of the page in between. The
// web engine is scripted, so no page runs and an answer comes only when a test sends it.
struct DocsWindow {
    // Not owned: the controller receives the engine, so this pointer is good only as long as the
    // controller lives.
    webkit::FakeWebEngine* engine = nullptr;
    std::shared_ptr<NRDocsWindowController> controller;

    DocsWindow()
    {
        host::headless::install();
        auto fake = std::make_unique<webkit::FakeWebEngine>();
        // Taken before the move, after which the unique pointer is empty.
        engine = fake.get();
        controller = NRDocsWindowController::make(std::move(fake));
    }
    // What went to the page since the last call, as "method arguments" with compact JSON.
    std::vector<std::string> sent()
    {
        // Calls may still wait on the main queue; draining it first makes sure they are in the
        // list.
        EXPECT_TRUE(testsupport::drainMainQueue());
        std::vector<std::string> calls;
        for (size_t i = m_seen; i < engine->evaluatedScripts().size(); ++i) {
            const std::string& script = engine->evaluatedScripts()[i];
            const std::string prefix = "window._receive(";
            // Keeps only scripts that begin with the prefix; the others are passed over but still
            // count as seen.
            if (script.rfind(prefix, 0) != 0)
                continue;
            // Drops the prefix and the closing parenthesis. From window._receive("search",
            // {"search":"frame"}) this leaves "search", {"search":"frame"}, where the first comma
            // and space, at index 8, part the method from its arguments. The result is search
            // {"search":"frame"}.
            const std::string inner = script.substr(prefix.size(), script.size() - prefix.size() - 1);
            const size_t comma = inner.find(", ");
            calls.push_back(Json::parse(inner.substr(0, comma)).get<std::string>() + " " + Json::parse(inner.substr(comma + 2)).dump());
        }
        m_seen = engine->evaluatedScripts().size();
        return calls;
    }
    void pageSends(const std::string& method, const Json& arguments = nullptr)
    {
        // Encoded twice: the message is a JSON string whose text is itself JSON, as in
        // "{\"method\":\"search\",...}". The drain after it lets the controller finish its
        // reaction before the test looks.
        engine->postScriptMessage(Json(Json { { "method", method }, { "arguments", arguments } }.dump()).dump());
        EXPECT_TRUE(testsupport::drainMainQueue());
    }
    // Goes through the window, so the key reaches whatever has the focus. Tests that type call
    // showWindow() first, which puts the focus in the search field.
    void key(uint16_t keyCode, const std::string& characters, uint32_t modifiers = 0)
    {
        appkit::Event event;
        event.type = appkit::EventType::KeyDown;
        event.keyCode = keyCode;
        event.characters = characters;
        event.modifierFlags = modifiers;
        event.window = controller->window();
        controller->window()->sendEvent(event);
    }
    // Sends one key press for each byte, so it suits plain ASCII text only.
    void type(const std::string& text)
    {
        for (char c : text)
            key(appkit::KeyCode::Other, std::string(1, c));
    }
    // Previous and next are switched on and off together; a difference between them fails here,
    // and the first speaks for both.
    bool segmentsEnabled()
    {
        auto segments = controller->previousNextSegmentedControl();
        EXPECT_EQ(segments->isEnabledForSegment(0), segments->isEnabledForSegment(1));
        return segments->isEnabledForSegment(0);
    }

private:
    // Index of the first script that sent() has not looked at yet.
    size_t m_seen = 0;
};

// Keeps one item for each tag for the whole run, so the returned references stay valid while the
// map grows.
const appkit::MenuItem& findItem(int tag)
{
    static std::map<int, std::unique_ptr<appkit::MenuItem>> items;
    auto& item = items[tag];
    if (!item) {
        item = std::make_unique<appkit::MenuItem>("Find", "performFindPanelAction:", "");
        item->setTag(tag);
    }
    return *item;
}

} // namespace

TEST(DocsWindow, LoadsTheDocumentationPageHiddenWithSteppingDisabled)
{
    DocsWindow docs;
    // Asserted because back() on an empty list is undefined.
    ASSERT_FALSE(docs.engine->loadedURIs().empty());
    EXPECT_NE(docs.engine->loadedURIs().back().find("/VorlenDocs/native.html"), std::string::npos);
    EXPECT_FALSE(docs.controller->window()->isVisible());
    EXPECT_FALSE(docs.segmentsEnabled());
    EXPECT_TRUE(docs.controller->webViewController()->openLinksInSystemBrowser);
    docs.controller->showWindow(nullptr);
    EXPECT_TRUE(docs.controller->window()->isVisible());
    // Showing the window puts the focus in the search field, which the typing in the other tests
    // depends on.
    EXPECT_EQ(docs.controller->window()->firstResponder(), docs.controller->searchField().get());
}

TEST(DocsWindow, ReturnSearchesThenStepsOnceThePageHasAnswered)
{
    DocsWindow docs;
    docs.controller->showWindow(nullptr);
    docs.type("frame");
    docs.key(appkit::KeyCode::Return, "\r");
    EXPECT_EQ(docs.sent(), (std::vector<std::string> { "search {\"search\":\"frame\"}" }));
    // Sending the query is not enough: stepping stays off until the page confirms that very query.
    EXPECT_FALSE(docs.segmentsEnabled());

    // Before the page answers, Return again sends nothing; an answer for another query changes nothing.
    docs.key(appkit::KeyCode::Return, "\r");
    // An answer that belongs to an earlier, shorter query must not switch stepping on for "frame".
    docs.pageSends("search", { { "search", "fram" } });
    EXPECT_TRUE(docs.sent().empty());
    EXPECT_FALSE(docs.controller->searchActive());
    EXPECT_FALSE(docs.controller->nextSearchResult());

    docs.pageSends("search", { { "search", "frame" } });
    EXPECT_TRUE(docs.controller->searchActive());
    EXPECT_TRUE(docs.segmentsEnabled());
    // With the search confirmed, the same key now steps instead of searching; Shift reverses the
    // direction.
    docs.key(appkit::KeyCode::Return, "\r");
    docs.key(appkit::KeyCode::Return, "\r", appkit::ShiftKeyMask);
    EXPECT_EQ(docs.sent(), (std::vector<std::string> { "next null", "previous null" }));

    // The segments step too.
    auto segments = docs.controller->previousNextSegmentedControl();
    // Segment 1 is next and segment 0 is previous, so this order gives the same list as the keys
    // above.
    for (int segment : { 1, 0 }) {
        segments->setSelectedSegment(segment);
        segments->sendAction();
    }
    EXPECT_EQ(docs.sent(), (std::vector<std::string> { "next null", "previous null" }));

    // A new query starts over; emptying the field clears once.
    docs.key(appkit::KeyCode::End, "");
    docs.key(appkit::KeyCode::Other, "s");
    docs.key(appkit::KeyCode::Return, "\r");
    EXPECT_EQ(docs.sent(), (std::vector<std::string> { "search {\"search\":\"frames\"}" }));
    EXPECT_FALSE(docs.segmentsEnabled());
    // Selects the whole query, so the first Delete empties the field. The second Delete and the
    // Return then meet an empty field and must not send another clear.
    docs.key(appkit::KeyCode::Other, "a", appkit::CommandKeyMask);
    docs.key(appkit::KeyCode::Delete, "\x7f");
    docs.key(appkit::KeyCode::Delete, "\x7f");
    docs.key(appkit::KeyCode::Return, "\r");
    EXPECT_EQ(docs.sent(), (std::vector<std::string> { "clear null" }));
    // An emptied field means no search at all, not a search for an empty string.
    EXPECT_FALSE(docs.controller->currentSearch().has_value());
}

TEST(DocsWindow, FindKeysAndMenuItemsFollowTheSearchState)
{
    DocsWindow docs;
    docs.controller->showWindow(nullptr);
    auto field = docs.controller->searchField();
    // These events carry no window, because they are handed straight to the field and not sent
    // through key().
    const auto event = [&](const std::string& characters, uint32_t modifiers, uint16_t keyCode = appkit::KeyCode::Other) {
        appkit::Event e;
        e.type = appkit::EventType::KeyDown;
        e.keyCode = keyCode;
        e.characters = characters;
        e.modifierFlags = modifiers;
        return e;
    };
    // Nothing to step through yet.
    EXPECT_FALSE(field->performKeyEquivalent(event("g", appkit::CommandKeyMask)));
    EXPECT_FALSE(field->performKeyEquivalent(event("G", appkit::CommandKeyMask | appkit::ShiftKeyMask)));
    // The tag tells the find items apart: 1 is available even without a search, while 2 and 3 step
    // forward and back and need a confirmed one.
    EXPECT_TRUE(docs.controller->validateMenuItem(findItem(1)));
    EXPECT_FALSE(docs.controller->validateMenuItem(findItem(2)));
    EXPECT_FALSE(docs.controller->validateMenuItem(findItem(3)));
    EXPECT_FALSE(docs.controller->validateMenuItem(findItem(4)));
    EXPECT_TRUE(docs.controller->validateMenuItem(appkit::MenuItem("Docs", "toolbarDocs:", "")));
    EXPECT_FALSE(docs.controller->validateMenuItem(appkit::MenuItem("Other", "copy:", "")));

    docs.type("layer");
    docs.key(appkit::KeyCode::Return, "\r");
    docs.pageSends("search", { { "search", "layer" } });
    // Throws away the search call, so the list checked below holds only the steps.
    docs.sent();
    EXPECT_TRUE(docs.controller->validateMenuItem(findItem(2)));
    EXPECT_TRUE(docs.controller->validateMenuItem(findItem(3)));
    EXPECT_TRUE(field->performKeyEquivalent(event("g", appkit::CommandKeyMask)));
    EXPECT_TRUE(field->performKeyEquivalent(event("G", appkit::CommandKeyMask | appkit::ShiftKeyMask)));
    docs.controller->performFindPanelAction(findItem(2));
    docs.controller->performFindPanelAction(findItem(3));
    EXPECT_EQ(docs.sent(), (std::vector<std::string> { "next null", "previous null", "next null", "previous null" }));

    // Command-F selects the query; with Caps Lock it is the field's own key.
    field->currentEditor()->setSelectedRange({ foundation::Utf16Offset(5), foundation::Utf16Offset(0) });
    EXPECT_TRUE(field->performKeyEquivalent(event("f", appkit::CommandKeyMask)));
    EXPECT_EQ(field->currentEditor()->selectedRange(), (foundation::Range { foundation::Utf16Offset(0), foundation::Utf16Offset(5) }));
    EXPECT_FALSE(field->performKeyEquivalent(event("l", appkit::CommandKeyMask | appkit::AlphaShiftKeyMask)));

    // Escape closes the window; the search survives for the next showing.
    docs.key(appkit::KeyCode::Escape, "\x1b");
    EXPECT_FALSE(docs.controller->window()->isVisible());
    EXPECT_EQ(docs.controller->currentSearch(), "layer");
}

TEST(DocsWindow, AnAnchorAskedBeforeThePageIsReadyLandsOnceWhenItIs)
{
    DocsWindow docs;
    docs.controller->showInfoForAnchor("layer.opacity");
    // Replaces the first request: only the last anchor asked for is kept until the page is ready.
    docs.controller->showInfoForAnchor("color.color");
    EXPECT_TRUE(docs.controller->window()->isVisible());
    // Nothing may go out yet, although the window is already shown.
    EXPECT_TRUE(docs.sent().empty());

    docs.pageSends("DOMContentLoaded");
    EXPECT_EQ(docs.sent(), (std::vector<std::string> { "anchor {\"anchor\":\"color.color\"}" }));
    // A reload of the page does not scroll to the old anchor again.
    docs.pageSends("DOMContentLoaded");
    EXPECT_TRUE(docs.sent().empty());
    // The handler removes itself after its first run, which is why the second ready message found
    // nothing to send.
    EXPECT_FALSE(docs.controller->webViewController()->documentReadyHandler);

    // Ready: at once.
    docs.controller->showInfoForAnchor("screen.width");
    EXPECT_EQ(docs.sent(), (std::vector<std::string> { "anchor {\"anchor\":\"screen.width\"}" }));
}
