/*
 * Runs the file helpers against real files, folders, links and named pipes in a scratch folder
 * made anew for each test. The tests cover reading, atomic writing, the temporary files such
 * writes leave behind, copying and exchanging. Besides the returned value they check what is left
 * on disk, the error code or the log. Reads that might block on a pipe run on a second thread with
 * a deadline, so that a regression is reported instead of hanging the run.
 */
#include "AppTestSupport.h"

#include "platform/foundation/Checksum.h"
#include "platform/foundation/FileManager.h"
#include "support/LogRecorder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <future>
#include <set>
#include <sys/file.h>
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
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(scratch / "folder");
    for (const fs::path& path : { pipe, scratch / "folder", scratch / "missing" }) {
        auto read = std::async(std::launch::async, [path] { return FileManager::readFile(path); });
        // The deadline alone would not free the test: both `get()` and the future's destructor
        // wait for the thread, so a blocked read has to be released by opening the other end.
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

namespace {

// Every name in the folder, hidden ones too.
std::set<std::string> namesIn(const fs::path& folder)
{
    // A set, because a folder is listed in no particular order.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(FileManager, AnAtomicWriteThroughALinkReplacesTheFileItNamesAndKeepsTheLink)
{
    ScratchFolder scratch;
    apptest::writeText(scratch / "elsewhere" / "real.coffee", "old");
    fs::create_directory(scratch / "project");
    // The target is relative to the link's own folder, `project`, not to the working directory, so
    // the write has to resolve it from there.
    fs::create_symlink("../elsewhere/real.coffee", scratch / "project" / "app.coffee");

    std::error_code error;
    ASSERT_TRUE(FileManager::writeFile(scratch / "project" / "app.coffee", "new", foundation::WriteMode::Atomic, error)) << error.message();
    EXPECT_TRUE(fs::is_symlink(scratch / "project" / "app.coffee"));
    EXPECT_EQ(fs::read_symlink(scratch / "project" / "app.coffee"), "../elsewhere/real.coffee");
    EXPECT_EQ(apptest::readText(scratch / "elsewhere" / "real.coffee"), "new");
    // A temporary file left in either folder would show up as a second name.
    EXPECT_EQ(namesIn(scratch / "elsewhere"), std::set<std::string> { "real.coffee" });
    EXPECT_EQ(namesIn(scratch / "project"), std::set<std::string> { "app.coffee" });
}

TEST(FileManager, ReadFailuresSayWhy)
{
    ScratchFolder scratch;
    ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0600), 0);
    fs::create_directory(scratch / "folder");
    fs::create_symlink("nowhere", scratch / "dangling");
    // A dangling link is reported like a missing file: the error concerns what the link names, not
    // the link itself.
    const std::pair<fs::path, std::errc> cases[] = {
        { scratch / "pipe", std::errc::not_supported },
        { scratch / "folder", std::errc::is_a_directory },
        { scratch / "dangling", std::errc::no_such_file_or_directory },
        { scratch / "missing", std::errc::no_such_file_or_directory },
    };
    for (const auto& [path, expected] : cases) {
        std::error_code error;
        EXPECT_FALSE(FileManager::readFile(path, error).has_value()) << path;
        EXPECT_EQ(error, std::make_error_code(expected)) << path;
    }
    apptest::writeText(scratch / "file", "text");
    // Starts out as a failure, so the last check passes only if a successful read clears the
    // error.
    std::error_code error = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(FileManager::readFile(scratch / "file", error), "text");
    EXPECT_FALSE(error);
}

// Every way the program reads a file of its own (whole, streamed, or handed to a reader that opens
// it itself) skips a named pipe, a link to one and a folder at once and says so in the log; a link
// to a regular file is read.
TEST(FileManager, EveryReaderSkipsWhatIsNotARegularFileAndSaysSo)
{
    ScratchFolder scratch;
    ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", scratch / "link-to-pipe");
    fs::create_directory(scratch / "folder");
    apptest::writeText(scratch / "file", "text");
    fs::create_symlink("file", scratch / "link-to-file");
    // Reduces each reader to one question, whether it accepted the path, so that all of them can
    // run through the same cases.
    const std::pair<const char*, std::function<bool(const fs::path&)>> readers[] = {
        { "readFile", [](const fs::path& path) { return FileManager::readFile(path).has_value(); } },
        { "openRegularFile",
          [](const fs::path& path) {
              std::error_code error;
              // The caller owns the descriptor and has to close it; a negative value means the
              // path was refused.
              const int fd = FileManager::openRegularFile(path, error);
              if (fd >= 0)
                  ::close(fd);
              return fd >= 0;
          } },
        { "checkRegularFile", [](const fs::path& path) { return FileManager::checkRegularFile(path); } },
        { "md5HexOfFile", [](const fs::path& path) { return foundation::md5HexOfFile(path).has_value(); } },
    };
    // Path, whether it is readable, and the reason expected in the log; a null reason means that
    // nothing may be logged.
    const std::tuple<fs::path, bool, const char*> cases[] = {
        { scratch / "pipe", false, "it is a named pipe, not a regular file" },
        { scratch / "link-to-pipe", false, "it is a named pipe, not a regular file" },
        { scratch / "folder", false, "it is a folder, not a regular file" },
        { scratch / "link-to-file", true, nullptr },
    };
    for (const auto& [name, read] : readers) {
        for (const auto& [path, readable, logged] : cases) {
            SCOPED_TRACE(std::string(name) + " of " + path.filename().string());
            // A new recorder for each pair, in place before the reader starts, so the messages are
            // those of this one read.
            testsupport::LogRecorder log("FileManager");
            // Named copies: a lambda may not capture a structured binding under every compiler.
            const auto& reader = read;
            const fs::path file = path;
            // The reader is captured by reference, which holds because the table outlives the
            // future; the path is copied.
            auto answer = std::async(std::launch::async, [&reader, file] { return reader(file); });
            if (answer.wait_for(60s) != std::future_status::ready) {
                ADD_FAILURE() << "waited 60 s: the reader waits for a writer";
                int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
            // Also waits for the reader to finish, so its message has been logged before the log
            // is compared.
            EXPECT_EQ(answer.get(), readable);
            if (logged) {
                // The message names the path that was asked for: for `link-to-pipe` it gives the
                // link's path, though the reason describes the pipe behind it.
                EXPECT_EQ(log.messages(), std::vector<std::string> { "Skipped " + path.string() + ": " + logged });
            } else {
                EXPECT_EQ(log.messages(), std::vector<std::string> {});
            }
        }
    }
    EXPECT_EQ(foundation::md5HexOfFile(scratch / "link-to-file"), foundation::md5Hex("text"));
}

TEST(FileManager, TemporaryFileNamesOfAtomicWrites)
{
    // The current shape is a dot, the target, ".writing-" and six letters or digits; the legacy
    // one has just a dot before the six. In ".app.coffee.writing-a1B2c3" the last six follow a
    // hyphen, not a dot, so the name does not pass for a legacy one too.
    struct Case {
        const char* name;
        std::optional<std::string> target;
        std::optional<std::string> legacyTarget;
    } cases[] = {
        { ".app.coffee.writing-a1B2c3", "app.coffee", std::nullopt },
        { ".app.coffee.a1B2c3", std::nullopt, "app.coffee" },
        { ".config.json.writing-zzzzzz", "config.json", std::nullopt },
        { ".version.Q9q9Q9", std::nullopt, "version" },
        { ".notes.backup", std::nullopt, "notes" }, // the old shape is not distinctive
        { "app.coffee.a1B2c3", std::nullopt, std::nullopt }, // no leading dot
        { ".app.coffee.writing-a1B2c", std::nullopt, std::nullopt }, // five characters
        { ".app.coffee.writing-a1B2c-", std::nullopt, std::nullopt },
        { ".app.coffee.a1B2c34", std::nullopt, std::nullopt },
        { "..writing-a1B2c3", std::nullopt, std::nullopt }, // no target
        { ".writing-a1B2c3", std::nullopt, std::nullopt },
        { ".a1B2c3", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        // Each name is put to both functions, which shows that no name in the table is claimed by
        // both.
        EXPECT_EQ(FileManager::atomicWriteTarget(c.name), c.target) << c.name;
        EXPECT_EQ(FileManager::legacyAtomicWriteTarget(c.name), c.legacyTarget) << c.name;
    }
}

TEST(FileManager, OnlyTemporaryFilesWhoseWriterIsGoneAreRemoved)
{
    ScratchFolder scratch;
    const fs::path file = scratch / ".app.coffee.writing-a1B2c3";
    apptest::writeText(file, "half");
    // A writer that is still running holds the lock.
    int writer = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // This kind of lock belongs to the open file, not to the process. A second open of the same
    // file conflicts with it even here, which lets one process play both the writer and the
    // cleaner.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    EXPECT_FALSE(FileManager::removeAbandonedTemporaryFile(file));
    EXPECT_TRUE(fs::exists(file));
    ::close(writer);
    // Name and content are unchanged since the refusal above; only the lock is gone, so it alone
    // decided.
    EXPECT_TRUE(FileManager::removeAbandonedTemporaryFile(file));
    EXPECT_FALSE(fs::exists(file));

    // Only regular files, never what a link names.
    apptest::writeText(scratch / "kept", "kept");
    // "link00", "pipe00" and "dir000" are six characters each, so these names have the temporary
    // shape and the refusal must come from the kind of item.
    fs::create_symlink("kept", scratch / ".app.coffee.writing-link00");
    ASSERT_EQ(::mkfifo((scratch / ".app.coffee.writing-pipe00").c_str(), 0600), 0);
    fs::create_directory(scratch / ".app.coffee.writing-dir000");
    for (const char* name : { ".app.coffee.writing-link00", ".app.coffee.writing-pipe00", ".app.coffee.writing-dir000" }) {
        EXPECT_FALSE(FileManager::removeAbandonedTemporaryFile(scratch / name)) << name;
        // Looks at the entry itself. A check that follows links would report on `kept` instead and
        // miss the removal of the link.
        EXPECT_TRUE(fs::symlink_status(scratch / name).type() != fs::file_type::not_found) << name;
    }
    EXPECT_EQ(apptest::readText(scratch / "kept"), "kept");
}

TEST(FileManager, AFilteredCopyLeavesOutWhatTheFilterNamesAndFailsOnANamedPipe)
{
    ScratchFolder scratch;
    apptest::writeText(scratch / "source" / "a.txt", "a");
    apptest::writeText(scratch / "source" / "sub" / "skip.me", "no");
    apptest::writeText(scratch / "source" / "sub" / "b.txt", "b");
    fs::create_symlink("a.txt", scratch / "source" / "link");
    // True means leave the entry out. The match lies in `sub`, so the filter has to be asked below
    // the top level as well.
    auto skip = [](const fs::path& entry) { return entry.extension() == ".me"; };

    std::error_code error;
    ASSERT_TRUE(FileManager::copyItem(scratch / "source", scratch / "copy", skip, error)) << error.message();
    EXPECT_EQ(namesIn(scratch / "copy"), (std::set<std::string> { "a.txt", "link", "sub" }));
    EXPECT_EQ(namesIn(scratch / "copy" / "sub"), std::set<std::string> { "b.txt" });
    // The link is copied as a link with the same relative text, not as the file it names.
    EXPECT_EQ(fs::read_symlink(scratch / "copy" / "link"), "a.txt");

    ASSERT_EQ(::mkfifo((scratch / "source" / "sub" / "pipe").c_str(), 0600), 0);
    fs::path failed;
    // The destination is new, so only the pipe can make this copy fail.
    EXPECT_FALSE(FileManager::copyItem(scratch / "source", scratch / "copy2", skip, error, &failed));
    EXPECT_EQ(failed, scratch / "source" / "sub" / "pipe");
    EXPECT_FALSE(FileManager::copyItem(scratch / "source", scratch / "copy", skip, error, &failed)); // exists
    // The source still contains the pipe, yet the error is about the existing destination: that is
    // noticed before the pipe is reached.
    EXPECT_EQ(error, std::make_error_code(std::errc::file_exists));
}

TEST(FileManager, ExchangingPutsTheReplacementInPlaceAndTheOldItemWhereItCameFrom)
{
    ScratchFolder scratch;
    apptest::writeText(scratch / "new" / "f", "new");
    apptest::writeText(scratch / "old" / "f", "old");
    std::error_code error;
    // Both items exist, so they trade places and nothing is deleted.
    ASSERT_TRUE(FileManager::exchangeItems(scratch / "new", scratch / "old", error)) << error.message();
    EXPECT_EQ(apptest::readText(scratch / "old" / "f"), "new");
    EXPECT_EQ(apptest::readText(scratch / "new" / "f"), "old");

    // With nothing at the destination the call is a plain move. The first exchange left the old
    // content in `new`, which is why `fresh` reads "old".
    ASSERT_TRUE(FileManager::exchangeItems(scratch / "new", scratch / "fresh", error)) << error.message();
    EXPECT_EQ(apptest::readText(scratch / "fresh" / "f"), "old");
    EXPECT_FALSE(fs::exists(scratch / "new"));
}

TEST(FileManager, AnAtomicWriteKeepsTheFilesPermissionsButLetsItsOwnerRead)
{
    ScratchFolder scratch;
    // Permissions before and after the write. The first two come through unchanged; a file nobody
    // may read gains read permission for its owner and nothing else.
    const std::pair<fs::perms, fs::perms> cases[] = {
        { fs::perms::owner_read | fs::perms::group_read, fs::perms::owner_read | fs::perms::group_read },
        { fs::perms::owner_all | fs::perms::others_read, fs::perms::owner_all | fs::perms::others_read },
        { fs::perms::none, fs::perms::owner_read },
    };
    for (const auto& [before, after] : cases) {
        const fs::path file = scratch / "file";
        apptest::writeText(file, "old");
        // Sets exactly these bits, whereas a mode given when creating a file is reduced by the
        // process's umask.
        fs::permissions(file, before);
        std::error_code error;
        // In the first case not even the owner may write the file. Replacing it still works,
        // because that needs write permission on the folder rather than on the file.
        ASSERT_TRUE(FileManager::writeFile(file, "new", foundation::WriteMode::Atomic, error)) << error.message();
        EXPECT_EQ(fs::status(file).permissions(), after);
        // Lets the next round create the file anew; one left read-only could refuse the "old"
        // text.
        fs::remove(file);
    }
}
