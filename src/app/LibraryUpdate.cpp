/*
 * Downloads the library files one after the other on a background queue and swaps each into the
 * project folder. start() shows the sheet and queues the work, which holds only copies of its
 * arguments and a lifetime handle. The end of the work hops back to the main queue, where the
 * count, the sheet and the finished callback are handled if the object still exists. A failed file
 * is only logged, so the callback does not tell success from failure.
 */
#include "app/LibraryUpdate.h"

#include "app/DocumentLog.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"

#include <glib.h>

#include <climits>
#include <cstdio>

namespace app {

namespace fs = std::filesystem;
using foundation::FileManager;

namespace {

constexpr const char* kNumberMarker = "#{number}";
constexpr const char* kLibraryFiles[] = { "vorlen.js", "vorlen.js.map" };

void replaceMarker(std::string& text, const std::string& with)
{
    size_t at = text.find(kNumberMarker);
    if (at != std::string::npos)
        text.replace(at, std::string(kNumberMarker).size(), with);
}

// Downloads one library file and puts it in place. The old file is renamed aside only once the
// new one has arrived whole and is text, so a failed download leaves the project as it was.
void downloadLibraryFile(const std::string& serverURL, const fs::path& vorlenFolder, const std::string& file)
{
    const std::string address = serverURL + "/latest/" + file;
    foundation::HttpResponse response = foundation::HttpClient::getSynchronously(address, std::chrono::seconds(10));
    if (!response.succeeded()) {
        std::string reason = response.transportError.value_or("HTTP status " + std::to_string(response.status));
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Download error %s: %s", address.c_str(), reason.c_str());
        return;
    }
    // The explicit length makes a NUL byte inside the body count as invalid too.
    if (!g_utf8_validate(response.body.data(), static_cast<gssize>(response.body.size()), nullptr)) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Download error %s: %s", address.c_str(), "the file is not UTF-8 text");
        return;
    }
    const fs::path target = vorlenFolder / file;
    std::error_code error;
    std::optional<fs::path> aside;
    if (fs::exists(target, error)) {
        // For "vorlen.js" the names tried are "vorlen.js.old", then "vorlen.js.old1",
        // "vorlen.js.old2" and so on.
        aside = LibraryUpdate::pathForNonexistingFile((vorlenFolder / (file + ".old" + kNumberMarker)).string());
        if (aside) {
            fs::rename(target, *aside, error);
            if (error)
                aside.reset(); // the old file stayed where it was
        }
    }
    if (!FileManager::writeFile(target, response.body, foundation::WriteMode::Atomic, error)) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Download error %s: %s", address.c_str(), error.message().c_str());
        // The new file is not there (a full disk): the old one goes back in its place.
        std::error_code restoreError;
        // Skipped when nothing was moved aside, as there is then nothing to put back.
        if (aside)
            fs::rename(*aside, target, restoreError);
    }
}

} // namespace

LibraryUpdate::LibraryUpdate(const std::shared_ptr<DocumentWindowServices>& window, std::function<void()> finished)
    : m_window(window)
    , m_finished(std::move(finished))
{
}

std::optional<fs::path> LibraryUpdate::pathForNonexistingFile(const std::string& pathTemplate)
{
    std::error_code error;
    std::string plain = pathTemplate;
    replaceMarker(plain, "");
    // The status of the link itself is asked, so a dangling symbolic link counts as taken.
    if (fs::symlink_status(plain, error).type() == fs::file_type::not_found)
        return fs::path(plain);
    std::string numbered = pathTemplate;
    // A template without the marker gets its number at the end.
    if (numbered.find(kNumberMarker) == std::string::npos)
        numbered += kNumberMarker;
    for (long number = 1; number < LONG_MAX; ++number) {
        std::string candidate = numbered;
        replaceMarker(candidate, std::to_string(number));
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found)
            return fs::path(candidate);
        // Any other error, such as a folder that may not be searched, would come back for each
        // number, so the search ends here.
        if (error && error != std::errc::no_such_file_or_directory)
            return std::nullopt;
    }
    return std::nullopt;
}

void LibraryUpdate::start(const Path& vorlenFolder, const std::string& serverURL)
{
    // The sheet's callback and the background work can both outlive this object, so they hold a
    // handle and must lock it before each use.
    foundation::ObjectHandle<LibraryUpdate> alive = m_lifetime.handle(this);
    if (m_window)
        m_window->showProgressSheet([alive] {
            if (auto update = alive.lock())
                update->closeSheet();
        });

    // A count and not a flag: with two updates under way, isRunning() stays true until the second
    // has come back as well.
    ++m_running;
    // The download touches only the file system; this is used again on the main queue.
    dispatch::globalQueue().async([alive, vorlenFolder, serverURL] {
        // The files are independent: a failure of the first does not keep the second from being
        // tried.
        for (const char* file : kLibraryFiles)
            downloadLibraryFile(serverURL, vorlenFolder, file);
        dispatch::mainQueue().async([alive] {
            auto update = alive.lock();
            if (!update)
                return;
            LibraryUpdate& self = *update;
            --self.m_running;
            self.closeSheet();
            if (self.m_finished)
                self.m_finished();
        });
    });
}

void LibraryUpdate::closeSheet()
{
    if (m_window)
        m_window->closeProgressSheet();
}

} // namespace app
