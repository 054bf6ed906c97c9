/*
 * Moves the preview's view between its pane and a window of its own that fills the screen.
 * Entering remembers the superview, the frame and the superview's size; leaving uses them to put
 * the view back, adjusted to what the pane measures by then. The window pointer doubles as the
 * mode flag, so repeated calls to enter or leave do nothing. The menu actions pass straight to the
 * owning preview and do nothing once it has cleared its pointer.
 */
#include "preview/NRFullScreenView.h"

#include "preview/NRVorlenViewController.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/Window.h"
#include "platform/dispatch/Queue.h"

#include <algorithm>

namespace preview {

NRFullScreenView::~NRFullScreenView()
{
    if (m_fullScreenWindow)
        m_fullScreenWindow->close();
}

void NRFullScreenView::enterFullScreenMode()
{
    // A second entry would overwrite the remembered place with that of the full-screen window.
    if (m_fullScreenWindow)
        return;
    std::shared_ptr<appkit::View> self = std::static_pointer_cast<appkit::View>(shared_from_this());
    // Read before the view is taken out of its superview, while these values still describe the
    // pane.
    m_restoreSuperview = superview();
    m_restoreFrame = frame();
    m_restoreSuperviewSize = m_restoreSuperview ? m_restoreSuperview->bounds().size : graphics::Size {};
    const graphics::Rect screen = appkit::mainScreenFrame();
    m_fullScreenWindow = std::make_shared<appkit::Window>(screen, appkit::WindowStyleTitled | appkit::WindowStyleResizable);
    removeFromSuperview();
    m_fullScreenWindow->setContentView(self);
    // Escape leaves also while the page (a native web view) has the keyboard focus.
    std::weak_ptr<appkit::View> weakSelf = self;
    // The view owns the window and the window stores this handler, so capturing the view strongly
    // would close an ownership cycle.
    m_fullScreenWindow->keyDownInNativeWidget = [weakSelf](const appkit::Event& event) {
        if (event.keyCode != appkit::KeyCode::Escape)
            return false;
        // Leaving closes the window whose key this is: it is done once the key has been handled.
        dispatch::mainQueue().async([weakSelf] {
            if (auto view = std::static_pointer_cast<NRFullScreenView>(weakSelf.lock()))
                view->exitFullScreenMode();
        });
        return true;
    };
    m_fullScreenWindow->setFullScreen(true);
    m_fullScreenWindow->makeKeyAndOrderFront();
    m_fullScreenWindow->makeFirstResponder(this);
}

void NRFullScreenView::exitFullScreenMode()
{
    if (!m_fullScreenWindow)
        return;
    // Keeps the view alive while the window lets go of it and until the pane has it again.
    std::shared_ptr<appkit::View> self = std::static_pointer_cast<appkit::View>(shared_from_this());
    // Moving the pointer out ends full-screen mode at once, so a nested call during the teardown
    // returns early.
    std::shared_ptr<appkit::Window> window = std::move(m_fullScreenWindow);
    window->keyDownInNativeWidget = nullptr;
    window->setFullScreen(false);
    window->setContentView(std::make_shared<appkit::View>());
    window->orderOut();
    window->close();
    // Back in the pane at the pane's size now: the window may have been resized meanwhile, which
    // resized the pane but not this view, which was elsewhere.
    graphics::Rect restored = m_restoreFrame;
    if (m_restoreSuperview) {
        const graphics::Size now = m_restoreSuperview->bounds().size;
        // The view takes on the pane's whole change in width: 600 wide in a pane of 800 that is
        // now 1000 gives 600 + 1000 - 800 = 800. A pane shrunk to 100 would give -100, which is
        // raised to 0.
        if (autoresizingMask() & appkit::ViewWidthSizable)
            restored.size.width = std::max(0.0, restored.size.width + now.width - m_restoreSuperviewSize.width);
        if (autoresizingMask() & appkit::ViewHeightSizable)
            restored.size.height = std::max(0.0, restored.size.height + now.height - m_restoreSuperviewSize.height);
    }
    setFrame(restored);
    if (m_restoreSuperview)
        m_restoreSuperview->addSubview(self);
    m_restoreSuperview = nullptr;
    // The preview's controls and keys are in the project window again.
    if (appkit::Window* home = this->window())
        home->makeKeyAndOrderFront();
}

void NRFullScreenView::keyDown(const appkit::Event& event)
{
    if (event.keyCode == appkit::KeyCode::Escape && isInFullScreenMode()) {
        exitFullScreenMode();
        return;
    }
    appkit::View::keyDown(event);
}

void NRFullScreenView::reloadPreview()
{
    if (viewController)
        viewController->reload();
}

void NRFullScreenView::menuReset()
{
    if (viewController)
        viewController->fitDeviceScale();
}

void NRFullScreenView::menuSmaller()
{
    if (viewController)
        viewController->decreaseDeviceScale();
}

void NRFullScreenView::menuLarger()
{
    if (viewController)
        viewController->increaseDeviceScale();
}

void NRFullScreenView::fadeIn(const std::shared_ptr<appkit::View>& view, double seconds)
{
    constexpr int kSteps = 10;
    std::weak_ptr<appkit::View> weak = view;
    // All steps are scheduled at once: over 0.5 seconds they fall 0.05 apart and raise the alpha
    // by 0.1 each. Taking the maximum means a step never dims a view that is already more opaque,
    // and a view destroyed meanwhile is skipped.
    for (int step = 1; step <= kSteps; ++step)
        dispatch::after(dispatch::Seconds(seconds * step / kSteps), [weak, step] {
            if (auto target = weak.lock())
                target->setAlphaValue(std::max(target->alphaValue(), double(step) / kSteps));
        });
}

} // namespace preview
