#include "platform/foundation/FileManager.h"

#include <gio/gio.h>

#include <cerrno>
#include <fcntl.h>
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

// The temporary file lives in the target's folder so that the final rename stays on one file
// system and is atomic. It keeps the target's permissions when there is a target.
bool writeAtomically(const fs::path& path, std::string_view bytes, std::error_code& error)
{
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return false;
    }
    struct stat existing {};
    ::fchmod(fd, ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);

    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok)
        error = lastError();
    if (::close(fd) != 0 && ok) {
        error = lastError();
        ok = false;
    }
    if (ok && ::rename(pattern.c_str(), path.c_str()) != 0) {
        error = lastError();
        ok = false;
    }
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    // Makes the rename itself durable.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace

std::optional<std::string> FileManager::readFile(const fs::path& path)
{
    // Without O_NONBLOCK, opening a named pipe would wait for a writer; a regular file reads the
    // same either way.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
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

} // namespace foundation
