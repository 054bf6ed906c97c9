/*
 * Fills a libsoup message before it is sent and turns the outcome of the send into an
 * HttpResponse, releasing the GLib objects on the way.
 */
#include "platform/foundation/SoupExchange.h"

namespace foundation {

void setRequestBody(SoupMessage* message, const std::string& body, const std::string& contentType, const HttpClient::Headers& headers)
{
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(message, contentType.c_str(), bytes);
    // The message keeps its own reference to the bytes, so the local one can go.
    g_bytes_unref(bytes);
    SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message);
    // Applied after the body, so a Content-Type among the headers wins over `contentType`.
    for (const auto& [name, value] : headers)
        soup_message_headers_replace(requestHeaders, name.c_str(), value.c_str());
}

HttpResponse responseFromSend(SoupMessage* message, GBytes* reply, GError*& error)
{
    HttpResponse response;
    if (error) {
        response.transportError = error->message;
        g_clear_error(&error);
    } else {
        response.status = soup_message_get_status(message);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(reply, &size));
        // GLib may answer null for empty bytes, and assign() must not be given a null pointer.
        response.body.assign(data ? data : "", size);
    }
    if (reply)
        g_bytes_unref(reply);
    return response;
}

} // namespace foundation
