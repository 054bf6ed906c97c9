// The device settings and the page's device object in step: settings pushed to a ready page, the
// page's state written back, the scale steps, and the full-screen view.

#include "PreviewControllerSupport.h"

#include "preview/QKDeviceManager.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/Window.h"

using namespace previewtest;

namespace {

// Keeps each device type the preview passes to the menu, in order. The tests also use the first
// entry as the sign that the page's device state has been read and applied.
struct RecordingMenu : preview::PreviewDeviceMenu {
    std::vector<std::string> types;
    void setDeviceType(const std::string& type) override { types.push_back(type); }
};

// Reads the file on disk and not the document's settings, so a check on the result shows that a
// change was really saved. Text that does not parse gives a null Json.
Json storedConfig(const fs::path& project) { return foundation::parseJson(readText(project / "vorlen" / "config.json")).value_or(nullptr); }

} // namespace

TEST_F(PreviewFixture, SettingsReachOnlyAReadyPage)
{
    ASSERT_TRUE(waitForLoad());
    // The page has loaded but has not yet posted DOMContentLoaded, so this change must not produce
    // a script.
    document->config().setValue(app::DeviceScale, 1.5);
    EXPECT_TRUE(scriptsStartingWith("window.setTimeout").empty());

    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(testsupport::drainMainQueue());
    // Whatever was sent while the page became ready is counted here and cut off in the comparison,
    // which leaves the scripts of the changes that follow.
    const size_t before = scriptsStartingWith("window.setTimeout").size();
    document->config().setValue(app::DeviceScale, 1.5);
    // Fit is stored as -1 but goes to the page as the string "fit". The stored string "fit" gives
    // the same call, which is why that script is expected twice.
    document->config().setValue(app::DeviceScale, -1);
    document->config().setValue(app::DeviceScale, "fit");
    document->config().setValue(app::DeviceOrientation, 90);
    // A removed setting gives the page nothing to set.
    document->config().removeValue(app::DeviceScale);
    const std::vector<std::string> sent = scriptsStartingWith("window.setTimeout");
    const std::vector<std::string> expected {
        "window.setTimeout(function() {Vorlen.Device.setDeviceScale(1.5, true)}, 100)",
        "window.setTimeout(function() {Vorlen.Device.setDeviceScale(\"fit\", true)}, 100)",
        "window.setTimeout(function() {Vorlen.Device.setDeviceScale(\"fit\", true)}, 100)",
        "window.setTimeout(function() {Vorlen.Device.setOrientation(90, true)}, 100)",
    };
    // Comparing the whole list also covers the removal: five changes to the settings, four
    // scripts.
    EXPECT_EQ(std::vector<std::string>(sent.begin() + before, sent.end()), expected);
}

TEST_F(PreviewFixture, ThePageDeviceStateIsStoredAndSavedWithoutBeingSentBack)
{
    auto menu = std::make_shared<RecordingMenu>();
    preview->setDeviceSettingsMenuController(menu);
    Json state = pageDevice("apple-iphone-6s-gold");
    state["orientation"] = 90;
    state["deviceScale"] = 0.5;
    state.erase("selectedHand"); // a key the page did not return removes the setting
    // Encoded twice because the page answers with JSON text, and that text is itself a string
    // result: a state {"a":1} arrives as "{\"a\":1}". The preview has to decode the string first
    // and the object inside it second.
    pickAnswer = webkit::JavaScriptResult::value(Json(state.dump()).dump());
    ASSERT_TRUE(waitForLoad());
    pagePosts("DOMContentLoaded");
    // The state comes back asynchronously after the page is ready, so the menu's first entry is
    // what the test waits for.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !menu->types.empty(); }, 60s));

    EXPECT_EQ(menu->types, std::vector<std::string> { "apple-iphone-6s-gold" });
    const app::ProjectSettings& settings = document->config();
    EXPECT_EQ(settings.deviceType(), "apple-iphone-6s-gold");
    EXPECT_EQ(settings.deviceOrientation(), 90);
    EXPECT_EQ(settings.deviceScale(), 0.5);
    EXPECT_EQ(settings.value(app::SelectedHand), nullptr);
    const Json saved = storedConfig(project);
    EXPECT_EQ(saved["deviceType"], "apple-iphone-6s-gold");
    EXPECT_EQ(saved["deviceOrientation"], 90);
    // The page has these values: nothing is pushed back to it.
    EXPECT_TRUE(scriptsStartingWith("window.setTimeout").empty());
    // The next page opens turned.
    preview->reload();
    // The reload writes the generated script again from the settings just stored, so the
    // orientation of 90 reaches the new page from its start and needs no push.
    EXPECT_NE(readText(project / "vorlen" / "vorlen.generated.js").find("\"orientation\": 90"), std::string::npos);
}

TEST_F(PreviewFixture, AnUnknownDeviceFallsBackToNoDeviceButDeprecatedOrUnreadableOnesChangeNothing)
{
    auto menu = std::make_shared<RecordingMenu>();
    preview->setDeviceSettingsMenuController(menu);
    // Gives the project a turned device to lose. The rows below check that 90 is still on disk
    // after an answer that has to be ignored.
    document->config().setValue(app::DeviceOrientation, 90);
    document->saveConfig();
    ASSERT_TRUE(waitForLoad());
    pagePosts("DOMContentLoaded");
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !menu->types.empty(); }, 60s));
    // The read that follows DOMContentLoaded may have replaced the orientation, and it left an
    // entry in the menu. Both are put back here, so what the rows find comes from their own
    // answers.
    menu->types.clear();
    document->config().setValue(app::DeviceOrientation, 90);
    document->saveConfig();

    struct Case {
        const char* name;
        webkit::JavaScriptResult answer;
        bool resets;
    };
    // The document is not restored between rows, so the row that resets has to stay last: after it
    // the device is "fullscreen" and the rows expecting the iPhone would fail. Of the two
    // malformed answers, "[1,2]" parses but is an array, while "1,2" is not JSON at all.
    const Case cases[] = {
        { "deprecated", webkit::JavaScriptResult::value(Json(pageDevice("iphone-6-silver").dump()).dump()), false },
        // A page without its runtime answers with an error or with no device object: the
        // project keeps its device.
        { "evaluation error", webkit::JavaScriptResult::failure("ReferenceError: Can't find variable: _"), false },
        { "not an object", webkit::JavaScriptResult::value("\"[1,2]\""), false },
        { "not json", webkit::JavaScriptResult::value("\"1,2\""), false },
        { "unknown", webkit::JavaScriptResult::value(Json(pageDevice("nokia-3310").dump()).dump()), true },
    };
    for (const Case& c : cases) {
        pickAnswer = c.answer;
        // Asks for the page's state directly, without a bridge message. The answer is handled on
        // the main queue, so the queue is drained before anything is compared.
        preview->handleUpdateFromDevice();
        ASSERT_TRUE(testsupport::drainMainQueue());
        const Json saved = storedConfig(project);
        if (c.resets) {
            // The fallback clears the orientation too: the 90 set for the old device becomes 0. It
            // is also saved and shown in the menu, so document, file and menu agree.
            EXPECT_EQ(document->config().deviceType(), "fullscreen") << c.name;
            EXPECT_EQ(document->config().deviceOrientation(), 0) << c.name;
            EXPECT_EQ(saved["deviceType"], "fullscreen") << c.name;
            EXPECT_EQ(menu->types, std::vector<std::string> { "fullscreen" }) << c.name;
        } else {
            // An ignored answer must leave no trace in any of the three places: the settings, the
            // saved file or the menu.
            EXPECT_EQ(document->config().deviceType(), "apple-iphone-6s-silver") << c.name;
            EXPECT_EQ(saved["deviceType"], "apple-iphone-6s-silver") << c.name;
            EXPECT_EQ(saved["deviceOrientation"], 90) << c.name;
            EXPECT_TRUE(menu->types.empty()) << c.name;
        }
    }
}

TEST_F(PreviewFixture, ScaleCommandsStepThroughTheListAndBeepAtItsEnds)
{
    struct Case {
        const char* name;
        Json setting; // null: no setting
        // The scale the page reports for itself. It is the starting point when the setting is fit
        // and gives no number to step from.
        std::optional<double> phoneScale;
        int direction; // +1 larger, -1 smaller
        // An unchanged scale has two causes, which the beeps tell apart: at an end of the list
        // there is one beep, and for a set scale that is not in the list there is none.
        std::optional<double> result; // none: unchanged
        int beeps;
    };
    // The rows together fix the steps as 0.25, 0.5, 0.75, 1, 1.5 and 2. With fit at a reported
    // 0.6, up takes the next step above, 0.75, and down the next below, 0.5. When no number is
    // known the start is 1, so up gives 1.5 and down 0.75. A reported 2.5 has no step above it and
    // beeps.
    const Case cases[] = {
        { "1 up", 1, std::nullopt, +1, 1.5, 0 },
        { "1.5 up", 1.5, std::nullopt, +1, 2, 0 },
        { "2 up", 2, std::nullopt, +1, std::nullopt, 1 },
        { "0.25 down", 0.25, std::nullopt, -1, std::nullopt, 1 },
        { "0.5 down", 0.5, std::nullopt, -1, 0.25, 0 },
        { "fit 0.6 up", -1, 0.6, +1, 0.75, 0 },
        { "fit 0.6 down", -1, 0.6, -1, 0.5, 0 },
        { "fit unknown up", -1, std::nullopt, +1, 1.5, 0 },
        { "fit unknown down", -1, std::nullopt, -1, 0.75, 0 },
        { "missing up", nullptr, std::nullopt, +1, 1.5, 0 },
        { "string down", "fit", std::nullopt, -1, 0.75, 0 },
        { "fit 2.5 up", -1, 2.5, +1, std::nullopt, 1 },
        { "fit 0.2 down", -1, 0.2, -1, std::nullopt, 1 },
        { "page's 0.6 up", 0.6, std::nullopt, +1, std::nullopt, 0 },
        { "page's 0.6 down", 0.6, std::nullopt, -1, std::nullopt, 0 },
    };
    ASSERT_TRUE(waitForLoad());
    for (const Case& c : cases) {
        if (c.setting.is_null())
            document->config().removeValue(app::DeviceScale);
        else
            document->config().setValue(app::DeviceScale, c.setting);
        // Copied before the command runs, because value() returns a pointer and the unchanged rows
        // need the earlier value. An absent setting is compared as null.
        const Json before = document->config().value(app::DeviceScale) ? *document->config().value(app::DeviceScale) : Json();
        // All rows share one preview, so a row without a reported scale has to clear the one
        // before it. If 0.6 stayed from "fit 0.6 down", "fit unknown up" would give 0.75 instead
        // of 1.5.
        if (c.phoneScale)
            pagePosts("change:phoneScale", Json { { "phoneScale", *c.phoneScale } });
        else
            pagePosts("change:phoneScale", Json::object());
        ASSERT_TRUE(testsupport::drainMainQueue());
        beeps = 0;
        if (c.direction > 0)
            preview->increaseDeviceScale();
        else
            preview->decreaseDeviceScale();
        const Json* after = document->config().value(app::DeviceScale);
        if (c.result)
            EXPECT_EQ(after ? *after : Json(), Json(*c.result)) << c.name;
        else
            EXPECT_EQ(after ? *after : Json(), before) << c.name;
        EXPECT_EQ(beeps, c.beeps) << c.name;
    }
    preview->fitDeviceScale();
    EXPECT_EQ(document->config().deviceScale(), -1);
}

TEST_F(PreviewFixture, TheFullScreenViewLeavesFullScreenOnEscapeAndDrivesThePreview)
{
    const auto& view = preview->fullScreenView();
    ASSERT_TRUE(waitForLoad());
    appkit::Event escape;
    escape.type = appkit::EventType::KeyDown;
    escape.keyCode = appkit::KeyCode::Escape;

    // Outside full screen Escape goes on along the responder chain.
    struct Recorder : appkit::Responder {
        int keys = 0;
        void keyDown(const appkit::Event&) override { ++keys; }
    };
    auto next = std::make_shared<Recorder>();
    view->setNextResponder(next.get());
    view->keyDown(escape);
    EXPECT_EQ(next->keys, 1);

    view->enterFullScreenMode();
    ASSERT_TRUE(view->isInFullScreenMode());
    ASSERT_NE(view->window(), nullptr);
    EXPECT_TRUE(view->window()->isFullScreen());
    // The same event that was passed on outside full screen now ends it, and the view returns to
    // its pane at the pane's full size.
    view->keyDown(escape);
    EXPECT_FALSE(view->isInFullScreenMode());
    EXPECT_EQ(view->superview(), &root);
    EXPECT_EQ(view->frame(), root.bounds());

    // Escape also leaves while the page has the keyboard focus, which keeps keys from the view;
    // the pane was resized meanwhile, and the preview comes back at the pane's new size.
    view->enterFullScreenMode();
    // The view is in the full-screen window at this moment and not in the pane, so it has to take
    // the new size when it returns.
    root.setFrame({ 0, 0, 640, 480 });
    // Checked first because the handler is a function object, and calling an empty one would
    // throw.
    ASSERT_TRUE(view->window() && view->window()->keyDownInNativeWidget);
    appkit::Event letter = escape;
    letter.keyCode = appkit::KeyCode::Other;
    letter.characters = "a";
    // False leaves the key to the page, so typing there still works; true means the window used it
    // up.
    EXPECT_FALSE(view->window()->keyDownInNativeWidget(letter));
    EXPECT_TRUE(view->window()->keyDownInNativeWidget(escape));
    // Leaving by this route may finish on the main queue, so it is drained first; the direct key
    // press above was checked at once.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_FALSE(view->isInFullScreenMode());
    EXPECT_EQ(view->superview(), &root);
    EXPECT_EQ(view->frame(), root.bounds());

    const size_t loads = engine->loadedURIs().size();
    view->reloadPreview();
    EXPECT_EQ(engine->loadedURIs().size(), loads + 1);
    // Starts at 1, so that one step up gives 1.5, one step down returns to 1, and the reset stores
    // -1 for fit.
    document->config().setValue(app::DeviceScale, 1);
    view->menuLarger();
    EXPECT_EQ(document->config().deviceScale(), 1.5);
    view->menuSmaller();
    EXPECT_EQ(document->config().deviceScale(), 1);
    view->menuReset();
    EXPECT_EQ(document->config().deviceScale(), -1);
}

TEST_F(PreviewFixture, AnOldDeviceIdIsMappedToItsCurrentOneSavedAndReloaded)
{
    auto menu = std::make_shared<RecordingMenu>();
    preview->setDeviceSettingsMenuController(menu);
    ASSERT_TRUE(waitForLoad());
    const size_t loads = engine->loadedURIs().size();
    EXPECT_TRUE(preview->deviceCanBeMappedToNewDevice("iphone-6-silver"));
    EXPECT_FALSE(preview->deviceCanBeMappedToNewDevice("apple-iphone-6s-silver"));

    // Storing the old id does not map it; updateDevice() does that, then saves, tells the menu and
    // reloads.
    document->config().setValue(app::DeviceType, "iphone-6-silver");
    preview->updateDevice();
    // Taken from the device manager and not written out, so the test keeps holding if the table
    // maps this id elsewhere. The dereference relies on a mapping being there, as the check above
    // expects.
    const std::string mapped = *preview::QKDeviceManager::sharedInstance().newDeviceFromOldDevice("iphone-6-silver");
    EXPECT_EQ(document->config().deviceType(), mapped);
    EXPECT_EQ(storedConfig(project)["deviceType"], mapped);
    EXPECT_EQ(menu->types, std::vector<std::string> { mapped });
    EXPECT_EQ(engine->loadedURIs().size(), loads + 1);

    // A current id stays as it is and nothing reloads.
    preview->updateDevice();
    EXPECT_EQ(engine->loadedURIs().size(), loads + 1);
}
