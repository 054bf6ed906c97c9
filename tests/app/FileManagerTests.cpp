#include "AppTestSupport.h"

#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using apptest::ScratchFolder;
using foundation::FileManager;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(FileManager, ReadingSomethingThatIsNotAFileAnswersNoneAtOnce)
{
    ScratchFolder scratch;
    const auto pipe = scratch / "app.coffee";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(scratch / "folder");
    for (const fs::path& path : { pipe, scratch / "folder", scratch / "missing" }) {
        auto read = std::async(std::launch::async, [path] { return FileManager::readFile(path); });
        if (read.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << path << ": the read waits for a writer";
            // Lets the blocked read go so the test can end.
            int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_FALSE(read.get().has_value()) << path;
    }
}
