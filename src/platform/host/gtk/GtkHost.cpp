#include "platform/host/gtk/GtkHost.h"
#include "platform/host/gtk/GtkApplicationHost.h"
#include "platform/host/gtk/GtkMenuPopUp.h"

#include "platform/appkit/Beep.h"

#include "platform/appkit/Application.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/host/gtk/GtkPasteboard.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PangoSupport.h"
#include "platform/host/gtk/GtkFileDrop.h"
#include "platform/host/gtk/GtkWindowHooks.h"
#include "platform/host/gtk/NativeWidgetOverlay.h"
#include "platform/host/gtk/OverlaidTitleBar.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace host::gtk {

using appkit::Event;
using appkit::EventType;
using appkit::Window;

namespace {

class GtkBackend;
std::map<const Window*, GtkBackend*>& backends()
{
    static std::map<const Window*, GtkBackend*> map;
    return map;
}

double screenHeight() { return appkit::mainScreenFrame().maxY(); }

uint32_t modifierFlags(guint state)
{
    uint32_t flags = 0;
    if (state & GDK_SHIFT_MASK)
        flags |= appkit::ShiftKeyMask;
    // The Command key of the platform is the Control key here.
    if (state & GDK_CONTROL_MASK)
        flags |= appkit::CommandKeyMask;
    if (state & GDK_MOD1_MASK)
        flags |= appkit::AlternateKeyMask;
    return flags;
}

uint16_t keyCodeFor(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Return: return appkit::KeyCode::Return;
    case GDK_KEY_KP_Enter: return appkit::KeyCode::KeypadEnter;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return appkit::KeyCode::Tab;
    case GDK_KEY_space: return appkit::KeyCode::Space;
    case GDK_KEY_BackSpace: return appkit::KeyCode::Delete;
    case GDK_KEY_Delete: return appkit::KeyCode::ForwardDelete;
    case GDK_KEY_Escape: return appkit::KeyCode::Escape;
    case GDK_KEY_Home: return appkit::KeyCode::Home;
    case GDK_KEY_End: return appkit::KeyCode::End;
    case GDK_KEY_Page_Up: return appkit::KeyCode::PageUp;
    case GDK_KEY_Page_Down: return appkit::KeyCode::PageDown;
    case GDK_KEY_Left: return appkit::KeyCode::LeftArrow;
    case GDK_KEY_Right: return appkit::KeyCode::RightArrow;
    case GDK_KEY_Up: return appkit::KeyCode::UpArrow;
    case GDK_KEY_Down: return appkit::KeyCode::DownArrow;
    default: return appkit::KeyCode::Other;
    }
}

class GtkBackend : public appkit::WindowBackend {
public:
    explicit GtkBackend(Window& window)
        : m_window(window)
    {
        m_gtkWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(m_gtkWindow);
        m_area = gtk_drawing_area_new();
        gtk_widget_set_can_focus(m_area, TRUE);
        gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK
                                  | GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK
                                  | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
        // The drawing area sits under the native widgets that views place over their frames.
        m_nativeWidgets = std::make_unique<NativeWidgetOverlay>(window, m_area);
        gtk_container_add(GTK_CONTAINER(m_gtkWindow), m_nativeWidgets->overlay());
        // Files dropped anywhere on the content, and the top overlay above the native widgets.
        m_fileDrop = std::make_unique<GtkFileDrop>(window, m_nativeWidgets->overlay(), m_nativeWidgets->overlay());
        m_im = gtk_im_multicontext_new();

        g_signal_connect(m_area, "draw", G_CALLBACK(onDraw), this);
        g_signal_connect(m_area, "button-press-event", G_CALLBACK(onButton), this);
        g_signal_connect(m_area, "button-release-event", G_CALLBACK(onButton), this);
        g_signal_connect(m_area, "motion-notify-event", G_CALLBACK(onMotion), this);
        g_signal_connect(m_area, "leave-notify-event", G_CALLBACK(onCrossing), this);
        // Modifier keys report the new modifier state first; onKey then handles the key itself.
        g_signal_connect(m_area, "key-press-event", G_CALLBACK(onModifierKey), this);
        g_signal_connect(m_area, "key-release-event", G_CALLBACK(onModifierKey), this);
        g_signal_connect(m_area, "key-press-event", G_CALLBACK(onKey), this);
        g_signal_connect(m_area, "key-release-event", G_CALLBACK(onKey), this);
        g_signal_connect(m_gtkWindow, "key-press-event", G_CALLBACK(onWindowKey), this);
        g_signal_connect(m_gtkWindow, "focus-in-event", G_CALLBACK(onFocus), this);
        g_signal_connect(m_gtkWindow, "focus-out-event", G_CALLBACK(onFocus), this);
        g_signal_connect(m_gtkWindow, "delete-event", G_CALLBACK(onDelete), this);
        g_signal_connect(m_gtkWindow, "configure-event", G_CALLBACK(onConfigure), this);
        g_signal_connect(m_area, "size-allocate", G_CALLBACK(onAllocate), this);
        g_signal_connect(m_im, "commit", G_CALLBACK(onCommit), this);
        connectInputMethodPreedit();
        g_signal_connect(m_area, "scroll-event", G_CALLBACK(onScroll), this);
        gtk_widget_set_has_tooltip(m_area, TRUE);
        g_signal_connect(m_area, "query-tooltip", G_CALLBACK(onQueryTooltip), this);
        backends()[&window] = this;
        styleChanged();
        titleChanged();
        frameChanged();
        notifyWindowCreated(window, m_gtkWindow);
    }

    ~GtkBackend() override
    {
        backends().erase(&m_window);
        m_titleBar.reset();
        g_signal_handlers_disconnect_by_data(m_im, this);
        g_signal_handlers_disconnect_by_data(m_area, this);
        g_signal_handlers_disconnect_by_data(m_gtkWindow, this);
        g_object_unref(m_im);
        m_fileDrop.reset();
        m_nativeWidgets.reset();
        gtk_widget_destroy(m_gtkWindow);
        g_object_unref(m_gtkWindow);
        if (m_lastPress)
            gdk_event_free(m_lastPress);
    }

    void show() override
    {
        notifyWindowWillShow(m_window, m_gtkWindow);
        applyPopUpKind();
        const bool popUp = m_shownAsPopUp;
        gtk_widget_show_all(m_gtkWindow);
        // Showing everything also showed native widgets of hidden views.
        m_nativeWidgets->update();
        // A pop-up list leaves the keyboard focus with its parent (its keys come through the
        // application's event monitors).
        if (popUp)
            return;
        gtk_window_present(GTK_WINDOW(m_gtkWindow));
        gtk_widget_grab_focus(m_area);
        raisePopUpChildren();
    }

    // Presenting a window raises it, above the pop-ups hung on it too: they go back on top.
    void raisePopUpChildren()
    {
        for (Window* child : m_window.childWindows()) {
            auto found = backends().find(child);
            if (found == backends().end() || !found->second->m_shownAsPopUp || !gtk_widget_get_mapped(found->second->m_gtkWindow))
                continue;
            if (GdkWindow* gdkWindow = gtk_widget_get_window(found->second->m_gtkWindow))
                gdk_window_raise(gdkWindow);
        }
    }

    // A borderless child window at pop-up menu level is shown as the windowing system's pop-up: on
    // X11 an override-redirect window, which no window manager moves, decorates or focuses, placed
    // at its frame in screen coordinates and stacked above its parent; elsewhere (Wayland) a
    // pop-up-menu window transient for the parent, placed as the compositor allows.
    bool isPopUpChild() const
    {
        return m_window.level() == appkit::WindowLevel::PopUpMenu && m_window.parentWindow()
            && !(m_window.styleMask() & appkit::WindowStyleTitled);
    }

    void levelOrParentChanged() override
    {
        const bool popUp = isPopUpChild();
        GtkWindow* window = GTK_WINDOW(m_gtkWindow);
        auto parent = popUp ? backends().find(m_window.parentWindow()) : backends().end();
        if (parent != backends().end()) {
            gtk_window_set_transient_for(window, GTK_WINDOW(parent->second->m_gtkWindow));
            m_transientForParentWindow = true;
        } else if (std::exchange(m_transientForParentWindow, false)) {
            gtk_window_set_transient_for(window, nullptr);
        }
        // The kind of window is read when it is mapped: a shown window keeps its kind until it is
        // hidden (a pop-up detached just before it closes never shows as a normal window).
        if (!gtk_widget_get_mapped(m_gtkWindow))
            applyPopUpKind();
    }

    void applyPopUpKind()
    {
        const bool popUp = isPopUpChild();
        if (popUp == m_shownAsPopUp)
            return;
        m_shownAsPopUp = popUp;
        GtkWindow* window = GTK_WINDOW(m_gtkWindow);
        gtk_window_set_accept_focus(window, !popUp);
        gtk_window_set_focus_on_map(window, !popUp);
        gtk_window_set_skip_taskbar_hint(window, popUp);
        gtk_window_set_skip_pager_hint(window, popUp);
        gtk_window_set_type_hint(window, popUp ? GDK_WINDOW_TYPE_HINT_POPUP_MENU : GDK_WINDOW_TYPE_HINT_NORMAL);
        makeOverrideRedirect(popUp);
    }

    void makeOverrideRedirect(bool overrideRedirect)
    {
        if (overrideRedirect)
            gtk_widget_realize(m_gtkWindow);
        GdkWindow* gdkWindow = gtk_widget_get_window(m_gtkWindow);
        if (gdkWindow && GDK_IS_X11_WINDOW(gdkWindow))
            gdk_window_set_override_redirect(gdkWindow, overrideRedirect);
        // The position asked for before the window was realised holds for the mapped window.
        if (overrideRedirect)
            frameChanged();
    }
    void hide() override
    {
        gtk_widget_hide(m_gtkWindow);
        applyPopUpKind();
    }
    void topOverlayChanged() override { m_fileDrop->topOverlayChanged(); }
    void setFullScreen(bool fullScreen) override
    {
        if (fullScreen)
            gtk_window_fullscreen(GTK_WINDOW(m_gtkWindow));
        else
            gtk_window_unfullscreen(GTK_WINDOW(m_gtkWindow));
    }

    void frameChanged() override
    {
        if (m_adoptingHostGeometry)
            return;
        graphics::Rect frame = m_window.frame();
        int width = std::max(1, int(std::lround(frame.width())));
        int height = std::max(1, int(std::lround(frame.height())));
        // A size request is also a minimum: only windows the user cannot resize get one.
        bool resizable = (m_window.styleMask() & appkit::WindowStyleResizable) != 0;
        gtk_widget_set_size_request(m_area, resizable ? 1 : width, resizable ? 1 : height);
        gtk_window_resize(GTK_WINDOW(m_gtkWindow), width, height);
        // Our screen's y grows upward from its bottom edge; GTK's downward from the top.
        double x = frame.minX(), y = screenHeight() - frame.maxY();
        // Wayland lets no client place a window on the screen; GTK shows a pop-up-menu window as a
        // pop-up of its parent's surface, at the position taken from the parent's top-left corner.
        Window* parent = m_window.parentWindow();
        if (m_shownAsPopUp && parent && !GDK_IS_X11_DISPLAY(gtk_widget_get_display(m_gtkWindow))) {
            x = frame.minX() - parent->frame().minX();
            y = parent->frame().maxY() - frame.maxY();
        }
        gtk_window_move(GTK_WINDOW(m_gtkWindow), int(std::lround(x)), int(std::lround(y)));
    }

    // The window manager or the user moved or resized the window: the appkit window takes the
    // new frame, so that its views fill the area and events land where they are drawn.
    void adoptHostGeometry()
    {
        // Nothing but the application places a pop-up: its frame is always the one asked for, and
        // GTK's late reports of an earlier size or place must not take it back.
        if (m_shownAsPopUp)
            return;
        GdkWindow* gdkWindow = gtk_widget_get_window(m_area);
        if (!gdkWindow || !gtk_widget_get_mapped(m_area))
            return;
        int x = 0, y = 0;
        gdk_window_get_origin(gdkWindow, &x, &y);
        double width = gtk_widget_get_allocated_width(m_area);
        double height = gtk_widget_get_allocated_height(m_area);
        graphics::Rect frame { double(x), screenHeight() - y - height, width, height };
        if (frame == m_window.frame())
            return;
        m_adoptingHostGeometry = true;
        m_window.setFrame(frame);
        m_adoptingHostGeometry = false;
    }

    void titleChanged() override
    {
        // The desktop always knows the window by its title, also when the bar does not show it.
        gtk_window_set_title(GTK_WINDOW(m_gtkWindow), m_window.title().c_str());
        if (m_titleBar)
            m_titleBar->setTitle(m_window.titleVisibility() == appkit::WindowTitleVisibility::Visible ? m_window.title() : std::string());
    }

    void styleChanged() override
    {
        const uint32_t mask = m_window.styleMask();
        const bool titled = (mask & appkit::WindowStyleTitled) != 0;
        // Content under a transparent title bar: no frame of the window manager, our own bar over
        // the content instead.
        const bool overlaidTitleBar = titled && (mask & appkit::WindowStyleFullSizeContentView) && m_window.titlebarAppearsTransparent();
        gtk_window_set_decorated(GTK_WINDOW(m_gtkWindow), titled && !overlaidTitleBar);
        if (overlaidTitleBar && !m_titleBar)
            m_titleBar = std::make_unique<OverlaidTitleBar>(m_gtkWindow, m_nativeWidgets->overlay());
        else if (!overlaidTitleBar)
            m_titleBar.reset();
        if (m_titleBar) {
            m_titleBar->setButtons(mask & appkit::WindowStyleClosable, mask & appkit::WindowStyleMiniaturizable, mask & appkit::WindowStyleResizable);
            titleChanged();
        }
        gtk_window_set_resizable(GTK_WINDOW(m_gtkWindow), (mask & appkit::WindowStyleResizable) != 0);
        // Transparent windows need an alpha visual, which only a compositing screen gives.
        GdkScreen* screen = gtk_widget_get_screen(m_gtkWindow);
        bool transparent = !m_window.isOpaque() && gdk_screen_is_composited(screen);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && transparent && !gtk_widget_get_realized(m_gtkWindow))
            gtk_widget_set_visual(m_gtkWindow, rgba);
        gtk_widget_set_app_paintable(m_gtkWindow, transparent);
    }

    void invalidate(const graphics::Rect& rect) override
    {
        // Whatever moved, hid or faded a view also invalidated it: native widgets follow.
        m_nativeWidgets->scheduleUpdate();
        if (m_window.topOverlayView())
            gtk_widget_queue_draw(m_fileDrop->topArea());
        double height = m_window.frame().height();
        gtk_widget_queue_draw_area(m_area, int(std::floor(rect.minX())), int(std::floor(height - rect.maxY())), int(std::ceil(rect.width())) + 1,
                                   int(std::ceil(rect.height())) + 1);
    }

    void setCursor(appkit::Cursor cursor) override
    {
        GdkWindow* gdkWindow = gtk_widget_get_window(m_area);
        if (!gdkWindow)
            return;
        const char* name = cursor == appkit::Cursor::PointingHand ? "pointer" : cursor == appkit::Cursor::IBeam ? "text" : "default";
        GdkCursor* shape = gdk_cursor_new_from_name(gdk_window_get_display(gdkWindow), name);
        gdk_window_set_cursor(gdkWindow, shape);
        if (shape)
            g_object_unref(shape);
    }

    void becameKey() override
    {
        if (m_shownAsPopUp)
            return; // never takes the keyboard from its parent
        gtk_window_present(GTK_WINDOW(m_gtkWindow));
        gtk_widget_grab_focus(m_area);
        raisePopUpChildren();
    }

    double backingScaleFactor() const override { return gtk_widget_get_scale_factor(m_area); }

    void setTransientParent(Window* parent) override
    {
        auto found = parent ? backends().find(parent) : backends().end();
        if (found == backends().end())
            return;
        GtkWindow* window = GTK_WINDOW(m_gtkWindow);
        gtk_window_set_transient_for(window, GTK_WINDOW(found->second->m_gtkWindow));
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_set_skip_taskbar_hint(window, TRUE);
        gtk_window_set_skip_pager_hint(window, TRUE);
    }

    bool beginMoveDrag(const Event&) override
    {
        if (!m_lastPress)
            return false;
        GdkEventButton* press = &m_lastPress->button;
        gtk_window_begin_move_drag(GTK_WINDOW(m_gtkWindow), int(press->button), int(press->x_root), int(press->y_root), press->time);
        return true;
    }

    bool addNativeWidget(appkit::View& view, void* widget) override
    {
        return m_nativeWidgets->add(view, static_cast<GtkWidget*>(widget));
    }
    void removeNativeWidget(appkit::View& view) override { m_nativeWidgets->remove(view); }

    GtkWidget* gtkWindow() const { return m_gtkWindow; }
    GtkWidget* overlaidTitleBar() const { return m_titleBar ? m_titleBar->headerBar() : nullptr; }
    GtkWidget* area() const { return m_area; }
    GtkIMContext* inputMethod() const { return m_im; }
    std::optional<GdkRectangle> reportedCaret() const { return m_reportedCaret; }
    bool drawn() const { return m_drawn; }

private:
    Event makeEvent(EventType type, double x, double y, guint state, guint32 time)
    {
        Event event;
        event.type = type;
        event.locationInWindow = { x, m_window.frame().height() - y };
        event.modifierFlags = modifierFlags(state);
        event.timestamp = time / 1000.0;
        event.window = &m_window;
        return event;
    }

    static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, GtkBackend* self)
    {
        self->adoptHostGeometry();
        return FALSE;
    }

    static void onAllocate(GtkWidget*, GdkRectangle*, GtkBackend* self) { self->adoptHostGeometry(); }

    static gboolean onDraw(GtkWidget*, cairo_t* cr, GtkBackend* self)
    {
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        double height = self->m_window.frame().height();
        if (!self->m_window.isOpaque()) {
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        {
            graphics::Context context(cr, graphics::Context::Origin::BottomLeft, height);
            self->m_window.drawInto(context, graphics::Rect { x0, height - y1, x1 - x0, y1 - y0 });
        }
        self->m_drawn = true;
        return TRUE;
    }

    static gboolean onButton(GtkWidget*, GdkEventButton* button, GtkBackend* self)
    {
        // GTK adds a double-click event after the second press; the presses themselves count.
        if (button->type == GDK_2BUTTON_PRESS || button->type == GDK_3BUTTON_PRESS)
            return TRUE;
        bool press = button->type == GDK_BUTTON_PRESS;
        if (press) {
            gtk_widget_grab_focus(self->m_area);
            if (self->m_lastPress)
                gdk_event_free(self->m_lastPress);
            self->m_lastPress = gdk_event_copy(reinterpret_cast<GdkEvent*>(button));
            bool near = std::abs(button->x - self->m_lastClickX) < 4 && std::abs(button->y - self->m_lastClickY) < 4;
            self->m_clickCount = (near && button->time - self->m_lastClickTime < 400) ? self->m_clickCount + 1 : 1;
            self->m_lastClickTime = button->time;
            self->m_lastClickX = button->x;
            self->m_lastClickY = button->y;
        }
        EventType type;
        if (button->button == 1)
            type = press ? EventType::LeftMouseDown : EventType::LeftMouseUp;
        else if (button->button == 3)
            type = press ? EventType::RightMouseDown : EventType::RightMouseUp;
        else
            return FALSE;
        Event event = self->makeEvent(type, button->x, button->y, button->state, button->time);
        event.clickCount = self->m_clickCount;
        // The click may close this window (a sheet's last button), and with it this backend.
        std::weak_ptr<appkit::Responder> alive = self->m_window.weakReference();
        self->m_window.sendEvent(event);
        if (alive.expired())
            return TRUE;
        // A click may have moved the focus or the caret, and changed what the menu commands apply to.
        self->endCompositionIfFocusMoved();
        self->reportCaretToInputMethod();
        updateMenuBar();
        return TRUE;
    }

    // GTK asks, once the pointer rests, what tool tip to show: the one of the view under it, kept
    // up while the pointer stays over that view.
    static gboolean onQueryTooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip, GtkBackend* self)
    {
        if (keyboard)
            return FALSE;
        const double height = self->m_window.frame().height();
        const appkit::View* view = self->m_window.toolTipViewAt({ double(x), height - y });
        if (!view)
            return FALSE;
        gtk_tooltip_set_text(tooltip, view->toolTip().c_str());
        const graphics::Rect rect = view->convertRectToView(view->bounds(), nullptr);
        GdkRectangle area { int(rect.minX()), int(height - rect.maxY()), int(rect.width()), int(rect.height()) };
        gtk_tooltip_set_tip_area(tooltip, &area);
        return TRUE;
    }

    static gboolean onMotion(GtkWidget*, GdkEventMotion* motion, GtkBackend* self)
    {
        EventType type = (motion->state & GDK_BUTTON1_MASK) ? EventType::LeftMouseDragged : EventType::MouseMoved;
        self->m_window.sendEvent(self->makeEvent(type, motion->x, motion->y, motion->state, motion->time));
        return TRUE;
    }

    // A modifier key going down or up: the new modifier state goes to the first responder.
    static gboolean onModifierKey(GtkWidget*, GdkEventKey* key, GtkBackend* self)
    {
        if (!key->is_modifier || self->m_window.isBlockedByModalSession())
            return FALSE;
        bool press = key->type == GDK_KEY_PRESS;
        Event event = self->makeEvent(EventType::FlagsChanged, 0, 0, key->state, key->time);
        uint32_t changed = 0;
        switch (key->keyval) {
        case GDK_KEY_Shift_L:
        case GDK_KEY_Shift_R: changed = appkit::ShiftKeyMask; break;
        case GDK_KEY_Control_L:
        case GDK_KEY_Control_R: changed = appkit::CommandKeyMask; break; // Control stands in for Command
        case GDK_KEY_Alt_L:
        case GDK_KEY_Alt_R:
        case GDK_KEY_Meta_L:
        case GDK_KEY_Meta_R: changed = appkit::AlternateKeyMask; break;
        default: break;
        }
        // GDK reports the state from before the key; the event carries the state after it.
        event.modifierFlags = press ? (event.modifierFlags | changed) : (event.modifierFlags & ~changed);
        self->m_window.sendEvent(event);
        return FALSE;
    }

    static gboolean onCrossing(GtkWidget*, GdkEventCrossing* crossing, GtkBackend* self)
    {
        // Leaving the window moves the pointer out of every tracking area.
        self->m_window.sendEvent(self->makeEvent(EventType::MouseExited, crossing->x, crossing->y, crossing->state, crossing->time));
        return FALSE;
    }

    static gboolean onKey(GtkWidget*, GdkEventKey* key, GtkBackend* self)
    {
        bool press = key->type == GDK_KEY_PRESS;
        self->endCompositionIfFocusMoved();
        Event event = self->makeEvent(press ? EventType::KeyDown : EventType::KeyUp, 0, 0, key->state, key->time);
        event.keyCode = keyCodeFor(key->keyval);
        gunichar character = gdk_keyval_to_unicode(key->keyval);
        if (character) {
            char utf8[8] = {};
            g_unichar_to_utf8(character, utf8);
            event.characters = utf8;
        }
        const bool blocked = self->m_window.isBlockedByModalSession();
        // The application's event monitors see the key before the input method does (a pop-up
        // list takes the arrows, Return and Escape), except while text is being composed: then
        // the input method has the keys first (Return ends the composition), and the monitors
        // see only what it leaves. Either way they see a key once, and it is then dispatched past
        // them. A monitor may close this window, and with it this backend.
        const bool composing = self->m_composing;
        std::weak_ptr<appkit::Responder> alive = self->m_window.weakReference();
        auto monitorsTookIt = [&] { return (!blocked && appkit::Application::shared().eventConsumedByLocalMonitors(event)) || alive.expired(); };
        if (!composing && monitorsTookIt())
            return TRUE;
        // Composed text comes through the input method's "commit" and "preedit-changed". It sees
        // every key the monitors leave, Control combinations too (Control-Shift-U starts a character by its
        // code); what it does not take is a command or a key for the responder.
        if (!blocked && gtk_im_context_filter_keypress(self->m_im, key)) {
            self->reportCaretToInputMethod();
            return TRUE;
        }
        if (composing && monitorsTookIt())
            return TRUE;
        self->m_window.dispatchEvent(event);
        if (alive.expired())
            return TRUE;
        self->reportCaretToInputMethod();
        updateMenuBar();
        return TRUE;
    }

    // Every key of the window, before the widget with the focus: a key for a native widget (the
    // drawing area's own keys come through onKey) is offered to the window first.
    static gboolean onWindowKey(GtkWidget*, GdkEventKey* key, GtkBackend* self)
    {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(self->m_gtkWindow));
        if (!focus || focus == self->m_area || !self->m_window.keyDownInNativeWidget || self->m_window.isBlockedByModalSession())
            return FALSE;
        Event event = self->makeEvent(EventType::KeyDown, 0, 0, key->state, key->time);
        event.keyCode = keyCodeFor(key->keyval);
        if (gunichar character = gdk_keyval_to_unicode(key->keyval)) {
            char utf8[8] = {};
            g_unichar_to_utf8(character, utf8);
            event.characters = utf8;
        }
        // The handler may close this window, and with it this backend.
        std::function<bool(const Event&)> handler = self->m_window.keyDownInNativeWidget;
        return handler(event) ? TRUE : FALSE;
    }

    static void onCommit(GtkIMContext*, const char* text, GtkBackend* self)
    {
        if (self->m_window.isBlockedByModalSession())
            return;
        if (self->m_endingComposition) {
            self->m_endingComposition->insertText(text);
            return;
        }
        appkit::Responder* target = self->m_window.firstResponder();
        (target ? target : &self->m_window)->insertText(text);
        self->reportCaretToInputMethod();
    }

    static gboolean onFocus(GtkWidget*, GdkEventFocus* focus, GtkBackend* self)
    {
        if (focus->in) {
            gtk_im_context_set_client_window(self->m_im, gtk_widget_get_window(self->m_area));
            gtk_im_context_focus_in(self->m_im);
            self->m_window.becameKeyFromHost();
            self->reportCaretToInputMethod();
            updateMenuBar();
        } else {
            gtk_im_context_focus_out(self->m_im);
            self->m_window.resignedKeyFromHost();
        }
        return FALSE;
    }

    static gboolean onDelete(GtkWidget*, GdkEvent*, GtkBackend* self)
    {
        if (self->m_window.isBlockedByModalSession())
            return TRUE; // kept open: a modal session is waiting for an answer
        self->m_window.close();
        return TRUE;
    }

    Window& m_window;
    GtkWidget* m_gtkWindow = nullptr;
    GtkWidget* m_area = nullptr;
    GtkIMContext* m_im = nullptr;
    std::unique_ptr<NativeWidgetOverlay> m_nativeWidgets;
    std::unique_ptr<OverlaidTitleBar> m_titleBar; // only for content under a transparent title bar
    std::unique_ptr<GtkFileDrop> m_fileDrop;
    GdkEvent* m_lastPress = nullptr;
    guint32 m_lastClickTime = 0;
    double m_lastClickX = -100, m_lastClickY = -100;
    int m_clickCount = 0;
    bool m_drawn = false;
    bool m_adoptingHostGeometry = false;
    bool m_transientForParentWindow = false; // transient for its parent window as a pop-up child
    bool m_shownAsPopUp = false; // shown as the windowing system's pop-up (see `isPopUpChild`) // set while the appkit window takes a frame GTK already has
    std::optional<GdkRectangle> m_reportedCaret; // the caret rectangle last told to the input method

    bool m_composing = false; // the first responder was given marked text not yet ended
    std::weak_ptr<appkit::Responder> m_composingTarget; // the responder that shows it
    // While the input method is reset: the responder whose composition it ends, which takes any
    // text the input method commits as it ends it.
    std::shared_ptr<appkit::Responder> m_endingComposition;

    // Input-method composition (preedit) and the caret rectangle (below the class).
    void connectInputMethodPreedit();
    void reportCaretToInputMethod();
    void endCompositionIfFocusMoved();
    static void onPreeditChanged(GtkIMContext*, GtkBackend* self);
    // Scroll wheels and touchpads (below the class).
    static gboolean onScroll(GtkWidget*, GdkEventScroll* scroll, GtkBackend* self);
};

// Points one step of a wheel scrolls: three lines of code.
constexpr double kPointsPerScrollStep = 48;

void GtkBackend::connectInputMethodPreedit()
{
    g_signal_connect(m_im, "preedit-changed", G_CALLBACK(onPreeditChanged), this);
    g_signal_connect(m_im, "preedit-end", G_CALLBACK(onPreeditChanged), this);
}

void GtkBackend::onPreeditChanged(GtkIMContext* im, GtkBackend* self)
{
    if (self->m_window.isBlockedByModalSession() || self->m_endingComposition)
        return;
    gchar* preedit = nullptr;
    gint cursor = 0;
    gtk_im_context_get_preedit_string(im, &preedit, nullptr, &cursor);
    std::string composed = preedit ? preedit : "";
    g_free(preedit);
    appkit::Responder* target = self->m_window.firstResponder();
    if (!target)
        target = &self->m_window;
    if (composed.empty()) {
        // The composition was committed or abandoned.
        if (std::exchange(self->m_composing, false)) {
            if (auto composing = self->m_composingTarget.lock())
                composing->unmarkText();
        }
    } else {
        // GTK counts the cursor in characters; responders count UTF-16 units.
        int64_t units = 0;
        const char* p = composed.c_str();
        for (gint i = 0; i < cursor && *p; ++i, p = g_utf8_next_char(p))
            units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
        self->m_composing = true;
        self->m_composingTarget = target->weakReference();
        target->setMarkedText(composed, { foundation::Utf16Offset(units), foundation::Utf16Offset(0) });
    }
    self->reportCaretToInputMethod();
}

// A composition belongs to the responder it began in: when another one takes the focus (a click,
// a key view change) the input method starts afresh and the first one drops its marked text, so
// that the next keys are not taken into the old composition.
void GtkBackend::endCompositionIfFocusMoved()
{
    if (!m_composing)
        return;
    std::shared_ptr<appkit::Responder> composing = m_composingTarget.lock();
    if (composing && composing.get() == m_window.firstResponder())
        return;
    m_composing = false;
    m_composingTarget.reset();
    // Some input methods commit what was composed so far when reset: it belongs where it was
    // typed, not to the responder that has the focus now.
    m_endingComposition = composing ? composing : std::make_shared<appkit::Responder>();
    gtk_im_context_reset(m_im);
    m_endingComposition.reset();
    if (composing)
        composing->unmarkText();
}

void GtkBackend::reportCaretToInputMethod()
{
    appkit::Responder* target = m_window.firstResponder();
    if (!target)
        return;
    foundation::Range range = target->hasMarkedText() ? target->markedRange() : target->selectedRange();
    if (range.isNotFound())
        return;
    std::optional<graphics::Rect> caret = target->firstRectForCharacterRange(range);
    if (!caret)
        return;
    // Window coordinates run upward from the bottom; the drawing area's downward from the top.
    double height = m_window.frame().height();
    GdkRectangle area { int(std::floor(caret->minX())), int(std::floor(height - caret->maxY())), int(std::ceil(caret->width())),
                        int(std::ceil(caret->height())) };
    if (m_reportedCaret && m_reportedCaret->x == area.x && m_reportedCaret->y == area.y && m_reportedCaret->width == area.width
        && m_reportedCaret->height == area.height)
        return;
    gtk_im_context_set_cursor_location(m_im, &area);
    m_reportedCaret = area;
}

gboolean GtkBackend::onScroll(GtkWidget*, GdkEventScroll* scroll, GtkBackend* self)
{
    if (self->m_window.isBlockedByModalSession())
        return TRUE;
    double dx = 0, dy = 0;
    switch (scroll->direction) {
    case GDK_SCROLL_UP: dy = -1; break;
    case GDK_SCROLL_DOWN: dy = 1; break;
    case GDK_SCROLL_LEFT: dx = -1; break;
    case GDK_SCROLL_RIGHT: dx = 1; break;
    case GDK_SCROLL_SMOOTH: gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(scroll), &dx, &dy); break;
    }
    Event event = self->makeEvent(EventType::ScrollWheel, scroll->x, scroll->y, scroll->state, scroll->time);
    // GTK counts a step down the document as +1; the event counts the content's movement, which
    // goes the other way (a step down moves the content up).
    event.scrollingDeltaX = -dx * kPointsPerScrollStep;
    event.scrollingDeltaY = -dy * kPointsPerScrollStep;
    event.hasPreciseScrollingDeltas = scroll->direction == GDK_SCROLL_SMOOTH;
    self->m_window.sendEvent(event);
    return TRUE;
}

void presentMenu(appkit::Menu& menu, appkit::PopUpButton& button, std::function<void(int)> chosen)
{
    GtkWidget* gtkMenu = gtk_menu_new();
    auto* callback = new std::function<void(int)>(std::move(chosen));
    g_object_set_data_full(G_OBJECT(gtkMenu), "chosen", callback, [](gpointer data) { delete static_cast<std::function<void(int)>*>(data); });
    // A pop-up (not a pull-down) chooses among its items: its selected one is marked.
    const bool choice = !button.pullsDown() && button.indexOfSelectedItem() >= 0;
    const bool marked = choice || isChoiceMenu(menu);
    for (int i = 0; i < menu.numberOfItems(); ++i) {
        appkit::MenuItem* item = menu.itemAtIndex(i);
        GtkWidget* widget = makeMenuItemWidget(*item, marked);
        // Marked before "activate" is connected: GTK activates an item whose mark it changes.
        if (choice && !item->isSeparatorItem())
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), i == button.indexOfSelectedItem());
        if (!item->isSeparatorItem()) {
            g_object_set_data(G_OBJECT(widget), "index", GINT_TO_POINTER(i));
            g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* menuItem, GtkWidget* owner) {
                auto* chosenCallback = static_cast<std::function<void(int)>*>(g_object_get_data(G_OBJECT(owner), "chosen"));
                (*chosenCallback)(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(menuItem), "index")));
            }), gtkMenu);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(gtkMenu), widget);
    }
    gtk_widget_show_all(gtkMenu);
    g_signal_connect(gtkMenu, "deactivate", G_CALLBACK(+[](GtkWidget* widget) {
        // Destroyed after the item's activation, which GTK delivers after "deactivate".
        g_idle_add([](gpointer data) { gtk_widget_destroy(GTK_WIDGET(data)); return G_SOURCE_REMOVE; }, widget);
    }), nullptr);
    auto found = backends().find(button.window());
    if (found != backends().end()) {
        graphics::Rect rect = button.convertRectToView(button.bounds(), nullptr);
        double height = button.window()->frame().height();
        GdkRectangle anchor { int(rect.minX()), int(height - rect.maxY()), int(rect.width()), int(rect.height()) };
        gtk_menu_popup_at_rect(GTK_MENU(gtkMenu), gtk_widget_get_window(found->second->area()), &anchor, GDK_GRAVITY_SOUTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(gtkMenu), nullptr);
    }
}

// Text is drawn with the desktop's antialiasing, hinting and sub-pixel order, and scaled by its
// text scaling factor (its font resolution against the usual 96 dots per inch).
void followDesktopFontSettings(GdkScreen* screen)
{
    double resolution = gdk_screen_get_resolution(screen);
    graphics::setDesktopFontOptions(gdk_screen_get_font_options(screen), resolution > 0 ? resolution / 96.0 : 1);
}

} // namespace

bool install()
{
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    if (GdkScreen* screen = gdk_screen_get_default()) {
        // GTK hands its settings to the screen once they exist, and again on every change.
        gtk_settings_get_for_screen(screen);
        followDesktopFontSettings(screen);
        auto changed = +[](GdkScreen* changedScreen, GParamSpec*, gpointer) { followDesktopFontSettings(changedScreen); };
        g_signal_connect(screen, "notify::font-options", G_CALLBACK(changed), nullptr);
        g_signal_connect(screen, "notify::resolution", G_CALLBACK(changed), nullptr);
    }
    GdkDisplay* display = gdk_display_get_default();
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) {
        GdkRectangle area;
        gdk_monitor_get_workarea(primary, &area);
        // Kept with its origin at the bottom-left, as windows' frames are.
        const double flippedHeight = double(area.y + area.height);
        appkit::setMainScreenFrame({ double(area.x), 0, double(area.width), flippedHeight });
        // The other monitors in the same coordinates, so a window is kept on the screen it is on.
        std::vector<graphics::Rect> others;
        for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, index);
            if (!monitor || monitor == primary)
                continue;
            gdk_monitor_get_workarea(monitor, &area);
            others.push_back({ double(area.x), flippedHeight - double(area.y + area.height), double(area.width), double(area.height) });
        }
        appkit::setOtherScreenFrames(std::move(others));
    }
    appkit::setWindowBackendFactory([](Window& window) { return std::make_unique<GtkBackend>(window); });
    appkit::Pasteboard::general().setBackend(makeClipboardPasteboard());
    appkit::setMenuPresenter(presentMenu);
    installMenuPopUp();
    appkit::setBeepHandler([] { gdk_display_beep(gdk_display_get_default()); });
    return true;
}

GtkWidget* gtkWindowFor(const Window& window)
{
    auto found = backends().find(&window);
    return found == backends().end() ? nullptr : found->second->gtkWindow();
}

GtkWidget* overlaidTitleBarFor(const Window& window)
{
    auto found = backends().find(&window);
    return found == backends().end() ? nullptr : found->second->overlaidTitleBar();
}

unsigned long x11WindowId(const Window& window)
{
    GtkWidget* gtkWindow = gtkWindowFor(window);
    GdkWindow* gdkWindow = gtkWindow ? gtk_widget_get_window(gtkWindow) : nullptr;
    if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow))
        return 0;
    return gdk_x11_window_get_xid(gdkWindow);
}

std::optional<graphics::Rect> reportedInputMethodCaret(const Window& window)
{
    auto found = backends().find(&window);
    if (found == backends().end() || !found->second->reportedCaret())
        return std::nullopt;
    GdkRectangle area = *found->second->reportedCaret();
    return graphics::Rect { double(area.x), double(area.y), double(area.width), double(area.height) };
}

bool isShownAndDrawn(const Window& window)
{
    auto found = backends().find(&window);
    return found != backends().end() && gtk_widget_get_mapped(found->second->area()) && found->second->drawn();
}

bool writeScreenshot(const Window& window, const std::filesystem::path& path)
{
    auto found = backends().find(&window);
    if (found == backends().end())
        return false;
    GdkWindow* gdkWindow = gtk_widget_get_window(found->second->area());
    if (!gdkWindow)
        return false;
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow));
    if (!pixbuf)
        return false;
    bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

} // namespace host::gtk
