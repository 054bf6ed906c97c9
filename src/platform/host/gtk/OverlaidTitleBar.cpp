/*
 * Lays a header bar without a background over the top of a window's content and lets a press on it
 * move the window. The constructor wraps the bar in an event box and adds that to the overlay;
 * setTitle and setButtons change the bar afterwards, and onPress hands the drag to the window
 * manager. The overlay must still exist when the destructor runs, since the box is taken out of it
 * there.
 */
#include "platform/host/gtk/OverlaidTitleBar.h"

namespace host::gtk {

namespace {

// Clears the header bar's own background, border and shadow so that the content shows through.
void makeClear(GtkWidget* headerBar)
{
    // Made on first use and shared by all the bars; it is kept until the process ends.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "headerbar { background: none; border: none; box-shadow: none; }", -1, nullptr);
        return css;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(headerBar), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace

OverlaidTitleBar::OverlaidTitleBar(GtkWidget* window, GtkWidget* overlay)
    : m_window(window)
    , m_overlay(overlay)
{
    m_headerBar = gtk_header_bar_new();
    makeClear(m_headerBar);
    // An input-only event box takes the presses on the bar that its buttons do not.
    m_eventBox = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_eventBox), FALSE);
    gtk_container_add(GTK_CONTAINER(m_eventBox), m_headerBar);
    // Aligned to the top, the box takes only the bar's own height. Filling the overlay's height
    // would put it in the way of presses meant for the content.
    gtk_widget_set_valign(m_eventBox, GTK_ALIGN_START);
    gtk_widget_set_halign(m_eventBox, GTK_ALIGN_FILL);
    g_signal_connect(m_eventBox, "button-press-event", G_CALLBACK(onPress), this);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_eventBox);
    gtk_widget_show_all(m_eventBox);
}

OverlaidTitleBar::~OverlaidTitleBar()
{
    g_signal_handlers_disconnect_by_data(m_eventBox, this);
    gtk_container_remove(GTK_CONTAINER(m_overlay), m_eventBox);
}

void OverlaidTitleBar::setTitle(const std::string& title)
{
    gtk_header_bar_set_title(GTK_HEADER_BAR(m_headerBar), title.empty() ? nullptr : title.c_str());
}

void OverlaidTitleBar::setButtons(bool closable, bool miniaturizable, bool resizable)
{
    // In GTK's layout string the buttons after the colon go on the right. A closable, resizable
    // window that cannot be minimised gives ":maximize,close"; a length of 1 means that no button
    // has been added yet.
    std::string layout = ":";
    auto add = [&](bool present, const char* name) {
        if (!present)
            return;
        if (layout.size() > 1)
            layout += ",";
        layout += name;
    };
    add(miniaturizable, "minimize");
    add(resizable, "maximize");
    add(closable, "close");
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(m_headerBar), layout.c_str());
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(m_headerBar), layout.size() > 1);
}

gboolean OverlaidTitleBar::onPress(GtkWidget*, GdkEventButton* press, OverlaidTitleBar* self)
{
    // Other buttons, and the extra events GTK sends for double and triple clicks, are passed on
    // unhandled.
    if (press->type != GDK_BUTTON_PRESS || press->button != 1)
        return FALSE;
    // The window manager takes over the drag from here, starting from the press's position on the
    // screen rather than in the widget.
    gtk_window_begin_move_drag(GTK_WINDOW(self->m_window), int(press->button), int(press->x_root), int(press->y_root), press->time);
    return TRUE;
}

} // namespace host::gtk
