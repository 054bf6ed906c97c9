#include "platform/foundation/HttpClient.h"

#include <libsoup/soup.h>

namespace foundation {

HttpResponse HttpClient::getSynchronously(const std::string& url, std::chrono::seconds timeout)
{
    HttpResponse response;
    SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
    if (!message) {
        response.transportError = "invalid address";
        return response;
    }
    // A session of its own: a libsoup session belongs to the thread that first uses it, and this
    // call may come from any worker thread. Without a cache feature nothing is served locally.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    SoupSession* session = soup_session_new_with_options("timeout", static_cast<guint>(timeout.count()),
                                                         "idle-timeout", static_cast<guint>(timeout.count()), nullptr);
    soup_message_headers_append(soup_message_get_request_headers(message), "Cache-Control", "no-cache");

    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(session, message, nullptr, &error);
    if (error) {
        response.transportError = error->message;
        g_clear_error(&error);
    } else {
        response.status = soup_message_get_status(message);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        response.body.assign(data ? data : "", size);
    }
    if (body)
        g_bytes_unref(body);
    g_object_unref(message);
    g_object_unref(session);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return response;
}

} // namespace foundation
