// The view tree's overhead: a window of 200 labelled buttons drawn in full to an image surface,
// against a plain Cairo and Pango loop that draws the same 200 bezels and centred titles in the
// buttons' font (one layout per title, as a button makes). The two alternate within one run after
// warm-up rounds; prints the typical (median) ratio "timesReference" and the worst
// "worstTimesReference".

#include "platform/appkit/Button.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// The gap surrounds every cell and closes the far edge: 10 * (100 + 4) + 4 gives a window 1044
// wide, and 20 * (30 + 4) + 4 gives 684 high. Both sides take their geometry from these constants,
// so a change here keeps the two drawings comparable.
constexpr int kColumns = 10;
constexpr int kRows = 20;
constexpr double kWidth = 100, kHeight = 30, kGap = 4;
constexpr double kWindowWidth = kColumns * (kWidth + kGap) + kGap;
constexpr double kWindowHeight = kRows * (kHeight + kGap) + kGap;

// Fills row by row, with y measured upwards from the window's bottom edge. Index 13 is column 3 of
// row 1, so its origin is (4 + 3 * 104, 4 + 34) = (316, 38).
graphics::Rect buttonFrame(int index)
{
    int column = index % kColumns, row = index / kColumns;
    return { kGap + column * (kWidth + kGap), kGap + row * (kHeight + kGap), kWidth, kHeight };
}

std::string title(int index)
{
    return "Button " + std::to_string(index + 1);
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    // Each arc draws a line from the current point to its own start, which produces the straight
    // sides. Without a new sub-path, the first arc would also be joined to the point left behind
    // by the previous title's move.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The reference: the same bezels and titles straight through Cairo and Pango, at the 72 dots per
// inch the view tree lays text out at.
struct PlainDrawing {
    PangoContext* pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
    const PangoFontDescription* font = nullptr;
    graphics::Font buttonFont = graphics::Font::systemFont(13);

    PlainDrawing()
    {
        pango_cairo_context_set_resolution(pango, 72);
        // The description is borrowed from buttonFont, which must live as long as this pointer is
        // used; the destructor releases just the Pango context.
        font = buttonFont.pangoDescription();
    }
    ~PlainDrawing() { g_object_unref(pango); }

    void draw(cairo_t* cr)
    {
        // Every timed round brings a new cairo_t, so the long-lived Pango context is matched to
        // its settings again before any layout is made.
        pango_cairo_update_context(cr, pango);
        cairo_set_source_rgb(cr, 0.925, 0.925, 0.925);
        cairo_paint(cr);
        cairo_set_line_width(cr, 1);
        for (int i = 0; i < kColumns * kRows; ++i) {
            graphics::Rect r = buttonFrame(i);
            // Cairo's y runs downwards while the frames count from the bottom. Button 0 has maxY
            // 34, so its top lies at 684 - 34 = 650.
            const double y = kWindowHeight - r.maxY();
            // The half-unit inset puts the one-unit stroke on whole pixels: a left edge at 4
            // becomes a path at 4.5, and the stroke covers 4 to 5.
            roundedRectangle(cr, r.minX() + 0.5, y + 0.5, r.width() - 1, r.height() - 1, 4);
            cairo_set_source_rgb(cr, 1, 1, 1);
            // Keeps the path, so that the stroke below outlines the same shape.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0xB0 / 255.0, 0xB0 / 255.0, 0xB0 / 255.0);
            cairo_stroke(cr);
            PangoLayout* layout = pango_layout_new(pango);
            pango_layout_set_font_description(layout, font);
            // Centring needs a width to centre within, given in Pango units. The text is then
            // placed at the frame's left edge, and only its vertical offset is computed by hand.
            pango_layout_set_width(layout, static_cast<int>(r.width() * PANGO_SCALE));
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            const std::string text = title(i);
            pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
            int width = 0, height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_move_to(cr, r.minX(), y + (r.height() - height) / 2);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        }
    }
};

void BM_ViewTreeOf200ButtonsAgainstPlainDrawing(benchmark::State& state)
{
    appkit::Window window({ 0, 0, kWindowWidth, kWindowHeight }, appkit::WindowStyleTitled);
    for (int i = 0; i < kColumns * kRows; ++i) {
        auto button = std::make_shared<appkit::Button>(buttonFrame(i));
        button->setTitle(title(i));
        window.contentView()->addSubview(button);
    }
    PlainDrawing plain;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWindowWidth), int(kWindowHeight));
    using Clock = std::chrono::steady_clock;
    // Both sides go through this one path on the same surface, so context creation and the flush
    // weigh equally on each. The flush completes pending drawing before the clock is read.
    auto timed = [&](auto&& draw) {
        const auto started = Clock::now();
        cairo_t* cr = cairo_create(surface);
        draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - started).count();
    };
    auto drawTree = [&](cairo_t* cr) {
        // The bottom-left origin and the window height give the tree the same upward y that the
        // plain loop gets by its own flip.
        graphics::Context context(cr, graphics::Context::Origin::BottomLeft, kWindowHeight);
        window.drawInto(context, graphics::Rect { 0, 0, kWindowWidth, kWindowHeight });
    };
    auto drawPlain = [&](cairo_t* cr) { plain.draw(cr); };
    // Fonts, glyph caches and both code paths warm before anything counts.
    for (int i = 0; i < 20; ++i) {
        timed(drawTree);
        timed(drawPlain);
    }
    std::vector<double> ratios;
    std::vector<double> references;
    for (auto _ : state) {
        const double reference = timed(drawPlain);
        const double tree = timed(drawTree);
        // Only the tree's time is reported as the iteration time; the reference shows up through
        // the counters.
        state.SetIterationTime(tree);
        references.push_back(reference);
        ratios.push_back(tree / reference);
    }
    cairo_surface_destroy(surface);
    // Sorting makes the middle element the median and the last one the worst; of 300 ratios, index
    // 150 is the upper of the two middle values. The two lists are sorted separately, so their
    // medians may come from different rounds.
    std::sort(ratios.begin(), ratios.end());
    std::sort(references.begin(), references.end());
    state.counters["timesReference"] = ratios[ratios.size() / 2];
    state.counters["worstTimesReference"] = ratios.back();
    state.counters["referenceMs"] = references[references.size() / 2] * 1000;
}

BENCHMARK(BM_ViewTreeOf200ButtonsAgainstPlainDrawing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
