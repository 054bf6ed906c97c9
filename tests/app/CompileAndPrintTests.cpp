// The program run with a CoffeeScript file: its standard output is the JavaScript alone, whatever
// the engine prints on the way, so that it can be piped or redirected into a file.

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <glib.h>

using apptest::ScratchFolder;
namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    // Stays -1 when the program could not be started or was ended by a signal, so it never equals
    // an exit status.
    int status = -1;
    std::string out, err;
};

ProgramRun compileAndPrint(const fs::path& file)
{
    // Found beside the running test program, so the working directory does not matter.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "vorlen-compile";
    // Named strings, because `argv` points into their writable buffers and they must outlive the
    // spawn.
    std::string programText = program.string(), fileText = file.string();
    char* argv[] = { programText.data(), fileText.data(), nullptr };
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait = 0;
    GError* error = nullptr;
    ProgramRun run;
    // Waits for the program to exit while collecting both streams. On failure only `error` is set,
    // so there is no output to free.
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return run;
    }
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    run.out = out;
    run.err = err;
    g_free(out);
    g_free(err);
    return run;
}

} // namespace

TEST(CompileAndPrint, StandardOutputHoldsTheJavaScriptAloneAndDiagnosticsGoToStandardError)
{
    ScratchFolder folder;
    apptest::writeText(folder / "good.coffee", "x = 1\nprint x\n");
    apptest::writeText(folder / "bad.coffee", "x = (\n");

    const ProgramRun good = compileAndPrint(folder / "good.coffee");
    EXPECT_EQ(good.status, 0) << good.err;
    // Searching backwards from position 0 can match only at the start.
    EXPECT_EQ(good.out.rfind("window.__vorlenClientCodeId = 0;", 0), 0u) << good.out;
    EXPECT_NE(good.out.find("x = 1;"), std::string::npos) << good.out;
    // Finding each diagnostic in standard error proves it was printed; otherwise its absence from
    // standard output would mean nothing.
    for (const char* diagnostic : { "<<v8>>", "Loaded bundled JavaScript file" }) {
        EXPECT_EQ(good.out.find(diagnostic), std::string::npos) << good.out;
        EXPECT_NE(good.err.find(diagnostic), std::string::npos) << good.err;
    }

    const ProgramRun bad = compileAndPrint(folder / "bad.coffee");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find((folder / "bad.coffee").string() + ":"), std::string::npos) << bad.err;
}
