// One keystroke in a long program, as the code editor's pane handles it: the change through the
// code text view's edit path, the storage notification followed by the line model (the ruler's
// line queries and the pane's compile model share it), the text-change announcement (the pane's compile
// request and error display included), the ruler's line cache, the recolouring of the edited line
// to the bottom of the visible lines, the relayout and the drawing of the visible area (text, line
// numbers, status bar) into an image surface, headless. The compile itself runs later, after the
// debounce, off the keystroke. The reference is plain Pango: layouts of the same 50 lines built
// from scratch and drawn, measured in the same run, warmed up and interleaved sample by sample
// with what it is compared to.
//
// Printed per case: the median and the worst sample in milliseconds, the median's ratio to the
// reference's median, and its share of a 16.7 ms frame. Cases:
//   - typical: a character typed and then deleted in the middle of line 5,000 of 10,000, with
//     lines 5,000 to 5,050 on screen;
//   - worst: a Return (and the Backspace that joins the lines again) near the top, line 10, with
//     the top of the program on screen;
//   - a "###" block comment on screen: every recolour also searches the whole text for blocks;
//   - a long line: the typical character typed into a line of 100,000 characters full of quotes
//     with a comment at its end (where the comment rule's pattern backtracks from every quote),
//     against the same keystroke into such a line of 100 characters (ratio of medians), and a
//     quote typed at the start of the long line, which changes the colours of all of it;
//   - scaling: the same keystrokes at 1,000 lines against 10,000 lines, with the same lines on
//     screen (ratio of medians).
// Benchmarks never fail on a time.

#include "bench/support/KeystrokeTiming.h"
#include "editor/NRCodeEditViewController.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Context.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using foundation::Range;
using foundation::Utf16Offset;

using benchsupport::measure;
using benchsupport::PangoReference;
using benchsupport::report;
using benchsupport::Samples;

constexpr double kLineHeight = benchsupport::kKeystrokeLineHeight;
constexpr int kVisibleLines = benchsupport::kKeystrokeVisibleLines;
constexpr double kWidth = benchsupport::kKeystrokeWidth;
constexpr double kStatusBar = editor::NRCodeEditViewController::kStatusBarHeight;
constexpr double kHeight = kVisibleLines * kLineHeight + 20 + kStatusBar; // the text's inset above and below

// The editor pane in a window showing 50 lines around `firstLine`.
struct CodeEditor {
    CodeEditor(const std::vector<std::string>& lines, int firstLine)
        : defaultsFile(std::filesystem::temp_directory_path() / ("vorlen-editor-bench-" + std::to_string(getpid()) + ".json"))
        , defaults(defaultsFile)
        , window({ 0, 0, kWidth, kHeight }, appkit::WindowStyleTitled)
    {
        editor::CodeEditPaneEnvironment environment;
        environment.userDefaults = &defaults;
        pane = editor::NRCodeEditViewController::make(environment, graphics::Rect { 0, 0, kWidth, kHeight });
        window.contentView()->addSubview(pane->view());
        view = pane->textView();
        pane->setContent(benchsupport::joined(lines));
        if (firstLine > 0)
            pane->codeView()->scrollToLineIndex(firstLine + kVisibleLines / 2, false);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), int(kHeight));
        draw();
    }
    ~CodeEditor()
    {
        cairo_surface_destroy(surface);
        std::filesystem::remove(defaultsFile);
    }
    void draw()
    {
        cairo_t* cr = cairo_create(surface);
        {
            graphics::Context context(cr, graphics::Context::Origin::BottomLeft, kHeight);
            window.drawInto(context);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    Utf16Offset startOfLine(int line) { return view->lineNumbersManager().lineRangeForLineIndex(foundation::LineIndex(line)).location; }

    std::filesystem::path defaultsFile;
    foundation::UserDefaults defaults;
    appkit::Window window;
    std::shared_ptr<editor::NRCodeEditViewController> pane;
    editor::QKCodeTextView* view = nullptr;
    cairo_surface_t* surface;
};

// `typed` typed in the line in the middle of the 50 lines from `first` on, in its middle or at its
// start, in `samples` rounds.
Samples keystrokeInMiddleLine(const std::vector<std::string>& lines, int first, Samples& plain, bool atLineStart, const char16_t* typed,
                              int warmUp = benchsupport::kKeystrokeWarmUp, int samples = benchsupport::kKeystrokeSamples)
{
    CodeEditor editor(lines, first);
    PangoReference reference(benchsupport::visibleLines(lines, first), kHeight);
    const Utf16Offset at = editor.startOfLine(first + 25) + Utf16Offset(atLineStart ? 0 : int64_t(lines[size_t(first + 25)].size() / 2));
    Samples keystroke;
    measure(
        editor, reference,
        [&] {
            editor.view->setSelectedRange(Range { at, Utf16Offset(0) });
            editor.view->insertText(foundation::UString(typed));
        },
        [&] { editor.view->deleteBackward(); }, keystroke, plain, warmUp, samples);
    return keystroke;
}

// A character typed in the middle of the 50 lines from `first` on, in `samples` rounds.
Samples typicalKeystroke(const std::vector<std::string>& lines, int first, Samples& plain, int warmUp = benchsupport::kKeystrokeWarmUp,
                         int samples = benchsupport::kKeystrokeSamples)
{
    return keystrokeInMiddleLine(lines, first, plain, false, u"x", warmUp, samples);
}

Samples returnNearTop(const std::vector<std::string>& lines, Samples& plain)
{
    CodeEditor editor(lines, 0);
    PangoReference reference(benchsupport::visibleLines(lines, 0), kHeight);
    const Utf16Offset at = editor.startOfLine(10) + Utf16Offset(2);
    Samples keystroke;
    measure(
        editor, reference,
        [&] {
            editor.view->setSelectedRange(Range { at, Utf16Offset(0) });
            editor.view->insertNewline();
        },
        [&] {
            // Takes back the line break and whatever indentation came with it.
            const Range added = Range::fromBounds(at, editor.view->selectedRange().location);
            editor.view->setSelectedRange(added);
            editor.view->deleteBackward();
        },
        keystroke, plain);
    return keystroke;
}

// The program with a "###" block comment of 20 lines in the middle of the visible part.
std::vector<std::string> withBlockComment(std::vector<std::string> lines)
{
    const size_t at = lines.size() / 2 + 10;
    std::vector<std::string> block { "###" };
    for (int i = 0; i < 18; ++i)
        block.push_back("A note about the layers, line " + std::to_string(i));
    block.push_back("###");
    lines.insert(lines.begin() + long(at), block.begin(), block.end());
    return lines;
}

// The program with line `at` replaced by code of `length` characters, quoted texts joined by
// "+" and a comment at the end.
std::vector<std::string> withQuotedLine(std::vector<std::string> lines, size_t at, size_t length)
{
    const std::string comment = "# note";
    std::string line;
    while (line.size() + comment.size() < length)
        line += "s = \"ab\" + 'cd' + x ";
    line.resize(length - comment.size(), ' ');
    lines[at] = line + comment;
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("A keystroke through the code editor pane (line model, compile request, ruler, recolour, layout, drawing of 50 lines), headless, against plain Pango\n");

    const std::vector<std::string> program10k = benchsupport::programLines(10000);
    const std::vector<std::string> program1k = benchsupport::programLines(1000);
    Samples plain10k, plain1k, plainReturn10k, plainReturn1k, plainBlock;
    const int middle = int(program10k.size()) / 2;
    Samples typical10k = typicalKeystroke(program10k, middle, plain10k);
    report("typical: a character, line 5,000 of 10,000", typical10k, plain10k);
    Samples return10k = returnNearTop(program10k, plainReturn10k);
    report("worst: a Return at line 10 of 10,000", return10k, plainReturn10k);
    Samples block10k = typicalKeystroke(withBlockComment(program10k), middle, plainBlock);
    report("a character with a ### block on screen", block10k, plainBlock);

    // The typical keystroke lands in the middle of line `middle + 25`. A keystroke in the long line
    // takes long enough for fewer rounds to do; the short line gets the same number.
    Samples plainLongLine, plainShortLine;
    Samples longLine = typicalKeystroke(withQuotedLine(program10k, size_t(middle + 25), 100'000), middle, plainLongLine, 3, 30);
    report("a character in a 100,000-character line", longLine, plainLongLine);
    Samples shortLine = typicalKeystroke(withQuotedLine(program10k, size_t(middle + 25), 100), middle, plainShortLine, 3, 30);
    report("a character in a 100-character line", shortLine, plainShortLine);
    std::printf("a line of 100,000 characters with quotes and a \"#\" against one of 100: %.2f (the references' own: %.2f)\n",
                longLine.median() / shortLine.median(), plainLongLine.median() / plainShortLine.median());
    // A quote typed at the start of the long line pairs every quote after it differently: all of
    // the line changes colour, and back when it is taken out.
    Samples plainQuoteAtStart;
    Samples quoteAtStart = keystrokeInMiddleLine(withQuotedLine(program10k, size_t(middle + 25), 100'000), middle, plainQuoteAtStart, true,
                                                 u"\"", 3, 30);
    report("a quote at the start of the 100,000 line", quoteAtStart, plainQuoteAtStart);

    // The short program of the typical case is the long one's 1,000 lines around the middle, from a
    // line at the left margin, so that the same 50 lines are on screen and the two differ in length
    // only. The Return case's lines at the top are the same in both programs already.
    int sliceStart = middle - 500;
    while (sliceStart > 0 && !program10k[size_t(sliceStart)].empty() && program10k[size_t(sliceStart)][0] == '\t')
        --sliceStart;
    const std::vector<std::string> middle1k(program10k.begin() + sliceStart, program10k.begin() + sliceStart + 1000);
    Samples typical1k = typicalKeystroke(middle1k, middle - sliceStart, plain1k);
    report("typical at 1,000 lines", typical1k, plain1k);
    Samples return1k = returnNearTop(program1k, plainReturn1k);
    report("worst at 1,000 lines", return1k, plainReturn1k);
    std::printf("scaling, 10,000 lines against 1,000 with the same lines on screen: a character %.2f, a Return near the top %.2f "
                "(the references' own: %.2f and %.2f)\n",
                typical10k.median() / typical1k.median(), return10k.median() / return1k.median(), plain10k.median() / plain1k.median(),
                plainReturn10k.median() / plainReturn1k.median());
    return 0;
}
