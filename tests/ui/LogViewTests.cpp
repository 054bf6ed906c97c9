// The log view: how appended text becomes lines, the bound on what it keeps, scrolling to the end
// and back, and what it draws where.

#include "platform/appkit/Event.h"
#include "platform/appkit/LogView.h"
#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using appkit::LogView;
using graphics::Rect;
namespace headless = host::headless;

namespace {

std::vector<std::string> linesOf(const LogView& view)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < view.lineCount(); ++i)
        lines.push_back(view.lineAt(i));
    return lines;
}

} // namespace

TEST(LogView, AppendedPiecesBecomeLines)
{
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        Lines lines;
        std::string text;
    };
    const Case cases[] = {
        { "nothing", {}, {}, "" },
        { "one finished line", { "ready\n" }, { "ready" }, "ready\n" },
        { "an unfinished line", { "half" }, { "half" }, "half" },
        { "a line in pieces", { "GET /a", " 200", "\n" }, { "GET /a 200" }, "GET /a 200\n" },
        { "several at once", { "a\nb\n\nc" }, { "a", "b", "", "c" }, "a\nb\n\nc" },
        { "empty pieces", { "", "x\n", "" }, { "x" }, "x\n" },
        { "bytes that are not UTF-8", { "caf\xC3\n", "ok\xFF\n" }, { "caf\uFFFD", "ok\uFFFD" }, "caf\uFFFD\nok\uFFFD\n" },
    };
    for (const Case& test : cases) {
        LogView view(Rect { 0, 0, 300, 100 });
        for (const std::string& piece : test.pieces)
            view.appendText(piece);
        EXPECT_EQ(linesOf(view), test.lines) << test.name;
        EXPECT_EQ(view.text(), test.text) << test.name;
    }
}

TEST(LogView, KeepsOnlyTheNewestLinesAndCutsOverlongOnes)
{
    LogView view(Rect { 0, 0, 300, 100 });
    view.setMaximumLines(3);
    for (int i = 1; i <= 5; ++i)
        view.appendText("line " + std::to_string(i) + "\n");
    EXPECT_EQ(linesOf(view), (std::vector<std::string> { "line 3", "line 4", "line 5" }));
    EXPECT_EQ(view.droppedLineCount(), 2u);

    // A line that never ends is cut at the bound, on a character boundary, and the rest of it is
    // dropped up to its line break.
    view.clear();
    const std::string euro = "\u20AC"; // three bytes
    std::string longLine;
    while (longLine.size() < LogView::kMaximumLineBytes + 10)
        longLine += euro;
    view.appendText(longLine);
    view.appendText("more of the same line");
    view.appendText("\nnext\n");
    ASSERT_EQ(view.lineCount(), 2u);
    const std::string& cut = view.lineAt(0);
    EXPECT_LE(cut.size(), LogView::kMaximumLineBytes);
    EXPECT_EQ(cut.substr(cut.size() - LogView::kCutMark.size()), LogView::kCutMark);
    EXPECT_EQ(cut.find("more"), std::string::npos);
    EXPECT_EQ((cut.size() - LogView::kCutMark.size()) % euro.size(), 0u) << "a character was split";
    EXPECT_EQ(view.lineAt(1), "next");
}

TEST(LogView, EveryAppendScrollsToTheEndAndTheKeysScrollBack)
{
    LogView view(Rect { 0, 0, 300, 100 });
    const double line = view.lineHeight();
    ASSERT_GT(line, 0);
    view.appendText("only line\n");
    EXPECT_EQ(view.scrollOffset(), 0) << "a short log does not scroll";

    for (int i = 0; i < 40; ++i)
        view.appendText("line " + std::to_string(i) + "\n");
    EXPECT_DOUBLE_EQ(view.documentHeight(), 41 * line + 2 * LogView::kInset);
    EXPECT_DOUBLE_EQ(view.scrollOffset(), view.documentHeight() - 100);
    EXPECT_TRUE(view.isScrolledToEnd());
    EXPECT_EQ(view.firstVisibleLine() + view.visibleLineCount(), 41u) << "the last line shows";

    appkit::Event key;
    key.type = appkit::EventType::KeyDown;
    key.keyCode = appkit::KeyCode::Home;
    view.keyDown(key);
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_EQ(view.firstVisibleLine(), 0u);
    key.keyCode = appkit::KeyCode::DownArrow;
    view.keyDown(key);
    EXPECT_DOUBLE_EQ(view.scrollOffset(), line);
    key.keyCode = appkit::KeyCode::UpArrow;
    view.keyDown(key);
    view.keyDown(key);
    EXPECT_EQ(view.scrollOffset(), 0) << "never above the top";

    // Scrolled back, the next append still brings the end into sight.
    view.appendText("newest\n");
    EXPECT_TRUE(view.isScrolledToEnd());
    key.keyCode = appkit::KeyCode::DownArrow;
    view.keyDown(key);
    EXPECT_TRUE(view.isScrolledToEnd()) << "never below the end";

    // Growing the view keeps the end in sight.
    view.setFrameSize({ 300, 200 });
    EXPECT_TRUE(view.isScrolledToEnd());
    EXPECT_DOUBLE_EQ(view.scrollOffset(), view.documentHeight() - 200);
}

TEST(LogView, DrawsTheNewestLinesAtTheBottomInDarkTextOnWhite)
{
    headless::install();
    appkit::Window window(Rect { 0, 0, 200, 60 }, appkit::WindowStyleTitled);
    auto view = std::make_shared<LogView>(Rect { 0, 0, 200, 60 });
    window.contentView()->addSubview(view);
    for (int i = 0; i < 30; ++i)
        view->appendText("\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\n"); // full blocks
    view->appendText("\n");
    window.display();

    // Lines are flipped: y grows downward in the view, upward in the window's pixels. The last
    // (empty) line is at the bottom, the block lines above it, the margin below.
    auto darkAt = [&](int x, int yFromTop) {
        graphics::Color color = headless::pixelAt(window, x, yFromTop);
        return color.red < 0.5 && color.green < 0.5 && color.blue < 0.5;
    };
    const int lineHeight = int(view->lineHeight());
    const int x = int(LogView::kInset) + 8;
    const int lastBlockLineMiddle = 60 - int(LogView::kInset) - lineHeight - lineHeight / 2;
    EXPECT_TRUE(darkAt(x, lastBlockLineMiddle));
    EXPECT_FALSE(darkAt(x, 60 - int(LogView::kInset) - lineHeight / 2)) << "the empty last line";
    EXPECT_FALSE(darkAt(x, 59)) << "the bottom margin";
    EXPECT_FALSE(darkAt(198, lastBlockLineMiddle)) << "beyond the text";
}
