// The status bar's error button, the editor settings pop-over, documentation anchors and the
// escaping of snippet values.

#include "EditorHarness.h"

#include "editor/ErrorButton.h"
#include "editor/NREditorSettingsViewController.h"
#include "editor/QKAnchorLinkHelper.h"
#include "editor/SnippetRenderer.h"
#include "platform/graphics/ColorExtras.h"

#include <gtest/gtest.h>

#include <functional>

using namespace editor;
using namespace editor::testing;
using foundation::Json;

namespace {

// A button at x 100 in a bar of a chosen width, with its clicks counted. The action's closure
// holds `this`, so an instance must stay where it was built and not be copied or moved.
struct ButtonInBar {
    ButtonInBar(double barWidth = 400)
    {
        bar = std::make_shared<appkit::View>(graphics::Rect { 0, 0, barWidth, 24 });
        button = std::make_shared<ErrorButton>(graphics::Rect { 100, 3, 50, 18 });
        bar->addSubview(button);
        // The button is its own target, so the action it sends arrives at the handler registered
        // on the button in the next statement.
        button->setTarget(button.get());
        button->addAction("clicked", [this](appkit::Responder*) { ++clicks; });
        button->setAction("clicked");
    }
    std::shared_ptr<appkit::View> bar;
    std::shared_ptr<ErrorButton> button;
    int clicks = 0;
};

// A single-click mouse event. The location is in window coordinates, so a point inside a view has
// to be converted before it is passed.
appkit::Event mouseEvent(appkit::EventType type, graphics::Point location)
{
    appkit::Event event;
    event.type = type;
    event.locationInWindow = location;
    event.clickCount = 1;
    return event;
}

} // namespace

TEST(ErrorButtonMessages, OkMessageInTwoGreysAndErrorsOnOneLine)
{
    ButtonInBar harness;
    ErrorButton& button = *harness.button;
    // Zero is a time like any other and is written out as "0ms".
    button.showOkMessageWithTime(0);
    EXPECT_EQ(button.title(), "No Errors 0ms");
    EXPECT_FALSE(button.errorState());
    const graphics::AttributedString& ok = button.attributedTitle();
    EXPECT_EQ(ok.attributesAt(foundation::Utf16Offset(0)).foregroundColor, hex("62626B"));
    // "No Errors " is 10 characters long, so offset 9 is its last space and still has the first
    // grey. The time begins at 10 and, for "0ms", ends at 12.
    EXPECT_EQ(ok.attributesAt(foundation::Utf16Offset(9)).foregroundColor, hex("62626B"));
    EXPECT_EQ(ok.attributesAt(foundation::Utf16Offset(10)).foregroundColor, hex("414146"));
    EXPECT_EQ(ok.attributesAt(foundation::Utf16Offset(12)).foregroundColor, hex("414146"));

    // Line feeds and carriage returns alike are removed, joining the lines.
    button.showErrorMessage("first\nsecond\r\nthird\rend");
    EXPECT_EQ(button.title(), "firstsecondthirdend");
    EXPECT_TRUE(button.errorState());
    EXPECT_EQ(button.attributedTitle().attributesAt(foundation::Utf16Offset(0)).foregroundColor, hex("FFC22C"));
}

// Every keystroke shows the OK message again: the same message leaves the button undrawn, any
// other message or a way back from an error redraws it.
TEST(ErrorButtonMessages, OnlyAChangedMessageRedrawsTheButton)
{
    // Each case starts from a drawn button that shows "No Errors 12ms"; `before` runs after that
    // message and before the drawing.
    struct Case {
        const char* name;
        std::function<void(ErrorButton&)> before;
        int64_t milliseconds;
        bool redrawn;
        const char* title;
    };
    // The last case shows the same 12 ms as at the start and still has to redraw, because the
    // error in between replaced what the button displayed.
    const Case cases[] = {
        { "the same message", [](ErrorButton&) {}, 12, false, "No Errors 12ms" },
        { "another time", [](ErrorButton&) {}, 13, true, "No Errors 13ms" },
        { "after an error", [](ErrorButton& b) { b.showErrorMessage("Broken"); }, 12, true, "No Errors 12ms" },
    };
    host::headless::install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appkit::Window window(graphics::Rect { 0, 0, 400, 24 }, appkit::WindowStyleTitled);
        ButtonInBar harness;
        window.contentView()->addSubview(harness.bar);
        ErrorButton& button = *harness.button;
        button.showOkMessageWithTime(12);
        c.before(button);
        // Drawing the window clears the button's pending redraw. The ASSERT after it makes sure of
        // that, since otherwise a redraw flag found later could be left over from the setup.
        host::headless::snapshot(window);
        ASSERT_FALSE(button.needsDisplay());

        button.showOkMessageWithTime(c.milliseconds);
        EXPECT_EQ(button.needsDisplay(), c.redrawn);
        EXPECT_EQ(button.title(), c.title);
        EXPECT_FALSE(button.errorState());
        // No colour at all and a fully transparent one both count as no background, as leaving the
        // button with the mouse sets a clear colour instead of removing it.
        EXPECT_FALSE(button.layer()->backgroundColor.has_value() && button.layer()->backgroundColor->alpha > 0);
    }
}

// The width is the text's width plus 10, rounded up, but at most what the bar leaves after the
// button's x of 100 and a further 60, and at least 0.
TEST(ErrorButtonMessages, WidthFollowsTheTextUpToTheRoomLeftAndNeverBelowZero)
{
    ButtonInBar wide(1000);
    wide.button->showErrorMessage("Short");
    // Measured in a practically endless box, so that nothing wraps and the result is the text's
    // natural width.
    const double textWidth = wide.button->attributedTitle().boundingRect({ 1e9, 1e9 }, graphics::UsesLineFragmentOrigin | graphics::UsesFontLeading).width();
    EXPECT_EQ(wide.button->frame().width(), std::ceil(textWidth + 10));

    ButtonInBar narrow(300);
    narrow.button->showErrorMessage(std::string(400, 'w'));
    // 140 points, far less than 400 letters need, so the room decides and not the text.
    EXPECT_EQ(narrow.button->frame().width(), 300 - (100 + 60));

    ButtonInBar tiny(120);
    tiny.button->showErrorMessage("Anything");
    // The room works out as 120 - 160 = -40, which is raised to 0.
    EXPECT_EQ(tiny.button->frame().width(), 0) << "a bar narrower than the button's place leaves it empty, not negative";

    // The same OK message shown again in a bar that has narrowed since is fitted to it again.
    ButtonInBar shrinking(1000);
    shrinking.button->showOkMessageWithTime(12);
    // The button has to start out wider than 10, or the narrowed bar below would not make it
    // shrink.
    EXPECT_GT(shrinking.button->frame().width(), 10);
    shrinking.bar->setFrameSize({ 170, 24 });
    shrinking.button->showOkMessageWithTime(12);
    // The room is now 10. An unchanged message may skip the redraw, but it must not skip the
    // fitting to the bar.
    EXPECT_EQ(shrinking.button->frame().width(), 170 - (100 + 60));
}

// A long runtime error stays on one line of the status bar, cut with an ellipsis; its whole text
// shows as the button's tool tip until the next OK message.
TEST(ErrorButtonMessages, ALongErrorStaysOnOneLineWithItsWholeTextAsToolTip)
{
    ButtonInBar narrow(300);
    const std::string message = "TypeError: undefined is not an object (evaluating 'layer.states.animate')\nat app.coffee:12";
    narrow.button->showErrorMessage("Short");
    // A short message gives the height of one line in the button's own font, to compare the long
    // one with.
    const graphics::Rect oneLine = narrow.button->attributedTitle().boundingRect({ 1e9, 1e9 }, graphics::UsesLineFragmentOrigin);
    narrow.button->showErrorMessage(message);
    const double width = narrow.button->frame().width();
    ASSERT_GT(width, 0);
    // Laid out at the button's real width: a title that could wrap would come out taller than one
    // line here.
    const graphics::Rect shown = narrow.button->attributedTitle().boundingRect({ width, 1e9 }, graphics::UsesLineFragmentOrigin);
    EXPECT_EQ(shown.height(), oneLine.height());
    // The tool tip keeps the message as given, with the line feed that the title drops.
    EXPECT_EQ(narrow.button->toolTip(), message);

    narrow.button->showOkMessageWithTime(3);
    EXPECT_EQ(narrow.button->toolTip(), "");
}

// The same hover and click are tried in both states of one button, first with the OK message and
// then with an error.
TEST(ErrorButtonClicks, OnlyAnErrorReactsToHoverAndClicks)
{
    appkit::Window window(graphics::Rect { 0, 0, 400, 24 }, appkit::WindowStyleTitled);
    ButtonInBar harness;
    window.contentView()->addSubview(harness.bar);
    ErrorButton& button = *harness.button;
    // A point 5 by 5 inside the button, converted to window coordinates because that is what the
    // events carry.
    const graphics::Point inside = button.convertPointToView({ 5, 5 }, nullptr);
    const graphics::Point outside { 390, 5 };

    button.showOkMessageWithTime(12);
    button.mouseEntered(mouseEvent(appkit::EventType::MouseEntered, inside));
    EXPECT_FALSE(button.layer()->backgroundColor.has_value() && button.layer()->backgroundColor->alpha > 0);
    button.mouseDown(mouseEvent(appkit::EventType::LeftMouseUp, inside));
    EXPECT_EQ(harness.clicks, 0);

    button.showErrorMessage("Broken");
    button.mouseEntered(mouseEvent(appkit::EventType::MouseEntered, inside));
    EXPECT_EQ(button.layer()->backgroundColor, hex("222224"));
    button.mouseExited(mouseEvent(appkit::EventType::MouseExited, outside));
    EXPECT_EQ(button.layer()->backgroundColor, graphics::Color::clear());
    button.mouseDown(mouseEvent(appkit::EventType::LeftMouseUp, inside));
    // Exactly one: the click made during the OK message was not counted, and the one on the error
    // was.
    EXPECT_EQ(harness.clicks, 1);
}

TEST(EditorSettingsPopover, LoadsAndStoresTheUpdateDelay)
{
    // A value in the settings, or nullopt for a key that was never set, and what the pop-over
    // should make of it.
    struct Case {
        std::optional<Json> stored;
        bool refresh;
        double delay;
    };
    // The pop-over reads the project's one reader of the delay: a missing value, or one that is no
    // number, is its default, which runs live.
    const Case cases[] = {
        { Json(0.5), true, 0.5 }, { Json(-1), false, 0.3 }, { Json(0), false, 0.3 }, { std::nullopt, true, 0.3 }, { Json("x"), true, 0.3 },
    };
    for (const Case& test : cases) {
        app::ProjectSettings settings(Json::object());
        if (test.stored)
            settings.setValue(app::UpdateDelay, *test.stored);
        NREditorSettingsViewController controller;
        controller.setDocument(&settings, {});
        EXPECT_EQ(controller.isRefreshEnabled(), test.refresh) << (test.stored ? test.stored->dump() : "none");
        EXPECT_EQ(controller.updateDelay(), test.delay);
    }

    app::ProjectSettings settings(Json::object());
    settings.setValue(app::UpdateDelay, 0.5);
    int saves = 0;
    NREditorSettingsViewController controller;
    controller.setDocument(&settings, [&] { ++saves; });
    // Off has no key of its own: it is stored as a delay of -1. The controller keeps the delay
    // itself, which is how 1.0, chosen while off, gets stored once refreshing is on again.
    controller.setValueForKeyPath("isRefreshEnabled", false);
    EXPECT_EQ(*settings.value(app::UpdateDelay), Json(-1));
    controller.setValueForKeyPath("updateDelay", 1.0);
    EXPECT_EQ(*settings.value(app::UpdateDelay), Json(-1)) << "changing the delay while off stores -1 again";
    controller.setValueForKeyPath("isRefreshEnabled", true);
    EXPECT_EQ(*settings.value(app::UpdateDelay), Json(1.0));
    // A delay of 0 is refused: stored, it would read back as off.
    controller.setValueForKeyPath("updateDelay", 0);
    EXPECT_EQ(*settings.value(app::UpdateDelay), Json(1.0));
    // One save each for switching off, for the delay changed while off and for switching on. The
    // refused 0 stores nothing and so saves nothing.
    EXPECT_EQ(saves, 3) << "every stored change is saved to the settings file";
}

TEST(EditorSettingsPopover, ControlsEditTheSetting)
{
    app::ProjectSettings settings(Json::object());
    settings.setValue(app::UpdateDelay, -1);
    NREditorSettingsViewController controller;
    controller.setDocument(&settings, {});
    // The view is held here for the whole test, as the two controls below are plain pointers to
    // its subviews.
    std::shared_ptr<appkit::View> view = controller.view();
    // The controls are found by position: the check box first, the pop-up second. With another
    // order the casts give null and the ASSERT ends the test.
    auto* checkBox = dynamic_cast<appkit::Button*>(view->subviews().at(0).get());
    auto* delays = dynamic_cast<appkit::PopUpButton*>(view->subviews().at(1).get());
    ASSERT_TRUE(checkBox && delays);
    EXPECT_EQ(checkBox->state(), appkit::ControlStateValue::Off);
    checkBox->performClick();
    // Nothing but -1 was stored before, so switching on stores the default delay.
    EXPECT_EQ(*settings.value(app::UpdateDelay), Json(0.3));
    delays->chooseItemAtIndex(3);
    // The expected value comes from the offered list itself, so the menu's items must be in that
    // list's order, while the delays may change freely.
    EXPECT_EQ(*settings.value(app::UpdateDelay), Json(NREditorSettingsViewController::offeredDelays()[3]));
    checkBox->performClick();
    EXPECT_EQ(*settings.value(app::UpdateDelay), Json(-1));
}

TEST(DocumentationAnchors, ShortTypesSourcesAndAnchors)
{
    EXPECT_EQ(QKAnchorLinkHelper::typeShort({}), "");
    EXPECT_EQ(QKAnchorLinkHelper::typeShort({ "" }), "");
    // Each expected name stops before the first capital that follows the initial letter: "layerA"
    // gives "layer" and "ScrollComponent" gives "Scroll". "Screen" has no second capital and stays
    // whole.
    const std::pair<const char*, const char*> shorts[] = { { "layerA", "layer" }, { "Screen", "Screen" }, { "ScrollComponent", "Scroll" }, { "backgroundLayer", "background" } };
    for (const auto& [id, expected] : shorts)
        EXPECT_EQ(QKAnchorLinkHelper::typeShort({ id }), expected) << id;

    EXPECT_TRUE(QKAnchorLinkHelper::isVorlenSource("Layer"));
    EXPECT_TRUE(QKAnchorLinkHelper::isVorlenSource("layer.x"));
    EXPECT_TRUE(QKAnchorLinkHelper::isVorlenSource("Layer.select"));
    EXPECT_FALSE(QKAnchorLinkHelper::isVorlenSource("Math.floor"));
    EXPECT_FALSE(QKAnchorLinkHelper::isVorlenSource("backgroundLayer.image"));
    EXPECT_FALSE(QKAnchorLinkHelper::isVorlenSource(""));

    std::vector<std::string> opened;
    // The handler is shared by the whole class and refers to the local `opened`, so it has to be
    // taken off again before this test returns.
    QKAnchorLinkHelper::setOpenAnchorHandler([&](const std::string& anchor) { opened.push_back(anchor); });
    for (const char* id : { "color.g", "VideoLayer", "Layer", "ScrollComponent", "BackgroundLayer", "Color", "layerA.opacity", "Screen.width",
                            "Layer.select", "ScrollComponent.wrap", "Color.mix", "Math.floor", "" })
        QKAnchorLinkHelper::openAnchor(id);
    QKAnchorLinkHelper::setOpenAnchorHandler({});
    // Thirteen ids open eleven anchors, in lower case and in call order: "Math.floor" and the
    // empty id open nothing. A type without a member is followed by its own full name, as in
    // "scroll.scrollcomponent", while with a member "ScrollComponent.wrap" becomes "scroll.wrap".
    EXPECT_EQ(opened, (std::vector<std::string> { "color.color", "videolayer.videolayer", "layer.layer", "scroll.scrollcomponent",
                                                  "backgroundlayer.backgroundlayer", "color.color", "layer.opacity", "screen.width",
                                                  "layer.select", "scroll.wrap", "color.mix" }));
}

TEST(SnippetValues, EscapedForStringLiteralsAndCountedPerName)
{
    // Both quotes, the backslash and "#" get a backslash; "#{" would otherwise start an
    // interpolation in a CoffeeScript string. Braces and "&" stay as they are.
    EXPECT_EQ(SnippetRenderer::escapeForStringLiteral(R"(a'b"c\d#{e}&f)"), R"(a\'b\"c\\d\#{e}&f)");
    EXPECT_EQ(SnippetRenderer::escapeForStringLiteral("line\nbreak"), "line\\nbreak");

    SnippetRenderer renderer;
    const Json context { { "imageName", "cat.png" }, { "width", "1" }, { "height", "2" } };
    const std::optional<std::string> first = renderer.renderSnippetNamed("DropImage", context);
    const std::optional<std::string> second = renderer.renderSnippetNamed("DropImage", context);
    ASSERT_TRUE(first && second);
    // rfind from position 0 tests for a beginning. The " = " belongs to it, so that "image1 = "
    // cannot pass for the first name.
    EXPECT_EQ(first->rfind("image = ", 0), 0u) << *first;
    EXPECT_EQ(second->rfind("image1 = ", 0), 0u) << *second;
    // Counts are kept per snippet, so the first module has no number although two images came
    // before it.
    EXPECT_EQ(renderer.renderSnippetNamed("DropModule", Json { { "moduleName", "kit" } }), "module = require \"kit\"\n");
    EXPECT_FALSE(renderer.renderSnippetNamed("Missing", context).has_value());
    // A name without a snippet gives no text and is not counted.
    EXPECT_EQ(renderer.count("Missing"), 0);
    EXPECT_EQ(renderer.count("DropImage"), 2);
}
