#pragma once
// Plain HTTP requests over libsoup 3.

#include "platform/foundation/Json.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace foundation {

struct HttpResponse {
    // The HTTP status code; 0 when no response arrived.
    unsigned status = 0;
    std::string body;
    // Set when the request failed in transport (no connection, time-out, bad address).
    std::optional<std::string> transportError;

    bool succeeded() const { return !transportError && status >= 200 && status < 300; }
};

class HttpDownload;

// Bounds on a download, held against the bytes as they arrive (whatever length the server
// announced). A download that reaches one stops with a transport error that says which.
struct DownloadLimits {
    // The most bytes the body may have; negative for no bound.
    int64_t maximumBytes = -1;
    // The share of the destination's file system that must stay free.
    double minimumFreeFraction = 0;
};

class HttpClient {
public:
    // A GET that blocks the calling thread until the whole body has arrived or `timeout` has
    // passed. Local caches are never consulted. Meant for background threads.
    static HttpResponse getSynchronously(const std::string& url, std::chrono::seconds timeout);

    // A POST of `body` (sent with its Content-Length and `contentType`) that blocks the calling
    // thread until the whole reply has arrived or `timeout` has passed. `headers` are added to the
    // request as they are. Each thread keeps one session, so that repeated requests to one server
    // reuse its connection. Meant for background threads; never on the main thread.
    static HttpResponse postSynchronously(const std::string& url, const std::string& body, const std::string& contentType,
                                          const std::vector<std::pair<std::string, std::string>>& headers,
                                          std::chrono::milliseconds timeout);

    // POSTs `body` as JSON (Content-Type application/json, with a Content-Length: never chunked,
    // never an Origin header) without blocking. `completion` runs once on the main queue with the
    // response, or with a transport error when nothing arrived within `timeout` in all. May be
    // called from any thread. Meant for servers on this machine: no proxy is ever used. A body
    // that has no JSON form (text that is not UTF-8) is not sent and ends in a transport error.
    static void postJson(const std::string& url, const Json& body, std::chrono::milliseconds timeout,
                         std::function<void(HttpResponse)> completion);
    // The same with extra request headers (name, value), such as an Authorization header.
    using Headers = std::vector<std::pair<std::string, std::string>>;
    static void postJson(const std::string& url, const Json& body, const Headers& headers, std::chrono::milliseconds timeout,
                         std::function<void(HttpResponse)> completion);

    // The same POST with only "Cache-Control: no-cache" added.
    static HttpResponse postSynchronously(const std::string& url, const std::string& body, const std::string& contentType,
                                          std::chrono::milliseconds timeout);

    // A GET that does not block: it runs on the global queue and `completion` gets the response
    // on the main queue.
    static void get(const std::string& url, std::chrono::seconds timeout, std::function<void(HttpResponse)> completion);

    // Streams the body of a GET into a new file at `destination` (which must not exist; a link
    // there is not followed) without blocking. `progress` runs on the main queue as data arrives
    // with the bytes written so far and the length the server announced (-1 when it announced
    // none); `completion` runs once on the main queue when the download has ended. The response
    // it gets carries the status and any transport error but no body. A download that does not
    // succeed (an error status, a transport error, a cancel) removes the file it created; a file
    // that was already at `destination` is never touched.
    static std::shared_ptr<HttpDownload> download(const std::string& url, const std::filesystem::path& destination,
                                                  std::function<void(int64_t received, int64_t expected)> progress,
                                                  std::function<void(HttpResponse)> completion, DownloadLimits limits = {});
};

// A download under way.
class HttpDownload {
public:
    // Stops the transfer; the completion still runs, with a transport error. Any thread.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // Internal state shared with the worker that runs the transfer.
    struct State;
    explicit HttpDownload(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
    std::atomic<bool> m_cancelled { false };
};

} // namespace foundation
