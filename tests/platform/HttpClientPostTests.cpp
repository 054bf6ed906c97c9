/*
 * Posts JSON through HttpClient to a libsoup server in the same process and checks both ends: the
 * request as the server saw it and the answer as the caller got it. The server's handler and the
 * completion callback both run on the main loop, so the tests must keep that loop running while
 * they wait, and the shared records need no lock. A callback fills an Outcome, whose `response`
 * stays empty until then and serves as the sign to stop waiting.
 */
#include "platform/dispatch/Queue.h"
#include "platform/foundation/HttpClient.h"
#include "support/Waiting.h"
#include "support/LoopbackSoupServer.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using foundation::HttpClient;
using foundation::HttpResponse;
using foundation::Json;

namespace {

// What one request looked like when it reached the server.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string contentType;
    // Optional, so that a header that was not sent differs from an empty one; for `contentType`
    // and `host` a missing header reads as empty.
    std::optional<std::string> contentLength;
    std::optional<std::string> transferEncoding;
    std::optional<std::string> origin;
    std::string host;
    std::string body;
};

// A libsoup server on 127.0.0.1 in this process, on the main loop. It answers each request with
// `status` and `reply`, or holds it unanswered while `hold` is set.
class LoopbackServer {
public:
    unsigned status = 200;
    std::string reply = R"({"result":{"ok":true}})";
    bool hold = false;
    // Filled before `hold` is looked at, so a held request is counted here too.
    std::vector<SeenRequest> seen;

    LoopbackServer()
        : m_server(&LoopbackServer::handle, this)
    {
    }
    // The held messages are resumed while `m_server` still exists, since members are destroyed
    // after this body has run.
    ~LoopbackServer()
    {
        for (SoupServerMessage* message : m_held)
            soup_server_message_unpause(message);
    }

    std::string url(const std::string& path) const { return m_server.baseURL() + path; }

private:
    static std::optional<std::string> header(SoupMessageHeaders* headers, const char* name)
    {
        const char* value = soup_message_headers_get_one(headers, name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<LoopbackServer*>(data);
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        // An empty body can have a null data pointer, which std::string must not be given. The
        // length is passed along, so the text does not end at a zero byte.
        self->seen.push_back({ soup_server_message_get_method(message), path, header(headers, "Content-Type").value_or(""),
                               header(headers, "Content-Length"), header(headers, "Transfer-Encoding"), header(headers, "Origin"),
                               header(headers, "Host").value_or(""), std::string(body->data ? body->data : "", body->length) });
        if (self->hold) {
            // Without the pause libsoup would send a response as soon as this handler returns.
            soup_server_message_pause(message);
            self->m_held.push_back(message);
            return;
        }
        soup_server_message_set_status(message, self->status, nullptr);
        // libsoup takes its own copy, as the bytes are written out after the handler has returned.
        soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, self->reply.data(), self->reply.size());
    }

    testsupport::LoopbackSoupServer m_server;
    std::vector<SoupServerMessage*> m_held;
};

struct Outcome {
    std::optional<HttpResponse> response;
    bool onMainThread = false;
    int calls = 0;
};

// The callback holds a reference, so the Outcome must live until the answer has come, even where
// the server goes first.
std::function<void(HttpResponse)> recordInto(Outcome& outcome)
{
    return [&outcome](HttpResponse response) {
        ++outcome.calls;
        outcome.onMainThread = dispatch::isMainThread();
        outcome.response = std::move(response);
    };
}

} // namespace

TEST(HttpClientPost, SendsJsonWithALengthAndNoOriginAndAnswersOnTheMainQueue)
{
    LoopbackServer server;
    Outcome outcome;
    const Json body { { "path", "/tmp/a folder/ü" } };
    // Asked from a worker thread: the answer still comes on the main queue.
    std::thread caller([&] { HttpClient::postJson(server.url("/_server/api/mount"), body, 5s, recordInto(outcome)); });
    // Joining before the main loop runs works because postJson does not wait for the answer: the
    // server could not give one while this thread is blocked here.
    caller.join();
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return outcome.response.has_value(); }, 60s));

    ASSERT_EQ(server.seen.size(), 1u);
    const SeenRequest& request = server.seen[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/_server/api/mount");
    EXPECT_EQ(request.contentType, "application/json");
    EXPECT_EQ(request.contentLength, std::to_string(request.body.size()));
    EXPECT_FALSE(request.transferEncoding.has_value());
    EXPECT_FALSE(request.origin.has_value());
    EXPECT_EQ(request.host.rfind("127.0.0.1:", 0), 0u) << request.host;
    EXPECT_EQ(Json::parse(request.body), body);

    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_TRUE(outcome.response->succeeded());
    EXPECT_EQ(outcome.response->status, 200u);
    EXPECT_EQ(Json::parse(outcome.response->body), Json::parse(server.reply));
}

TEST(HttpClientPost, AnErrorStatusArrivesWithItsBodyAndIsNoSuccess)
{
    LoopbackServer server;
    server.status = 403;
    server.reply = R"({"error":"forbidden"})";
    Outcome outcome;
    HttpClient::postJson(server.url("/_server/api/eval"), Json { { "script", "1" } }, 5s, recordInto(outcome));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return outcome.response.has_value(); }, 60s));
    EXPECT_FALSE(outcome.response->succeeded());
    // A 403 is an answer that arrived whole, so it counts as no transport error; callers have to
    // look at `succeeded()` or the status as well.
    EXPECT_FALSE(outcome.response->transportError.has_value());
    EXPECT_EQ(outcome.response->status, 403u);
    EXPECT_EQ(outcome.response->body, server.reply);
}

TEST(HttpClientPost, AServerThatNeverAnswersEndsInATimeOut)
{
    LoopbackServer server;
    server.hold = true;
    Outcome outcome;
    const auto started = std::chrono::steady_clock::now();
    HttpClient::postJson(server.url("/_server/api/eval"), Json::object(), 300ms, recordInto(outcome));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return outcome.response.has_value(); }, 60s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    // The request did reach the server, so the time that ran out was spent waiting for the answer,
    // not connecting.
    EXPECT_EQ(server.seen.size(), 1u);
    ASSERT_TRUE(outcome.response->transportError.has_value());
    EXPECT_EQ(*outcome.response->transportError, "the request timed out");
    EXPECT_EQ(outcome.response->status, 0u);
    EXPECT_EQ(outcome.calls, 1);
}

// A time-out too long for a GLib count is the longest one, never the remainder of the count: 2^32 ms
// and 50 more must not time out after 50 ms.
TEST(HttpClientPost, ATimeOutBeyondTheLongestCountIsTheLongest)
{
    Outcome outcome;
    {
        LoopbackServer server;
        server.hold = true;
        // This is 4294967346 ms; cut to 32 bits, 50 would remain. The wait of 300 ms below,
        // counted from when the request has arrived, is long enough for such a time-out to show.
        HttpClient::postJson(server.url("/_server/api/eval"), Json::object(), std::chrono::milliseconds((1LL << 32) + 50), recordInto(outcome));
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return server.seen.size() == 1; }, 60s));
        ASSERT_TRUE(testsupport::runMainLoopPastDeadline(300ms));
        // The message is evaluated when the expectation fails, which is just when there is a
        // response to read from.
        EXPECT_FALSE(outcome.response.has_value()) << outcome.response->transportError.value_or("");
    }
    // The server let go of the request as it ended: the answer comes once, whatever it is.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return outcome.response.has_value(); }, 60s));
    EXPECT_EQ(outcome.calls, 1);
}

TEST(HttpClientPost, NoServerOrNoAddressIsATransportError)
{
    // A port that was just free: bound, read and closed again.
    int port = 0;
    {
        LoopbackServer probe;
        // What follows the prefix is the port. The probe is gone at the end of this block, so
        // nothing of this test listens there when the request is made.
        port = std::stoi(probe.url("").substr(std::string("http://127.0.0.1:").size()));
    }
    // One address that refuses the connection and one that cannot be parsed; both failures have to
    // come through the callback on the main thread.
    for (const std::string& url : { "http://127.0.0.1:" + std::to_string(port) + "/_server/api/eval", std::string("not an address") }) {
        Outcome outcome;
        HttpClient::postJson(url, Json::object(), 5s, recordInto(outcome));
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return outcome.response.has_value(); }, 60s)) << url;
        EXPECT_TRUE(outcome.response->transportError.has_value()) << url;
        EXPECT_FALSE(outcome.response->succeeded()) << url;
        EXPECT_TRUE(outcome.onMainThread) << url;
    }
}

TEST(HttpClientPost, ABodyWithTextThatIsNotUtf8IsNeverSent)
{
    LoopbackServer server;
    Outcome outcome;
    // The byte E9 opens a three-byte sequence in UTF-8, but the string ends after it, so the text
    // is malformed.
    HttpClient::postJson(server.url("/_server/api/mount"), Json { { "path", std::string("/tmp/caf\xe9") } }, 5s, recordInto(outcome));
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return outcome.response.has_value(); }, 60s));
    ASSERT_TRUE(outcome.response->transportError.has_value());
    EXPECT_EQ(outcome.response->transportError->rfind("the body cannot be written as JSON", 0), 0u) << *outcome.response->transportError;
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_TRUE(server.seen.empty());
}
