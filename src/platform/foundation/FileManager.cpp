#include "platform/foundation/FileManager.h"

#include "platform/foundation/Log.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool writeInPlace(const fs::path& path, std::string_view bytes, std::error_code& error)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = lastError();
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (!ok)
        error = lastError();
    if (::close(fd) != 0 && ok) {
        error = lastError();
        ok = false;
    }
    return ok;
}

// An atomic write's temporary file is ".TARGET" followed by this and mkostemp's six letters and
// digits; earlier writers left out the word.
constexpr std::string_view kTemporaryInfix = ".writing-";
constexpr size_t kTemporaryRandomLength = 6;

// The file a write of `path` lands in. A symbolic link is followed to the file it names, so the
// link stays a link; a link to nothing is replaced itself, as there is no file to write through.
fs::path resolvedWriteTarget(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return path;
    fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved;
}

// The temporary file lives in the target's folder so that the final rename stays on one file
// system and is atomic. It keeps the target's permissions when there is a target. Its writer holds
// a lock on it until it has been renamed or removed: a file of this shape that nobody holds was
// left by a writer that died, and whoever opens the folder next may remove it.
bool writeAtomically(const fs::path& requested, std::string_view bytes, std::error_code& error)
{
    const fs::path path = resolvedWriteTarget(requested);
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string pattern = (folder / ("." + path.filename().string() + std::string(kTemporaryInfix) + std::string(kTemporaryRandomLength, 'X'))).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return false;
    }
    ::flock(fd, LOCK_EX);
    struct stat existing {};
    // The owner keeps the right to read what was written for them, even over a file they could
    // not read before.
    ::fchmod(fd, ::stat(path.c_str(), &existing) == 0 ? ((existing.st_mode & 07777) | S_IRUSR) : 0644);

    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok)
        error = lastError();
    // Renamed (or removed) while still open, so the lock covers the temporary name until it is
    // gone. The content is on disk after fsync; closing cannot lose it any more.
    if (ok && ::rename(pattern.c_str(), path.c_str()) != 0) {
        error = lastError();
        ok = false;
    }
    if (!ok)
        ::unlink(pattern.c_str());
    ::close(fd);
    if (!ok)
        return false;
    // Makes the rename itself durable.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool isTemporaryRandomPart(std::string_view text)
{
    if (text.size() != kTemporaryRandomLength)
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// TARGET of ".TARGET" + `infix` + six letters and digits.
std::optional<std::string> temporaryTarget(std::string_view name, std::string_view infix)
{
    const size_t fixed = 1 + infix.size() + kTemporaryRandomLength;
    if (name.size() <= fixed || name.front() != '.')
        return std::nullopt;
    const std::string_view random = name.substr(name.size() - kTemporaryRandomLength);
    const std::string_view beforeRandom = name.substr(0, name.size() - kTemporaryRandomLength);
    if (!isTemporaryRandomPart(random) || !beforeRandom.ends_with(infix))
        return std::nullopt;
    return std::string(name.substr(1, name.size() - fixed));
}

bool copyTree(const fs::path& source, const fs::path& destination, const FileManager::CopyFilter& skip, std::error_code& error, fs::path* failedItem)
{
    const fs::file_status status = fs::symlink_status(source, error);
    if (!error) {
        switch (status.type()) {
        case fs::file_type::symlink:
            fs::copy_symlink(source, destination, error);
            break;
        case fs::file_type::regular:
            fs::copy_file(source, destination, fs::copy_options::none, error);
            break;
        case fs::file_type::directory: {
            fs::create_directory(destination, source, error);
            if (error)
                break;
            fs::directory_iterator entries(source, error);
            if (error)
                break;
            for (const fs::directory_entry& entry : entries) {
                if (skip && skip(entry.path()))
                    continue;
                if (!copyTree(entry.path(), destination / entry.path().filename(), skip, error, failedItem))
                    return false;
            }
            break;
        }
        default:
            // A named pipe, a socket or a device: reading it could wait for ever or never end.
            error = std::make_error_code(std::errc::not_supported);
            break;
        }
    }
    if (error && failedItem)
        *failedItem = source;
    return !error;
}

} // namespace

std::optional<std::string> FileManager::readFile(const fs::path& path)
{
    std::error_code ignored;
    return readFile(path, ignored);
}

namespace {

const char* describeFileType(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a file";
}

// The error for something at `path` that is not a regular file, said in the log.
std::error_code skipNonRegularFile(const fs::path& path, mode_t mode)
{
    logMessage("FileManager", LogLevelWarning, "Skipped %s: it is %s, not a regular file", path.c_str(), describeFileType(mode));
    return S_ISDIR(mode) ? std::make_error_code(std::errc::is_a_directory) : std::make_error_code(std::errc::not_supported);
}

} // namespace

int FileManager::openRegularFile(const fs::path& path, std::error_code& error)
{
    error.clear();
    // Looked at before it is opened, so that a named pipe is not even opened (which would let a
    // writer waiting for a reader go on).
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = lastError();
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = skipNonRegularFile(path, info.st_mode);
        return -1;
    }
    // Should something else take the file's place meanwhile, opening it does not wait for a
    // writer (O_NONBLOCK) nor make a terminal this process's (O_NOCTTY), and it is skipped below.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = skipNonRegularFile(path, info.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool FileManager::checkRegularFile(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    if (S_ISREG(info.st_mode))
        return true;
    skipNonRegularFile(path, info.st_mode);
    return false;
}

std::optional<std::string> FileManager::readFile(const fs::path& path, std::error_code& error)
{
    // A regular file reads the same with O_NONBLOCK as without.
    int fd = openRegularFile(path, error);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = lastError();
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        content.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return content;
}

bool FileManager::writeFile(const fs::path& path, std::string_view bytes, WriteMode mode, std::error_code& error)
{
    error.clear();
    return mode == WriteMode::Atomic ? writeAtomically(path, bytes, error) : writeInPlace(path, bytes, error);
}

bool FileManager::createDirectory(const fs::path& path, bool intermediate, std::error_code& error)
{
    error.clear();
    if (fs::is_directory(path, error))
        return true;
    error.clear();
    if (intermediate)
        fs::create_directories(path, error);
    else
        fs::create_directory(path, error);
    return !error;
}

bool FileManager::copyItem(const fs::path& source, const fs::path& destination, std::error_code& error)
{
    error.clear();
    if (fs::symlink_status(destination, error).type() != fs::file_type::not_found) {
        if (!error)
            error = std::make_error_code(std::errc::file_exists);
        return false;
    }
    error.clear();
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return !error;
}

bool FileManager::copyItem(const fs::path& source, const fs::path& destination, const CopyFilter& skip, std::error_code& error, fs::path* failedItem)
{
    error.clear();
    if (fs::symlink_status(destination, error).type() != fs::file_type::not_found) {
        if (!error)
            error = std::make_error_code(std::errc::file_exists);
        if (failedItem)
            *failedItem = destination;
        return false;
    }
    error.clear();
    return copyTree(source, destination, skip, error, failedItem);
}

bool FileManager::exchangeItems(const fs::path& replacement, const fs::path& destination, std::error_code& error)
{
    error.clear();
    if (fs::symlink_status(destination, error).type() == fs::file_type::not_found) {
        error.clear();
        if (::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        error = lastError();
        return false;
    }
    if (error)
        return false;
    if (::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = lastError();
        return false;
    }
    // A file system without an atomic exchange: the old item steps aside first and comes back if
    // the new one cannot take its place.
    std::optional<fs::path> holder = makeUniqueDirectory(destination.parent_path(), "." + destination.filename().string() + ".replaced");
    if (!holder) {
        error = lastError();
        return false;
    }
    const fs::path aside = *holder / "item";
    std::error_code ignored;
    fs::rename(destination, aside, error);
    if (!error) {
        fs::rename(replacement, destination, error);
        if (error)
            fs::rename(aside, destination, ignored);
        else
            fs::rename(aside, replacement, error);
    }
    fs::remove(*holder, ignored);
    return !error;
}

std::optional<std::string> FileManager::atomicWriteTarget(std::string_view name) { return temporaryTarget(name, kTemporaryInfix); }

std::optional<std::string> FileManager::legacyAtomicWriteTarget(std::string_view name) { return temporaryTarget(name, "."); }

bool FileManager::removeAbandonedTemporaryFile(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    bool removed = false;
    // A writer that is alive holds the lock until its file is renamed or removed. Once we hold it,
    // the name must still be the file we opened, not one renamed over it since.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

bool FileManager::trashItem(const fs::path& path, std::string& message)
{
    GFile* file = g_file_new_for_path(path.c_str());
    GError* gerror = nullptr;
    bool ok = g_file_trash(file, nullptr, &gerror);
    if (!ok) {
        message = gerror ? gerror->message : "unknown error";
        g_clear_error(&gerror);
    }
    g_object_unref(file);
    return ok;
}

std::optional<fs::path> FileManager::makeUniqueTemporaryDirectory(std::string_view prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return fs::path(pattern);
}

std::optional<fs::path> FileManager::makeUniqueDirectory(const fs::path& folder, std::string_view prefix)
{
    std::string pattern = (folder / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return fs::path(pattern);
}

} // namespace foundation
