// The blocking POST, the asynchronous GET and downloads against a libsoup server on 127.0.0.1 in
// this process, which runs on the main loop while the transfers run on worker threads.

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HttpClient.h"
#include "support/ElapsedTime.h"
#include "support/LoopbackSoupServer.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using foundation::HttpClient;
using foundation::HttpResponse;
namespace fs = std::filesystem;

namespace {

// Answers by path: "/echo" with 201 and the request's content type and body, "/file" with
// `file` (and its length), "/unsized" with `file` in chunks without a length, "/hold" never
// (until the server goes), anything else 404.
class TransferServer {
public:
    std::string file;
    std::vector<std::string> methods;

    TransferServer()
        : m_server(&TransferServer::handle, this)
    {
    }
    // Lets the held requests go on before `m_server` is destroyed, which happens after this body.
    ~TransferServer()
    {
        for (SoupServerMessage* message : m_held)
            soup_server_message_unpause(message);
    }
    std::string url(const std::string& path) const { return m_server.baseURL() + path; }
    // Lets a test wait until a request has really arrived and is being held, before it acts on it.
    size_t heldCount() const { return m_held.size(); }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<TransferServer*>(data);
        self->methods.push_back(soup_server_message_get_method(message));
        const std::string route = path;
        if (route == "/hold") {
            soup_server_message_pause(message);
            self->m_held.push_back(message);
            return;
        }
        if (route == "/echo") {
            SoupMessageBody* body = soup_server_message_get_request_body(message);
            // The parameters of the header, such as a charset, are left out of this value, and it
            // is null when the request has no content type.
            const char* type = soup_message_headers_get_content_type(soup_server_message_get_request_headers(message), nullptr);
            std::string reply = std::string(type ? type : "") + "|" + std::string(body->data ? body->data : "", body->length);
            // A status other than 200, so the test also shows that `succeeded()` accepts 201.
            soup_server_message_set_status(message, 201, nullptr);
            // The copy is needed because `reply` is a local that is gone when libsoup writes the
            // response.
            soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, reply.data(), reply.size());
            return;
        }
        if (route == "/file") {
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "application/zip", SOUP_MEMORY_COPY, self->file.data(), self->file.size());
            return;
        }
        if (route == "/unsized") {
            soup_server_message_set_status(message, 200, nullptr);
            SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
            // Chunked encoding carries no Content-Length, so the client cannot know the size
            // beforehand and reports -1 as expected.
            soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
            SoupMessageBody* body = soup_server_message_get_response_body(message);
            // The last piece is shorter: 300000 bytes make 73 pieces of 4096 and one of 992.
            for (size_t at = 0; at < self->file.size(); at += 4096)
                soup_message_body_append(body, SOUP_MEMORY_COPY, self->file.data() + at, std::min<size_t>(4096, self->file.size() - at));
            // Marks the end of the body; without it libsoup would go on waiting for more chunks.
            soup_message_body_complete(body);
            return;
        }
        soup_server_message_set_status(message, 404, nullptr);
    }

    testsupport::LoopbackSoupServer m_server;
    std::vector<SoupServerMessage*> m_held;
};

// Runs `call` on the global queue while the main loop serves; answers its result.
template<typename Call>
std::optional<HttpResponse> onWorker(Call call, dispatch::Seconds bound = 60s)
{
    // Shared with the worker, because the wait below can run out before the call is done and the
    // late result still needs a place to go.
    auto result = std::make_shared<std::optional<HttpResponse>>();
    // A blocking call has to stay off the main thread: the server answers from the main loop,
    // which would stand still until the call timed out.
    dispatch::globalQueue().async([result, call] {
        HttpResponse response = call();
        // The result is stored on the main queue, the same thread that polls it, so the optional
        // is not read while it is being written.
        dispatch::mainQueue().async([result, response] { *result = response; });
    });
    // If the bound passes, the answer is an empty optional, so callers check `has_value()` before
    // they use it.
    dispatch::runMainLoopUntil([&] { return result->has_value(); }, bound);
    return *result;
}

struct Scratch {
    fs::path path = foundation::FileManager::makeUniqueTemporaryDirectory("vorlen-http-test").value_or("/tmp");
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// A file that cannot be read gives a marker text, which makes a comparison fail with a clear
// message.
std::string readAll(const fs::path& path) { return foundation::FileManager::readFile(path).value_or("<unreadable>"); }

TEST(HttpClientTransfers, ABlockingPostSendsItsBodyAndWaitsNoLongerThanItsTimeOut)
{
    TransferServer server;
    std::optional<HttpResponse> echoed = onWorker([&] { return HttpClient::postSynchronously(server.url("/echo"), "a=1&b=é", "application/x-www-form-urlencoded", 5s); });
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(echoed->status, 201u);
    EXPECT_TRUE(echoed->succeeded());
    // The body arrives as it was given: the é is not percent-encoded, in spite of the form content
    // type.
    EXPECT_EQ(echoed->body, "application/x-www-form-urlencoded|a=1&b=é");

    const auto start = std::chrono::steady_clock::now();
    std::optional<HttpResponse> held = onWorker([&] { return HttpClient::postSynchronously(server.url("/hold"), "x", "text/plain", 1s); });
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(held->transportError.has_value());
    EXPECT_FALSE(held->succeeded());
    EXPECT_TRUE(testsupport::tookLessThan(start, 15s, "a request the server holds past its 1 s time-out"));
    // Exactly one held request shows that it reached the server and was not sent a second time
    // after the time-out.
    EXPECT_EQ(server.heldCount(), 1u);
}

TEST(HttpClientTransfers, AnAsynchronousGetAnswersOnTheMainThread)
{
    TransferServer server;
    server.file = "payload";
    struct Case {
        std::string path;
        unsigned status;
        // Compared for status 200 alone; the 404 row leaves it empty.
        std::string body;
    } cases[] = { { "/file", 200, "payload" }, { "/missing", 404, "" } };
    for (const auto& c : cases) {
        std::optional<HttpResponse> response;
        bool onMain = false;
        HttpClient::get(server.url(c.path), 5s, [&](HttpResponse r) {
            onMain = dispatch::isMainThread();
            response = r;
        });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return response.has_value(); }, 60s)) << c.path;
        EXPECT_TRUE(onMain);
        EXPECT_EQ(response->status, c.status) << c.path;
        EXPECT_EQ(response->succeeded(), c.status == 200) << c.path;
        if (c.status == 200) {
            EXPECT_EQ(response->body, c.body);
        }
    }
}

TEST(HttpClientTransfers, ADownloadStreamsIntoANewFileWithProgress)
{
    TransferServer server;
    // Steps of 7 run through all 26 letters before repeating (a, h, o, v, c and so on). 4096 is no
    // multiple of 26, so a chunk of that size that was lost, doubled or swapped would change the
    // text.
    for (int i = 0; i < 300000; ++i)
        server.file += static_cast<char>('a' + (i * 7) % 26);
    struct Case {
        std::string path;
        int64_t expected;
    } cases[] = { { "/file", 300000 }, { "/unsized", -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new folder for each case, as the destination must not exist yet when the download
        // starts.
        Scratch scratch;
        const fs::path destination = scratch.path / "demo.zip";
        std::vector<std::pair<int64_t, int64_t>> progress;
        std::optional<HttpResponse> response;
        HttpClient::download(server.url(c.path), destination, [&](int64_t received, int64_t expected) { progress.emplace_back(received, expected); },
                             [&](HttpResponse r) { response = r; });
        ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return response.has_value(); }, 60s));
        EXPECT_TRUE(response->succeeded()) << response->transportError.value_or("");
        EXPECT_EQ(readAll(destination), server.file);
        ASSERT_FALSE(progress.empty());
        // The count has to grow with each report, so a repeated or empty step fails, and the last
        // one has to equal the full size.
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_GT(progress[i].first, progress[i - 1].first);
        EXPECT_EQ(progress.back().first, 300000);
        for (const auto& step : progress)
            EXPECT_EQ(step.second, c.expected);
    }
}

TEST(HttpClientTransfers, ADownloadNeverWritesOverAFileAndReportsFailures)
{
    TransferServer server;
    server.file = "new bytes";
    Scratch scratch;

    // The file that is there stays as it was.
    std::ofstream(scratch.path / "taken.zip") << "the user's file";
    std::optional<HttpResponse> taken;
    // The progress callback may be null when the caller has no use for it.
    HttpClient::download(server.url("/file"), scratch.path / "taken.zip", nullptr, [&](HttpResponse r) { taken = r; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return taken.has_value(); }, 60s));
    EXPECT_TRUE(taken->transportError.has_value());
    EXPECT_EQ(readAll(scratch.path / "taken.zip"), "the user's file");

    // A link there is not followed.
    fs::create_symlink(scratch.path / "target", scratch.path / "link.zip");
    std::optional<HttpResponse> linked;
    HttpClient::download(server.url("/file"), scratch.path / "link.zip", nullptr, [&](HttpResponse r) { linked = r; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return linked.has_value(); }, 60s));
    EXPECT_TRUE(linked->transportError.has_value());
    EXPECT_FALSE(fs::exists(scratch.path / "target"));

    std::optional<HttpResponse> missing;
    HttpClient::download(server.url("/missing"), scratch.path / "missing.zip", nullptr, [&](HttpResponse r) { missing = r; });
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return missing.has_value(); }, 60s));
    // The 404 did arrive, so its status is kept, but its body must not end up as a file under the
    // requested name.
    EXPECT_EQ(missing->status, 404u);
    EXPECT_FALSE(missing->succeeded());
    EXPECT_FALSE(fs::exists(scratch.path / "missing.zip"));

    // A download that is cancelled ends, with a transport error.
    std::optional<HttpResponse> held;
    auto download = HttpClient::download(server.url("/hold"), scratch.path / "held.zip", nullptr, [&](HttpResponse r) { held = r; });
    // Waiting for the hold makes sure that the cancel meets a request already under way, not one
    // that has yet to start.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return server.heldCount() == 1; }, 60s));
    download->cancel();
    // Cancelling does not drop the completion callback: it still comes, and a caller can do its
    // clean-up there.
    ASSERT_TRUE(dispatch::runMainLoopUntil([&] { return held.has_value(); }, 60s));
    EXPECT_TRUE(held->transportError.has_value());
    EXPECT_TRUE(download->isCancelled());
    EXPECT_FALSE(fs::exists(scratch.path / "held.zip"));
}

} // namespace
