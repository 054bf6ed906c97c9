#pragma once
// The GTK side of a window's file drops and top overlay. Files: the window's content accepts
// "text/uri-list" drags and hands the local files to the window's `FileDropTarget` (entered with
// the source's operations, exited, dropped, ended), answering GTK with the operation the target
// chose. Overlay: a drawing area above the native widgets that draws the window's top overlay view
// and lets every event through to what lies below.

#include <gtk/gtk.h>

#include <filesystem>
#include <vector>

namespace appkit { class Window; }

namespace host::gtk {

class GtkFileDrop {
public:
    // `destination` receives the drags; `overlay` is the GtkOverlay the top drawing area joins.
    GtkFileDrop(appkit::Window& window, GtkWidget* destination, GtkWidget* overlay);
    ~GtkFileDrop();
    GtkFileDrop(const GtkFileDrop&) = delete;
    GtkFileDrop& operator=(const GtkFileDrop&) = delete;

    // The window's top overlay view changed: shown, hidden or redrawn.
    void topOverlayChanged();
    GtkWidget* topArea() const { return m_topArea; }

    // GTK's drag actions as the platform's operation mask, and back.
    static uint32_t operationMaskFromActions(GdkDragAction actions);
    static GdkDragAction actionFromOperation(uint32_t operation);

private:
    static gboolean onMotion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, GtkFileDrop* self);
    static void onLeave(GtkWidget*, GdkDragContext*, guint time, GtkFileDrop* self);
    static gboolean onDrop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, GtkFileDrop* self);
    static void onDataReceived(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint info, guint time, GtkFileDrop* self);
    static gboolean onDrawTop(GtkWidget*, cairo_t* cr, GtkFileDrop* self);

    appkit::Window& m_window;
    GtkWidget* m_destination;
    GtkWidget* m_topArea = nullptr;
    // The drag now over the window, and what the target answered for it.
    GdkDragContext* m_context = nullptr;
    bool m_entered = false;
    bool m_dropping = false;
    uint32_t m_operation = 0;
};

} // namespace host::gtk
