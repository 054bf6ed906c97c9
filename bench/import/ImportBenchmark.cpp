// A Photoshop import in the application against the exporter alone: the time from the importer
// row's `start` until its result notification, in a process set up as the application's `main`
// sets itself up (the environment it keeps for its web processes included), for large documents:
// psdwriter.py's board of app screens, 4000 × 3000 pixels and 205 layers (groups, masks, clipping,
// text, soft shapes, a full-canvas texture), written run-length encoded (3-5 MB), three seeds.
//
// Reference: the exporter alone, as a user runs it from a terminal: the same interpreter and
// script with the environment this program had before it set anything for its web processes,
// started and awaited the same way, right before or after each import (interleaved, which of the
// two runs first alternating, after a warm-up run of each, alternating between the documents). "timesExporter" is the typical (median) import time
// over the reference's, and "worstTimesExporter" the largest such ratio of the run;
// "exporterSeconds" is the reference's median time.

#include "import/NRPhotoshopImportViewController.h"

#include "app/process/CSTaskManager.h"
#include "app/document/NRDocumentImport.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/webkit/WebProcessHeaps.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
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
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL);
    return g_spawn_sync(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, nullptr) && g_spawn_check_wait_status(status, nullptr);
}

std::map<std::string, std::string> currentEnvironment()
{
    std::map<std::string, std::string> environment;
    gchar** entries = g_get_environ();
    for (gchar** entry = entries; entry && *entry; ++entry) {
        const std::string text(*entry);
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    g_strfreev(entries);
    return environment;
}

struct ImportBench {
    bool ready = false;
    fs::path folder;
    fs::path script;
    std::vector<fs::path> documents;
    // The environment a terminal would give the exporter.
    std::map<std::string, std::string> terminal;

    ImportBench()
    {
        folder = foundation::FileManager::makeUniqueTemporaryDirectory("vorlen-import-bench").value_or("/tmp/vorlen-import-bench");
        // The row remembers its last import in the user defaults: keep them out of the user's own.
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        terminal = currentEnvironment();
        // What the application's `main` does before anything else.
        webkit::keepWebProcessHeapsForFrames();
        host::headless::install();
        // The application's own exporter, which the row runs too.
        const foundation::Bundle& bundle = foundation::Bundle::main();
        script = bundle.pathForResource("run", "py", "vorlenps").value_or(bundle.resourcePath() / "vorlenps" / "run.py");
        for (int seed : { 7, 11, 13 }) {
            documents.push_back(folder / ("Board" + std::to_string(seed) + ".psd"));
            if (!run({ kInterpreter, VORLEN_PSD_WRITER, "--big", documents.back().string(), std::to_string(seed) }))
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
        dispatch::runMainLoopUntil([&] { return ended; }, 1200s);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return ended && status == 0 ? seconds : -1;
    }

    // Seconds of the exporter run alone on the document, as from a terminal.
    double exporter(const fs::path& document)
    {
        const fs::path target = folder / "Alone" / "imported" / (document.stem().string() + "@1x");
        fs::create_directories(target.parent_path());
        app::CSTaskManager task;
        task.task.launchPath = kInterpreter;
        task.task.arguments = { script.string(), "-o", target.string() };
        std::map<std::string, std::string> environment = terminal;
        environment["DOCUMENT_PATH"] = document.string();
        task.task.environment = std::move(environment);
        bool ended = false;
        task.taskManagerDidEnd = [&](int) { ended = true; };
        const Clock::time_point start = Clock::now();
        task.run();
        dispatch::runMainLoopUntil([&] { return ended; }, 1200s);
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
        state.SkipWithError("could not write the documents (psdwriter.py with Debian's python3, PIL and numpy)");
        return;
    }
    // Warm-up: the interpreter, psd-tools and the documents in the page cache.
    b.import(b.documents.front());
    b.exporter(b.documents.front());
    std::vector<double> ratios;
    std::vector<double> references;
    size_t next = 0;
    for (auto _ : state) {
        // Which of the two runs first alternates, so that neither always meets the caches the
        // other has just warmed.
        const bool importFirst = next % 2 == 0;
        const fs::path& document = b.documents[next++ % b.documents.size()];
        const double earlier = importFirst ? b.import(document) : b.exporter(document);
        const double later = importFirst ? b.exporter(document) : b.import(document);
        const double imported = importFirst ? earlier : later;
        const double reference = importFirst ? later : earlier;
        if (imported < 0 || reference < 0) {
            state.SkipWithError("an import or the exporter alone failed");
            break;
        }
        state.SetIterationTime(imported);
        ratios.push_back(imported / reference);
        references.push_back(reference);
    }
    if (ratios.empty())
        return;
    std::sort(ratios.begin(), ratios.end());
    std::sort(references.begin(), references.end());
    state.counters["timesExporter"] = ratios[ratios.size() / 2];
    state.counters["worstTimesExporter"] = ratios.back();
    state.counters["exporterSeconds"] = references[references.size() / 2];
}

} // namespace

BENCHMARK(BM_PhotoshopImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

BENCHMARK_MAIN();
