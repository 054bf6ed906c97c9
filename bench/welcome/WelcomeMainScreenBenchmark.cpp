// The welcome window's main screen with 100 recent projects, built and drawn headless, against a
// plain Cairo and Pango program that draws the same rectangles and texts (panel, sidebar rows with
// their name and folder, title, version, tile captions, column texts). The two are interleaved
// round by round after a warm-up, and the ratio is printed for the typical (median) round and the
// worst one.

#include "platform/foundation/UserDefaults.h"
#include "platform/host/headless/HeadlessHost.h"
#include "welcome/Welcome.h"
#include "welcome/WelcomeControllerConstants.h"
#include "welcome/WelcomeWindow.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRecents = 100;

// Varied projects: names of different lengths, folders inside and outside the home folder.
std::vector<std::filesystem::path> makeRecents()
{
    // The fixed seed gives the same sequence on every run, so results from different runs measure
    // the same names. Each project takes two draws, one for its name and one for its folder. The
    // 14 in the modulo is the number of entries in words and has to change along with it.
    std::mt19937 random(42);
    const char* words[] = { "Onboarding", "Checkout", "Map", "Music player", "Settings", "Feed", "Profile", "Login",
                            "Photo gallery", "Calendar", "Chat", "Weather", "Notes", "Timeline" };
    const char* home = std::getenv("HOME");
    std::vector<std::filesystem::path> recents;
    for (int i = 0; i < kRecents; ++i) {
        // Every third index gets the longer name: 0 ends in " 0 final version", while 1 ends in
        // just " 1". The index also keeps the names distinct when the same word is drawn twice.
        std::string name = std::string(words[random() % 14]) + " " + std::to_string(i) + (i % 3 ? "" : " final version");
        // Indices 0, 4, 8 and so on, 25 of the 100, land outside the home folder.
        std::filesystem::path folder = (i % 4 == 0) ? std::filesystem::path("/srv/projects/team") / words[random() % 14]
                                                    : std::filesystem::path(home ? home : "/home/user") / "Prototypes" / words[random() % 14];
        recents.push_back(folder / (name + ".vorlen"));
    }
    return recents;
}

// The list is built once, with the object, and the reference drawing reads the same member, so
// both sides work on identical paths. Each call hands out a copy.
struct BenchDocuments : welcome::WelcomeDocuments {
    std::vector<std::filesystem::path> recents = makeRecents();
    std::vector<std::filesystem::path> recentDocumentURLs() override { return recents; }
};

// Returns seconds from before the window is made until it is ordered out. The result is computed
// before the locals are destroyed, so releasing the window and the image is not counted.
double buildAndDrawMainScreen()
{
    auto started = std::chrono::steady_clock::now();
    auto window = welcome::WelcomeWindow::make();
    window->orderFront();
    graphics::Image image = host::headless::snapshot(*window);
    (void)image;
    window->orderOut();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void drawText(cairo_t* cr, PangoLayout* layout, const std::string& text, double x, double y, double size)
{
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    // An absolute size is in device units and ignores the font resolution: 12 becomes 12 *
    // PANGO_SCALE.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The layout keeps its own copy of the description, so this one can be freed before the text
    // is drawn.
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.c_str(), -1);
    // Pango puts the layout's top left corner at the current point, so y is the top of the text
    // and not its baseline.
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

double drawReference(const std::vector<std::filesystem::path>& recents)
{
    auto started = std::chrono::steady_clock::now();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 808, 480);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_set_source_rgb(cr, 0x19 / 255.0, 0x19 / 255.0, 0x1B / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    drawText(cr, layout, "Welcome to Vorlen", 150, 41, 32);
    drawText(cr, layout, "Davuve 1.0", 250, 80, 12);
    const char* tiles[] = { "Animate", "Drag", "Scroll", "Page" };
    for (int i = 0; i < 4; ++i) {
        // Tiles start at x = 40, 168, 296 and 424; the last ends at 528, left of the sidebar at
        // 568.
        cairo_rectangle(cr, 40 + 128 * i, 144, 104, 104);
        cairo_fill(cr);
        drawText(cr, layout, tiles[i], 60 + 128 * i, 256, 12);
    }
    drawText(cr, layout, "Learn to Prototype", 40, 334, 14);
    drawText(cr, layout, "Vorlen has extensive guides to help\nyou understand prototyping.", 40, 357, 12);
    drawText(cr, layout, "Become a Member", 295, 334, 14);
    drawText(cr, layout, "Join our growing community of\n11.059 amazing prototypers.", 295, 357, 12);
    // The sidebar shows the rows that fit, as the table does.
    cairo_rectangle(cr, 568, 0, 240, 480);
    cairo_fill(cr);
    // Rows 0 to 10 pass, since 10 * 42 = 420 is below 448 and 11 * 42 = 462 is not: 11 of the 100
    // projects are drawn.
    for (size_t row = 0; row < recents.size() && row * 42 < 448; ++row) {
        // The fill colour is set again for each row because the text below leaves the source dark.
        cairo_set_source_rgb(cr, row == 0 ? 0x28 / 255.0 : 1, row == 0 ? 0xAF / 255.0 : 1, row == 0 ? 0xFA / 255.0 : 1);
        cairo_rectangle(cr, 568, 42.0 * double(row), 240, 42);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.11, 0.11, 0.12);
        drawText(cr, layout, recents[row].filename().string(), 612, 42.0 * double(row) + 5, 12);
        drawText(cr, layout, recents[row].parent_path().string(), 612, 42.0 * double(row) + 22, 10);
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

} // namespace

int main()
{
    // The process id keeps runs at the same time in separate directories.
    std::filesystem::path config = std::filesystem::temp_directory_path() / ("welcome-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    foundation::UserDefaults::standard().setBool(welcome::WelcomeControllerConstants::WelcomeWindowUserContactSucces, true);
    host::headless::install();
    auto documents = std::make_shared<BenchDocuments>();
    welcome::setDocuments(documents);

    // These rounds are thrown away, so that first-use costs such as loading fonts stay out of the
    // figures.
    for (int warm = 0; warm < 5; ++warm) {
        drawReference(documents->recents);
        buildAndDrawMainScreen();
    }
    constexpr int kRounds = 40;
    std::vector<double> ratios;
    double screenTotal = 0, referenceTotal = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Alternate which goes first, so that neither always runs on a warmer cache.
        double screen = 0, reference = 0;
        if (round % 2) {
            reference = drawReference(documents->recents);
            screen = buildAndDrawMainScreen();
        } else {
            screen = buildAndDrawMainScreen();
            reference = drawReference(documents->recents);
        }
        screenTotal += screen;
        referenceTotal += reference;
        ratios.push_back(screen / reference);
    }
    std::sort(ratios.begin(), ratios.end());
    // These are means over all rounds, unlike the median below.
    std::printf("welcome main screen, %d recents, built and drawn: %.2f ms per round; Cairo and Pango reference: %.2f ms\n", kRecents,
                1000 * screenTotal / kRounds, 1000 * referenceTotal / kRounds);
    // With 40 sorted ratios the typical one is index 20, the upper of the two middle values. Above
    // 1 means the screen took longer than the reference.
    std::printf("ratio (screen / reference): typical %.2f, worst %.2f\n", ratios[ratios.size() / 2], ratios.back());
    welcome::setDocuments(nullptr);
    std::filesystem::remove_all(config);
    return 0;
}
