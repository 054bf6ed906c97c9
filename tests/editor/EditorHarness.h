#pragma once
// A code view (or a whole editor pane) in a headless window, with user defaults kept in a scratch
// file so no test reads or writes the user's own preferences, and pixel helpers for what it drew.

#include "editor/NRCodeEditViewController.h"
#include "editor/QKCodeView.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/ColorExtras.h"
#include "platform/host/headless/HeadlessHost.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace editor::testing {

inline foundation::Range R(int64_t location, int64_t length) { return { foundation::Utf16Offset(location), foundation::Utf16Offset(length) }; }

// A scratch folder removed at the end.
struct ScratchFolder {
    ScratchFolder()
    {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() / ("vorlen-editor-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

struct ScratchDefaults {
    ScratchFolder folder;
    foundation::UserDefaults defaults { folder.path / "UserDefaults.json" };
};

// A code view filling a headless window of `size`.
struct CodeViewHarness {
    explicit CodeViewHarness(graphics::Size size = { 500, 400 })
        : window(graphics::Rect { 0, 0, size.width, size.height }, appkit::WindowStyleTitled)
    {
        codeView = QKCodeView::make(graphics::Rect { 0, 0, size.width, size.height }, scratch.defaults);
        window.contentView()->addSubview(codeView);
    }
    QKCodeTextView& text() { return *codeView->textView(); }
    void show()
    {
        window.makeKeyAndOrderFront();
        window.makeFirstResponder(codeView->textView());
    }
    // The text view's rectangle of `range` in window coordinates (origin bottom-left).
    graphics::Rect windowRect(foundation::Range range)
    {
        return text().convertRectToView(text().rectForRange(range), nullptr);
    }

    ScratchDefaults scratch;
    appkit::Window window;
    std::shared_ptr<QKCodeView> codeView;
};

inline graphics::Color hex(const char* text) { return graphics::colorWithHexColorString(text); }

inline bool near(const graphics::Color& a, const graphics::Color& b, double tolerance = 3.0 / 255)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance && std::abs(a.blue - b.blue) <= tolerance;
}

// Whether `pixel` is `color` drawn over `background` with a coverage of at least `minimumCoverage`
// (antialiased text rarely covers a pixel whole): one coverage must explain every channel.
inline bool covers(const graphics::Color& pixel, const graphics::Color& color, const graphics::Color& background, double minimumCoverage = 0.6)
{
    const double channels[3][3] = { { pixel.red, color.red, background.red }, { pixel.green, color.green, background.green }, { pixel.blue, color.blue, background.blue } };
    double coverage = -1;
    for (const auto& channel : channels) {
        const double span = channel[1] - channel[2];
        if (std::abs(span) < 40.0 / 255)
            continue;
        const double alpha = (channel[0] - channel[2]) / span;
        if (coverage < 0)
            coverage = alpha;
        else if (std::abs(alpha - coverage) > 0.12)
            return false;
    }
    if (coverage < 0)
        return near(pixel, color);
    for (const auto& channel : channels) // channels too close to tell apart must still agree
        if (std::abs(channel[1] - channel[2]) < 40.0 / 255 && std::abs(channel[0] - (channel[2] + coverage * (channel[1] - channel[2]))) > 12.0 / 255)
            return false;
    return coverage >= minimumCoverage && coverage <= 1.05;
}

inline const graphics::Color& editorBackground()
{
    static const graphics::Color color = graphics::Color::fromBytes(0x19, 0x19, 0x1B);
    return color;
}

// How many pixels inside `rect` (window coordinates, origin bottom-left) show `color` over the
// editor's background.
inline int pixelsOfColor(appkit::Window& window, const graphics::Rect& rect, const graphics::Color& color,
                         const graphics::Color& background = editorBackground())
{
    const graphics::Image shot = host::headless::snapshot(window);
    const double height = window.contentView()->frame().height();
    int count = 0;
    for (int x = int(std::floor(rect.minX())); x < int(std::ceil(rect.maxX())); ++x)
        for (int y = int(std::floor(height - rect.maxY())); y < int(std::ceil(height - rect.minY())); ++y)
            if (covers(shot.pixelAt(x, y), color, background))
                ++count;
    return count;
}

// The bounding box (pixel rows and columns from the window's top-left) of the pixels of `color`.
struct PixelBox {
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    int width() const { return maxX < 0 ? 0 : maxX - minX + 1; }
    int height() const { return maxY < 0 ? 0 : maxY - minY + 1; }
};

inline PixelBox boxOfColor(appkit::Window& window, const graphics::Color& color)
{
    PixelBox box;
    const graphics::Image shot = host::headless::snapshot(window);
    const graphics::Size size = window.contentView()->frame().size;
    for (int x = 0; x < int(size.width); ++x)
        for (int y = 0; y < int(size.height); ++y)
            if (near(shot.pixelAt(x, y), color, 1.5 / 255)) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

} // namespace editor::testing
