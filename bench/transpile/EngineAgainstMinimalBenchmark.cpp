// What the application's engine costs against V8 as it comes: one CoffeeScript compile of the same
// varied program in the transpiler's engine (asked on the main thread, answered there, as the
// application asks) and in minimal_v8_compile, a separate least program on the same libnode with
// V8's defaults (asked through a pipe). Both round trips carry a hand-over that is small against a
// compile of 200 lines or more.
//
// The first compile of each side is reported on its own ("firstTimesMinimal": a cold engine, the
// start of a session); then both sides are warmed up and measured interleaved, the order swapped
// every round. "timesMinimal" is the median of the per-round ratios, "worstTimesMinimal" the largest.

#include "bench/support/VariedProgram.h"
#include "engine/CodeTranspiler.h"
#include "inference/ModelFactory.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Json.h"

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using engine::CodeTranspiler;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The application's side: the compiler engine the editor's transpiler runs, with its scripts loaded.
class ApplicationEngine {
public:
    ApplicationEngine()
    {
        inference::installModelFactory();
        m_transpiler = CodeTranspiler::create();
        bool loaded = false;
        m_transpiler->engine().evaluateScript("typeof Inferencer", [&](const std::string&) { loaded = true; });
        dispatch::runMainLoopUntil([&] { return loaded; }, 60s);
    }

    void setProgram(const std::string& text)
    {
        bool ready = false;
        m_transpiler->engine().evaluateScript("var BenchProgram = " + foundation::Json(text).dump() + "; 0", [&](const std::string&) { ready = true; });
        dispatch::runMainLoopUntil([&] { return ready; }, 60s);
    }

    double compileSeconds()
    {
        bool done = false;
        const auto start = Clock::now();
        m_transpiler->engine().evaluateScript("CoffeeScript.compile(BenchProgram, {sourceMap: true}).js.length", [&](const std::string&) { done = true; });
        dispatch::runMainLoopUntil([&] { return done; }, 120s);
        return secondsSince(start);
    }

private:
    std::shared_ptr<CodeTranspiler> m_transpiler;
};

// The reference's side: minimal_v8_compile as a child, one line in, one line out per compile.
class MinimalEngine {
public:
    explicit MinimalEngine(const std::string& programPath)
    {
        GError* error = nullptr;
        m_process = g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE), &error,
                                     VORLEN_MINIMAL_V8_COMPILE, VORLEN_COFFEE_BUNDLE, programPath.c_str(), nullptr);
        if (!m_process) {
            m_error = error ? error->message : "could not start";
            g_clear_error(&error);
            return;
        }
        m_input = g_subprocess_get_stdin_pipe(m_process);
        m_output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_process));
    }

    ~MinimalEngine()
    {
        if (!m_process)
            return;
        g_output_stream_close(m_input, nullptr, nullptr);
        g_subprocess_wait(m_process, nullptr, nullptr);
        g_object_unref(m_output);
        g_object_unref(m_process);
    }

    const std::string& error() const { return m_error; }

    // Seconds for one compile, or a negative number when the child did not answer.
    double compileSeconds()
    {
        const auto start = Clock::now();
        if (!g_output_stream_write_all(m_input, "\n", 1, nullptr, nullptr, nullptr) || !g_output_stream_flush(m_input, nullptr, nullptr))
            return -1;
        gchar* line = g_data_input_stream_read_line(m_output, nullptr, nullptr, nullptr);
        const double seconds = secondsSince(start);
        if (!line)
            return -1;
        g_free(line);
        return seconds;
    }

private:
    GSubprocess* m_process = nullptr;
    GOutputStream* m_input = nullptr;
    GDataInputStream* m_output = nullptr;
    std::string m_error;
};

ApplicationEngine& applicationEngine()
{
    static ApplicationEngine* engine = new ApplicationEngine;
    return *engine;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_EngineAgainstMinimalV8(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const std::string text = benchsupport::variedProgram(lines, static_cast<unsigned>(lines) * 3 + 1);
    gchar* programPath = nullptr;
    const int fd = g_file_open_tmp("engine-bench-XXXXXX.coffee", &programPath, nullptr);
    g_file_set_contents(programPath, text.data(), static_cast<gssize>(text.size()), nullptr);
    close(fd);

    ApplicationEngine& application = applicationEngine();
    application.setProgram(text);
    MinimalEngine minimal(programPath);
    if (!minimal.error().empty()) {
        state.SkipWithError(minimal.error().c_str());
        g_unlink(programPath);
        g_free(programPath);
        return;
    }

    // The cold compile of each side first: the figure of a session's first edit.
    const double firstApplication = application.compileSeconds();
    const double firstMinimal = minimal.compileSeconds();
    for (int i = 0; i < 4; ++i) {
        application.compileSeconds();
        minimal.compileSeconds();
    }

    std::vector<double> ratios, applications, minimals;
    bool swapped = false;
    for (auto _ : state) {
        double app = 0, reference = 0;
        if (swapped) {
            reference = minimal.compileSeconds();
            app = application.compileSeconds();
        } else {
            app = application.compileSeconds();
            reference = minimal.compileSeconds();
        }
        swapped = !swapped;
        if (reference < 0) {
            state.SkipWithError("the minimal program stopped answering");
            break;
        }
        state.SetIterationTime(app);
        applications.push_back(app);
        minimals.push_back(reference);
        ratios.push_back(app / reference);
    }
    g_unlink(programPath);
    g_free(programPath);
    if (ratios.empty())
        return;
    state.counters["application_ms"] = median(applications) * 1000;
    state.counters["minimal_ms"] = median(minimals) * 1000;
    state.counters["timesMinimal"] = median(ratios);
    state.counters["worstTimesMinimal"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["firstTimesMinimal"] = firstMinimal > 0 ? firstApplication / firstMinimal : -1;
}

} // namespace

BENCHMARK(BM_EngineAgainstMinimalV8)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
