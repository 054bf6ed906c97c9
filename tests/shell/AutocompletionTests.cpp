// The editor's completion as the application wires it: a pane made after `installAutocompletion`
// answers the pop-up's questions from the completion engine over its own compile pipeline, live
// lines, caret and project folder; an untitled pane has no folder; a question after the pane has
// gone finds nothing.

#include "shell/Autocompletion.h"

#include "editor/NRCodeEditViewController.h"
#include "editor/QKCodeTextView.h"
#include "editor/QKCodeView.h"
#include "inference/ModelFactory.h"
#include "support/ScratchFolder.h"

#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UString.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using foundation::fromUtf8;

int documentTag = 0;

struct AutocompletePaneHarness {
    explicit AutocompletePaneHarness(std::optional<std::filesystem::path> project)
        : window(graphics::Rect { 0, 0, 600, 400 }, appkit::WindowStyleTitled)
    {
        // As the application does at start-up: compiles build syntax trees, panes get completion.
        inference::installModelFactory();
        shell::installAutocompletion();
        editor::CodeEditPaneEnvironment environment;
        environment.document = &documentTag;
        environment.settings = &settings;
        environment.userDefaults = &defaults;
        if (project)
            environment.projectPath = [project] { return project; };
        pane = editor::makeCodeEditPane(environment, *window.contentView());
        editor::setAutocompleteDelegateFactory(nullptr);
    }

    editor::QKCodeTextView& text() { return *pane->textView(); }

    // Puts `program` in the editor with the caret at its end and waits until the offers at the
    // caret (asked as the pop-up asks) hold `word` of category `type` (the word lists may offer
    // the same word untyped before the first compile); answers the last offers.
    editor::QKAutoCompletionSet offersOnceTheyHold(const std::string& program, const std::string& word, const std::string& type)
    {
        pane->setContent(fromUtf8(program));
        text().setSelectedRange({ foundation::Utf16Offset(int64_t(text().string().length())), foundation::Utf16Offset(0) });
        editor::QKAutoCompletionSet set;
        auto holds = [&] {
            foundation::Range range = text().rangeForUserCompletion();
            set = range.isNotFound() ? editor::QKAutoCompletionSet {} : text().completionSetForPartialWordRange(range, nullptr);
            for (const auto& item : set.completions) {
                if (item.word == word && item.type == type)
                    return true;
            }
            return false;
        };
        // The offers follow the pane's own compile, which runs on the main loop.
        dispatch::runMainLoopUntil(holds, dispatch::Seconds(20));
        return set;
    }

    testsupport::ScratchFolder scratch { "autocompletion-defaults" };
    foundation::UserDefaults defaults { scratch / "UserDefaults.json" };
    app::ProjectSettings settings;
    appkit::Window window;
    std::shared_ptr<editor::NRCodeEditViewController> pane;
};

std::string describe(const editor::QKAutoCompletionSet& set)
{
    std::string text;
    for (size_t i = 0; i < set.completions.size() && i < 8; ++i)
        text += set.completions[i].word + " [" + set.completions[i].type + "]\n";
    return text;
}

} // namespace

TEST(Autocompletion, APaneOfASavedProjectOffersTypedMembersAndTheProjectsModules)
{
    testsupport::ScratchFolder project("autocompletion-project");
    std::filesystem::create_directories(project / "modules");
    std::ofstream(project / "modules" / "myModule.coffee") << "exports.a = 1\n";

    AutocompletePaneHarness harness(project.path());
    EXPECT_EQ(harness.pane->projectPath(), project.path());

    editor::QKAutoCompletionSet members = harness.offersOnceTheyHold("layer = new Layer\nlayer.op", "opacity", "number");
    ASSERT_FALSE(members.completions.empty()) << "no offers after the dot";
    const editor::QKAutoCompletion& first = members.completions.front();
    EXPECT_EQ(first.word, "opacity") << describe(members);
    EXPECT_EQ(first.type, "number");
    EXPECT_EQ(first.codeTypeID, std::optional<std::string>("layer.opacity"));
    EXPECT_TRUE(members.selection) << "typed members open with the first one chosen";

    // The module folder of the project reaches the engine through the pane.
    editor::QKAutoCompletionSet names = harness.offersOnceTheyHold("x = 1\ny = myMo", "myModule", "module");
    auto module = std::find_if(names.completions.begin(), names.completions.end(), [](const auto& item) { return item.word == "myModule"; });
    ASSERT_NE(module, names.completions.end()) << describe(names);
    EXPECT_EQ(module->type, "module");

    // The base question gives the same words, in the same order.
    foundation::Range range = harness.text().rangeForUserCompletion();
    std::vector<foundation::UString> words = harness.text().completionsForPartialWordRange(range, nullptr);
    ASSERT_EQ(words.size(), names.completions.size());
    EXPECT_EQ(foundation::toUtf8(words.front()), names.completions.front().word);
}

TEST(Autocompletion, AnUntitledPaneCompletesWithoutAProjectFolder)
{
    AutocompletePaneHarness harness(std::nullopt);
    EXPECT_EQ(harness.pane->projectPath(), std::nullopt);
    editor::QKAutoCompletionSet members = harness.offersOnceTheyHold("layer = new Layer\nlayer.op", "opacity", "number");
    ASSERT_FALSE(members.completions.empty());
    EXPECT_EQ(members.completions.front().word, "opacity") << describe(members);
    EXPECT_EQ(members.completions.front().type, "number");
}

TEST(Autocompletion, AQuestionAfterThePaneHasGoneFindsNothing)
{
    AutocompletePaneHarness harness(std::nullopt);
    ASSERT_FALSE(harness.offersOnceTheyHold("layer = new Layer\nlayer.op", "opacity", "number").completions.empty());
    // The code view, which holds the delegate, outlives its pane (something else still holds it).
    auto codeView = std::dynamic_pointer_cast<editor::QKCodeView>(harness.pane->codeView()->weak_from_this().lock());
    ASSERT_TRUE(codeView);
    ASSERT_TRUE(codeView->autoCompleteDelegate());
    harness.pane->view()->removeFromSuperview();
    harness.pane.reset();
    editor::QKCodeTextView& textView = *codeView->textView();
    EXPECT_TRUE(textView.rangeForUserCompletion().isNotFound());
    EXPECT_TRUE(textView.completionSetForPartialWordRange({ foundation::Utf16Offset(18), foundation::Utf16Offset(0) }, nullptr).completions.empty());
    EXPECT_TRUE(textView.completionsForPartialWordRange({ foundation::Utf16Offset(18), foundation::Utf16Offset(0) }, nullptr).empty());
}

TEST(Autocompletion, WithoutAnEngineThePopUpGetsTheTextsOwnWordsWithTheFirstChosen)
{
    testsupport::ScratchFolder scratch("autocompletion-base");
    foundation::UserDefaults defaults(scratch / "UserDefaults.json");
    app::ProjectSettings settings;
    appkit::Window window(graphics::Rect { 0, 0, 600, 400 }, appkit::WindowStyleTitled);
    editor::CodeEditPaneEnvironment environment;
    environment.document = &documentTag;
    environment.settings = &settings;
    environment.userDefaults = &defaults;
    editor::setAutocompleteDelegateFactory(nullptr);
    auto pane = editor::makeCodeEditPane(environment, *window.contentView());
    ASSERT_EQ(pane->codeView()->autoCompleteDelegate(), nullptr);

    pane->setContent(fromUtf8("backgroundColor = 1\nbackground = 2\nba"));
    editor::QKCodeTextView& text = *pane->textView();
    text.setSelectedRange({ foundation::Utf16Offset(int64_t(text.string().length())), foundation::Utf16Offset(0) });
    foundation::Range range = text.rangeForUserCompletion();
    ASSERT_FALSE(range.isNotFound());
    editor::QKAutoCompletionSet set = text.completionSetForPartialWordRange(range, nullptr);
    EXPECT_TRUE(set.selection);
    std::vector<std::string> words;
    for (const auto& item : set.completions) {
        words.push_back(item.word);
        EXPECT_EQ(item.type, "");
        EXPECT_EQ(item.codeTypeID, std::nullopt);
        EXPECT_FALSE(item.isUsedObjectKey);
    }
    std::vector<std::string> base;
    for (const auto& word : text.completionsForPartialWordRange(range, nullptr))
        base.push_back(foundation::toUtf8(word));
    EXPECT_EQ(words, base);
    EXPECT_NE(std::find(words.begin(), words.end(), "backgroundColor"), words.end()) << ::testing::PrintToString(words);
}
