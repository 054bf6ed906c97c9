// Zip archives from "vorlen://" links: whatever the bytes, extraction writes only inside its
// folder, writes no link, keeps within its byte limit, and leaves the folder empty when it stops.
#include "FuzzSupport.h"
#include "app/process/ZipExtraction.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

fs::path g_scratch;

// A folder of this process's own, made once and removed at exit: the archive and the extraction
// folder inside it.
const fs::path& scratch()
{
    if (g_scratch.empty()) {
        std::string pattern = (fs::temp_directory_path() / "vorlen-fuzz-unpacker-XXXXXX").string();
        fuzz::check(::mkdtemp(pattern.data()) != nullptr);
        g_scratch = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(g_scratch, ignored);
        });
    }
    return g_scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path archive = scratch() / "input.zip";
    const fs::path folder = scratch() / "out";
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder);
    std::ofstream(archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    app::ExtractionLimits limits;
    limits.maximumBytes = 16 << 20;
    limits.maximumEntries = 1000;
    limits.minimumFreeFraction = 0;
    limits.timeLimit = std::chrono::seconds(5);
    const app::ExtractionResult result = app::extractZip(archive, folder, limits);

    fuzz::check(result.bytesWritten <= limits.maximumBytes);
    // Nothing beside the archive and the folder.
    size_t besides = 0;
    for (const auto& entry : fs::directory_iterator(scratch()))
        besides += entry.path() != archive && entry.path() != folder;
    fuzz::check(besides == 0);
    if (result.outcome != app::ExtractionResult::Outcome::Extracted) {
        fuzz::check(fs::is_empty(folder));
    } else {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const fs::file_type type = entry.symlink_status().type();
            fuzz::check(type == fs::file_type::regular || type == fs::file_type::directory);
        }
    }
    return 0;
}
