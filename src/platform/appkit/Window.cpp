#include "platform/appkit/Window.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/FieldEditor.h"
#include "platform/foundation/Assertions.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace appkit {

using graphics::Point;
using graphics::Rect;

Window::Window(Rect contentRect, uint32_t styleMask)
    : m_frame(contentRect)
    , m_styleMask(styleMask)
{
    VD_ASSERT_MAIN_THREAD();
    Application::shared().windowCreated(this);
    m_backend = makeWindowBackend(*this);
    setContentView(std::make_shared<View>(Rect { 0, 0, contentRect.width(), contentRect.height() }));
}

Window::~Window()
{
    VD_ASSERT_MAIN_THREAD();
    // The first responder may be a field editing with this window's field editor: let it go first.
    if (firstResponder())
        makeFirstResponder(nullptr);
    if (firstResponder()) // it refused, but the window is going away regardless
        firstResponder()->resignFirstResponder();
    if (m_sheetParent && m_sheetParent->m_attachedSheet == this)
        m_sheetParent->m_attachedSheet = nullptr;
    if (m_attachedSheet && m_attachedSheet->m_sheetParent == this)
        m_attachedSheet->m_sheetParent = nullptr;
    if (m_parentWindow)
        m_parentWindow->removeChildWindow(*this);
    for (Window* child : std::exchange(m_childWindows, {})) {
        child->m_parentWindow = nullptr;
        if (child->m_backend)
            child->m_backend->levelOrParentChanged();
    }
    if (m_contentView) {
        m_contentView->setNextResponder(nullptr);
        m_contentView->setWindowRecursively(nullptr);
    }
    m_backend.reset();
    Application::shared().windowDestroyed(this);
}

void Window::setContentView(std::shared_ptr<View> view)
{
    VD_ASSERT_MAIN_THREAD();
    if (m_contentView) {
        viewWillLeaveWindow(m_contentView.get());
        m_contentView->setNextResponder(nullptr);
        m_contentView->setWindowRecursively(nullptr);
    }
    m_contentView = std::move(view);
    if (!m_contentView)
        return;
    // The content view always fills the content area.
    m_contentView->removeFromSuperview();
    m_contentView->setFrame({ 0, 0, m_frame.width(), m_frame.height() });
    m_contentView->setNextResponder(this);
    m_contentView->setWindowRecursively(this);
    invalidateRect({ 0, 0, m_frame.width(), m_frame.height() });
}

void Window::setFrame(const Rect& frame, bool display)
{
    VD_ASSERT_MAIN_THREAD();
    bool resized = frame.size != m_frame.size;
    Point moved = frame.origin - m_frame.origin;
    m_frame = frame;
    // Children keep their place relative to this window.
    if (moved != Point {}) {
        for (Window* child : m_childWindows)
            child->setFrameOrigin(child->m_frame.origin + moved);
    }
    if (resized && m_contentView)
        m_contentView->setFrameSize(frame.size);
    if (resized && m_topOverlayView)
        m_topOverlayView->setFrameSize(frame.size);
    if (m_backend)
        m_backend->frameChanged();
    if (resized && display)
        invalidateRect({ 0, 0, frame.width(), frame.height() });
}

void Window::setFrameOrigin(Point origin) { setFrame({ origin, m_frame.size }); }

Rect Window::convertRectToScreen(const Rect& windowRect) const { return { windowRect.origin + m_frame.origin, windowRect.size }; }

Point Window::convertPointToScreen(Point windowPoint) const { return windowPoint + m_frame.origin; }

void Window::setLevel(WindowLevel level)
{
    if (level == m_level)
        return;
    m_level = level;
    if (m_backend)
        m_backend->levelOrParentChanged();
}

void Window::addChildWindow(Window& child)
{
    VD_ASSERT_MAIN_THREAD();
    if (&child == this || child.m_parentWindow == this)
        return;
    // A window cannot hang below its own child.
    for (Window* ancestor = m_parentWindow; ancestor; ancestor = ancestor->m_parentWindow) {
        if (ancestor == &child)
            return;
    }
    if (child.m_parentWindow)
        child.m_parentWindow->removeChildWindow(child);
    child.m_parentWindow = this;
    m_childWindows.push_back(&child);
    if (child.m_backend)
        child.m_backend->levelOrParentChanged();
}

void Window::removeChildWindow(Window& child)
{
    VD_ASSERT_MAIN_THREAD();
    auto found = std::find(m_childWindows.begin(), m_childWindows.end(), &child);
    if (found == m_childWindows.end())
        return;
    m_childWindows.erase(found);
    child.m_parentWindow = nullptr;
    if (child.m_backend)
        child.m_backend->levelOrParentChanged();
}

void Window::center()
{
    // On the screen the window is on, so a window on a second screen stays there.
    Rect screen = screenFrameHolding(m_frame);
    // Horizontally centred, and a little above the middle, as the platform places windows.
    double x = screen.minX() + (screen.width() - m_frame.width()) / 2;
    double y = screen.minY() + (screen.height() - m_frame.height()) * 2 / 3;
    setFrameOrigin({ std::round(x), std::round(y) });
}

void Window::setStyleMask(uint32_t mask)
{
    m_styleMask = mask;
    if (m_backend)
        m_backend->styleChanged();
}

void Window::setTitle(std::string title)
{
    m_title = std::move(title);
    if (m_backend)
        m_backend->titleChanged();
}

void Window::setTitlebarAppearsTransparent(bool transparent)
{
    m_titlebarAppearsTransparent = transparent;
    if (m_backend)
        m_backend->styleChanged();
}

void Window::setTitleVisibility(WindowTitleVisibility visibility)
{
    m_titleVisibility = visibility;
    if (m_backend)
        m_backend->titleChanged();
}

void Window::setFullScreen(bool fullScreen)
{
    m_fullScreen = fullScreen;
    if (m_backend)
        m_backend->setFullScreen(fullScreen);
}

void Window::setFileDropTarget(std::weak_ptr<FileDropTarget> target)
{
    m_fileDropTarget = std::move(target);
    if (m_backend)
        m_backend->fileDropTargetChanged();
}

void Window::setTopOverlayView(std::shared_ptr<View> view)
{
    m_topOverlayView = std::move(view);
    if (m_topOverlayView)
        m_topOverlayView->setFrame({ 0, 0, m_frame.width(), m_frame.height() });
    if (m_backend)
        m_backend->topOverlayChanged();
    invalidateRect({ 0, 0, m_frame.width(), m_frame.height() });
}

void Window::drawTopOverlayInto(graphics::Context& context, const Rect& rect)
{
    if (!m_topOverlayView || m_topOverlayView->isHidden() || rect.isEmpty())
        return;
    context.saveGState();
    context.clipToRect(rect);
    m_topOverlayView->displayInWindowContext(context, rect);
    context.restoreGState();
}

void Window::setBackgroundColor(graphics::Color color)
{
    m_backgroundColor = color;
    if (m_backend)
        m_backend->styleChanged();
    invalidateRect({ 0, 0, m_frame.width(), m_frame.height() });
}

void Window::setOpaque(bool opaque)
{
    m_opaque = opaque;
    if (m_backend)
        m_backend->styleChanged();
}

void Window::makeKeyAndOrderFront()
{
    orderFront();
    makeKeyWindow();
    if (canBecomeMainWindow())
        makeMainWindow();
}

void Window::orderFront()
{
    VD_ASSERT_MAIN_THREAD();
    if (m_visible)
        return;
    m_visible = true;
    if (m_backend)
        m_backend->show();
    invalidateRect({ 0, 0, m_frame.width(), m_frame.height() });
}

void Window::orderOut()
{
    VD_ASSERT_MAIN_THREAD();
    if (!m_visible)
        return;
    m_visible = false;
    if (m_backend)
        m_backend->hide();
    Application& app = Application::shared();
    if (app.keyWindow() == this)
        app.setKeyWindow(nullptr);
    if (app.mainWindow() == this)
        app.setMainWindow(nullptr);
}

void Window::close()
{
    if (auto delegate = m_delegate.lock())
        delegate->windowWillClose(*this);
    orderOut();
    // A sheet or a modal window closed by the user (its title bar's close button) is a refusal:
    // its modal session or sheet ends as aborted, so that whoever waits for the answer hears of it
    // (the sheet's completion may release this window: nothing here touches it afterwards).
    if (Application::shared().modalWindow() == this)
        Application::shared().abortModal();
    if (m_sheetParent)
        m_sheetParent->endSheet(*this, ModalResponse::Abort);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }
bool Window::isMainWindow() const { return Application::shared().mainWindow() == this; }

void Window::makeKeyWindow()
{
    if (!canBecomeKeyWindow() || isKeyWindow())
        return;
    Application::shared().setKeyWindow(this);
    if (m_backend)
        m_backend->becameKey();
    didBecomeKey();
}

void Window::makeMainWindow()
{
    if (canBecomeMainWindow())
        Application::shared().setMainWindow(this);
}

void Window::becameKeyFromHost()
{
    if (isKeyWindow() || !canBecomeKeyWindow())
        return;
    Application::shared().setKeyWindow(this);
    didBecomeKey();
}

void Window::didBecomeKey()
{
    m_toldKey = true;
    if (auto delegate = m_delegate.lock())
        delegate->windowDidBecomeKey(*this);
    foundation::NotificationCenter::defaultCenter().post(WindowDidBecomeKeyNotification, this);
}

void Window::resignedKeyFromHost()
{
    if (Application::shared().keyWindow() == this)
        Application::shared().setKeyWindow(nullptr);
    // The application and the windowing system may both report the same loss of focus: observers
    // hear of it once per time the window was key.
    if (!std::exchange(m_toldKey, false))
        return;
    if (auto delegate = m_delegate.lock())
        delegate->windowDidResignKey(*this);
    foundation::NotificationCenter::defaultCenter().post(WindowDidResignKeyNotification, this);
}

bool Window::makeFirstResponder(Responder* responder)
{
    VD_ASSERT_MAIN_THREAD();
    Responder* current = firstResponder();
    if (current == responder)
        return true;
    // A responder that does not take the focus leaves the current one where it is.
    if (responder && !responder->acceptsFirstResponder())
        return false;
    if (current && !current->resignFirstResponder())
        return false;
    m_firstResponder = std::weak_ptr<Responder>();
    if (!responder)
        return true;
    if (!responder->becomeFirstResponder())
        return false;
    m_firstResponder = weakReferenceTo(responder);
    return true;
}

FieldEditor* Window::fieldEditor(bool createIfNeeded)
{
    if (!m_fieldEditor && createIfNeeded)
        m_fieldEditor = std::make_unique<FieldEditor>();
    return m_fieldEditor.get();
}

void Window::viewWillLeaveWindow(View* view)
{
    auto inside = [&](Responder* r) {
        auto* v = dynamic_cast<View*>(r);
        return v && v->isDescendantOf(view);
    };
    if (inside(firstResponder()))
        makeFirstResponder(nullptr);
    if (inside(firstResponder())) // it refused to resign: it cannot stay anyway
        m_firstResponder = std::weak_ptr<Responder>();
    if (inside(m_mouseDownView.lock().get()))
        m_mouseDownView = std::weak_ptr<Responder>();
}

std::vector<View*> Window::keyViewLoop() const
{
    std::vector<View*> loop;
    std::vector<View*> stack;
    if (m_contentView)
        stack.push_back(m_contentView.get());
    // Depth first, subviews in order: the platform's default key-view order of a built window.
    while (!stack.empty()) {
        View* view = stack.back();
        stack.pop_back();
        if (view->isHidden())
            continue;
        if (view->canBecomeKeyView())
            loop.push_back(view);
        const auto& subviews = view->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            stack.push_back(it->get());
    }
    return loop;
}

void Window::selectKeyView(bool forward)
{
    View* current = dynamic_cast<View*>(firstResponder());
    // A view currently edited through the field editor is the field, not the editor.
    if (!current && m_fieldEditor && firstResponder() == m_fieldEditor.get())
        current = dynamic_cast<View*>(m_fieldEditor->nextResponder());
    if (forward && current && current->nextKeyView()) {
        // The chain may run into a loop that does not come back to `current`: each view is
        // looked at once.
        std::set<View*> seen { current };
        for (View* next = current->nextKeyView(); next && seen.insert(next).second; next = next->nextKeyView()) {
            if (next->canBecomeKeyView() && next->window() == this) {
                makeFirstResponder(next);
                return;
            }
        }
    }
    std::vector<View*> loop = keyViewLoop();
    if (loop.empty())
        return;
    auto found = std::find(loop.begin(), loop.end(), current);
    size_t index;
    if (found == loop.end())
        index = forward ? 0 : loop.size() - 1;
    else if (forward)
        index = (size_t(found - loop.begin()) + 1) % loop.size();
    else
        index = (size_t(found - loop.begin()) + loop.size() - 1) % loop.size();
    makeFirstResponder(loop[index]);
}

void Window::selectNextKeyView() { selectKeyView(true); }
void Window::selectPreviousKeyView() { selectKeyView(false); }

void Window::keyDown(const Event& event)
{
    if (event.keyCode == KeyCode::Tab) {
        if (event.modifierFlags & ShiftKeyMask)
            selectPreviousKeyView();
        else
            selectNextKeyView();
    }
}

void Window::collectTrackingAreas(View* view, std::vector<std::shared_ptr<TrackingArea>>& areas) const
{
    if (view->isHidden())
        return;
    for (const auto& area : view->trackingAreas())
        areas.push_back(area);
    for (const auto& subview : view->subviews())
        collectTrackingAreas(subview.get(), areas);
}

void Window::updateTrackingAreas(const Event& event, bool dragging)
{
    if (!m_contentView)
        return;
    std::vector<std::shared_ptr<TrackingArea>> areas;
    collectTrackingAreas(m_contentView.get(), areas);
    // Areas removed since the last event leave without an exit.
    std::set<TrackingArea*> stillThere;
    for (const auto& area : areas)
        stillThere.insert(area.get());
    for (auto it = m_insideAreas.begin(); it != m_insideAreas.end();)
        it = stillThere.count(*it) ? std::next(it) : m_insideAreas.erase(it);

    for (const auto& area : areas) {
        // An owner's handler may have taken the area's view out of this window, or destroyed it.
        View* view = area->view();
        if (!view || view->window() != this)
            continue;
        uint32_t options = area->options();
        bool active = (options & TrackingActiveAlways) || ((options & TrackingActiveInKeyWindow) && isKeyWindow())
            || (options & TrackingActiveInActiveApp)
            || ((options & TrackingActiveWhenFirstResponder) && firstResponder() == area->owner());
        if (!active || (dragging && !(options & TrackingEnabledDuringMouseDrag)))
            continue;
        Rect rect = (options & TrackingInVisibleRect) ? view->bounds() : area->rect();
        Point local = view->convertPointFromView(event.locationInWindow, nullptr);
        bool inside = rect.contains(local);
        bool wasInside = m_insideAreas.count(area.get()) != 0;
        // Held for the report: an owner may take itself out of the tree in its own handler.
        std::shared_ptr<Responder> owner = area->lockOwner();
        Event tracking = event;
        tracking.trackingArea = area.get();
        if (inside && !wasInside) {
            m_insideAreas.insert(area.get());
            if (owner && (options & TrackingMouseEnteredAndExited)) {
                tracking.type = EventType::MouseEntered;
                owner->mouseEntered(tracking);
            }
        } else if (!inside && wasInside) {
            m_insideAreas.erase(area.get());
            if (owner && (options & TrackingMouseEnteredAndExited)) {
                tracking.type = EventType::MouseExited;
                owner->mouseExited(tracking);
            }
        } else if (inside && owner && (options & TrackingMouseMoved) && event.type == EventType::MouseMoved) {
            owner->mouseMoved(tracking);
        }
    }
}

const View* Window::toolTipViewAt(Point locationInWindow) const
{
    const View* view = m_contentView ? m_contentView->hitTest(locationInWindow) : nullptr;
    while (view && view->toolTip().empty())
        view = view->superview();
    return view;
}

bool Window::isBlockedByModalSession() const
{
    Window* modal = Application::shared().modalWindow();
    return modal && modal != this && m_sheetParent != modal && modal->m_sheetParent != this;
}

void Window::sendEvent(const Event& incoming)
{
    VD_ASSERT_MAIN_THREAD();
    Event event = incoming;
    event.window = this;
    if (isBlockedByModalSession() && event.type != EventType::MouseMoved)
        return;
    // A monitor may destroy this window while it handles the event: then nothing more is done here.
    std::weak_ptr<Responder> alive = weakReference();
    if (Application::shared().eventConsumedByLocalMonitors(event) || alive.expired())
        return;
    dispatchEvent(event);
}

void Window::dispatchEvent(const Event& incoming)
{
    VD_ASSERT_MAIN_THREAD();
    Event event = incoming;
    event.window = this;
    // Pointer movement still reaches a blocked window, so that its tracking areas stay right.
    if (isBlockedByModalSession() && event.type != EventType::MouseMoved)
        return;
    // A handler may drop the last owner of this window (a sheet's button whose completion releases
    // the alert that owns the sheet): the window stays alive until its dispatch has returned, so
    // that the tracking areas looked at after a click are still there.
    std::shared_ptr<Responder> keepWindow = protectDuringCall();
    Application::CurrentEventScope current(event);
    switch (event.type) {
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown: {
        View* hit = m_contentView ? m_contentView->hitTest(event.locationInWindow) : nullptr;
        // A pop-up menu leaves the key status where it is (the editor keeps the keys).
        if (!isKeyWindow() && m_level != WindowLevel::PopUpMenu)
            makeKeyWindow();
        if (!hit)
            return;
        // Every handler called from here may drop the last owner of the view it runs in (a button
        // whose action removes it): the view stays alive until its handler has returned.
        std::shared_ptr<Responder> keepHit = hit->protectDuringCall();
        if (hit->acceptsFirstResponder())
            makeFirstResponder(hit);
        m_mouseDownView = weakReferenceTo(hit);
        m_movingWindow = false;
        if (event.type == EventType::LeftMouseDown && m_movableByWindowBackground && hit->mouseDownCanMoveWindow()) {
            if (!(m_backend && m_backend->beginMoveDrag(event))) {
                m_movingWindow = true;
                m_moveStartScreen = event.locationInWindow + m_frame.origin;
                m_moveStartOrigin = m_frame.origin;
            }
        }
        if (event.type == EventType::RightMouseDown)
            hit->rightMouseDown(event);
        else
            hit->mouseDown(event);
        return;
    }
    case EventType::LeftMouseDragged: {
        if (m_movingWindow) {
            // Screen position of the pointer, taken against the frame as it was at the press.
            Point screen = event.locationInWindow + m_frame.origin;
            setFrameOrigin(m_moveStartOrigin + (screen - m_moveStartScreen));
        }
        updateTrackingAreas(event, true);
        if (std::shared_ptr<Responder> target = m_mouseDownView.lock())
            target->mouseDragged(event);
        return;
    }
    case EventType::LeftMouseUp:
    case EventType::RightMouseUp: {
        m_movingWindow = false;
        std::shared_ptr<Responder> target = m_mouseDownView.lock();
        m_mouseDownView = std::weak_ptr<Responder>();
        if (target && event.type == EventType::LeftMouseUp)
            target->mouseUp(event);
        updateTrackingAreas(event, false);
        return;
    }
    case EventType::MouseMoved:
    case EventType::MouseEntered:
    case EventType::MouseExited:
        updateTrackingAreas(event, false);
        return;
    case EventType::FlagsChanged: {
        Responder* target = firstResponder() ? firstResponder() : this;
        std::shared_ptr<Responder> keepTarget = target->protectDuringCall();
        target->flagsChanged(event);
        return;
    }
    case EventType::KeyDown: {
        Responder* target = firstResponder() ? firstResponder() : this;
        std::shared_ptr<Responder> keepTarget = target->protectDuringCall();
        target->keyDown(event);
        return;
    }
    case EventType::KeyUp: {
        Responder* target = firstResponder() ? firstResponder() : this;
        std::shared_ptr<Responder> keepTarget = target->protectDuringCall();
        target->keyUp(event);
        return;
    }
    case EventType::ScrollWheel: {
        // The view under the pointer scrolls (or passes it up its chain).
        View* hit = m_contentView ? m_contentView->hitTest(event.locationInWindow) : nullptr;
        Responder* target = hit ? static_cast<Responder*>(hit) : this;
        std::shared_ptr<Responder> keepTarget = target->protectDuringCall();
        target->scrollWheel(event);
        return;
    }
    }
}

void Window::beginSheet(Window& sheet, std::function<void(long)> completion)
{
    m_attachedSheet = &sheet;
    sheet.m_sheetParent = this;
    sheet.m_sheetCompletion = std::move(completion);
    // The sheet hangs from the top edge of its parent, centred.
    Rect frame = sheet.frame();
    sheet.setFrameOrigin({ m_frame.minX() + (m_frame.width() - frame.width()) / 2, m_frame.maxY() - frame.height() });
    sheet.makeKeyAndOrderFront();
}

void Window::endSheet(Window& sheet, long returnCode)
{
    if (sheet.m_sheetParent != this)
        return;
    m_attachedSheet = nullptr;
    sheet.m_sheetParent = nullptr;
    if (auto completion = std::exchange(sheet.m_sheetCompletion, nullptr))
        completion(returnCode);
}

void Window::invalidateRect(const Rect& windowRect)
{
    VD_ASSERT_MAIN_THREAD();
    Rect clipped = windowRect.intersection({ 0, 0, m_frame.width(), m_frame.height() });
    if (clipped.isEmpty())
        return;
    m_dirtyRect = m_dirtyRect.unionWith(clipped);
    if (m_backend)
        m_backend->invalidate(clipped);
}

void Window::display() { invalidateRect({ 0, 0, m_frame.width(), m_frame.height() }); }

void Window::drawInto(graphics::Context& context, std::optional<Rect> rect)
{
    VD_ASSERT_MAIN_THREAD();
    Rect area = rect.value_or(m_dirtyRect);
    m_dirtyRect = {};
    if (area.isEmpty())
        return;
    context.saveGState();
    context.clipToRect(area);
    // The window background replaces what was there, so that clear colours make it transparent;
    // where opaque views paint over it, it is left out.
    std::vector<Rect> uncovered { area.integral() };
    if (m_contentView)
        m_contentView->removeOpaquelyPainted(uncovered);
    for (const Rect& piece : uncovered)
        context.fillRect(piece, m_opaque ? m_backgroundColor.withAlpha(1) : m_backgroundColor, graphics::CompositeOperation::Copy);
    if (m_contentView)
        m_contentView->displayInWindowContext(context, area);
    context.restoreGState();
    drawTopOverlayInto(context, area);
}

} // namespace appkit
