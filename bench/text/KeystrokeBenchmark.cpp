// One keystroke in a long program, as the text view handles it: the change through the text
// view's edit path (storage, layout manager, undo), the relayout of what changed and the drawing
// of the 50 visible lines into an image surface, headless. The reference is plain Pango: layouts
// of the same 50 lines built from scratch and drawn into the same surface, measured in the same
// run, warmed up and interleaved sample by sample with what it is compared to.
//
// Printed per case: the median and the worst sample in milliseconds, the median's ratio to the
// reference's median, and its share of a 16.7 ms frame. Cases:
//   - typical: a character typed and then deleted in the middle of line 5,000 of 10,000, with
//     lines 5,000 to 5,050 on screen;
//   - worst: a Return (and the Backspace that joins the lines again) near the top, line 10, with
//     the top of the program on screen: every paragraph below moves;
//   - scaling: the typical keystroke at 1,000 lines against 10,000 lines (ratio of medians).
// Benchmarks never fail on a time.

#include "bench/support/KeystrokeTiming.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Context.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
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
constexpr double kHeight = kVisibleLines * kLineHeight;

class FlippedView : public appkit::View {
public:
    using appkit::View::View;
    bool isFlipped() const override { return true; }
};

// A window showing lines [firstLine, firstLine + 50) of a text view holding `lineCount` lines.
struct Editor {
    Editor(const std::vector<std::string>& lines, int firstLine)
        : window({ 0, 0, kWidth, kHeight }, appkit::WindowStyleTitled)
    {
        auto container = std::make_shared<FlippedView>(graphics::Rect { 0, 0, kWidth, kHeight });
        view = std::make_shared<appkit::TextView>(graphics::Rect { 0, -firstLine * kLineHeight, kWidth, kHeight });
        view->setFont(graphics::Font::named("RobotoMono-Regular", 12));
        view->setDefaultParagraphStyle(graphics::ParagraphStyle { graphics::TextAlignment::Left, 16, 16, 4 });
        view->setString(benchsupport::joined(lines));
        container->addSubview(view);
        window.contentView()->addSubview(container);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), int(kHeight));
        draw();
    }
    ~Editor() { cairo_surface_destroy(surface); }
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
    Utf16Offset startOfLine(int line)
    {
        Range range;
        view->layoutManager().lineFragmentRectForGlyphAtIndex(Utf16Offset(0), &range);
        Utf16Offset at(0);
        for (int i = 0; i < line; ++i) {
            view->layoutManager().lineFragmentRectForGlyphAtIndex(at, &range);
            at = range.end();
        }
        return at;
    }

    appkit::Window window;
    std::shared_ptr<appkit::TextView> view;
    cairo_surface_t* surface;
};

Samples typicalKeystroke(int lineCount, Samples& plain)
{
    std::vector<std::string> lines = benchsupport::programLines(lineCount);
    const int first = lineCount / 2;
    Editor editor(lines, first);
    PangoReference reference(benchsupport::visibleLines(lines, first), kHeight);
    const Utf16Offset at = editor.startOfLine(first + 25) + Utf16Offset(int64_t(lines[size_t(first + 25)].size() / 2));
    Samples keystroke;
    measure(
        editor, reference,
        [&] {
            editor.view->setSelectedRange(Range { at, Utf16Offset(0) });
            editor.view->insertText(foundation::UString(u"x"));
        },
        [&] { editor.view->deleteBackward(); }, keystroke, plain);
    return keystroke;
}

Samples returnNearTop(int lineCount, Samples& plain)
{
    std::vector<std::string> lines = benchsupport::programLines(lineCount);
    Editor editor(lines, 0);
    PangoReference reference(benchsupport::visibleLines(lines, 0), kHeight);
    const Utf16Offset at = editor.startOfLine(10) + Utf16Offset(2);
    Samples keystroke;
    measure(
        editor, reference,
        [&] {
            editor.view->setSelectedRange(Range { at, Utf16Offset(0) });
            editor.view->insertNewline();
        },
        [&] { editor.view->deleteBackward(); }, keystroke, plain);
    return keystroke;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("A keystroke through the text view, laid out and drawn headless (50 visible lines), against plain Pango\n");

    Samples plain10k, plain1k;
    Samples typical10k = typicalKeystroke(10000, plain10k);
    report("typical: a character, line 5,000 of 10,000", typical10k, plain10k);

    Samples plainReturn10k, plainReturn1k;
    Samples return10k = returnNearTop(10000, plainReturn10k);
    report("worst: a Return at line 10 of 10,000", return10k, plainReturn10k);

    Samples typical1k = typicalKeystroke(1000, plain1k);
    report("typical at 1,000 lines", typical1k, plain1k);
    Samples return1k = returnNearTop(1000, plainReturn1k);
    report("worst at 1,000 lines", return1k, plainReturn1k);
    std::printf("scaling, 10,000 lines against 1,000: a character %.2f, a Return near the top %.2f (the reference's own: %.2f)\n",
                typical10k.median() / typical1k.median(), return10k.median() / return1k.median(), plain10k.median() / plain1k.median());
    return 0;
}
