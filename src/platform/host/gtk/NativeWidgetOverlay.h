#pragma once
// The content of a GTK host window: a GtkOverlay whose main child is the drawing area that draws
// the view tree, with native widgets (web engines' views) placed over the frames of the views
// that own them. A widget follows its view's frame, is shown only while the view and all its
// ancestors are visible, and takes the product of their alpha values as its opacity.

#include <gtk/gtk.h>

#include <vector>

namespace appkit {
class View;
class Window;
} // namespace appkit

namespace host::gtk {

class NativeWidgetOverlay {
public:
    NativeWidgetOverlay(appkit::Window& window, GtkWidget* drawingArea);
    // Gives every widget still shown back to its owner, alive.
    ~NativeWidgetOverlay();
    NativeWidgetOverlay(const NativeWidgetOverlay&) = delete;
    NativeWidgetOverlay& operator=(const NativeWidgetOverlay&) = delete;

    GtkWidget* overlay() const { return m_overlay; }

    // `widget` must have no parent; it stays owned by its caller.
    bool add(appkit::View& view, GtkWidget* widget);
    void remove(appkit::View& view);

    // Something in the view tree changed (a frame, a hidden flag, an alpha value): the widgets
    // are placed again before GTK's next layout.
    void scheduleUpdate();
    void update();

private:
    struct Entry {
        appkit::View* view;
        GtkWidget* widget;
        GdkRectangle rect;
    };

    static gboolean childPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, NativeWidgetOverlay* self);
    void placeEntry(Entry& entry);

    appkit::Window& m_window;
    GtkWidget* m_overlay = nullptr;
    std::vector<Entry> m_entries;
    guint m_updateSource = 0;
};

} // namespace host::gtk
