// The reference of the window memory benchmark: the least a WebKitGTK program does to show web
// pages, `count` windows (the first argument) of the project window's size, each holding one web
// view on WebKit's default context and settings, showing a small page with a heading and a
// coloured box. Each view gets a web process of its own, as WebKit gives unrelated views.
//
// Its web processes paint where the application's do: `main` makes the application's own choice
// (webkit::choosePagePainting) before anything else.
//
// SIGUSR1 is its edit: every page puts new content in place of what it showed (a heading and a
// grid of boxes in other colours), as the application's preview shows each edited program.

#include "platform/webkit/PagePainting.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<WebKitWebView*> g_views;
int g_edits = 0;

gboolean edit(gpointer)
{
    ++g_edits;
    const std::string script = "document.body.innerHTML = ''; var h = document.createElement('h1'); h.textContent = 'Edit "
        + std::to_string(g_edits) + "'; document.body.appendChild(h); for (var i = 0; i < 24; i++) {"
        " var d = document.createElement('div'); d.style.cssText = 'display:inline-block;margin:4px;width:'"
        " + (40 + (i * 7 + " + std::to_string(g_edits) + ") % 60) + 'px;height:40px;background:hsl(' + (i * 15 + "
        + std::to_string(g_edits * 40) + ") + ',70%,50%)'; document.body.appendChild(d); } 0";
    for (WebKitWebView* view : g_views)
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    webkit::choosePagePainting();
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
        g_views.push_back(WEBKIT_WEB_VIEW(view));
    }
    g_unix_signal_add(SIGUSR1, edit, nullptr);
    gtk_main();
    return 0;
}
