#include "CompletionSupport.h"

#include "completion/CodeHighlighter.h"
#include "engine/Location.h"
#include "inference/AST.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using completion::CodeHighlighter;
using foundation::Range;
using foundation::Utf16Offset;
using graphics::Color;
namespace headless = host::headless;

namespace {

Range R(int64_t location, int64_t length) { return { Utf16Offset(location), Utf16Offset(length) }; }

// Ten lines; the layer `card` is made on line 3 and used on line 7. Every line ends in solid
// blocks, so that a pixel inside them shows the colour the line is drawn in.
const char* const kTenLines = "x = 5 # \u2588\u2588\u2588\n"
                              "y = 10 # \u2588\u2588\u2588\n"
                              "card = new Layer # \u2588\u2588\u2588\n"
                              "other = new Layer # \u2588\u2588\u2588\n"
                              "print x # \u2588\u2588\u2588\n"
                              "print y # \u2588\u2588\u2588\n"
                              "card.x = 20 # \u2588\u2588\u2588\n"
                              "z = x + y # \u2588\u2588\u2588\n"
                              "other.y = 4 # \u2588\u2588\u2588\n"
                              "print z # \u2588\u2588\u2588\n";

// The editor's code view as far as dimming goes: a text view in a headless window, white text on
// black, and the real compile pipeline.
struct DimmingEditor {
    DimmingEditor()
    {
        headless::install();
        window.contentView()->addSubview(view);
        view->setFont(graphics::Font::named("RobotoMono-Regular", 12));
        view->setBackgroundColor(Color::black());
        view->setTextColor(Color::white());
        highlighter = CodeHighlighter::make(view, pipeline.transpiler);
    }
    // Puts `text` in the view and compiles it.
    void setProgram(const std::string& text)
    {
        view->setString(foundation::fromUtf8(text));
        ASSERT_TRUE(pipeline.compile(text));
    }
    // The typeHash the compile gave the expression at (line, column), 0-based: that of the node
    // found there or of its nearest ancestor that has one.
    std::string typeHashAt(int line, int column)
    {
        auto ast = inference::treeOf(pipeline.transpiler->ast());
        const std::string at = std::to_string(line) + ":" + std::to_string(column);
        for (inference::NodePtr node = ast->getAstAt(engine::Location(at + "-" + at)); node; node = node->parent())
            if (node->typeHash())
                return *node->typeHash();
        return "";
    }
    // The colour of the last solid block of line `line` (0-based), as drawn.
    Color blockColor(int line)
    {
        const foundation::UString& text = view->textStorage().string();
        int64_t start = 0;
        for (int i = 0; i < line; ++i)
            start = int64_t(text.find(u'\n', size_t(start))) + 1;
        const int64_t end = int64_t(text.find(u'\n', size_t(start)));
        const graphics::Rect caret = view->insertionPointRectForCharacterIndex(Utf16Offset(end - 2));
        return headless::pixelAt(window, int(caret.minX() + 3), int(caret.midY()));
    }
    bool isDimmedAt(int64_t index)
    {
        return view->layoutManager().temporaryAttributesAtCharacterIndex(Utf16Offset(index)).named.count(std::string(CodeHighlighter::kDimmedAttribute)) > 0;
    }

    appkit::Window window { graphics::Rect { 0, 0, 420, 260 }, appkit::WindowStyleTitled };
    std::shared_ptr<appkit::TextView> view = std::make_shared<appkit::TextView>(graphics::Rect { 0, 0, 420, 260 });
    completiontest::Pipeline pipeline;
    std::shared_ptr<CodeHighlighter> highlighter;
};

const double kDimmedWhite = std::sqrt(1.0 / 12); // ≈ 0.289

std::set<std::pair<int64_t, int64_t>> distinct(const std::vector<Range>& ranges)
{
    std::set<std::pair<int64_t, int64_t>> result;
    for (const Range& range : ranges)
        result.emplace(range.location.value, range.length.value);
    return result;
}

} // namespace

TEST(CodeHighlighterColours, DimmedTextIsDrawnInTheGreyOfItsLumaOverTwelve)
{
    struct Case {
        Color colour;
        double grey;
    };
    const Case cases[] = {
        { Color::white(), kDimmedWhite },
        { Color::rgba(1, 0, 0, 0.5), std::sqrt(0.2126 / 12) }, // about 0.133, alpha kept
        { Color::rgba(0, 1, 0), std::sqrt(0.7152 / 12) },
        { Color::black(), 0 },
    };
    for (const Case& c : cases) {
        const Color dimmed = CodeHighlighter::dimmedColor(c.colour);
        EXPECT_NEAR(dimmed.red, c.grey, 1e-9) << c.colour;
        EXPECT_EQ(dimmed.red, dimmed.green);
        EXPECT_EQ(dimmed.red, dimmed.blue);
        EXPECT_EQ(dimmed.alpha, c.colour.alpha);
    }

    // The drawing-time answer: only the "dimmed" mark with the empty value dims; text without a
    // colour counts as white; on paper nothing temporary is drawn.
    appkit::LayoutManager layout;
    CodeHighlighter highlighter(nullptr, nullptr);
    appkit::TemporaryAttributes mark;
    mark.named["dimmed"] = "";
    EXPECT_EQ(highlighter.shouldUseTemporaryAttributes(layout, mark, true, Utf16Offset(0)).foregroundColor,
              Color::rgba(kDimmedWhite, kDimmedWhite, kDimmedWhite));
    mark.foregroundColor = Color::rgba(1, 0, 0);
    EXPECT_NEAR(highlighter.shouldUseTemporaryAttributes(layout, mark, true, Utf16Offset(0)).foregroundColor->red, 0.133, 1e-3);
    EXPECT_TRUE(highlighter.shouldUseTemporaryAttributes(layout, mark, false, Utf16Offset(0)).isEmpty()) << "printing ignores dimming";
    appkit::TemporaryAttributes other;
    other.named["dimmed"] = "yes";
    other.foregroundColor = Color::rgba(0, 0, 1);
    EXPECT_EQ(highlighter.shouldUseTemporaryAttributes(layout, other, true, Utf16Offset(0)), other);
}

TEST(CodeHighlighterRendering, OnlyTheLinesOfTheLayerKeepTheirColours)
{
    DimmingEditor editor;
    ASSERT_NO_FATAL_FAILURE(editor.setProgram(kTenLines));
    // A syntax colour on line 7 (the layer's) and on line 8 (another line).
    appkit::TemporaryAttributes green;
    green.foregroundColor = Color::rgba(0, 1, 0);
    const foundation::UString& text = editor.view->textStorage().string();
    for (const char16_t* start : { u"card.x", u"z = x" }) {
        const size_t from = text.find(start);
        editor.view->layoutManager().setTemporaryAttributes(green, R(int64_t(from), int64_t(text.find(u'\n', from) - from)));
    }

    const std::string hash = editor.typeHashAt(6, 1);
    EXPECT_EQ(hash, editor.typeHashAt(2, 1)) << "`card` has one hash where it is made and where it is used";
    EXPECT_NE(hash, editor.typeHashAt(3, 1)) << "another layer has its own";
    ASSERT_FALSE(hash.empty());

    for (int line = 0; line < 10; ++line)
        ASSERT_EQ(editor.blockColor(line), line == 6 || line == 7 ? Color::rgba(0, 1, 0) : Color::white()) << line;

    const std::vector<Range> ranges = editor.highlighter->highlightLayer(hash);
    EXPECT_EQ(editor.highlighter->highlightedLayerHash(), hash);
    engine::CodeLines& lines = *editor.pipeline.transpiler->coffeeLines();
    const Range third = lines.locationToFullLinesRange(engine::Location("2:0-2:0"));
    const Range seventh = lines.locationToFullLinesRange(engine::Location("6:0-6:0"));
    EXPECT_EQ(distinct(ranges), (std::set<std::pair<int64_t, int64_t>> { { third.location.value, third.length.value },
                                                                          { seventh.location.value, seventh.length.value } }));
    for (int line = 0; line < 10; ++line) {
        const Color drawn = editor.blockColor(line);
        if (line == 2) {
            EXPECT_EQ(drawn, Color::white()) << line;
        } else if (line == 6) {
            EXPECT_EQ(drawn, Color::rgba(0, 1, 0)) << "a syntax colour of the layer's code stays";
        } else if (line == 7) {
            EXPECT_TRUE(drawn.isClose(CodeHighlighter::dimmedColor(Color::rgba(0, 1, 0)), 2.0 / 255)) << drawn;
        } else {
            EXPECT_TRUE(drawn.isClose(Color::rgba(kDimmedWhite, kDimmedWhite, kDimmedWhite), 2.0 / 255)) << line << " " << drawn;
        }
    }

    // Printing draws no dimming.
    editor.view->layoutManager().setDrawingToScreen(false);
    editor.view->layoutManager().invalidateDisplayForCharacterRange(R(0, int64_t(text.length())));
    EXPECT_EQ(editor.blockColor(0), Color::white());
    editor.view->layoutManager().setDrawingToScreen(true);
    editor.view->layoutManager().invalidateDisplayForCharacterRange(R(0, int64_t(text.length())));

    // Rolling out undims everything.
    editor.highlighter->reset();
    EXPECT_FALSE(editor.highlighter->highlightedLayerHash());
    for (int line = 0; line < 10; ++line)
        EXPECT_EQ(editor.blockColor(line), line == 6 || line == 7 ? Color::rgba(0, 1, 0) : Color::white()) << line;
}

TEST(CodeHighlighterRanges, NodesOverSeveralLinesEmptyHashesAndMissingPrograms)
{
    DimmingEditor editor;
    // Before any compile nothing happens.
    editor.view->setString(u"a = 1\n");
    EXPECT_TRUE(editor.highlighter->highlightLayer("#0:4").empty());
    EXPECT_FALSE(editor.isDimmedAt(0));

    ASSERT_NO_FATAL_FAILURE(editor.setProgram("x = 1\n"
                                              "card = new Layer\n"
                                              "  x: 10\n"
                                              "  y: 20\n"
                                              "print x\n"));
    const std::string hash = editor.typeHashAt(1, 1);
    ASSERT_FALSE(hash.empty());
    const std::vector<Range> ranges = editor.highlighter->highlightLayer(hash);
    const foundation::UString& text = editor.view->textStorage().string();
    const int64_t from = int64_t(text.find(u"card")), to = int64_t(text.find(u"print"));
    // The constructor call spans lines 2 to 4: all three stay undimmed, as one range.
    EXPECT_TRUE(distinct(ranges).count({ from, to - 1 - from })) << "lines 2 to 4 as one range";
    EXPECT_TRUE(editor.isDimmedAt(0));
    EXPECT_FALSE(editor.isDimmedAt(from));
    EXPECT_FALSE(editor.isDimmedAt(to - 2));
    EXPECT_TRUE(editor.isDimmedAt(to));

    // A hash no node has: everything dimmed, no ranges.
    EXPECT_TRUE(editor.highlighter->highlightLayer("#99:99").empty());
    EXPECT_TRUE(editor.isDimmedAt(from));
    // The empty hash dims everything and keeps the layer shown.
    EXPECT_TRUE(editor.highlighter->highlightLayer("").empty());
    EXPECT_EQ(editor.highlighter->highlightedLayerHash(), "#99:99");

    // Once the transpiler has gone every call does nothing.
    editor.highlighter->highlightLayer(hash);
    editor.pipeline.transpiler.reset();
    editor.highlighter->reset();
    EXPECT_TRUE(editor.isDimmedAt(0)) << "reset without a compiled program changes nothing";
    EXPECT_TRUE(editor.highlighter->highlightLayer(hash).empty());
}

TEST(CodeHighlighterRanges, RedrawAfterTheTextShrankWithoutACompileStaysInsideTheText)
{
    DimmingEditor editor;
    ASSERT_NO_FATAL_FAILURE(editor.setProgram(kTenLines));
    const std::string hash = editor.typeHashAt(6, 1);
    ASSERT_FALSE(editor.highlighter->highlightLayer(hash).empty());

    // Half the text goes; the compiled text (and its line model) is still the longer one.
    const int64_t length = editor.view->textStorage().length().value;
    editor.view->textStorage().replaceCharacters(R(length / 2, length - length / 2), u"");
    const int64_t shorter = editor.view->textStorage().length().value;
    ASSERT_LT(shorter, int64_t(editor.pipeline.transpiler->coffeeLines()->code().length()));
    editor.highlighter->redraw();
    headless::pixelAt(editor.window, 1, 1); // draws the whole view
    EXPECT_TRUE(editor.isDimmedAt(0));
    EXPECT_FALSE(editor.isDimmedAt(int64_t(editor.view->textStorage().string().find(u"card"))));
    editor.highlighter->reset();
    for (int64_t i = 0; i < shorter; ++i)
        ASSERT_FALSE(editor.isDimmedAt(i)) << i;

    // Emptied: still no crash, nothing dimmed.
    editor.highlighter->highlightLayer(hash);
    editor.view->textStorage().replaceCharacters(R(0, shorter), u"");
    editor.highlighter->redraw();
    headless::pixelAt(editor.window, 1, 1);
    EXPECT_FALSE(editor.isDimmedAt(0));
}
