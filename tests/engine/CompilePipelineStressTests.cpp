// The real compile pipeline (V8, the bundled compiler and inferencer, the early hand-over of the
// tree and scopes, answers read on the global queue) under edits that do not wait for compiles:
// every success must carry the tree, scopes and JavaScript of one and the same text, and once
// typing stops the last text's compile must be what the transpiler holds.
#include "TranspilerTestSupport.h"

#include "engine/JsonInferenceModels.h"
#include "platform/foundation/TextStorage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>

using engine::CodeTranspiler;
using namespace enginetest;

namespace {

// A program whose every compile can be told apart: its one marker name appears in the tree, the
// scopes and the JavaScript of its compile and of no other. `broken` adds a line the compiler
// refuses; `lines` pads it so that answers are large.
std::string program(int marker, bool broken, int lines)
{
    std::string text = "marker" + std::to_string(marker) + " = " + std::to_string(marker) + "\n";
    for (int i = 0; i < lines; ++i)
        text += "value" + std::to_string(i) + " = (a, b) -> a + b * " + std::to_string(i) + "\n";
    if (broken)
        text += "x = (\n";
    return text;
}

// The marker names in a JSON text.
std::set<std::string> markersIn(const std::string& text)
{
    std::set<std::string> found;
    for (size_t at = text.find("marker"); at != std::string::npos; at = text.find("marker", at + 1)) {
        size_t end = at + 6;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        if (end > at + 6)
            found.insert(text.substr(at, end - at));
    }
    return found;
}

// Checks every success as it is announced: the compiled lines, the JavaScript, the tree and the
// scopes name the same single marker.
class ConsistencyChecker : public engine::CodeTranspilerDelegate {
public:
    void transpilationComplete(CodeTranspiler& t) override
    {
        ++successes;
        ASSERT_NE(t.coffeeLines(), nullptr);
        const std::set<std::string> inCode = markersIn(foundation::toUtf8(t.coffeeLines()->code()));
        ASSERT_EQ(inCode.size(), 1u);
        lastMarker = *inCode.begin();
        EXPECT_EQ(markersIn(t.javaScript()), inCode) << "JavaScript of another compile";
        auto* tree = dynamic_cast<engine::JsonSyntaxTree*>(t.ast().get());
        ASSERT_TRUE(tree && tree->json);
        EXPECT_EQ(markersIn(tree->json->dump()), inCode) << "syntax tree of another compile";
        auto* scope = dynamic_cast<engine::JsonScopeTree*>(t.scope().get());
        ASSERT_TRUE(scope && scope->json);
        EXPECT_EQ(markersIn(scope->json->dump()), inCode) << "scopes of another compile";
    }
    void transpilationFailed(CodeTranspiler&, const foundation::Json&) override { ++failures; }
    void transpilerIdle(CodeTranspiler&) override { ++idles; }

    int successes = 0;
    int failures = 0;
    int idles = 0;
    std::string lastMarker;
};

// One editor: its text storage, the live line model over it and its own transpiler.
struct Editor {
    Editor()
    {
        engine::setInferenceModelFactory(nullptr);
        transpiler->setDelegate(checker);
    }
    void type(int marker, bool broken, int lines)
    {
        storage.setString(foundation::fromUtf8(program(marker, broken, lines)));
        transpiler->transpileFromLines(*live);
    }
    bool settled() const { return transpiler->isIdle() && !transpiler->hasPendingCoffeeScript(); }

    foundation::TextStorage storage;
    std::unique_ptr<engine::CodeLines> live = std::make_unique<engine::CodeLines>(storage);
    std::shared_ptr<CodeTranspiler> transpiler = CodeTranspiler::create();
    std::shared_ptr<ConsistencyChecker> checker = std::make_shared<ConsistencyChecker>();
};

} // namespace

// Two editors type at once, each without waiting for its compiles, their texts failing and
// compiling in turn; sometimes an edit lands while a compile runs, sometimes between two.
TEST(CompilePipelineStress, RapidEditsInTwoEditorsEndOnTheLastTextsCompile)
{
    Editor editors[2];
    std::mt19937 random(12345);
    int marker = 0;
    int lastMarker[2] = { -1, -1 };
    bool lastBroken[2] = { false, false };
    for (int step = 0; step < 40; ++step) {
        Editor& editor = editors[step % 2];
        const bool broken = random() % 3 == 0;
        // Large answers now and then, read in pieces on the workers.
        const int lines = random() % 5 == 0 ? 1500 : static_cast<int>(random() % 40);
        editor.type(++marker, broken, lines);
        lastMarker[step % 2] = marker;
        lastBroken[step % 2] = broken;
        const int started = static_cast<int>(editor.transpiler->lastId());
        switch (random() % 3) {
        case 0: // straight on
            break;
        case 1: // once this text's compile runs
            ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor.transpiler->lastId() > started; }, 60s));
            break;
        default: // once this compile has been answered
            ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor.settled(); }, 60s));
            break;
        }
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Editor& editor = editors[i];
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return editor.settled(); }, 120s));
        EXPECT_GT(editor.checker->successes, 0);
        EXPECT_EQ(editor.transpiler->isStale(), lastBroken[i]);
        if (!lastBroken[i]) {
            EXPECT_EQ(editor.checker->lastMarker, "marker" + std::to_string(lastMarker[i]));
            EXPECT_EQ(editor.transpiler->coffeeLines()->code(), editor.storage.string());
        }
    }
}

// An editor closed while its compile, and the early hand-over of its tree, are in flight: the
// transpiler and engine go once the answer is in, nothing reaches the closed editor, and a new
// editor opened at once compiles as usual.
TEST(CompilePipelineStress, EditorClosedWithItsCompileInFlight)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::weak_ptr<CodeTranspiler> gone;
        std::weak_ptr<ConsistencyChecker> goneChecker;
        {
            Editor closing;
            closing.type(round, false, 1500);
            ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return closing.transpiler->lastId() >= 0; }, 60s));
            gone = closing.transpiler;
            goneChecker = closing.checker;
        }
        EXPECT_TRUE(goneChecker.expired());
        Editor next;
        next.type(100 + round, false, 10);
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return next.settled() && gone.expired(); }, 120s));
        EXPECT_EQ(next.checker->successes, 1);
        EXPECT_EQ(next.checker->lastMarker, "marker" + std::to_string(100 + round));
    }
}
