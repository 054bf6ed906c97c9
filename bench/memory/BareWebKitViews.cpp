// The reference of the window memory benchmark: the least a WebKitGTK program does to show web
// pages, `count` windows (the first argument) of the project window's size, each holding one web
// view on WebKit's default context and settings, showing a small page with a heading and a
// coloured box. Each view gets a web process of its own, as WebKit gives unrelated views.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    for (int i = 0; i < count; ++i) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "Reference");
        gtk_window_set_default_size(GTK_WINDOW(window), 1200, 760);
        GtkWidget* view = webkit_web_view_new();
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                                  "<!DOCTYPE html><html><body><h1>Reference</h1>"
                                  "<div style='width:200px;height:200px;background:#28affa'></div></body></html>",
                                  "http://127.0.0.1/");
        gtk_container_add(GTK_CONTAINER(window), view);
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
        gtk_widget_show_all(window);
    }
    gtk_main();
    return 0;
}
