// Fetching the newest runtime library ("vorlen/vorlen.js" and its map) into the project.

#include "app/NRDocument.h"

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
    if (!g_utf8_validate(response.body.data(), static_cast<gssize>(response.body.size()), nullptr)) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Download error %s: %s", address.c_str(), "the file is not UTF-8 text");
        return;
    }
    const fs::path target = vorlenFolder / file;
    std::error_code error;
    std::optional<fs::path> aside;
    if (fs::exists(target, error)) {
        aside = NRDocument::pathForNonexistingFile((vorlenFolder / (file + ".old" + kNumberMarker)).string());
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
        if (aside)
            fs::rename(*aside, target, restoreError);
    }
}

} // namespace

std::optional<fs::path> NRDocument::pathForNonexistingFile(const std::string& pathTemplate)
{
    std::error_code error;
    std::string plain = pathTemplate;
    replaceMarker(plain, "");
    if (fs::symlink_status(plain, error).type() == fs::file_type::not_found)
        return fs::path(plain);
    std::string numbered = pathTemplate;
    if (numbered.find(kNumberMarker) == std::string::npos)
        numbered += kNumberMarker;
    for (long number = 1; number < LONG_MAX; ++number) {
        std::string candidate = numbered;
        replaceMarker(candidate, std::to_string(number));
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found)
            return fs::path(candidate);
        if (error && error != std::errc::no_such_file_or_directory)
            return std::nullopt;
    }
    return std::nullopt;
}

void NRDocument::updateVorlenLibrary()
{
    std::weak_ptr<NRDocument*> alive = m_lifetime;
    if (window)
        window->showProgressSheet([alive] {
            if (auto document = alive.lock())
                (*document)->closeUpdateVorlenLibrarySheet();
        });

    ++m_libraryUpdates;
    // The download touches only the file system; the document is used again on the main queue.
    const fs::path vorlenFolder = projectPath() / "vorlen";
    const std::string serverURL = libraryServerURL;
    dispatch::globalQueue().async([alive, vorlenFolder, serverURL] {
        for (const char* file : kLibraryFiles)
            downloadLibraryFile(serverURL, vorlenFolder, file);
        dispatch::mainQueue().async([alive] {
            auto document = alive.lock();
            if (!document)
                return;
            NRDocument& self = **document;
            --self.m_libraryUpdates;
            self.closeUpdateVorlenLibrarySheet();
            if (self.vorlenViewController) {
                self.vorlenViewController->reload();
                if (self.vorlenViewController->deviceCanBeMappedToNewDevice(self.m_config.deviceType()))
                    self.vorlenViewController->updateDevice();
            }
        });
    });
}

void NRDocument::closeUpdateVorlenLibrarySheet()
{
    if (window)
        window->closeProgressSheet();
}

} // namespace app
