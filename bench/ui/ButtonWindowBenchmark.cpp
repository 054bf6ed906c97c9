// The view tree's overhead: a window of 200 labelled buttons drawn in full to an image surface,
// against a plain Cairo loop that fills the same 200 rectangles. Prints the ratio of the two.

#include "platform/appkit/Button.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Context.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kColumns = 10;
constexpr int kRows = 20;
constexpr double kWidth = 100, kHeight = 30, kGap = 4;
constexpr double kWindowWidth = kColumns * (kWidth + kGap) + kGap;
constexpr double kWindowHeight = kRows * (kHeight + kGap) + kGap;

graphics::Rect buttonFrame(int index)
{
    int column = index % kColumns, row = index / kColumns;
    return { kGap + column * (kWidth + kGap), kGap + row * (kHeight + kGap), kWidth, kHeight };
}

double g_treeSeconds = 0;
double g_plainSeconds = 0;

void BM_ViewTreeOf200Buttons(benchmark::State& state)
{
    appkit::Window window({ 0, 0, kWindowWidth, kWindowHeight }, appkit::WindowStyleTitled);
    for (int i = 0; i < kColumns * kRows; ++i) {
        auto button = std::make_shared<appkit::Button>(buttonFrame(i));
        button->setTitle("Button " + std::to_string(i + 1));
        window.contentView()->addSubview(button);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWindowWidth), int(kWindowHeight));
    auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        {
            graphics::Context context(cr, graphics::Context::Origin::BottomLeft, kWindowHeight);
            window.drawInto(context, graphics::Rect { 0, 0, kWindowWidth, kWindowHeight });
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    g_treeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / double(state.iterations());
    cairo_surface_destroy(surface);
}

void BM_PlainCairoRectangles(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWindowWidth), int(kWindowHeight));
    auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.925, 0.925, 0.925);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (int i = 0; i < kColumns * kRows; ++i) {
            graphics::Rect r = buttonFrame(i);
            cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    g_plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / double(state.iterations());
    cairo_surface_destroy(surface);
}

BENCHMARK(BM_ViewTreeOf200Buttons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCairoRectangles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_plainSeconds > 0 && g_treeSeconds > 0) {
        std::printf("200 labelled buttons through the view tree: %.3f ms; 200 plain Cairo rectangles: %.3f ms; ratio %.1fx\n",
                    g_treeSeconds * 1e3, g_plainSeconds * 1e3, g_treeSeconds / g_plainSeconds);
    }
    return 0;
}
