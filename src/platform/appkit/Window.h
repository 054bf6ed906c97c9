#pragma once
// A window: a content view, a frame on the screen, key and main status, a first responder, the
// dispatch of mouse and key events to views (with tracking areas and moving by the background),
// sheets, and drawing of its view tree through its backend.

#include "platform/appkit/Responder.h"
#include "platform/appkit/View.h"
#include "platform/appkit/WindowBackend.h"
#include "platform/graphics/Color.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace graphics { class Context; }

namespace appkit {

class FieldEditor;
class FileDropTarget;

// Style bits with the platform's values.
enum WindowStyleMask : uint32_t {
    WindowStyleBorderless = 0,
    WindowStyleTitled = 1 << 0,
    WindowStyleClosable = 1 << 1,
    WindowStyleMiniaturizable = 1 << 2,
    WindowStyleResizable = 1 << 3,
    WindowStyleFullSizeContentView = 1 << 15,
};

// Whether a titled window shows its title in the title bar, with the platform's values.
enum class WindowTitleVisibility { Visible = 0, Hidden = 1 };

// Posted on the default notification centre with the window as object when a window becomes or
// stops being the key window (the one that takes keys and typed text), whether the application or
// the windowing system moved the focus.
inline constexpr const char* WindowDidBecomeKeyNotification = "WindowDidBecomeKeyNotification";
inline constexpr const char* WindowDidResignKeyNotification = "WindowDidResignKeyNotification";

// How high a window stands among the windows of the screen. A pop-up menu window (a completion
// list) stays above normal windows and never takes the key status by a click.
enum class WindowLevel { Normal, PopUpMenu };

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual void windowWillClose(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
};

class Window : public Responder {
public:
    // `contentRect` in screen coordinates: the content area's position and size.
    Window(graphics::Rect contentRect, uint32_t styleMask);
    ~Window() override;

    View* contentView() const { return m_contentView.get(); }
    void setContentView(std::shared_ptr<View> view);

    // The frame on the screen; the content area fills it (title bars belong to the host).
    graphics::Rect frame() const { return m_frame; }
    virtual void setFrame(const graphics::Rect& frame, bool display = true);
    void setFrameOrigin(graphics::Point origin);
    void center();
    uint32_t styleMask() const { return m_styleMask; }
    void setStyleMask(uint32_t mask);

    // Converts from the window's coordinates (origin at the bottom-left of the content area) to
    // the screen's, in which `frame()` is given (origin at the bottom-left of the screen).
    graphics::Rect convertRectToScreen(const graphics::Rect& windowRect) const;
    graphics::Point convertPointToScreen(graphics::Point windowPoint) const;

    WindowLevel level() const { return m_level; }
    void setLevel(WindowLevel level);

    // Child windows are ordered above their parent and move with it. A window has at most one
    // parent; adding a child that already is one moves nothing. Either side's destruction
    // detaches them.
    void addChildWindow(Window& child);
    void removeChildWindow(Window& child);
    Window* parentWindow() const { return m_parentWindow; }
    const std::vector<Window*>& childWindows() const { return m_childWindows; }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    // A titled window whose content fills the whole frame (WindowStyleFullSizeContentView) and
    // whose title bar appears transparent shows its content under the title bar: only the title
    // bar's buttons (and its title, unless hidden) are drawn over it. The title stays the
    // window's name for the desktop (task bar, window lists) when it is hidden.
    bool titlebarAppearsTransparent() const { return m_titlebarAppearsTransparent; }
    void setTitlebarAppearsTransparent(bool transparent);
    WindowTitleVisibility titleVisibility() const { return m_titleVisibility; }
    void setTitleVisibility(WindowTitleVisibility visibility);
    // Fills the screen through the host (a headless window only records it).
    bool isFullScreen() const { return m_fullScreen; }
    void setFullScreen(bool fullScreen);

    // Files dragged onto the window go to this target (held weakly).
    std::shared_ptr<FileDropTarget> fileDropTarget() const { return m_fileDropTarget.lock(); }
    void setFileDropTarget(std::weak_ptr<FileDropTarget> target);
    // A view drawn over everything in the window, native widgets included, filling the content
    // area and never taking input: highlights that must stay on top (a drop border).
    const std::shared_ptr<View>& topOverlayView() const { return m_topOverlayView; }
    void setTopOverlayView(std::shared_ptr<View> view);
    // Draws the top overlay view alone (the host's top layer); nothing without one.
    void drawTopOverlayInto(graphics::Context& context, const graphics::Rect& rect);

    graphics::Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(graphics::Color color);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque);
    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool shadow) { m_hasShadow = shadow; }
    bool isMovableByWindowBackground() const { return m_movableByWindowBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByWindowBackground = movable; }

    // Showing.
    bool isVisible() const { return m_visible; }
    void makeKeyAndOrderFront();
    void orderFront();
    void orderOut();
    virtual void close();

    // Key and main: borderless windows cannot become key unless a subclass says so.
    virtual bool canBecomeKeyWindow() const { return m_styleMask & WindowStyleTitled; }
    virtual bool canBecomeMainWindow() const { return canBecomeKeyWindow(); }
    bool isKeyWindow() const;
    bool isMainWindow() const;
    void makeKeyWindow();
    void makeMainWindow();
    // Host notifications that the system gave or took key status.
    void becameKeyFromHost();
    void resignedKeyFromHost();

    Responder* firstResponder() const { return m_firstResponder.lock().get(); }
    // Answers false when the current responder refuses to resign or the new one to become first.
    bool makeFirstResponder(Responder* responder);
    void selectNextKeyView();
    void selectPreviousKeyView();

    // The editor a text field edits with; made on first need.
    virtual FieldEditor* fieldEditor(bool createIfNeeded);

    // Events: everything the host or a test delivers goes through here. The application's local
    // event monitors see the event first (with this window as its window) and may consume it.
    virtual void sendEvent(const Event& event);
    // Delivers an event that the monitors have already seen and let pass.
    void dispatchEvent(const Event& event);
    // While a modal session runs, windows other than its window (and the window it is a sheet of,
    // or a sheet on it) take no input: hosts drop their clicks, keys, typed text and close requests.
    bool isBlockedByModalSession() const;
    void keyDown(const Event& event) override;
    // Offered a key pressed while a native widget of the window (a web view) has the keyboard
    // focus, before the widget sees it; answering true takes the key from the widget. Keys for
    // the window's own views go the usual way (`keyDown` of the first responder).
    std::function<bool(const Event& event)> keyDownInNativeWidget;

    // Sheets: `sheet` is shown attached to this window until `endSheet`.
    void beginSheet(Window& sheet, std::function<void(long returnCode)> completion = {});
    void endSheet(Window& sheet, long returnCode = 0);
    Window* attachedSheet() const { return m_attachedSheet; }
    Window* sheetParent() const { return m_sheetParent; }

    // Drawing.
    void invalidateRect(const graphics::Rect& windowRect);
    void display();
    graphics::Rect dirtyRect() const { return m_dirtyRect; }
    // Draws what needs drawing (or `rect` when given) into `context`, whose user space is the
    // window's content area with y upward. Clears what it drew from the dirty region.
    void drawInto(graphics::Context& context, std::optional<graphics::Rect> rect = std::nullopt);

    std::shared_ptr<WindowDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WindowDelegate> delegate) { m_delegate = std::move(delegate); }
    WindowBackend* backend() const { return m_backend.get(); }
    // Device pixels per point where the window shows: drawings are made at this density.
    double backingScaleFactor() const { return m_backend ? m_backend->backingScaleFactor() : 1; }

    // The view whose tool tip shows at a point of the content area: the deepest visible view
    // there with a tool tip of its own, or one of its superviews; null where none has one.
    const View* toolTipViewAt(graphics::Point locationInWindow) const;

    // Called by views leaving this window, so that nothing points into them afterwards.
    void viewWillLeaveWindow(View* view);

private:
    void updateTrackingAreas(const Event& event, bool dragging);
    void collectTrackingAreas(View* view, std::vector<std::shared_ptr<TrackingArea>>& areas) const;
    std::vector<View*> keyViewLoop() const;
    void selectKeyView(bool forward);

    graphics::Rect m_frame;
    uint32_t m_styleMask;
    std::string m_title;
    bool m_titlebarAppearsTransparent = false;
    WindowTitleVisibility m_titleVisibility = WindowTitleVisibility::Visible;
    bool m_fullScreen = false;
    std::weak_ptr<FileDropTarget> m_fileDropTarget;
    std::shared_ptr<View> m_topOverlayView;
    graphics::Color m_backgroundColor = graphics::Color::fromBytes(0xEC, 0xEC, 0xEC);
    bool m_opaque = true;
    bool m_hasShadow = true;
    bool m_movableByWindowBackground = false;
    bool m_visible = false;
    std::shared_ptr<View> m_contentView;
    std::weak_ptr<Responder> m_firstResponder;
    std::weak_ptr<Responder> m_mouseDownView;
    std::unique_ptr<FieldEditor> m_fieldEditor;
    std::set<TrackingArea*> m_insideAreas;
    std::vector<std::weak_ptr<TrackingArea>> m_knownAreas;
    bool m_movingWindow = false;
    graphics::Point m_moveStartScreen;
    graphics::Point m_moveStartOrigin;
    Window* m_attachedSheet = nullptr;
    Window* m_sheetParent = nullptr;
    WindowLevel m_level = WindowLevel::Normal;
    Window* m_parentWindow = nullptr;
    std::vector<Window*> m_childWindows;
    std::function<void(long)> m_sheetCompletion;
    graphics::Rect m_dirtyRect;
    std::weak_ptr<WindowDelegate> m_delegate;
    std::unique_ptr<WindowBackend> m_backend;
    // Tells the delegate and observers that this window became key.
    void didBecomeKey();
    bool m_toldKey = false; // whether they were told so since the last resignation
};

} // namespace appkit
