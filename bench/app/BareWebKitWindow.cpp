// The reference of the launch benchmark: the least a WebKitGTK program does to show a web page, one
// window of the project window's size holding one web view that loads the page given as its
// argument (a file URI). It is a browser's cold start to a painted page.
//
// Its web process paints where the application's does: `main` makes the application's own choice
// (webkit::choosePagePainting) before anything else.

#include "platform/webkit/PagePainting.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv)
{
    webkit::choosePagePainting();
    gtk_init(&argc, &argv);
    if (argc < 2)
        return 2;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Reference");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 760);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_main();
    return 0;
}
