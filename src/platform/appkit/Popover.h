#pragma once
// A pop-over: a small borderless window of its own that shows a content view next to a rectangle
// of another view (the anchor), on the side asked for when there is room there and on the opposite
// side otherwise. It keeps within the anchor's window when it fits there (else within the screen),
// sliding along the anchor's side. A transient pop-over closes when the user clicks outside it (its window
// stops being key) or presses Escape; any pop-over closes through `close`. Hosts show its window
// as a transient child of the anchor's window.

#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"

#include <memory>

namespace appkit {

class Popover;

enum class PopoverBehavior { ApplicationDefined, Transient };
// The side of the anchor rectangle the pop-over shows at, in the anchor view's coordinates (the
// maximum-Y edge is the top of an unflipped view and the bottom of a flipped one).
enum class RectEdge { MinX, MinY, MaxX, MaxY };

class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    virtual void popoverDidShow(Popover&) {}
    virtual void popoverDidClose(Popover&) {}
};

class Popover {
public:
    // Points between the anchor rectangle and the pop-over.
    static constexpr double kAnchorGap = 4;

    Popover();
    ~Popover();
    Popover(const Popover&) = delete;
    Popover& operator=(const Popover&) = delete;

    View* contentView() const { return m_contentView.get(); }
    void setContentView(std::shared_ptr<View> view);
    // The content view's size when none is set: its frame's size.
    graphics::Size contentSize() const;
    void setContentSize(graphics::Size size) { m_contentSize = size; }
    PopoverBehavior behavior() const { return m_behavior; }
    void setBehavior(PopoverBehavior behavior) { m_behavior = behavior; }

    std::shared_ptr<PopoverDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PopoverDelegate> delegate) { m_delegate = std::move(delegate); }

    // Shows the pop-over at `edge` of `rect` (in `view`'s coordinates), or moves it there when it
    // is shown already, and makes it key. Nothing happens when `view` is in no window.
    void showRelativeToRect(const graphics::Rect& rect, View& view, RectEdge edge);
    void close();
    bool isShown() const { return m_window != nullptr; }
    // The window the pop-over shows in while it is shown.
    Window* window() const;
    // The edge it was last shown at, after any move to the opposite side.
    RectEdge shownEdge() const { return m_shownEdge; }

private:
    class PopoverWindow;
    class WindowWatcher;
    graphics::Rect placement(const graphics::Rect& anchorOnScreen, RectEdge edge, const graphics::Rect& anchorWindowFrame) const;

    std::shared_ptr<View> m_contentView;
    graphics::Size m_contentSize;
    PopoverBehavior m_behavior = PopoverBehavior::ApplicationDefined;
    std::weak_ptr<PopoverDelegate> m_delegate;
    std::shared_ptr<PopoverWindow> m_window;
    std::shared_ptr<WindowWatcher> m_watcher;
    RectEdge m_shownEdge = RectEdge::MaxY;
};

} // namespace appkit
