#pragma once
// Real CoffeeScript, written by people: the sources of the algebrite package (a computer algebra
// system), which the project's set-up installs from npm with its other JavaScript dependencies
// (package.json). Its own build concatenates them, in the order below, into one program that it
// compiles as a whole; the benchmarks take whole files from that program.
//
// `realProgram(lines, round)` is at least `lines` lines: whole files, one after the other, from a
// file that moves on with `round`, so that each round compiles other code and the compiler cannot
// profit from repetition.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace benchsupport {

// The package's folder; empty when the set-up has not installed it.
inline std::filesystem::path realCoffeeScriptFolder()
{
    const std::filesystem::path folder = std::filesystem::path(VORLEN_SOURCE_DIR) / "node_modules" / "algebrite";
    return std::filesystem::is_directory(folder / "sources") ? folder : std::filesystem::path();
}

// The package's files in the order of its own build: the definitions, every source, then the
// runtime.
inline const std::vector<std::string>& realCoffeeScriptFiles()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> texts;
        const std::filesystem::path folder = realCoffeeScriptFolder();
        if (folder.empty())
            return texts;
        auto read = [&](const std::filesystem::path& path) {
            std::ifstream file(path, std::ios::binary);
            std::ostringstream text;
            text << file.rdbuf();
            std::string code = text.str();
            if (!code.empty() && code.back() != '\n')
                code += '\n';
            texts.push_back(code);
        };
        read(folder / "runtime" / "defs.coffee");
        std::vector<std::filesystem::path> sources;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "sources"))
            if (entry.path().extension() == ".coffee")
                sources.push_back(entry.path());
        std::sort(sources.begin(), sources.end());
        for (const auto& source : sources)
            read(source);
        for (const char* name : { "alloc", "find", "init", "mcmp", "otherCFunctions", "count", "run", "stack", "symbol", "zombocom", "freeze" })
            read(folder / "runtime" / (std::string(name) + ".coffee"));
        return texts;
    }();
    return files;
}

inline int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// At least `lines` lines of the package's code, whole files from the `round`th on (going round to
// the first file again at the end); empty when the package is not installed.
inline std::string realProgram(int lines, int round)
{
    const std::vector<std::string>& files = realCoffeeScriptFiles();
    if (files.empty())
        return {};
    std::string code;
    // Rounds start a few files apart, so that consecutive rounds share little code.
    for (size_t i = static_cast<size_t>(round) * 7 % files.size(); lineCount(code) < lines; i = (i + 1) % files.size())
        code += files[i];
    return code;
}

} // namespace benchsupport
