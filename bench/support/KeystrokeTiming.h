#pragma once
// What the keystroke benchmarks share: the program they type into, the plain Pango reference that
// lays out and draws the visible lines from scratch, the sampling that interleaves the two (warmed
// up, one sample of each per round) and the printed report.

#include "platform/foundation/UString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/PangoSupport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace benchsupport {

inline constexpr double kKeystrokeLineHeight = 20;
inline constexpr int kKeystrokeVisibleLines = 50;
inline constexpr double kKeystrokeWidth = 900;
inline constexpr int kKeystrokeWarmUp = 30;
inline constexpr int kKeystrokeSamples = 300;

// A realistic program: classes, functions, nested blocks, comments, strings and blank lines of
// varied lengths, the same for every run.
inline std::vector<std::string> programLines(int count)
{
    std::mt19937 random(7);
    const char* names[] = { "layer", "frame", "scroll", "button", "card", "image", "width", "height", "index", "opacity" };
    auto name = [&] { return std::string(names[random() % std::size(names)]); };
    std::vector<std::string> lines;
    while (int(lines.size()) < count) {
        switch (random() % 9) {
        case 0: lines.push_back("# " + name() + " follows the " + name() + " while the " + name() + " animates"); break;
        case 1: lines.push_back(name() + " = new Layer"); break;
        case 2: lines.push_back("\t" + name() + ": " + std::to_string(random() % 1000)); break;
        case 3: lines.push_back("\t" + name() + ".on Events.Click, (event, layer) ->"); break;
        case 4: lines.push_back("\t\tlayer.animate properties: {" + name() + ": " + std::to_string(random() % 500) + "}, time: 0.3"); break;
        case 5: lines.push_back("\t\tprint \"" + name() + " #{" + name() + ".x} and '" + name() + "'\""); break;
        case 6: lines.push_back(""); break;
        case 7: lines.push_back("for " + name() + ", i in [" + std::to_string(random() % 9) + ".." + std::to_string(10 + random() % 90) + "]"); break;
        default: lines.push_back("\tif " + name() + " > " + std::to_string(random() % 100) + " then " + name() + "() else null"); break;
        }
    }
    return lines;
}

inline std::u16string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return foundation::fromUtf8(text);
}

inline std::vector<std::string> visibleLines(const std::vector<std::string>& lines, int first)
{
    return std::vector<std::string>(lines.begin() + first,
                                    lines.begin() + std::min<size_t>(lines.size(), size_t(first + kKeystrokeVisibleLines)));
}

// Plain Pango: the same lines laid out from scratch and drawn into a surface of the editor's size,
// every time.
struct PangoReference {
    PangoReference(std::vector<std::string> visible, double height)
        : lines(std::move(visible))
        , font(graphics::Font::named("RobotoMono-Regular", 12))
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kKeystrokeWidth), int(height));
    }
    ~PangoReference() { cairo_surface_destroy(surface); }
    PangoReference(const PangoReference&) = delete;
    PangoReference& operator=(const PangoReference&) = delete;
    void run()
    {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        double y = 0;
        for (const std::string& line : lines) {
            PangoLayout* layout = pango_layout_new(graphics::sharedPangoContext());
            pango_layout_set_text(layout, line.data(), int(line.size()));
            pango_layout_set_font_description(layout, font.pangoDescription());
            pango_layout_set_width(layout, int((kKeystrokeWidth - 10) * PANGO_SCALE));
            cairo_move_to(cr, 5, y);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
            y += kKeystrokeLineHeight;
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    std::vector<std::string> lines;
    graphics::Font font;
    cairo_surface_t* surface;
};

inline double seconds(const std::function<void()>& work)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Samples {
    std::vector<double> values;
    double median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double worst() const { return *std::max_element(values.begin(), values.end()); }
};

// Interleaves the keystroke pair (an edit and the edit that takes it back, each drawn) with the
// reference, one sample of each per round; the keystroke sample is half the pair. `Editor` draws
// with draw() and shows its text through view->string(). Slow cases take fewer rounds.
template<typename Editor>
void measure(Editor& editor, PangoReference& reference, const std::function<void()>& edit, const std::function<void()>& restore,
             Samples& keystroke, Samples& plain, int warmUp = kKeystrokeWarmUp, int samples = kKeystrokeSamples)
{
    for (int round = 0; round < warmUp + samples; ++round) {
        double reference_ = seconds([&] { reference.run(); });
        double pair = seconds([&] {
            edit();
            editor.draw();
            restore();
            editor.draw();
        });
        if (round >= warmUp) {
            plain.values.push_back(reference_);
            keystroke.values.push_back(pair / 2);
        }
        benchmark::DoNotOptimize(editor.view->string().size());
    }
}

inline void report(const char* name, const Samples& keystroke, const Samples& plain)
{
    const double ms = keystroke.median() * 1000;
    std::printf("%-44s %7.3f ms (worst %7.3f ms)  reference %7.3f ms  ratio %5.2f  %5.1f%% of a 16.7 ms frame\n", name, ms,
                keystroke.worst() * 1000, plain.median() * 1000, keystroke.median() / plain.median(), ms / 16.7 * 100);
}

} // namespace benchsupport
