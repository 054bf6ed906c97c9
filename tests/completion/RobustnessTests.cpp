// Completion must never crash or hang on a syntax tree older than the text: random edits, compiles
// started and left running, and both completion questions asked at every cursor of the text.

#include "CompletionSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace completion;
using completiontest::FakePane;
using completiontest::Pipeline;
using completiontest::TemporaryFolder;

TEST(CompletionRobustnessTest, RandomEditsWithoutWaitingForCompiles)
{
    Pipeline pipeline;
    TemporaryFolder project;
    project.write("modules/helper.coffee", "\n");
    project.write("imported/Home/layers.json", R"([{"name": "Screen", "children": [{"name": "Title"}]}])");
    auto pane = std::make_shared<FakePane>(pipeline.transpiler, project.path());
    AutocompleteDelegate delegate(pane);

    std::string text =
        "layer = new Layer\n"
        "  width: 100\n"
        "  backgroundColor: \"red\"\n"
        "home = Importer.load \"imported/Home\"\n"
        "layer.animate\n"
        "  properties:\n"
        "    opacity: 0.5\n"
        "  time: 2\n"
        "class Card extends Layer\n"
        "  flip: (e, l) -> @rotation = 180\n"
        "###\nblock comment\n###\n"
        "layer.on Events.Click, (event, layer) ->\n"
        "\tprint home.Title, \"caf\xC3\xA9 \xF0\x9F\x98\x80\"\n";
    ASSERT_TRUE(pipeline.compile(text));

    const char* inserts[] = { ".", " ", "\n", "\n  ", ":", ": ", "=", ",", "(", "{", "new ", "layer.", "op", "#", "\t", "\xC3\xA9", "\xF0\x9F\x98\x80", "}", ")", "x" };
    std::mt19937 random(12345);
    int questions = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < 60; ++round) {
        // One random edit of the UTF-8 text, kept on code-point boundaries.
        auto boundary = [&](size_t position) {
            while (position > 0 && position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)
                --position;
            return position;
        };
        size_t at = boundary(random() % (text.size() + 1));
        if (random() % 3 == 0 && !text.empty()) {
            size_t end = boundary(std::min(text.size(), at + random() % 12));
            text.erase(at, end - at);
        } else {
            text.insert(at, inserts[random() % std::size(inserts)]);
        }
        pane->setText(text);
        // Start a compile and leave it running: the tree the questions read is older than the text.
        pipeline.transpiler->transpileFromString(foundation::fromUtf8(text));
        if (round % 5 == 0)
            dispatch::runMainLoopUntil([&] { return pipeline.transpiler->isIdle(); }, dispatch::Seconds(0.05));

        const auto length = foundation::length(pane->lines()->code()).value;
        for (int64_t cursor = 0; cursor <= length; ++cursor) {
            pane->setSelection({ foundation::Utf16Offset(cursor), foundation::Utf16Offset(cursor % 7 == 0 ? 1 : 0) });
            foundation::Range range = delegate.rangeForUserCompletion();
            // The list is asked whatever the answer, as a pop-up updating after an edit would.
            delegate.completionsForPartialWordRange(range.isNotFound() ? foundation::Range { foundation::Utf16Offset(cursor), foundation::Utf16Offset(3) } : range,
                                                    nullptr);
            ++questions;
        }
    }
    EXPECT_GT(questions, 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(4)) << "no question may hang";
    dispatch::runMainLoopUntil([&] { return pipeline.transpiler->isIdle() && !pipeline.transpiler->hasPendingCoffeeScript(); },
                               dispatch::Seconds(30));
}
