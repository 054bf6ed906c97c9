// The completion pop-up in the application's editor pane, for real: the pane's own compile
// pipeline and the completion engine the shell installs, a GTK window, and X input from xdotool.
// Typing a member after a compiled `layer = new Layer` opens the pop-up as a window of its own;
// its keys, a click outside, its place near the screen's bottom, its description and its
// documentation link are checked as a user meets them. A screenshot of it is kept.

#include "shell/Autocompletion.h"

#include "editor/NRCodeEditViewController.h"
#include "editor/QKAnchorLinkHelper.h"
#include "editor/QKAutoCompleteController.h"
#include "editor/QKAutoCompleteTableViewController.h"
#include "editor/QKAutoCompleteWindow.h"
#include "editor/QKAutoCompletionExtraInfoView.h"
#include "editor/QKCodeTextView.h"
#include "inference/ModelFactory.h"
#include "platform/foundation/Bundle.h"
#include "platform/host/gtk/GtkHost.h"

#include "support/GtkDisplay.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using foundation::UString;
using testsupport::run;

namespace {

int documentTag = 0;

class CompletionPopUpGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() { hostReady = testsupport::installGtkHost(); }

    void SetUp() override
    {
        if (!hostReady)
            GTEST_SKIP() << "no X display";
        if (!testsupport::xdotoolInstalled())
            GTEST_SKIP() << "xdotool is not installed";
        inference::installModelFactory();
        shell::installAutocompletion();
        controller = std::make_unique<editor::QKAutoCompleteController>(defaults);
        editor::QKAutoCompleteController::setSharedInstance(controller.get());
        window = std::make_unique<appkit::Window>(graphics::Rect { 100, 400, 600, 400 }, appkit::WindowStyleTitled);
        editor::CodeEditPaneEnvironment environment;
        environment.document = &documentTag;
        environment.settings = &settings;
        environment.userDefaults = &defaults;
        pane = editor::makeCodeEditPane(environment, *window->contentView());
        editor::setAutocompleteDelegateFactory(nullptr);
        ASSERT_TRUE(testsupport::showAndSync(*window));
        editorId = std::to_string(host::gtk::x11WindowId(*window));
        testsupport::raiseAndFocus(editorId);
        window->makeFirstResponder(pane->textView());
    }

    void TearDown() override
    {
        if (controller)
            controller->completeEnd();
        editor::QKAutoCompleteController::setSharedInstance(nullptr);
        controller.reset();
        pane.reset();
        if (window)
            window->close();
        editor::QKAnchorLinkHelper::setOpenAnchorHandler(nullptr);
    }

    editor::QKCodeTextView& text() { return *pane->textView(); }
    appkit::TableView& table() { return controller->tableViewController().tableView(); }
    bool textIs(const UString& expected) { return dispatch::runMainLoopUntil([&] { return text().string() == expected; }, 60s); }
    bool popUpShown()
    {
        return dispatch::runMainLoopUntil([&] { return controller->isVisible() && host::gtk::isShownAndDrawn(controller->window()); }, 60s)
            && testsupport::syncWithDisplay();
    }
    bool popUpGone()
    {
        return dispatch::runMainLoopUntil([&] { return !controller->isVisible(); }, 60s) && testsupport::syncWithDisplay();
    }
    // Writes `window` as shown once GTK has drawn what changed in it.
    bool screenshot(appkit::Window& shown, const std::string& name)
    {
        testsupport::syncWithDisplay();
        dispatch::runMainLoopUntil([&] { return shown.dirtyRect().isEmpty() && host::gtk::isShownAndDrawn(shown); }, 60s);
        testsupport::syncWithDisplay();
        return host::gtk::writeScreenshot(shown, std::filesystem::current_path() / name);
    }
    // Whether X knows a visible window named as the pop-up.
    bool xSeesThePopUp() { return !testsupport::output("xdotool search --onlyvisible --name '^Completions$' 2>/dev/null").value_or("").empty(); }
    // Types the first line for real and waits until the pane has compiled it.
    void typeFirstLine()
    {
        ASSERT_TRUE(run("xdotool type --delay 40 'layer = new Layer'"));
        ASSERT_TRUE(textIs(u"layer = new Layer"));
        // Whatever the pop-up offers for "Layer", Escape keeps the word as typed.
        ASSERT_TRUE(run("xdotool key Escape Return"));
        ASSERT_TRUE(textIs(u"layer = new Layer\n"));
        waitForCompile();
    }
    // Waits until the pane has compiled what the editor holds.
    void waitForCompile()
    {
        auto transpiler = pane->transpiler();
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !transpiler->isStale() && transpiler->isIdle() && !transpiler->hasPendingCoffeeScript(); }, 60s));
    }
    // Types `word` at the end, pausing before its last letter as a user does long enough for the
    // compile to catch up (the typed offers come from the compiled member access), and waits for
    // the pop-up with "opacity", the number member of layers, chosen.
    void openOn(const UString& before, const std::string& word = "layer.op")
    {
        ASSERT_TRUE(run("xdotool type --delay 60 '" + word.substr(0, word.size() - 1) + "'"));
        ASSERT_TRUE(textIs(before + foundation::fromUtf8(word.substr(0, word.size() - 1))));
        waitForCompile();
        ASSERT_TRUE(run("xdotool type '" + word.substr(word.size() - 1) + "'"));
        ASSERT_TRUE(textIs(before + foundation::fromUtf8(word)));
        ASSERT_TRUE(popUpShown()) << "no pop-up for " << word;
        ASSERT_GE(table().numberOfRows(), 1);
        ASSERT_EQ(table().selectedRow(), 0);
        ASSERT_EQ(controller->autoCompletionSet().completions.front().word, "opacity");
        ASSERT_EQ(controller->autoCompletionSet().completions.front().type, "number");
        ASSERT_EQ(controller->autoCompletionSet().completions.front().codeTypeID, std::optional<std::string>("layer.opacity"));
    }

    static inline bool hostReady = false;
    testsupport::ScratchFolder scratch { "completion-popup-gui" };
    foundation::UserDefaults defaults { scratch / "UserDefaults.json" };
    app::ProjectSettings settings;
    std::unique_ptr<editor::QKAutoCompleteController> controller;
    std::unique_ptr<appkit::Window> window;
    std::shared_ptr<editor::NRCodeEditViewController> pane;
    std::string editorId;
};

} // namespace

TEST_F(CompletionPopUpGui, KeysAndClicksOnTheRealPopUp)
{
    typeFirstLine();
    const UString first = u"layer = new Layer\n";
    openOn(first);
    EXPECT_TRUE(xSeesThePopUp());
    EXPECT_LE(std::min(table().numberOfRows(), 8) * 24.0, controller->tableViewController().scrollView().frame().height());
    EXPECT_LE(controller->window().frame().height(), 8 * 24.0 + 28 + 2);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(screenshot(controller->window(), "gui-completion-popup.png"));

    // Up and Down move through the list and never touch the text.
    const int rows = table().numberOfRows();
    ASSERT_TRUE(run("xdotool key Down"));
    ASSERT_TRUE(testsupport::syncWithDisplay());
    EXPECT_EQ(table().selectedRow(), std::min(1, rows - 1));
    ASSERT_TRUE(run("xdotool key Up Up"));
    ASSERT_TRUE(testsupport::syncWithDisplay());
    EXPECT_EQ(table().selectedRow(), 0);
    EXPECT_EQ(text().string(), first + u"layer.op");

    // Return inserts the chosen word.
    ASSERT_TRUE(run("xdotool key Return"));
    ASSERT_TRUE(textIs(first + u"layer.opacity")) << foundation::toUtf8(text().string());
    ASSERT_TRUE(popUpGone());
    EXPECT_FALSE(xSeesThePopUp());

    // Escape writes the partial word back.
    ASSERT_TRUE(run("xdotool key Return"));
    const UString second = first + u"layer.opacity\n";
    ASSERT_TRUE(textIs(second));
    openOn(second);
    ASSERT_TRUE(run("xdotool key Escape"));
    ASSERT_TRUE(popUpGone());
    EXPECT_EQ(text().string(), second + u"layer.op");
    EXPECT_EQ(text().selectedRange().location.value, int64_t((second + u"layer.op").size()));

    // Alt-Return reaches the text view: a line break, no word from the list.
    ASSERT_TRUE(run("xdotool key BackSpace BackSpace"));
    ASSERT_TRUE(textIs(second + u"layer."));
    openOn(second + u"layer.", "op");
    ASSERT_TRUE(run("xdotool key alt+Return"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return text().string().size() > (second + u"layer.op").size(); }, 60s));
    EXPECT_EQ(text().string().substr(0, (second + u"layer.op").size() + 1), second + u"layer.op\n");
    EXPECT_EQ(text().string().find(u"opacity\n", second.size()), UString::npos);

    // A click outside cancels and is not delivered: the caret stays after the word.
    pane->setContent(second);
    text().setSelectedRange({ foundation::Utf16Offset(int64_t(second.size())), foundation::Utf16Offset(0) });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !controller->isVisible(); }, 60s));
    openOn(second);
    ASSERT_TRUE(run("xdotool key Down"));
    ASSERT_TRUE(run("xdotool mousemove --window " + editorId + " 60 20 click 1"));
    ASSERT_TRUE(popUpGone());
    EXPECT_EQ(text().string(), second + u"layer.op");
    EXPECT_EQ(text().selectedRange().location.value, int64_t((second + u"layer.op").size()));
}

TEST_F(CompletionPopUpGui, NearTheScreensBottomThePopUpOpensAboveWithItsDescriptionAndLink)
{
    typeFirstLine();
    const UString first = u"layer = new Layer\n";
    openOn(first);
    // Below the word: the description under the list.
    EXPECT_FALSE(controller->extraInfoView().borderAtBottom);
    const graphics::Rect word = window->convertRectToScreen(text().convertRectToView(text().rectForRange(controller->currentRangeForUserCompletion()), nullptr));
    EXPECT_LE(controller->window().frame().maxY(), word.maxY());

    // The description comes from the application's description file.
    std::ifstream file(foundation::Bundle::main().resourcePath() / "QKAutocompleteInfo.json");
    std::stringstream json;
    json << file.rdbuf();
    const foundation::Json info = foundation::Json::parse(json.str());
    const std::string expected = info.at("layer").at("opacity").at("description").get<std::string>();
    editor::QKAutoCompletionExtraInfoView& description = controller->extraInfoView();
    ASSERT_FALSE(description.isHidden());
    EXPECT_EQ(description.textField()->title(), expected);

    // A click on the documentation button hands the member to the anchor handler.
    std::vector<std::string> anchors;
    editor::QKAnchorLinkHelper::setOpenAnchorHandler([&](const std::string& anchor) { anchors.push_back(anchor); });
    ASSERT_TRUE(description.docsLinkButton());
    ASSERT_FALSE(description.docsLinkButton()->isHidden());
    const graphics::Rect button = description.docsLinkButton()->convertRectToView(description.docsLinkButton()->bounds(), nullptr);
    // The click goes to where the X server has the pop-up: wait until it is mapped and drawn there.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return host::gtk::isShownAndDrawn(controller->window()) && xSeesThePopUp(); }, 60s));
    ASSERT_TRUE(testsupport::syncWithDisplay());
    const double height = controller->window().frame().height();
    const std::string popUpId = std::to_string(host::gtk::x11WindowId(controller->window()));
    ASSERT_TRUE(run("xdotool mousemove --window " + popUpId + " " + std::to_string(int(button.midX())) + " "
                    + std::to_string(int(height - button.midY())) + " click 1"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return !anchors.empty(); }, 60s));
    EXPECT_EQ(anchors.front(), "layer.opacity");
    controller->completeEnd();

    // The window at the bottom of the screen, the word near its bottom edge: above the word, the
    // description on top.
    window->setFrame({ 100, 0, 600, 240 });
    ASSERT_TRUE(testsupport::syncWithDisplay());
    UString lines = first;
    for (int i = 0; i < 10; ++i)
        lines += u"\n";
    pane->setContent(lines);
    text().setSelectedRange({ foundation::Utf16Offset(int64_t(lines.size())), foundation::Utf16Offset(0) });
    testsupport::raiseAndFocus(editorId);
    openOn(lines);
    const graphics::Rect low = window->convertRectToScreen(text().convertRectToView(text().rectForRange(controller->currentRangeForUserCompletion()), nullptr));
    EXPECT_GE(controller->window().frame().minY(), low.minY());
    EXPECT_TRUE(controller->extraInfoView().borderAtBottom);
    EXPECT_GT(controller->extraInfoView().frame().minY(), controller->tableViewController().scrollView().frame().minY());
    EXPECT_EQ(controller->extraInfoView().textField()->title(), expected);
    EXPECT_TRUE(screenshot(controller->window(), "gui-completion-popup-above.png"));
}

TEST_F(CompletionPopUpGui, ADotTypedBeforeTheCompileOffersNoOtherExpressionsMembersThenTheTypes)
{
    // A blank line in the middle of a compiled program; after it, where "layer." will stand in
    // the editor, the compiled text has a number.
    const UString program = u"layer = new Layer\n\ncount = 5\ntotal = count\n";
    pane->setContent(program);
    waitForCompile();
    const int64_t blankLine = int64_t(std::u16string_view(u"layer = new Layer\n").size());
    text().setSelectedRange({ foundation::Utf16Offset(blankLine), foundation::Utf16Offset(0) });
    testsupport::raiseAndFocus(editorId);

    // Every list the pop-up shows while the compile catches up is looked at.
    bool offeredNumberMembers = false;
    bool offeredLayerMembers = false;
    auto look = [&] {
        for (const auto& offer : controller->autoCompletionSet().completions) {
            if (!controller->isVisible())
                break;
            offeredNumberMembers |= offer.word == "toFixed" || offer.word == "toPrecision";
            offeredLayerMembers |= offer.codeTypeID == std::optional<std::string>("layer.opacity");
        }
        return offeredLayerMembers;
    };
    ASSERT_TRUE(run("xdotool type --delay 1 'layer.'"));
    const UString typed = u"layer = new Layer\nlayer.\ncount = 5\ntotal = count\n";
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { look(); return text().string() == typed; }, 60s));
    EXPECT_TRUE(dispatch::runMainLoopUntil(look, 60s)) << "the open pop-up never showed the members of a layer";
    EXPECT_FALSE(offeredNumberMembers);
    EXPECT_TRUE(controller->isVisible());
}

TEST_F(CompletionPopUpGui, TypedWithoutPausesTheOptionValueOffersTheCodesWordsAndLayersRankFirstWhereExpected)
{
    pane->setContent(u"colorA = new Color \"red\"\nalpha = 1\nalphaLayer = new Layer\n");
    waitForCompile();
    const UString start = text().string();
    text().setSelectedRange({ foundation::length(start), foundation::Utf16Offset(0) });
    testsupport::raiseAndFocus(editorId);

    auto offers = [&](const std::string& word) {
        for (const auto& offer : controller->autoCompletionSet().completions)
            if (offer.word == word)
                return true;
        return false;
    };
    ASSERT_TRUE(run("xdotool type --delay 1 'layer = new Layer'"));
    ASSERT_TRUE(run("xdotool key Escape Return Tab"));
    ASSERT_TRUE(run("xdotool type --delay 1 'backgroundColor: co'"));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return foundation::toUtf8(text().string()).ends_with("backgroundColor: co"); }, 60s))
        << foundation::toUtf8(text().string());
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] { return controller->isVisible() && offers("colorA"); }, 60s))
        << foundation::toUtf8(text().string());
    ASSERT_TRUE(run("xdotool key Escape"));
    ASSERT_TRUE(popUpGone());

    pane->setContent(u"alpha = 1\nalphaLayer = new Layer\nb = new Layer\n");
    waitForCompile();
    text().setSelectedRange({ foundation::length(text().string()), foundation::Utf16Offset(0) });
    testsupport::raiseAndFocus(editorId);
    ASSERT_TRUE(run("xdotool type --delay 1 'b.parent = al'"));
    EXPECT_TRUE(dispatch::runMainLoopUntil([&] {
        const auto& shown = controller->autoCompletionSet().completions;
        return controller->isVisible() && !shown.empty() && shown.front().word == "alphaLayer";
    }, 60s)) << foundation::toUtf8(text().string()) << " shown: " << controller->isVisible() << " first: "
             << (controller->autoCompletionSet().completions.empty() ? "-" : controller->autoCompletionSet().completions.front().word)
             << " compiled: " << foundation::toUtf8(pane->transpiler()->coffeeLines()->code());
}
