#pragma once
// The preview's own view: the container that can fill the screen. Escape leaves full screen; its
// menu actions reload the preview and step or fit the device scale.

#include "platform/appkit/View.h"

#include <memory>

namespace appkit { class Window; }

namespace preview {

class NRVorlenViewController;

class NRFullScreenView : public appkit::View {
public:
    using appkit::View::View;
    ~NRFullScreenView() override;

    // The preview that owns this view; it clears this before it goes.
    NRVorlenViewController* viewController = nullptr;

    // Moves the view into a window of its own that fills the screen, and back where it was.
    void enterFullScreenMode();
    void exitFullScreenMode();
    bool isInFullScreenMode() const { return m_fullScreenWindow != nullptr; }

    void keyDown(const appkit::Event& event) override;
    bool acceptsFirstResponder() const override { return true; }
    void reloadPreview();
    void menuReset();
    void menuSmaller();
    void menuLarger();

    // Raises `view`'s alpha to 1 over `seconds`.
    static void fadeIn(const std::shared_ptr<appkit::View>& view, double seconds);

private:
    std::shared_ptr<appkit::Window> m_fullScreenWindow;
    appkit::View* m_restoreSuperview = nullptr;
    graphics::Rect m_restoreFrame;
    graphics::Size m_restoreSuperviewSize;
};

} // namespace preview
