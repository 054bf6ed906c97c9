#include "platform/foundation/HttpClient.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/SoupExchange.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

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
    const guint seconds = dispatch::timeoutSeconds(timeout);
    SoupSession* session = soup_session_new_with_options("timeout", seconds, "idle-timeout", seconds, nullptr);
    soup_message_headers_append(soup_message_get_request_headers(message), "Cache-Control", "no-cache");

    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(session, message, nullptr, &error);
    response = responseFromSend(message, body, error);
    g_object_unref(message);
    g_object_unref(session);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return response;
}

} // namespace foundation

namespace foundation {

namespace {

// The session of the main thread for asynchronous requests. A libsoup session belongs to the
// thread whose default context it was first used on; every asynchronous request is started on
// the main queue, so one session serves them all and keeps connections alive between them.
SoupSession* mainThreadSession()
{
    static SoupSession* session = [] {
        SoupSession* made = soup_session_new();
        // The local server is reached directly: a proxy from the environment must never see
        // (or forward) these requests.
        soup_session_set_proxy_resolver(made, nullptr);
        return made;
    }();
    return session;
}

// One request under way: its message, what cancels it at the deadline, and who is told.
struct PendingPost {
    SoupMessage* message = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    guint deadline = 0;
    bool timedOut = false;
    std::function<void(HttpResponse)> completion;

    ~PendingPost()
    {
        if (deadline)
            g_source_remove(deadline);
        g_object_unref(cancellable);
        if (message)
            g_object_unref(message);
    }
};

void finishPost(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingPost> pending(static_cast<PendingPost*>(data));
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    const bool failed = error != nullptr;
    HttpResponse response = responseFromSend(pending->message, body, error);
    if (failed && pending->timedOut)
        response.transportError = "the request timed out";
    auto completion = std::move(pending->completion);
    pending.reset();
    if (completion)
        completion(std::move(response));
}

void startPost(const std::string& url, const std::string& json, const HttpClient::Headers& headers, std::chrono::milliseconds timeout,
               std::function<void(HttpResponse)> completion)
{
    SoupMessage* message = soup_message_new(SOUP_METHOD_POST, url.c_str());
    if (!message) {
        HttpResponse response;
        response.transportError = "invalid address";
        completion(std::move(response));
        return;
    }
    auto* pending = new PendingPost;
    pending->message = message;
    pending->completion = std::move(completion);
    soup_message_headers_append(soup_message_get_request_headers(message), "Accept", "application/json");
    soup_message_headers_append(soup_message_get_request_headers(message), "Cache-Control", "no-cache");
    setRequestBody(message, json, "application/json", headers);

    pending->deadline = g_timeout_add(dispatch::timeoutMilliseconds(timeout), [](gpointer data) -> gboolean {
        auto* self = static_cast<PendingPost*>(data);
        self->deadline = 0;
        self->timedOut = true;
        g_cancellable_cancel(self->cancellable);
        return G_SOURCE_REMOVE;
    }, pending);
    soup_session_send_and_read_async(mainThreadSession(), message, G_PRIORITY_DEFAULT, pending->cancellable, &finishPost, pending);
}

} // namespace

void HttpClient::postJson(const std::string& url, const Json& body, std::chrono::milliseconds timeout, std::function<void(HttpResponse)> completion)
{
    postJson(url, body, Headers {}, timeout, std::move(completion));
}

void HttpClient::postJson(const std::string& url, const Json& body, const Headers& headers, std::chrono::milliseconds timeout,
                          std::function<void(HttpResponse)> completion)
{
    std::string json;
    try {
        json = body.dump();
    } catch (const Json::exception& error) {
        // Text that is not UTF-8 (a file name can be any bytes) has no JSON form: nothing is sent.
        dispatch::mainQueue().async([reason = std::string(error.what()), completion = std::move(completion)] {
            HttpResponse response;
            response.transportError = "the body cannot be written as JSON: " + reason;
            if (completion)
                completion(std::move(response));
        });
        return;
    }
    dispatch::mainQueue().async([url, json = std::move(json), headers, timeout, completion = std::move(completion)]() mutable {
        startPost(url, json, headers, timeout, std::move(completion));
    });
}

} // namespace foundation
