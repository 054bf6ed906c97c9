// Completion end to end, headless: the real compile pipeline (V8, the compiler, the inferencer),
// the delegate with all five sources, and a fixture project with modules and an imported design.

#include "CompletionSupport.h"
#include "engine/NotificationName.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace completion;
using completiontest::FakePane;
using completiontest::Pipeline;
using completiontest::TemporaryFolder;

namespace {

const char* kHomeLayers = R"([{"name": "Screen", "children": [{"name": "Title"}, {"name": "Button"}]}])";

class CompletionAcceptanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pipeline = new Pipeline(); }
    static void TearDownTestSuite()
    {
        delete s_pipeline;
        s_pipeline = nullptr;
    }

    void SetUp() override
    {
        project.write("modules/myModule.coffee", "exports.a = 1\n");
        project.write("modules/other.js", "exports.b = 2\n");
        project.write("modules/a.b.coffee", "\n");
        project.write("modules/my module.coffee", "\n");
        project.write("imported/Home/layers.json", kHomeLayers);
        pane = std::make_shared<FakePane>(s_pipeline->transpiler, project.path());
        delegate = std::make_unique<AutocompleteDelegate>(pane);
        postRefresh();
    }

    static void postRefresh() { foundation::NotificationCenter::defaultCenter().post(engine::NotificationName::VorlenRefresh(), nullptr); }

    // Compiles `compiled`, types `typed` (cursor at "|" or the end) and asks both questions.
    editor::QKAutoCompletionSet offersAt(const std::string& compiled, const std::string& typed)
    {
        EXPECT_TRUE(s_pipeline->compile(compiled)) << compiled;
        pane->setText(typed);
        foundation::Range range = delegate->rangeForUserCompletion();
        if (range.isNotFound())
            return {};
        return delegate->completionsForPartialWordRange(range, nullptr);
    }

    static const editor::QKAutoCompletion* find(const editor::QKAutoCompletionSet& set, const std::string& word)
    {
        for (const auto& item : set.completions) {
            if (item.word == word)
                return &item;
        }
        return nullptr;
    }

    static std::string describe(const editor::QKAutoCompletionSet& set, size_t count = 12)
    {
        std::string text;
        for (size_t i = 0; i < set.completions.size() && i < count; ++i) {
            const auto& item = set.completions[i];
            text += item.word + " [" + item.type + "] " + item.codeTypeID.value_or("-") + (item.isUsedObjectKey ? " used" : "") + "\n";
        }
        return text;
    }

    TemporaryFolder project;
    std::shared_ptr<FakePane> pane;
    std::unique_ptr<AutocompleteDelegate> delegate;
    static Pipeline* s_pipeline;
};

Pipeline* CompletionAcceptanceTest::s_pipeline = nullptr;

} // namespace

TEST_F(CompletionAcceptanceTest, Explore)
{
    const char* programs[][2] = {
        { "x = new Layer\nx", "x = new Layer\nx." },
        { "layer = new Layer\n  backgroundColor: \"red\"", "layer = new Layer\n  backgroundColor: " },
        { "layer = new Layer\n  opacity: 1", "layer = new Layer\n  opacity: 1\n  " },
        { "class Card extends Layer\ncard = 1", "class Card extends Layer\ncard = new " },
        { "myValue = 5\nx = 1", "myValue = 5\nx = my" },
        { "home = Importer.load \"imported/Home\"\nhome", "home = Importer.load \"imported/Home\"\nhome." },
        { "x = 10px = 1", "x = 1\nfoo = " },
    };
    for (auto& program : programs) {
        auto set = offersAt(program[0], program[1]);
        std::cout << "==== " << program[1] << "\n" << describe(set);
    }
}
