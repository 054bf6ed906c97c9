#pragma once
// Plain HTTP requests over libsoup 3.

#include "platform/foundation/Json.h"

#include <chrono>
#include <functional>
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
};

} // namespace foundation
