// Which python3 the preview server runs with: the first interpreter on the program path, passing
// over version managers' scripts, which would run a shell and its tools on every launch.

#include "preview/ServerInterpreter.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Kind { Interpreter, Script, NotExecutable, Folder };

// Puts a "python3" of `kind` into `folder`.
void place(const fs::path& folder, Kind kind)
{
    fs::create_directories(folder);
    const fs::path file = folder / "python3";
    switch (kind) {
    case Kind::Interpreter:
        // A program of its own: any start but "#!" (an ELF file starts with "\x7fELF").
        std::ofstream(file, std::ios::binary) << "\x7f" "ELF";
        chmod(file.c_str(), 0755);
        break;
    case Kind::Script:
        std::ofstream(file) << "#!/usr/bin/env bash\nexec pyenv exec python3 \"$@\"\n";
        chmod(file.c_str(), 0755);
        break;
    case Kind::NotExecutable:
        std::ofstream(file, std::ios::binary) << "\x7f" "ELF";
        chmod(file.c_str(), 0644);
        break;
    case Kind::Folder:
        fs::create_directories(file);
        break;
    }
}

} // namespace

TEST(ServerInterpreter, TakesTheFirstInterpreterOnThePathAndAScriptOnlyWhenThereIsNoOther)
{
    struct Case {
        const char* name;
        std::vector<Kind> folders; // "python3" of each folder on the path, in order
        int chosen;                // the folder whose python3 is taken; -1 for none
    };
    const Case cases[] = {
        { "one interpreter", { Kind::Interpreter }, 0 },
        { "the first of two interpreters", { Kind::Interpreter, Kind::Interpreter }, 0 },
        { "a version manager's script before the interpreter", { Kind::Script, Kind::Interpreter }, 1 },
        { "two scripts before the interpreter", { Kind::Script, Kind::Script, Kind::Interpreter }, 2 },
        { "only scripts: the first", { Kind::Script, Kind::Script }, 0 },
        { "a file that may not be run, then the interpreter", { Kind::NotExecutable, Kind::Interpreter }, 1 },
        { "a folder named python3, then the interpreter", { Kind::Folder, Kind::Interpreter }, 1 },
        { "nothing that runs", { Kind::NotExecutable, Kind::Folder }, -1 },
    };
    for (const Case& item : cases) {
        testsupport::ScratchFolder scratch("server-interpreter");
        std::string searchPath;
        std::vector<fs::path> folders;
        for (size_t i = 0; i < item.folders.size(); ++i) {
            folders.push_back(scratch.path() / ("bin" + std::to_string(i)));
            place(folders.back(), item.folders[i]);
            searchPath += (i ? ":" : "") + folders.back().string();
        }
        const std::string expected = item.chosen < 0 ? "" : (folders[size_t(item.chosen)] / "python3").string();
        EXPECT_EQ(preview::serverInterpreterOnPath(searchPath), expected) << item.name;
    }
}

TEST(ServerInterpreter, LooksOnlyInAbsoluteFoldersOfThePath)
{
    testsupport::ScratchFolder scratch("server-interpreter");
    place(scratch.path() / "bin", Kind::Interpreter);
    const std::string folder = (scratch.path() / "bin").string();
    // Empty entries and relative folders would let the folder the application was started from
    // choose the program that serves the user's projects.
    const fs::path previous = fs::current_path();
    fs::current_path(scratch.path());
    place(scratch.path(), Kind::Interpreter);
    EXPECT_EQ(preview::serverInterpreterOnPath(""), "");
    EXPECT_EQ(preview::serverInterpreterOnPath(":."), "");
    EXPECT_EQ(preview::serverInterpreterOnPath("bin::"), "");
    EXPECT_EQ(preview::serverInterpreterOnPath("::" + folder + ":"), folder + "/python3");
    fs::current_path(previous);
}
