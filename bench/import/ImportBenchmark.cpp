// A Photoshop import from end to end: the time from the importer row's `start` until its result
// notification, for 20-layer documents of 2000 × 2000 pixels (layers of many sizes, gradients and
// flat colours, some overlapping), exported by our exporter into a project folder.
//
// Reference: a child process of the same interpreter that opens the same document with psd-tools
// and composites it (`PSDImage.open(p).composite()`), started and awaited the same way, measured
// right after each import (interleaved, after warm-up runs, alternating between two documents).
// "timesComposite" is the typical (median) import time over the reference's, and
// "worstTimesComposite" the largest such ratio of the run.

#include "import/NRPhotoshopImportViewController.h"

#include "app/CSTaskManager.h"
#include "app/NRDocumentImport.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/host/headless/HeadlessHost.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* kInterpreter = "/usr/bin/python3";

class FixedProbe : public import::DesignAppProbe {
public:
    explicit FixedProbe(import::DesignAppState state) : m_state(std::move(state)) {}
    import::DesignAppState probe(const std::string&) override { return m_state; }

private:
    import::DesignAppState m_state;
};

bool run(const std::vector<std::string>& arguments)
{
    std::vector<gchar*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    gint status = -1;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    return g_spawn_sync(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, nullptr) && g_spawn_check_wait_status(status, nullptr);
}

// 20 layers over a 2000 × 2000 canvas; `seed` varies their sizes, places and fills.
bool makeDocument(const fs::path& file, int seed)
{
    std::vector<std::string> arguments { "convert-im6.q16", "-endian", "MSB", "-size", "2000x2000", "gradient:#f4f4f4-#d0d8e0" };
    const char* colours[] = { "#e53935", "#1e88e5", "#43a047", "#fdd835", "#8e24aa", "#00acc1", "#fb8c00", "#6d4c41" };
    for (int i = 0; i < 20; ++i) {
        const int width = 100 + (i * 137 + seed * 59) % 1700;
        const int height = 80 + (i * 89 + seed * 131) % 1500;
        const int x = (i * 211 + seed * 17) % std::max(1, 2000 - width);
        const int y = (i * 157 + seed * 23) % std::max(1, 2000 - height);
        const std::string fill = i % 3 == 0 ? std::string("gradient:") + colours[i % 8] + "-" + colours[(i + 3) % 8] : std::string("xc:") + colours[(i + seed) % 8];
        for (const std::string& argument : { std::string("("), std::string("-size"), std::to_string(width) + "x" + std::to_string(height), fill,
                 std::string("-repage"), "+" + std::to_string(x) + "+" + std::to_string(y), std::string("-set"), std::string("label"), "Layer " + std::to_string(i), std::string(")") })
            arguments.push_back(argument);
    }
    for (const char* argument : { "-depth", "8", file.c_str() })
        arguments.push_back(argument);
    return run(arguments);
}

struct ImportBench {
    bool ready = false;
    fs::path folder;
    std::vector<fs::path> documents;

    ImportBench()
    {
        folder = foundation::FileManager::makeUniqueTemporaryDirectory("vorlen-import-bench").value_or("/tmp/vorlen-import-bench");
        // The row remembers its last import in the user defaults: keep them out of the user's own.
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        host::headless::install();
        for (int seed : { 1, 2 }) {
            documents.push_back(folder / ("Design" + std::to_string(seed) + ".psd"));
            if (!makeDocument(documents.back(), seed))
                return;
        }
        ready = true;
    }
    ~ImportBench()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Seconds from `start` to the result notification; negative when the export failed.
    double import(const fs::path& document)
    {
        import::DesignAppState state;
        state.running = true;
        state.interpreter = kInterpreter;
        state.frontDocument = import::DesignDocumentInfo { document.filename().string(), document.string() };
        auto row = std::make_shared<import::NRPhotoshopImportViewController>(std::make_shared<FixedProbe>(state));
        row->appIdentifier = "com.adobe.Photoshop";
        row->appName = "Photoshop";
        row->appMinimumVersion = "13.0.0";
        row->outputPath = folder / "Project" / "imported";
        fs::create_directories(row->outputPath.parent_path());
        row->awakeFromNib();
        dispatch::runMainLoopUntil([&] { return !row->isProbing(); }, 60s);

        bool ended = false;
        int status = -1;
        auto& center = foundation::NotificationCenter::defaultCenter();
        foundation::ScopedObserver observer(center, center.addObserver(app::NRImportViewControllerSuccess, nullptr, [&](const foundation::Notification& n) {
            ended = true;
            status = foundation::member(n.userInfo, "terminationStatus") ? n.userInfo["terminationStatus"].get<int>() : -1;
        }));
        const Clock::time_point start = Clock::now();
        row->start(nullptr);
        dispatch::runMainLoopUntil([&] { return ended; }, 600s);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return ended && status == 0 ? seconds : -1;
    }

    // Seconds of a child that opens and composites the document with psd-tools.
    double composite(const fs::path& document)
    {
        app::CSTaskManager task;
        task.task.launchPath = kInterpreter;
        task.task.arguments = { "-c", "import sys\nfrom psd_tools import PSDImage\nPSDImage.open(sys.argv[1]).composite()\n", document.string() };
        bool ended = false;
        task.taskManagerDidEnd = [&](int) { ended = true; };
        const Clock::time_point start = Clock::now();
        task.run();
        dispatch::runMainLoopUntil([&] { return ended; }, 600s);
        return ended && task.terminationStatus() == 0 ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    }
};

ImportBench& bench()
{
    static ImportBench instance;
    return instance;
}

void BM_PhotoshopImport(benchmark::State& state)
{
    ImportBench& b = bench();
    if (!b.ready) {
        state.SkipWithError("could not make the documents (ImageMagick's convert-im6.q16 is needed)");
        return;
    }
    for (const fs::path& document : b.documents) {
        b.import(document);
        b.composite(document);
    }
    std::vector<double> ratios;
    size_t next = 0;
    for (auto _ : state) {
        const fs::path& document = b.documents[next++ % b.documents.size()];
        const double imported = b.import(document);
        const double reference = b.composite(document);
        if (imported < 0 || reference < 0) {
            state.SkipWithError("an export or the reference failed");
            break;
        }
        state.SetIterationTime(imported);
        ratios.push_back(imported / reference);
    }
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["timesComposite"] = ratios[ratios.size() / 2];
    state.counters["worstTimesComposite"] = ratios.back();
}

} // namespace

BENCHMARK(BM_PhotoshopImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

BENCHMARK_MAIN();
