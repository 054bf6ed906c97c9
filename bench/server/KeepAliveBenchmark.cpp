// Small files from the preview server over one kept-alive connection, against the same requests
// each on a new connection, measured in the same run: a page's scripts, styles and images of
// varied sizes (300 bytes to 24 KB) from a mounted project folder. Rounds alternate between the two
// ways after warm-up rounds. Prints the request rates of both ways, "keepAliveVsNewConnections"
// (typical, the median ratio of the rates; above 1 is faster) and its worst round, and the
// slowest single kept-alive request.

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "preview/NRServerController.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int connectTo(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket < 0 || connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (socket >= 0)
            close(socket);
        return -1;
    }
    // The client sends each request in one write, as a browser does; a server that stops
    // answering fails the run instead of holding it.
    const int one = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const timeval bound { 60, 0 };
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return socket;
}

// Sends one GET and reads its whole answer (the head, then Content-Length bytes); false on any
// failure or a status other than 200.
bool fetch(int socket, const std::string& path)
{
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
    if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    std::string received;
    char buffer[1 << 16];
    size_t headEnd = std::string::npos;
    size_t length = 0;
    while (true) {
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        received.append(buffer, static_cast<size_t>(got));
        if (headEnd == std::string::npos) {
            headEnd = received.find("\r\n\r\n");
            if (headEnd == std::string::npos)
                continue;
            if (received.compare(0, 12, "HTTP/1.1 200") != 0)
                return false;
            const size_t field = received.find("Content-Length: ");
            if (field == std::string::npos || field > headEnd)
                return false;
            length = std::stoul(received.substr(field + 16));
        }
        if (received.size() >= headEnd + 4 + length)
            return true;
    }
}

struct Server {
    std::shared_ptr<preview::NRServerController> controller = std::make_shared<preview::NRServerController>();
    fs::path folder;
    int port = -1;
    std::vector<std::string> paths;

    Server()
    {
        folder = foundation::FileManager::makeUniqueTemporaryDirectory("vorlen-server-bench").value_or("/tmp") / "Bench.vorlen";
        std::mt19937 random(11);
        const char* kinds[] = { "modules/part%d.js", "styles/sheet%d.css", "images/icon%d.png", "data/items%d.json" };
        std::vector<std::string> names;
        for (int i = 0; i < 16; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, kinds[i % 4], i);
            const size_t size = 300 + random() % (24 * 1024 - 300);
            fs::create_directories((folder / name).parent_path());
            std::ofstream(folder / name, std::ios::binary) << std::string(size, static_cast<char>('a' + i));
            names.push_back(name);
        }
        controller->start();
        std::optional<std::string> mounted;
        bool answered = false;
        controller->mount(folder, [&](const foundation::Json& reply, const std::optional<std::string>& error) {
            answered = true;
            if (!error && reply.contains("result"))
                mounted = reply["result"]["url"].get<std::string>();
        });
        if (!dispatch::runMainLoopUntil([&] { return answered; }, 60s) || !mounted || !controller->url())
            return;
        const std::string url = *controller->url();
        port = std::stoi(url.substr(url.rfind(':') + 1));
        for (const std::string& name : names)
            paths.push_back(*mounted + name);
    }

    ~Server()
    {
        bool ended = false;
        controller->stop([&] { ended = true; });
        dispatch::runMainLoopUntil([&] { return ended; }, 60s);
        std::error_code ignored;
        fs::remove_all(folder.parent_path(), ignored);
    }
};

void BM_KeepAliveAgainstNewConnections(benchmark::State& state)
{
    Server server;
    if (server.port < 0) {
        state.SkipWithError("the preview server did not start or mount the folder");
        return;
    }
    constexpr int kRepeats = 4;
    std::vector<double> slowestKept;
    // Seconds per request over one kept-alive connection; negative on a failure.
    auto keptAlive = [&]() {
        const int socket = connectTo(server.port);
        if (socket < 0)
            return -1.0;
        const auto started = Clock::now();
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            for (const std::string& path : server.paths) {
                const auto one = Clock::now();
                if (!fetch(socket, path)) {
                    close(socket);
                    return -1.0;
                }
                slowestKept.push_back(std::chrono::duration<double>(Clock::now() - one).count());
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        close(socket);
        return seconds / (kRepeats * static_cast<double>(server.paths.size()));
    };
    auto newConnections = [&]() {
        const auto started = Clock::now();
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            for (const std::string& path : server.paths) {
                const int socket = connectTo(server.port);
                const bool fetched = socket >= 0 && fetch(socket, path);
                if (socket >= 0)
                    close(socket);
                if (!fetched)
                    return -1.0;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return seconds / (kRepeats * static_cast<double>(server.paths.size()));
    };
    // The requests go out from a thread of their own while the main loop runs: the controller
    // reads the server's output there, and a server whose output is not read stops answering.
    auto offMain = [](const std::function<double()>& work) {
        std::atomic<bool> done = false;
        double result = -1;
        std::thread worker([&] {
            result = work();
            done = true;
        });
        dispatch::runMainLoopUntil([&] { return done.load(); }, 600s);
        worker.join();
        return result;
    };
    for (int i = 0; i < 3; ++i) {
        offMain(keptAlive);
        offMain(newConnections);
    }
    slowestKept.clear();
    std::vector<double> ratios, keptRates, newRates;
    for (auto _ : state) {
        const double fresh = offMain(newConnections);
        const double kept = offMain(keptAlive);
        if (fresh < 0 || kept < 0) {
            state.SkipWithError("a request failed");
            return;
        }
        state.SetIterationTime(kept);
        keptRates.push_back(1 / kept);
        newRates.push_back(1 / fresh);
        ratios.push_back(fresh / kept);
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["keepAliveRequestsPerSecond"] = median(keptRates);
    state.counters["newConnectionRequestsPerSecond"] = median(newRates);
    state.counters["keepAliveVsNewConnections"] = median(ratios);
    state.counters["worstKeepAliveVsNewConnections"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["slowestKeptRequestMs"] = *std::max_element(slowestKept.begin(), slowestKept.end()) * 1000;
}

} // namespace

BENCHMARK(BM_KeepAliveAgainstNewConnections)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
