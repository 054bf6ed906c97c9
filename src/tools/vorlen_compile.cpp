// vorlen-compile: compiles the CoffeeScript file named by its first argument (or a short sample)
// through the application's real compile pipeline on the main loop, prints the JavaScript, or the
// error with its 1-based line and column, and exits with 0 on success and 1 on failure.

#include "engine/CodeTranspiler.h"
#include "engine/EngineFlags.h"
#include "engine/TranspileFailure.h"
#include "inference/ModelFactory.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const char* const kSample = R"(square = (x) -> x * x
numbers = [1..5]
print "#{n} squared is #{square n}" for n in numbers
)";

} // namespace

int main(int argc, char** argv)
{
    // Standard output carries the JavaScript alone: the engine's diagnostic lines go to standard
    // error with the log.
    foundation::setConsoleStream(stderr);

    std::string name = "sample.coffee";
    std::string code = kSample;
    if (argc > 1) {
        name = argv[1];
        std::ifstream file(name, std::ios::binary);
        std::ostringstream text;
        if (!file || !(text << file.rdbuf())) {
            std::fprintf(stderr, "Cannot read %s\n", name.c_str());
            return 1;
        }
        code = text.str();
    }

    // The compile pipeline builds real syntax trees, scopes and types. Its compile-time reports go
    // nowhere: a command has no analytics page to send them to (the application's sender only
    // queued them until the process ended), and linking that sender brought the whole web engine
    // and its toolkit into every run, whose loading took a good part of a short compile.
    inference::installModelFactory();

    // A command compiles one program and ends, and V8's defaults are made for programs that run
    // long. Its optimizing compiler took more processor time on background threads, optimizing the
    // compiler's functions, than the optimized code saved before the process ended (2,000 lines of
    // real code: 2.0 processor-seconds with it, 1.2 without, and 10,000 lines were faster too); its
    // parallel scavenges waited for those busy threads; and its young generation grew to 16 MiB
    // semi-spaces, which raised the peak memory without making the compile faster. The engine of
    // this process runs without them. What it compiles and answers is the same.
    engine::setProcessEngineFlags("--no-opt --single-threaded-gc --max-semi-space-size=4");

    using engine::CodeTranspiler;
    auto transpiler = CodeTranspiler::create();
    auto& center = foundation::NotificationCenter::defaultCenter();
    int status = 1;
    foundation::ScopedObserver success(center, center.addObserver(CodeTranspiler::kTranspilationSuccessNotification,
                                                                  transpiler.get(), [&](const foundation::Notification&) {
        std::printf("%s", transpiler->javaScript().c_str());
        status = 0;
    }));
    foundation::ScopedObserver failure(center, center.addObserver(CodeTranspiler::kTranspilationFailureNotification,
                                                                  transpiler.get(), [&](const foundation::Notification& n) {
        auto error = engine::TranspileFailure::from(n.userInfo);
        if (error.location)
            std::fprintf(stderr, "%s:%lld:%lld: %s\n", name.c_str(), static_cast<long long>(error.location->line + 1),
                         static_cast<long long>(error.location->column + 1), error.message.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.message.c_str());
    }));
    foundation::ScopedObserver idle(center, center.addObserver(CodeTranspiler::kTranspilerIdleNotification, transpiler.get(),
                                                               [](const foundation::Notification&) { dispatch::quitMainLoop(); }));

    transpiler->transpileFromString(foundation::fromUtf8(code));
    dispatch::runMainLoop();

    // What the compile left on the engine's queue (the compiler's code cache, written after a first
    // compile) is done before the process ends: a script queued behind it answers once it is.
    bool drained = false;
    transpiler->engine().evaluateScript("0", [&](const std::string&) { drained = true; });
    dispatch::runMainLoopUntil([&] { return drained; }, std::chrono::seconds(60));
    std::fflush(stdout);
    std::fflush(stderr);
    // A command ends here, as its answer is out: taking the script engine's heap and the compile's
    // models apart piece by piece took a quarter of a second after the JavaScript was printed, for
    // memory the system takes back whole when the process ends.
    std::_Exit(status);
}
