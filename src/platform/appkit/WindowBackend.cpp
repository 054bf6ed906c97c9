#include "platform/appkit/WindowBackend.h"

#include "platform/appkit/Window.h"

namespace appkit {

namespace {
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

} // namespace appkit
