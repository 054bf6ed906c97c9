/*
 * Keeps native widgets lined up with their views inside a GtkOverlay. placeEntry turns a view's
 * geometry into a GTK rectangle and stores it in the view's entry; childPosition hands that
 * rectangle to GTK when the overlay is laid out. scheduleUpdate gathers several changes into one
 * idle pass of update. Entries hold plain pointers, so a view has to be removed before it is
 * destroyed.
 */
#include "platform/host/gtk/NativeWidgetOverlay.h"

#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"

#include <algorithm>
#include <cmath>

namespace host::gtk {

NativeWidgetOverlay::NativeWidgetOverlay(appkit::Window& window, GtkWidget* drawingArea)
    : m_window(window)
{
    m_overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(m_overlay), drawingArea);
    g_signal_connect(m_overlay, "get-child-position", G_CALLBACK(childPosition), this);
}

NativeWidgetOverlay::~NativeWidgetOverlay()
{
    // A pending idle call holds a pointer to this object and would otherwise run after its end.
    if (m_updateSource)
        g_source_remove(m_updateSource);
    g_signal_handlers_disconnect_by_data(m_overlay, this);
    for (Entry& entry : m_entries)
        gtk_container_remove(GTK_CONTAINER(m_overlay), entry.widget);
    m_entries.clear();
}

bool NativeWidgetOverlay::add(appkit::View& view, GtkWidget* widget)
{
    // Tested before the old entry is removed, so a refused widget leaves the view's present one in
    // place.
    if (!widget || gtk_widget_get_parent(widget))
        return false;
    remove(view);
    // Listed before the overlay receives the widget, so that childPosition can find it from the
    // first layout on.
    m_entries.push_back({ &view, widget, { 0, 0, 1, 1 } });
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), widget);
    placeEntry(m_entries.back());
    return true;
}

void NativeWidgetOverlay::remove(appkit::View& view)
{
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.view == &view; });
    if (found == m_entries.end())
        return;
    GtkWidget* widget = found->widget;
    // The widget pointer is copied first because erasing invalidates `found`. The entry goes
    // before the widget leaves the overlay, so a layout in between cannot meet it.
    m_entries.erase(found);
    gtk_container_remove(GTK_CONTAINER(m_overlay), widget);
}

void NativeWidgetOverlay::scheduleUpdate()
{
    if (m_updateSource || m_entries.empty())
        return;
    // Before GTK's own resize and redraw passes, so that a widget moves in the same frame as
    // the views drawn around it.
    m_updateSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer data) {
        auto* self = static_cast<NativeWidgetOverlay*>(data);
        // Cleared before the update, so that a change made during it can schedule another pass.
        self->m_updateSource = 0;
        self->update();
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

void NativeWidgetOverlay::update()
{
    for (Entry& entry : m_entries)
        placeEntry(entry);
}

void NativeWidgetOverlay::placeEntry(Entry& entry)
{
    appkit::View& view = *entry.view;
    // Window coordinates have their origin at the bottom-left; GTK's at the top-left.
    graphics::Rect rect = view.convertRectToView(view.bounds(), nullptr);
    double windowHeight = m_window.frame().height();
    // A view whose top edge is at 580 in a window 600 high gets y = 20. Position and size are
    // rounded separately.
    GdkRectangle placed { int(std::lround(rect.minX())), int(std::lround(windowHeight - rect.maxY())), int(std::lround(rect.width())),
                          int(std::lround(rect.height())) };
    // A view that has moved to another window, or has left its window, keeps its entry but its
    // widget is hidden.
    bool visible = view.window() == &m_window && !view.isHiddenOrHasHiddenAncestor() && placed.width > 0 && placed.height > 0;
    double opacity = 1;
    // Alpha values multiply up the tree: 0.5 in a parent of 0.8 gives 0.4.
    for (const appkit::View* ancestor = &view; ancestor; ancestor = ancestor->superview())
        opacity *= std::clamp(ancestor->alphaValue(), 0.0, 1.0);

    if (placed.x != entry.rect.x || placed.y != entry.rect.y || placed.width != entry.rect.width || placed.height != entry.rect.height) {
        entry.rect = placed;
        gtk_widget_queue_resize(entry.widget);
    }
    if (bool(gtk_widget_get_visible(entry.widget)) != visible)
        gtk_widget_set_visible(entry.widget, visible);
    if (std::abs(gtk_widget_get_opacity(entry.widget) - opacity) > 1e-6)
        gtk_widget_set_opacity(entry.widget, opacity);
}

gboolean NativeWidgetOverlay::childPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, NativeWidgetOverlay* self)
{
    for (const Entry& entry : self->m_entries) {
        if (entry.widget == widget) {
            *allocation = entry.rect;
            // GTK allocates no less than a widget's minimum size.
            allocation->width = std::max(1, allocation->width);
            allocation->height = std::max(1, allocation->height);
            return TRUE;
        }
    }
    // Other children of the overlay are left to GTK's own placement by their alignment.
    return FALSE;
}

} // namespace host::gtk
