// The command-line compiler against CoffeeScript's own: `vorlen-compile FILE` (the application's
// full compile pipeline: the compiler and inferencer scripts in the application's V8 engine, the
// syntax tree, scopes and source maps, the models built from them) against `coffee -p FILE` (node
// and coffee-script 1.12.7 from npm, as the project's set-up installs them), launched one after the
// other on the same file, each launch a fresh process. The files are real CoffeeScript written by
// people (bench/support/RealCoffeeScript.h), of 200, 500, 2,000 and 5,000 lines, another part of it
// each round.
//
// Counters: "timesCoffee" (the median of the rounds' wall-clock ratios) and "worstTimesCoffee";
// "memoryTimesCoffee" and "worstMemoryTimesCoffee", the same for the peak resident memory of the
// process (its maximum RSS, from wait4); "ms", "coffeeMs", "peakMiB" and "coffeePeakMiB" (medians).
// The label names the reference. Both programs' output goes nowhere; a launch that fails ends the
// benchmark with its reason.

#include "../support/RealCoffeeScript.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kCoffee = fs::path(VORLEN_SOURCE_DIR) / "node_modules" / "coffee-script" / "bin" / "coffee";

struct Launch {
    double seconds = -1;
    double peakMiB = 0;
    int status = -1;
};

// Runs `argv` with no input and its output going nowhere; its time and peak resident memory.
Launch launch(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (std::string& argument : copy)
        args.push_back(argument.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Launch result;
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return result;
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The first line `command` prints, or an empty text.
std::string firstLineOf(const std::string& command)
{
    std::array<char, 256> line {};
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe || !std::fgets(line.data(), line.size(), pipe.get()))
        return {};
    std::string text = line.data();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_CommandLineCompileAgainstCoffee(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    if (benchsupport::realProgram(lines, 0).empty() || !fs::exists(kCoffee)) {
        state.SkipWithError("node_modules lacks algebrite or coffee-script: run scripts/setup.sh");
        return;
    }
    const std::string node = firstLineOf("command -v node");
    if (node.empty()) {
        state.SkipWithError("no node on the PATH");
        return;
    }
    state.SetLabel("reference: node " + firstLineOf("node --version") + " " + kCoffee.string() + " -p (coffee-script "
                   + firstLineOf(kCoffee.string() + " --version").substr(firstLineOf(kCoffee.string() + " --version").rfind(' ') + 1) + ")");
    const fs::path file = fs::temp_directory_path() / ("vorlen-compile-bench-" + std::to_string(getpid()) + ".coffee");
    const std::vector<std::string> ours { VORLEN_COMPILE, file.string() };
    const std::vector<std::string> theirs { node, kCoffee.string(), "-p", file.string() };

    static int round = 0;
    // Warm both up: libraries and scripts into the page cache.
    std::ofstream(file, std::ios::trunc) << benchsupport::realProgram(lines, round++);
    launch(ours);
    launch(theirs);

    std::vector<double> ratios, memoryRatios, times, coffeeTimes, peaks, coffeePeaks;
    for (auto _ : state) {
        std::ofstream(file, std::ios::trunc) << benchsupport::realProgram(lines, round++);
        // Which goes first alternates with the round.
        Launch a, b;
        if (round % 2) {
            a = launch(ours);
            b = launch(theirs);
        } else {
            b = launch(theirs);
            a = launch(ours);
        }
        if (a.status != 0 || b.status != 0) {
            state.SkipWithError(a.status != 0 ? "vorlen-compile failed on the file" : "coffee -p failed on the file");
            break;
        }
        state.SetIterationTime(a.seconds);
        ratios.push_back(a.seconds / b.seconds);
        memoryRatios.push_back(a.peakMiB / b.peakMiB);
        times.push_back(a.seconds);
        coffeeTimes.push_back(b.seconds);
        peaks.push_back(a.peakMiB);
        coffeePeaks.push_back(b.peakMiB);
    }
    std::error_code ignored;
    fs::remove(file, ignored);
    if (ratios.empty())
        return;
    state.counters["timesCoffee"] = median(ratios);
    state.counters["worstTimesCoffee"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["memoryTimesCoffee"] = median(memoryRatios);
    state.counters["worstMemoryTimesCoffee"] = *std::max_element(memoryRatios.begin(), memoryRatios.end());
    state.counters["ms"] = median(times) * 1000;
    state.counters["coffeeMs"] = median(coffeeTimes) * 1000;
    state.counters["peakMiB"] = median(peaks);
    state.counters["coffeePeakMiB"] = median(coffeePeaks);
}

} // namespace

BENCHMARK(BM_CommandLineCompileAgainstCoffee)->Arg(200)->Arg(500)->Arg(2000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
