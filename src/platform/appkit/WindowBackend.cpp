/*
 * Holds the process-wide backend factory and screen areas, which a host replaces through the
 * setters. A new factory affects only later makeWindowBackend calls; backends already handed out
 * stay as they are.
 */
#include "platform/appkit/WindowBackend.h"

#include "platform/appkit/Window.h"

namespace appkit {

namespace {
// A function-local static is built on first call, so a setter run during another file's static
// initialisation still finds it constructed.
WindowBackendFactory& factorySlot()
{
    static WindowBackendFactory factory;
    return factory;
}

graphics::Rect& screenSlot()
{
    static graphics::Rect frame { 0, 0, 1440, 900 };
    return frame;
}

std::vector<graphics::Rect>& otherScreensSlot()
{
    static std::vector<graphics::Rect> frames;
    return frames;
}

// Without a host, windows live only in memory; the headless host reads them from there.
class MemoryBackend : public WindowBackend {
public:
    void show() override {}
    void hide() override {}
    void frameChanged() override {}
    void invalidate(const graphics::Rect&) override {}
};
} // namespace

void setWindowBackendFactory(WindowBackendFactory factory) { factorySlot() = std::move(factory); }

std::unique_ptr<WindowBackend> makeWindowBackend(Window& window)
{
    if (factorySlot())
        return factorySlot()(window);
    return std::make_unique<MemoryBackend>();
}

graphics::Rect mainScreenFrame() { return screenSlot(); }
void setMainScreenFrame(const graphics::Rect& frame) { screenSlot() = frame; }

std::vector<graphics::Rect> otherScreenFrames() { return otherScreensSlot(); }
void setOtherScreenFrames(std::vector<graphics::Rect> frames) { otherScreensSlot() = std::move(frames); }

graphics::Rect screenFrameHolding(const graphics::Rect& frame)
{
    std::vector<graphics::Rect> screens { mainScreenFrame() };
    for (const graphics::Rect& other : otherScreensSlot())
        screens.push_back(other);
    const graphics::Point centre { frame.midX(), frame.midY() };
    for (const graphics::Rect& screen : screens) {
        if (screen.contains(centre))
            return screen;
    }
    // The main screen comes first in the list, so it is the answer when nothing overlaps. With
    // screens 0,0,1440,900 and 1440,0,1000,900, a frame 1400,850,300,200 has its centre at
    // 1550,950, above both; the overlaps are 40x50 and 260x50, so the second wins.
    const graphics::Rect* best = &screens.front();
    double bestArea = 0;
    for (const graphics::Rect& screen : screens) {
        const graphics::Rect shared = screen.intersection(frame);
        const double area = shared.isEmpty() ? 0 : shared.width() * shared.height();
        // Strictly greater, so equal overlaps keep the earlier screen.
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    return *best;
}

} // namespace appkit
