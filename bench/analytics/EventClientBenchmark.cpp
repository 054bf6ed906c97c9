// What the event client costs, each as a ratio against a reference measured in the same run, in
// interleaved rounds after warm-up rounds; the typical (median) and the worst round are reported.
//
//   BM_TrackOnCallersThread  "timesLockedDequePush": the caller's time in `Mixpanel::track` over a
//                            push of the same name and properties onto a mutex-guarded deque.
//   BM_FlushOf500Events      "timesOnePost": a flush of 500 queued events (10 requests, the archive
//                            rewritten after each) over one libsoup POST of the same bytes, both to
//                            a libsoup server on 127.0.0.1 in this process.

#include "analytics/Mixpanel.h"
#include "analytics/MixpanelValues.h"
#include "platform/foundation/HttpClient.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using analytics::Mixpanel;
using foundation::Json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kToken = "5c0e7a9d31b24f68a0d2e4c6b8f13579";

// Events as the application sends them: names and properties of varied size and type.
std::vector<std::pair<std::string, Json>> vocabulary()
{
    // The callers index this list modulo its size, ten entries, so a round of 2000 calls uses each
    // event 200 times and a round of 500 uses each 50 times.
    return {
        { "app.launch", Json::object() },
        { "app.document.save", Json { { "size", 18234 } } },
        { "app.import.success", Json { { "type", "com.bohemiancoding.sketch3" } } },
        { "app.upload.success", Json { { "url", "https://share.example.invalid/abc123/" } } },
        { "app.upload.error", Json { { "error", "The request timed out." } } },
        { "app.welcome.signup.shown", Json { { "count", 2 } } },
        { "app.welcome.signup.succes", Json { { "name", "Ada Lovelace" }, { "email", "ada@example.invalid" } } },
        { "app.interval.10minute.active", Json::object() },
        { "app.import.error", Json { { "type", "com.adobe.photoshop" }, { "when", analytics::dateValue(1700000000.25) } } },
        { "app.welcome.signup.failure", Json { { "errorCode", 503 }, { "ratio", 0.75 }, { "tags", Json::array({ "a", "b" }) } } },
    };
}

std::filesystem::path temporaryFolder()
{
    // The string is mutable because g_mkdtemp overwrites the six X characters in place while it
    // creates the directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlen-analytics-bench-XXXXXX").string();
    return g_mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
}

analytics::MixpanelOptions benchOptions(const std::filesystem::path& folder, const std::string& url)
{
    analytics::MixpanelOptions options;
    options.serverURL = url;
    options.archiveFolder = folder;
    options.applicationName = "Vorlen Davuve";
    options.applicationVersion = "1";
    options.applicationIsActive = [] { return true; };
    return options;
}

// Takes its own copy to sort, so the caller's rounds keep their order. With an even count it picks
// the upper of the two middle values: 30 rounds give index 15, the 16th smallest, while 15 rounds
// give index 7, the true middle. No values give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The ratios are cost over reference, so the largest one is the worst round. Both counters fall
// back to 0 when no round was kept.
void report(benchmark::State& state, const char* name, const std::vector<double>& ratios)
{
    state.counters[name] = median(ratios);
    state.counters["worstRound"] = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
}

void BM_TrackOnCallersThread(benchmark::State& state)
{
    const auto events = vocabulary();
    const auto folder = temporaryFolder();
    auto client = Mixpanel::create(kToken, 60, benchOptions(folder, {}));
    constexpr int callsPerRound = 2000;
    constexpr int warmUpRounds = 3;
    constexpr int rounds = 30;

    // Only this thread takes the mutex, so the reference pays for locking and unlocking but never
    // for waiting.
    std::mutex mutex;
    std::deque<std::pair<std::string, Json>> reference;
    std::vector<double> ratios;
    std::vector<double> times;
    for (auto _ : state) {
        for (int round = 0; round < warmUpRounds + rounds; ++round) {
            const auto referenceStart = Clock::now();
            for (int i = 0; i < callsPerRound; ++i) {
                // The bindings are references into the vocabulary, so the copy of name and
                // properties happens inside the push and is part of the reference's time.
                const auto& [name, properties] = events[static_cast<size_t>(i) % events.size()];
                std::lock_guard lock(mutex);
                reference.emplace_back(name, properties);
            }
            const auto referenceEnd = Clock::now();
            benchmark::DoNotOptimize(reference.size());
            // Clearing comes after the end time is taken, so freeing the entries is not charged to
            // the pushes, and each round starts from an empty deque.
            reference.clear();

            const auto trackStart = Clock::now();
            for (int i = 0; i < callsPerRound; ++i) {
                const auto& [name, properties] = events[static_cast<size_t>(i) % events.size()];
                client->track(name, properties);
            }
            const auto trackEnd = Clock::now();
            // The queue's own work is not the caller's: let it finish between rounds.
            client->sync([] {});
            if (round >= warmUpRounds) {
                // Both spans cover the same number of calls, so the count cancels out: 3 ms of
                // tracking over 2 ms of pushes gives 1.5.
                ratios.push_back(seconds(trackStart, trackEnd) / seconds(referenceStart, referenceEnd));
                // Unlike the ratio, this is divided down to one call: a round of 2 ms over 2000
                // calls is stored as 1 microsecond.
                times.push_back(seconds(trackStart, trackEnd) / callsPerRound);
            }
        }
        // The typical time of one call.
        state.SetIterationTime(median(times));
    }
    report(state, "timesLockedDequePush", ratios);
    // The client is let go before the folder it archives into is removed.
    client.reset();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

// A libsoup server on 127.0.0.1 with a thread and main loop of its own, answering "1".
class LoopbackServer {
public:
    LoopbackServer()
    {
        std::mutex mutex;
        std::condition_variable ready;
        m_thread = std::thread([&] {
            // The context is made this thread's default before the server exists, because libsoup
            // attaches its listening sockets to the default context of the thread that calls
            // listen. Otherwise the loop below would run without serving any request.
            GMainContext* context = g_main_context_new();
            g_main_context_push_thread_default(context);
            SoupServer* server = soup_server_new(nullptr, nullptr);
            // The null path makes this the handler for every path, so the client's requests and
            // the reference post get the same answer.
            soup_server_add_handler(server, nullptr, [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
                soup_server_message_set_status(message, 200, nullptr);
                soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "1", 1);
            }, nullptr, nullptr);
            GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
            // Port 0 lets the system pick a free port; the number it chose is read back from the
            // server's URIs after listening.
            GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
            soup_server_listen(server, address, SoupServerListenOptions(0), nullptr);
            g_object_unref(address);
            g_object_unref(loopback);
            GSList* uris = soup_server_get_uris(server);
            {
                // The port is stored before the loop, and both under the lock, because the
                // constructor waits for the loop pointer: once it sees that, the port is set too.
                std::lock_guard lock(mutex);
                if (uris)
                    m_port = static_cast<int>(g_uri_get_port(static_cast<GUri*>(uris->data)));
                m_loop = g_main_loop_new(context, FALSE);
            }
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            ready.notify_all();
            g_main_loop_run(m_loop);
            g_object_unref(server);
            g_main_loop_unref(m_loop);
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
        });
        std::unique_lock lock(mutex);
        // The predicate covers a notification sent before this wait began as well as a spurious
        // wake-up.
        ready.wait(lock, [&] { return m_loop != nullptr; });
    }
    ~LoopbackServer()
    {
        // Quitting makes the thread's run call return, after which that thread releases the
        // server, loop and context itself. The loop pointer must therefore not be used after the
        // join.
        g_main_loop_quit(m_loop);
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    // The thread is started in the constructor's body, not in an initialiser, so the defaults of
    // the two members below are in place before it writes them.
    std::thread m_thread;
    GMainLoop* m_loop = nullptr;
    int m_port = 0;
};

void BM_FlushOf500Events(benchmark::State& state)
{
    const auto events = vocabulary();
    const auto folder = temporaryFolder();
    // Declared before the client, so on the early returns below the client is destroyed while the
    // server still answers.
    LoopbackServer server;
    analytics::MixpanelOptions options = benchOptions(folder, server.url());
    // Only the flush's own writes are measured, not the delayed write after queueing.
    options.archiveDelay = dispatch::Seconds(3600);
    auto client = Mixpanel::create(kToken, 60, options);
    constexpr int warmUpRounds = 2;
    constexpr int rounds = 15;

    std::vector<double> ratios;
    std::vector<double> times;
    for (auto _ : state) {
        for (int round = 0; round < warmUpRounds + rounds; ++round) {
            for (int i = 0; i < 500; ++i) {
                // Adding the round number shifts the starting event, so round 1 begins with the
                // second entry; the mix over 500 events stays the same.
                const auto& [name, properties] = events[static_cast<size_t>(i + round) % events.size()];
                client->track(name, properties);
            }
            // The bytes the flush will send, as one body.
            Json queued = client->eventsQueueSnapshot();
            std::string body;
            // Cuts the queue into the client's batch size; the minimum in the inner loop keeps a
            // shorter last batch within the queue.
            for (size_t start = 0; start < queued.size(); start += Mixpanel::kBatchSize) {
                Json batch = Json::array();
                for (size_t i = start; i < std::min(queued.size(), start + Mixpanel::kBatchSize); ++i)
                    batch.push_back(queued[i]);
                // Each batch brings its own form prefix, so the single body carries the prefixes
                // of all the requests as well as their data.
                body += "ip=1&data=" + analytics::encodeAPIData(batch);
            }

            const auto postStart = Clock::now();
            // The post runs before the flush, from a body built while the events were still
            // queued, since the flush empties the queue.
            auto response = foundation::HttpClient::postSynchronously(server.url() + "/track/", body, "application/x-www-form-urlencoded",
                                                                      { { "Accept-Encoding", "gzip" } }, std::chrono::milliseconds(10000));
            const auto postEnd = Clock::now();
            if (response.transportError) {
                state.SkipWithError(response.transportError->c_str());
                return;
            }

            const auto flushStart = Clock::now();
            client->flush();
            // The empty block marks the end of the flush: the clock stops only once the client's
            // queue has worked through what was put on it before.
            client->sync([] {});
            const auto flushEnd = Clock::now();
            // A flush that stopped early would look cheap, and its leftovers would swell the next
            // round's queue and body.
            if (!client->eventsQueueSnapshot().empty()) {
                state.SkipWithError("the flush left events queued");
                return;
            }
            if (round >= warmUpRounds) {
                ratios.push_back(seconds(flushStart, flushEnd) / seconds(postStart, postEnd));
                times.push_back(seconds(flushStart, flushEnd));
            }
        }
        state.SetIterationTime(median(times));
    }
    report(state, "timesOnePost", ratios);
    client.reset();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

} // namespace

// The rounds loop inside the benchmark, so one iteration is the whole measurement, and manual time
// makes the library report the median set there instead of the time of all rounds with their
// set-up.
BENCHMARK(BM_TrackOnCallersThread)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_FlushOf500Events)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
