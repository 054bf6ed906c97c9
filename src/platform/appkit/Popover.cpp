#include "platform/appkit/Popover.h"

#include "platform/dispatch/Queue.h"

#include <algorithm>

namespace appkit {

using graphics::Point;
using graphics::Rect;
using graphics::Size;

// The pop-over's own window: borderless but able to take keys, and closing its pop-over on Escape.
class Popover::PopoverWindow : public Window {
public:
    PopoverWindow(Rect frame, Popover* popover)
        : Window(frame, WindowStyleBorderless)
        , owner(popover)
    {
    }
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
    void keyDown(const Event& event) override
    {
        if (event.keyCode == KeyCode::Escape && owner) {
            owner->close();
            return;
        }
        Window::keyDown(event);
    }

    Popover* owner; // cleared by the pop-over when it lets the window go
    std::weak_ptr<Responder> parent;
};

// Closes a transient pop-over when its window stops being key: a click elsewhere, in the anchor's
// window or in another application.
class Popover::WindowWatcher : public WindowDelegate {
public:
    explicit WindowWatcher(Popover* popover) : owner(popover) {}
    void windowDidResignKey(Window&) override
    {
        if (owner && owner->m_behavior == PopoverBehavior::Transient)
            owner->close();
    }
    Popover* owner; // cleared when the pop-over closes
};

Popover::Popover() = default;

Window* Popover::window() const { return m_window.get(); }

Popover::~Popover() { close(); }

void Popover::setContentView(std::shared_ptr<View> view)
{
    m_contentView = std::move(view);
    if (m_window)
        m_window->setContentView(m_contentView);
}

Size Popover::contentSize() const
{
    if (!m_contentSize.isEmpty() || !m_contentView)
        return m_contentSize;
    return m_contentView->frame().size;
}

Rect Popover::placement(const Rect& anchor, RectEdge edge, const Rect& anchorWindowFrame) const
{
    Size size = contentSize();
    Rect screen = mainScreenFrame();
    // The area it keeps to: the anchor's window where the pop-over fits in it, as a toolkit's
    // pop-overs stay within their window; else the screen.
    bool fitsInWindow = !anchorWindowFrame.isEmpty() && size.width <= anchorWindowFrame.width() && size.height <= anchorWindowFrame.height();
    Rect area = fitsInWindow ? anchorWindowFrame : screen;
    auto placeAt = [&](RectEdge side) -> Rect {
        switch (side) {
        case RectEdge::MaxY: return { anchor.midX() - size.width / 2, anchor.maxY() + kAnchorGap, size.width, size.height };
        case RectEdge::MinY: return { anchor.midX() - size.width / 2, anchor.minY() - kAnchorGap - size.height, size.width, size.height };
        case RectEdge::MaxX: return { anchor.maxX() + kAnchorGap, anchor.midY() - size.height / 2, size.width, size.height };
        case RectEdge::MinX: return { anchor.minX() - kAnchorGap - size.width, anchor.midY() - size.height / 2, size.width, size.height };
        }
        return {};
    };
    // Whether the side away from the anchor has room: the sliding below keeps the other axis in.
    auto hasRoom = [&](const Rect& frame, RectEdge side) {
        if (area.isEmpty())
            return true;
        if (side == RectEdge::MaxY || side == RectEdge::MinY)
            return frame.minY() >= area.minY() && frame.maxY() <= area.maxY();
        return frame.minX() >= area.minX() && frame.maxX() <= area.maxX();
    };
    Rect frame = placeAt(edge);
    if (!hasRoom(frame, edge)) {
        RectEdge opposite = edge == RectEdge::MaxY ? RectEdge::MinY : edge == RectEdge::MinY ? RectEdge::MaxY : edge == RectEdge::MaxX ? RectEdge::MinX : RectEdge::MaxX;
        Rect other = placeAt(opposite);
        if (hasRoom(other, opposite))
            frame = other;
    }
    // Slid along the anchor's side to stay in the area, and in any case on the screen.
    for (const Rect& bounds : { area, screen }) {
        if (bounds.isEmpty())
            continue;
        frame.origin.x = std::clamp(frame.origin.x, bounds.minX(), std::max(bounds.minX(), bounds.maxX() - size.width));
        frame.origin.y = std::clamp(frame.origin.y, bounds.minY(), std::max(bounds.minY(), bounds.maxY() - size.height));
    }
    return frame;
}

void Popover::showRelativeToRect(const Rect& rect, View& view, RectEdge edge)
{
    Window* anchorWindow = view.window();
    if (!anchorWindow)
        return;
    // The edge asked for is the view's; on the screen, y grows upward.
    bool viewRunsUp = view.transformToWindow().d > 0;
    RectEdge screenEdge = edge;
    if (!viewRunsUp && (edge == RectEdge::MaxY || edge == RectEdge::MinY))
        screenEdge = edge == RectEdge::MaxY ? RectEdge::MinY : RectEdge::MaxY;
    Rect inWindow = view.convertRectToView(rect, nullptr);
    Rect onScreen = inWindow.offsetBy(anchorWindow->frame().minX(), anchorWindow->frame().minY());
    Rect frame = placement(onScreen, screenEdge, anchorWindow->frame());

    // Which side it ended on, in the view's terms.
    bool above = frame.minY() >= onScreen.maxY();
    bool below = frame.maxY() <= onScreen.minY();
    bool right = frame.minX() >= onScreen.maxX();
    if (screenEdge == RectEdge::MaxY || screenEdge == RectEdge::MinY) {
        RectEdge onScreenSide = above ? RectEdge::MaxY : below ? RectEdge::MinY : screenEdge;
        m_shownEdge = viewRunsUp ? onScreenSide : (onScreenSide == RectEdge::MaxY ? RectEdge::MinY : RectEdge::MaxY);
    } else {
        m_shownEdge = right ? RectEdge::MaxX : RectEdge::MinX;
    }

    bool wasShown = isShown();
    if (!m_window) {
        m_window = std::make_shared<PopoverWindow>(frame, this);
        m_window->parent = anchorWindow->weakReference();
        m_watcher = std::make_shared<WindowWatcher>(this);
        m_window->setDelegate(m_watcher);
        if (m_window->backend())
            m_window->backend()->setTransientParent(anchorWindow);
        if (m_contentView)
            m_window->setContentView(m_contentView);
    } else {
        m_window->setFrame(frame);
    }
    m_window->makeKeyAndOrderFront();
    if (!wasShown) {
        if (auto delegate = m_delegate.lock())
            delegate->popoverDidShow(*this);
    }
}

void Popover::close()
{
    if (!m_window)
        return;
    std::shared_ptr<PopoverWindow> window = std::move(m_window);
    std::shared_ptr<WindowWatcher> watcher = std::move(m_watcher);
    window->owner = nullptr;
    watcher->owner = nullptr;
    window->setDelegate({});
    bool wasKey = window->isKeyWindow();
    window->orderOut();
    window->setContentView(nullptr);
    // The key status goes back to the window the pop-over was shown from.
    if (auto parent = window->parent.lock(); parent && wasKey)
        static_cast<Window*>(parent.get())->makeKeyWindow();
    // The window may be the one whose handler is running now (Escape, a lost focus): it goes once
    // that handler has returned.
    dispatch::mainQueue().async([window, watcher] {});
    if (auto delegate = m_delegate.lock())
        delegate->popoverDidClose(*this);
}

} // namespace appkit
