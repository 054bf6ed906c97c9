// The blocking POST, the asynchronous GET and file downloads of HttpClient. Each transfer that
// blocks runs in a libsoup session of its own on its own thread-default context: a session belongs
// to the thread that first uses it.

#include "platform/foundation/HttpClient.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FreeSpace.h"

#include <libsoup/soup.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace foundation {

namespace {

// A private context and session for one blocking transfer on the calling thread.
class TransferThreadSession {
public:
    explicit TransferThreadSession(std::chrono::milliseconds timeout)
    {
        m_context = g_main_context_new();
        // The session must be made and used while this context is the thread's default, so the
        // context is pushed first and stays pushed for the object's lifetime.
        g_main_context_push_thread_default(m_context);
        // libsoup's time-outs are whole seconds; round up so that a short bound is never zero
        // (zero means no time-out at all).
        const guint seconds = std::max<guint>(1, dispatch::timeoutSeconds(timeout));
        m_session = soup_session_new_with_options("timeout", seconds, "idle-timeout", seconds, nullptr);
    }
    ~TransferThreadSession()
    {
        // The session goes while its context is still the default and alive; the pop must happen
        // on the thread that pushed.
        g_object_unref(m_session);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    TransferThreadSession(const TransferThreadSession&) = delete;
    TransferThreadSession& operator=(const TransferThreadSession&) = delete;

    SoupSession* session() const { return m_session; }

private:
    GMainContext* m_context = nullptr;
    SoupSession* m_session = nullptr;
};

} // namespace

HttpResponse HttpClient::postSynchronously(const std::string& url, const std::string& body, const std::string& contentType,
                                           std::chrono::milliseconds timeout)
{
    return postSynchronously(url, body, contentType, { { "Cache-Control", "no-cache" } }, timeout);
}

void HttpClient::get(const std::string& url, std::chrono::seconds timeout, std::function<void(HttpResponse)> completion)
{
    // Everything is captured by value because the caller has returned by the time the blocking GET
    // runs on the worker.
    dispatch::globalQueue().async([url, timeout, completion = std::move(completion)]() mutable {
        HttpResponse response = getSynchronously(url, timeout);
        dispatch::mainQueue().async([response = std::move(response), completion = std::move(completion)]() mutable {
            if (completion)
                completion(std::move(response));
        });
    });
}

// Held by both the caller's handle and the worker's closure, so dropping the handle neither stops
// the transfer nor leaves the worker with a freed cancellable.
struct HttpDownload::State {
    GCancellable* cancellable = g_cancellable_new();
    ~State() { g_object_unref(cancellable); }
};

void HttpDownload::cancel()
{
    // The flag records only that a cancel was requested. The worker looks at the cancellable
    // alone, so a cancel that comes after the last read can still end in a successful response.
    m_cancelled = true;
    g_cancellable_cancel(m_state->cancellable);
}

namespace {

// Bounds silence on the connection, not the whole transfer: a long download may go on as long as
// data keeps arriving.
constexpr std::chrono::seconds kDownloadIdleTimeout { 60 };

// The bytes the body may have under `limits` on `destination`'s file system as it is now, and the
// message for a body that passes them.
std::pair<int64_t, std::string> downloadBudget(const std::filesystem::path& destination, const DownloadLimits& limits)
{
    // A negative maximum becomes the largest signed value, so the comparisons below need no
    // special case for "no bound".
    int64_t budget = limits.maximumBytes >= 0 ? limits.maximumBytes : INT64_MAX;
    std::string message = "the download is larger than " + std::to_string(limits.maximumBytes) + " bytes";
    const std::optional<FreeSpace> disk = limits.minimumFreeFraction > 0 ? freeSpaceAt(destination.parent_path()) : std::nullopt;
    if (disk) {
        const uint64_t writable = writableBytes(*disk, limits.minimumFreeFraction);
        // Clamped before the cast, since an unsigned value above the signed range would turn
        // negative.
        const int64_t diskBudget = writable >= uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(writable);
        // The tighter bound wins and brings its own message. With 3 GiB available on a 100 GiB
        // disk and a fraction of 0.1, the reserve is 1 GiB and 2 GiB are writable, so a 5 GiB
        // maximum gives way to the disk bound.
        if (diskBudget < budget) {
            budget = diskBudget;
            message = "the download would leave less than " + describeFreeSpaceReserve(*disk, limits.minimumFreeFraction) + " free";
        }
    }
    return { budget, message };
}

// Runs one download on the calling worker thread; answers what the completion gets.
HttpResponse runDownload(const std::string& url, const std::filesystem::path& destination, GCancellable* cancellable,
                         const std::function<void(int64_t, int64_t)>& progress, const DownloadLimits& limits)
{
    HttpResponse response;
    SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
    if (!message) {
        response.transportError = "invalid address";
        return response;
    }
    // Exclusive creation proves that the file is this download's own, which is what permits the
    // unlink further down. When it fails, the function returns before reaching that unlink, so an
    // existing entry stays as it was.
    const int file = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
        response.transportError = "cannot create " + destination.string() + ": " + std::strerror(errno);
        g_object_unref(message);
        return response;
    }
    TransferThreadSession thread(kDownloadIdleTimeout);
    soup_message_headers_append(soup_message_get_request_headers(message), "Cache-Control", "no-cache");

    GError* error = nullptr;
    // Returns once the response headers are in; the body is then pulled from the stream piece by
    // piece, so it is never held in memory whole.
    GInputStream* stream = soup_session_send(thread.session(), message, cancellable, &error);
    if (stream) {
        response.status = soup_message_get_status(message);
        if (SOUP_STATUS_IS_SUCCESSFUL(response.status)) {
            const goffset announced = soup_message_headers_get_content_length(soup_message_get_response_headers(message));
            // An empty or unannounced length is reported as -1.
            const int64_t expected = announced > 0 ? announced : -1;
            int64_t received = 0;
            // Disk space is measured once, before the first byte is written, so the budget covers
            // the whole body and is compared with the running total.
            const auto [budget, overBudget] = downloadBudget(destination, limits);
            char buffer[64 * 1024];
            for (;;) {
                const gssize read = g_input_stream_read(stream, buffer, sizeof buffer, cancellable, &error);
                if (read <= 0)
                    break;
                // Checked before writing, so the file never grows past the budget. Subtracting
                // avoids the overflow that adding to the total could cause. With a budget of
                // 100000 and 65536 received, 34464 more bytes are accepted and 34465 are refused.
                if (read > budget - received) {
                    g_set_error_literal(&error, G_IO_ERROR, G_IO_ERROR_MESSAGE_TOO_LARGE, overBudget.c_str());
                    break;
                }
                // A write may take only part of the buffer, so the loop resumes from the first
                // unwritten byte.
                for (gssize written = 0; written < read;) {
                    const ssize_t wrote = ::write(file, buffer + written, static_cast<size_t>(read - written));
                    if (wrote < 0) {
                        if (errno == EINTR)
                            continue;
                        g_set_error(&error, G_IO_ERROR, g_io_error_from_errno(errno), "cannot write %s: %s",
                                    destination.c_str(), std::strerror(errno));
                        break;
                    }
                    written += wrote;
                }
                // The break after a failed write leaves only the inner loop; this one ends the
                // download.
                if (error)
                    break;
                received += read;
                if (progress)
                    dispatch::mainQueue().async([progress, received, expected] { progress(received, expected); });
            }
        }
        // No cancellable is passed, so the stream is closed even after a cancel.
        g_input_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
    }
    // Flushing can reveal a write failure that the writes themselves did not report. It is tried
    // only without an earlier error, which keeps the first cause, and EINVAL is let through for
    // files that do not support syncing.
    if (!error && ::fsync(file) != 0 && errno != EINVAL)
        g_set_error(&error, G_IO_ERROR, g_io_error_from_errno(errno), "cannot write %s", destination.c_str());
    ::close(file);
    // Only the complete body of a successful answer is kept.
    if (error || !SOUP_STATUS_IS_SUCCESSFUL(response.status))
        ::unlink(destination.c_str());
    if (error) {
        // A failure in mid-body leaves the 2xx status in place beside this text, so callers have
        // to test succeeded() and not the status alone.
        response.transportError = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? std::string("the download was cancelled")
                                                                                          : std::string(error->message);
        g_clear_error(&error);
    }
    g_object_unref(message);
    return response;
}

} // namespace

std::shared_ptr<HttpDownload> HttpClient::download(const std::string& url, const std::filesystem::path& destination,
                                                   std::function<void(int64_t, int64_t)> progress,
                                                   std::function<void(HttpResponse)> completion, DownloadLimits limits)
{
    // The state exists before the worker is queued, so the returned handle can cancel at once. A
    // cancel made before the transfer starts stays in force and makes the send fail.
    auto state = std::make_shared<HttpDownload::State>();
    auto handle = std::make_shared<HttpDownload>(state);
    dispatch::globalQueue().async([url, destination, state, limits, progress = std::move(progress), completion = std::move(completion)]() mutable {
        HttpResponse response = runDownload(url, destination, state->cancellable, progress, limits);
        dispatch::mainQueue().async([response = std::move(response), completion = std::move(completion)]() mutable {
            if (completion)
                completion(std::move(response));
        });
    });
    return handle;
}

} // namespace foundation
