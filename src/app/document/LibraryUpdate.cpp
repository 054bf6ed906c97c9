/*
 * Downloads the library script and its map, checks both, and swaps them into a project's folder
 * with a way back if a step fails. Control starts on the main queue, moves to a background queue
 * for the downloads and file work, and returns to the main queue to report. The background block
 * works on its own copies of the folder and address, and merely passes the lifetime handle along,
 * so the object may go away meanwhile. The running flag is set before any work is queued and
 * cleared when the update ends, which keeps two updates of one object from overlapping.
 */
#include "app/document/LibraryUpdate.h"

#include "app/document/DocumentLog.h"

#include "engine/V8Wrapper.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <glib.h>

#include <climits>
#include <cstdio>
#include <vector>

namespace app {

namespace fs = std::filesystem;
using foundation::FileManager;

namespace {

constexpr const char* kNumberMarker = "#{number}";
// Fetched and replaced in this order; a failed script means the map is not requested.
constexpr const char* kLibraryFiles[] = { "vorlen.js", "vorlen.js.map" };
// Given to each request separately, so it does not bound the whole update.
constexpr std::chrono::seconds kDownloadTimeout { 10 };

std::string quotedFile(const std::string& text) { return "\u201C" + text + "\u201D"; }

// Replaces the first marker only; a text without one stays as it is.
void replaceMarker(std::string& text, const std::string& with)
{
    size_t at = text.find(kNumberMarker);
    if (at != std::string::npos)
        text.replace(at, std::string(kNumberMarker).size(), with);
}

struct ArrivedFile {
    std::string name;
    std::string body;
};

// Downloads one library file and checks it: its content in `body`, or why it cannot be used.
LibraryUpdate::Failure download(const std::string& serverURL, const std::string& file, std::string& body)
{
    const std::string address = serverURL + "/latest/" + file;
    foundation::HttpResponse response = foundation::HttpClient::getSynchronously(address, kDownloadTimeout);
    if (!response.succeeded()) {
        // A transport error takes precedence; without one the status is the reason, as in "the
        // server answered with status 404".
        const std::string reason = response.transportError.value_or("the server answered with status " + std::to_string(response.status));
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Download error %s: %s", address.c_str(), reason.c_str());
        return quotedFile(file) + " could not be downloaded from " + address + ": " + reason + ".";
    }
    if (std::optional<std::string> problem = LibraryUpdate::problemWithLibraryFile(file, response.body)) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Download error %s: %s", address.c_str(), problem->c_str());
        return "The " + quotedFile(file) + " that came from " + address + " is damaged: " + *problem + ".";
    }
    // `body` is assigned only here, so the caller's string is untouched on failure.
    body = std::move(response.body);
    return std::nullopt;
}

// Puts the checked files in place, each in one step (an atomic write), after a copy of the old
// file has been kept beside it. When one cannot be put in place, the files already replaced get
// their old content back and the copies go: the project is as it was.
LibraryUpdate::Failure putInPlace(const fs::path& vorlenFolder, const std::vector<ArrivedFile>& files)
{
    // A file already put in place. `aside` is where its old content is kept, or none when the
    // folder had no such file, in which case undoing means deleting the new one.
    struct Placed {
        fs::path target;
        std::optional<fs::path> aside;
    };
    std::vector<Placed> placed;
    auto undo = [&placed] {
        for (auto entry = placed.rbegin(); entry != placed.rend(); ++entry) {
            // Errors are ignored so that one file that cannot be restored does not keep the others
            // from being tried.
            std::error_code ignored;
            if (entry->aside)
                fs::rename(*entry->aside, entry->target, ignored);
            else
                fs::remove(entry->target, ignored);
        }
    };
    // Undoes only the files in `placed`. The file being worked on is not there yet, so each
    // failing step below removes its own copy before calling this.
    auto fail = [&undo](const std::string& detail) -> LibraryUpdate::Failure {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Library update error: %s", detail.c_str());
        undo();
        return detail;
    };
    for (const ArrivedFile& file : files) {
        Placed entry { vorlenFolder / file.name, std::nullopt };
        std::error_code error;
        // symlink_status looks at the entry itself, so a link whose target is gone still counts as
        // present.
        if (fs::symlink_status(entry.target, error).type() != fs::file_type::not_found) {
            // For "vorlen.js" with ".old" and ".old1" already there, this gives "vorlen.js.old2";
            // earlier copies are not overwritten.
            entry.aside = LibraryUpdate::pathForNonexistingFile((vorlenFolder / (file.name + ".old" + kNumberMarker)).string());
            if (!entry.aside)
                return fail("There is no free name to keep the old " + quotedFile(file.name) + " under.");
            if (!FileManager::copyItem(entry.target, *entry.aside, error)) {
                std::error_code ignored;
                // A failed copy may have left part of itself behind.
                fs::remove(*entry.aside, ignored);
                return fail("The old " + quotedFile(file.name) + " could not be kept as " + quotedFile(entry.aside->filename().string()) + ": "
                            + error.message() + ".");
            }
        }
        if (!FileManager::writeFile(entry.target, file.body, foundation::WriteMode::Atomic, error)) {
            std::error_code ignored;
            if (entry.aside)
                fs::remove(*entry.aside, ignored);
            return fail("The new " + quotedFile(file.name) + " could not be written: " + error.message() + ".");
        }
        // From here on, undoing covers this file as well.
        placed.push_back(std::move(entry));
    }
    return std::nullopt;
}

} // namespace

LibraryUpdate::LibraryUpdate(const std::shared_ptr<DocumentWindowServices>& window, std::function<void(const Failure&)> finished)
    : m_window(window)
    , m_finished(std::move(finished))
{
}

std::string LibraryUpdate::configuredServerURL(const foundation::UserDefaults& defaults, const foundation::Bundle& bundle)
{
    // An empty value in the defaults counts as unset and falls through to the bundle's.
    if (std::optional<std::string> value = defaults.stringForKey(kServerURLKey); value && !value->empty())
        return *value;
    return bundle.infoString(kServerURLKey);
}

std::optional<std::string> LibraryUpdate::problemWithLibraryFile(const std::string& file, const std::string& body)
{
    if (body.empty())
        return std::string("it is empty");
    // Exactly 33554432 bytes still pass. Checking the size first keeps oversized text away from
    // the parser and the script engine.
    if (body.size() > kMaximumFileSize)
        return "it is larger than " + std::to_string(kMaximumFileSize / (1024 * 1024)) + " MiB";
    // Also refuses NUL bytes, which no script or map holds.
    if (!g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr))
        return std::string("it is not UTF-8 text");
    if (file.ends_with(".map")) {
        std::optional<foundation::Json> map = foundation::parseJson(body);
        if (!map || !map->is_object())
            return std::string("it is not a source map (a JSON object)");
        return std::nullopt;
    }
    // The preview runs the library as a classic script: it must compile as one. Nothing of it runs
    // here; the engine is made and ended on this thread.
    engine::V8Wrapper engine;
    if (std::optional<std::string> error = engine.syntaxError(body))
        return "it is not a script the preview can run (" + *error + ")";
    return std::nullopt;
}

std::optional<fs::path> LibraryUpdate::pathForNonexistingFile(const std::string& pathTemplate)
{
    std::error_code error;
    std::string plain = pathTemplate;
    replaceMarker(plain, "");
    if (fs::symlink_status(plain, error).type() == fs::file_type::not_found)
        return fs::path(plain);
    std::string numbered = pathTemplate;
    // Without a marker the number goes at the end: "a.old" is tried first, then "a.old1",
    // "a.old2".
    if (numbered.find(kNumberMarker) == std::string::npos)
        numbered += kNumberMarker;
    for (long number = 1; number < LONG_MAX; ++number) {
        std::string candidate = numbered;
        replaceMarker(candidate, std::to_string(number));
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found)
            return fs::path(candidate);
        // Another error, such as a folder that may not be searched, would meet the following
        // numbers too, so the search ends instead of running on towards LONG_MAX.
        if (error && error != std::errc::no_such_file_or_directory)
            return std::nullopt;
    }
    return std::nullopt;
}

bool LibraryUpdate::start(const Path& vorlenFolder, const std::string& serverURL)
{
    if (m_running)
        return false;
    m_running = true;
    foundation::ObjectHandle<LibraryUpdate> alive = m_lifetime.handle(this);
    std::string server = serverURL;
    // download adds its own slash, so "SERVER//" becomes "SERVER". An address of slashes alone
    // becomes empty and is handled as not set.
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    if (server.empty()) {
        // Queued rather than called directly, so `finished` does not run before start has returned
        // true.
        dispatch::mainQueue().async([alive] {
            if (auto update = alive.lock())
                update->end(std::string("No address to download the Vorlen library from is set."));
        });
        return true;
    }

    // The sheet's cancel button only closes the sheet: the update goes on, isRunning() stays true
    // and `finished` is still called.
    if (m_window)
        m_window->showProgressSheet([alive] {
            if (auto update = alive.lock())
                update->closeSheet();
        });
    // The download touches only the file system; this is used again on the main queue.
    dispatch::globalQueue().async([alive, vorlenFolder, server] {
        Failure failure;
        std::vector<ArrivedFile> files;
        for (const char* name : kLibraryFiles) {
            std::string body;
            // The assignment is the condition: the first failure is kept and ends the loop.
            if ((failure = download(server, name, body)))
                break;
            files.push_back({ name, std::move(body) });
        }
        // Reached without a failure only when both files have arrived and passed their checks, so
        // the project's folder is untouched until then.
        if (!failure)
            failure = putInPlace(vorlenFolder, files);
        // The handle is locked on the main queue, where the members and the window are used.
        dispatch::mainQueue().async([alive, failure] {
            if (auto update = alive.lock())
                update->end(failure);
        });
    });
    return true;
}

void LibraryUpdate::end(const Failure& failure)
{
    // Cleared before `m_finished` runs, so that the callback can start another update.
    m_running = false;
    // Also runs when no sheet was shown or it was already cancelled, so a window must accept
    // closing with nothing open.
    closeSheet();
    if (m_finished)
        m_finished(failure);
}

void LibraryUpdate::closeSheet()
{
    if (m_window)
        m_window->closeProgressSheet();
}

} // namespace app
