/*
 * Turns GTK's drag signals on one widget into calls on the window's file drop target, and paints
 * the window's top overlay. GTK delivers dragged data through a separate signal, so a motion or a
 * drop only requests the files; `onDataReceived` then calls the target and uses `m_dropping` to
 * tell a hover from a drop. The target's answer stays in `m_operation`, which later motions repeat
 * to GTK. `m_context` identifies the current drag and holds a reference until the drag leaves,
 * finishes or is replaced.
 */
#include "platform/host/gtk/GtkFileDrop.h"

#include "platform/appkit/FileDrop.h"
#include "platform/appkit/UriList.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Context.h"

#include <string>

namespace host::gtk {

namespace {
// GDK keeps the pointer instead of copying the string, so it must be a literal or otherwise live
// as long as the program.
GdkAtom uriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

std::vector<std::filesystem::path> filesOf(GtkSelectionData* data)
{
    const guchar* bytes = gtk_selection_data_get_data(data);
    const gint length = gtk_selection_data_get_length(data);
    // GTK reports a failed transfer with length -1, which the cast to `size_t` below would turn
    // into a huge size.
    if (!bytes || length <= 0)
        return {};
    return appkit::filesFromUriList(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
}
} // namespace

GtkFileDrop::GtkFileDrop(appkit::Window& window, GtkWidget* destination, GtkWidget* overlay)
    : m_window(window)
    , m_destination(destination)
{
    static const GtkTargetEntry targets[] = { { const_cast<gchar*>("text/uri-list"), 0, 0 } };
    // With no default behaviours GTK does nothing by itself: the handlers must report the status,
    // request the data and finish the drag.
    gtk_drag_dest_set(m_destination, GtkDestDefaults(0), targets, 1, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    g_signal_connect(m_destination, "drag-motion", G_CALLBACK(onMotion), this);
    g_signal_connect(m_destination, "drag-leave", G_CALLBACK(onLeave), this);
    g_signal_connect(m_destination, "drag-drop", G_CALLBACK(onDrop), this);
    g_signal_connect(m_destination, "drag-data-received", G_CALLBACK(onDataReceived), this);

    m_topArea = gtk_drawing_area_new();
    // Our own reference keeps the pointer valid for the destructor, even if the overlay lets go of
    // the area first.
    g_object_ref_sink(m_topArea);
    // Showing the whole window must not reveal this area; `topOverlayChanged` decides that.
    gtk_widget_set_no_show_all(m_topArea, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_topArea);
    // Events go through to the widgets below: the overlay only draws.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), m_topArea, TRUE);
    g_signal_connect(m_topArea, "draw", G_CALLBACK(onDrawTop), this);
}

GtkFileDrop::~GtkFileDrop()
{
    // The handlers hold a raw `this`, so they go first. No reference is held on the destination:
    // it must outlive this object.
    g_signal_handlers_disconnect_by_data(m_destination, this);
    g_signal_handlers_disconnect_by_data(m_topArea, this);
    gtk_drag_dest_unset(m_destination);
    if (m_context)
        g_object_unref(m_context);
    g_object_unref(m_topArea);
}

// Copy also offers the generic operation: copy and link together give Copy, Generic and Link.
uint32_t GtkFileDrop::operationMaskFromActions(GdkDragAction actions)
{
    uint32_t mask = appkit::DragOperationNone;
    if (actions & GDK_ACTION_COPY)
        mask |= appkit::DragOperationCopy | appkit::DragOperationGeneric;
    if (actions & GDK_ACTION_MOVE)
        mask |= appkit::DragOperationMove;
    if (actions & GDK_ACTION_LINK)
        mask |= appkit::DragOperationLink;
    return mask;
}

// GTK takes a single action, so the first match wins: Copy with Move gives copy. No match gives 0,
// which refuses the drag.
GdkDragAction GtkFileDrop::actionFromOperation(uint32_t operation)
{
    if (operation & (appkit::DragOperationCopy | appkit::DragOperationGeneric))
        return GDK_ACTION_COPY;
    if (operation & appkit::DragOperationMove)
        return GDK_ACTION_MOVE;
    if (operation & appkit::DragOperationLink)
        return GDK_ACTION_LINK;
    return GdkDragAction(0);
}

gboolean GtkFileDrop::onMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, GtkFileDrop* self)
{
    if (gtk_drag_dest_find_target(widget, context, nullptr) == GDK_NONE || !self->m_window.fileDropTarget())
        return FALSE;
    if (self->m_context != context) {
        // A new drag: its files are asked for, and the target answers once they are here.
        if (self->m_context)
            g_object_unref(self->m_context);
        // The reference also keeps the address from being reused, so comparing pointers reliably
        // detects a new drag.
        self->m_context = GDK_DRAG_CONTEXT(g_object_ref(context));
        self->m_entered = false;
        self->m_operation = appkit::DragOperationNone;
        gtk_drag_get_data(widget, context, uriListAtom(), time);
        gdk_drag_status(context, GdkDragAction(0), time);
        return TRUE;
    }
    // The target is not asked again as the pointer moves; until it has answered, the drag is
    // refused.
    gdk_drag_status(context, self->m_entered ? actionFromOperation(self->m_operation) : GdkDragAction(0), time);
    return TRUE;
}

void GtkFileDrop::onLeave(GtkWidget*, GdkDragContext* context, guint, GtkFileDrop* self)
{
    // GTK leaves the widget before a drop as well: only a drag that goes away counts as exited.
    if (self->m_dropping || context != self->m_context)
        return;
    // A target that never heard of the drag is not told that it left.
    if (self->m_entered)
        if (auto target = self->m_window.fileDropTarget()) {
            target->draggingExited();
            target->draggingEnded();
        }
    g_object_unref(self->m_context);
    self->m_context = nullptr;
    self->m_entered = false;
}

gboolean GtkFileDrop::onDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, GtkFileDrop* self)
{
    if (!self->m_window.fileDropTarget() || gtk_drag_dest_find_target(widget, context, nullptr) == GDK_NONE)
        return FALSE;
    // Set before the request, so that the arriving data is handled as a drop.
    self->m_dropping = true;
    gtk_drag_get_data(widget, context, uriListAtom(), time);
    return TRUE;
}

void GtkFileDrop::onDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time, GtkFileDrop* self)
{
    // The shared pointer keeps the target alive through the calls below, even if the window
    // changes its target meanwhile.
    std::shared_ptr<appkit::FileDropTarget> target = self->m_window.fileDropTarget();
    const std::vector<std::filesystem::path> files = filesOf(data);
    if (!self->m_dropping) {
        // One hover enters the target once; further data for it is ignored.
        if (!target || self->m_entered)
            return;
        self->m_entered = true;
        self->m_operation = target->draggingEntered(files, operationMaskFromActions(gdk_drag_context_get_actions(context)));
        gdk_drag_status(context, actionFromOperation(self->m_operation), time);
        return;
    }
    self->m_dropping = false;
    bool taken = false;
    if (target) {
        // Without a current entry, the target must first choose an operation, as the next step
        // depends on it.
        if (!self->m_entered)
            self->m_operation = target->draggingEntered(files, operationMaskFromActions(gdk_drag_context_get_actions(context)));
        // A target that answered None is not asked to perform the drop, and the source is told it
        // failed.
        taken = self->m_operation != appkit::DragOperationNone && target->performDragOperation(files);
        target->draggingEnded();
    }
    // Reached without a target too, so the source gets its answer. FALSE means the source is not
    // asked to delete its data, even for a move.
    gtk_drag_finish(context, taken, FALSE, time);
    if (self->m_context) {
        g_object_unref(self->m_context);
        self->m_context = nullptr;
    }
    self->m_entered = false;
}

void GtkFileDrop::topOverlayChanged()
{
    if (m_window.topOverlayView())
        gtk_widget_show(m_topArea);
    else
        gtk_widget_hide(m_topArea);
    gtk_widget_queue_draw(m_topArea);
}

gboolean GtkFileDrop::onDrawTop(GtkWidget* widget, cairo_t* cr, GtkFileDrop* self)
{
    const double width = gtk_widget_get_allocated_width(widget);
    const double height = gtk_widget_get_allocated_height(widget);
    // The height lets the context flip cairo's downward y axis to the window's upward one.
    graphics::Context context(cr, graphics::Context::Origin::BottomLeft, height);
    self->m_window.drawTopOverlayInto(context, graphics::Rect { 0, 0, width, height });
    return FALSE;
}

} // namespace host::gtk
