#pragma once
// The title bar of a GTK host window whose content fills its whole frame under a transparent
// title bar: the window has no decorations of the window manager, and a header bar with a clear
// background lies over the top of the content, showing the window's buttons (and its title unless
// hidden). A press on the bar's empty part moves the window, as on any title bar.

#include <gtk/gtk.h>

#include <string>

namespace host::gtk {

class OverlaidTitleBar {
public:
    // Adds the bar to `overlay` (the window's content overlay), over its top edge.
    OverlaidTitleBar(GtkWidget* window, GtkWidget* overlay);
    ~OverlaidTitleBar();
    OverlaidTitleBar(const OverlaidTitleBar&) = delete;
    OverlaidTitleBar& operator=(const OverlaidTitleBar&) = delete;

    // The title shown; empty shows none.
    void setTitle(const std::string& title);
    // Which buttons the bar offers, from the window's style.
    void setButtons(bool closable, bool miniaturizable, bool resizable);
    GtkWidget* headerBar() const { return m_headerBar; }

private:
    static gboolean onPress(GtkWidget*, GdkEventButton* press, OverlaidTitleBar* self);

    GtkWidget* m_window;
    GtkWidget* m_overlay;
    GtkWidget* m_eventBox = nullptr;
    GtkWidget* m_headerBar = nullptr;
};

} // namespace host::gtk
