/*
 * Turns a link into an open document by one of two routes. A zip link is downloaded, unpacked on a
 * background queue and opened as a project, while a gist link is fetched as text and put into an
 * untitled document. Callbacks hold a lifetime handle instead of the object itself, and the
 * network and unpack results are dropped once the object is gone or m_cancelled is set. Failures
 * end in alert(), and successes close the window before the opener is called.
 */
#include "app/NRDocumentURLManager.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileManagerExtras.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringExtras.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Workspace.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kURLManagerLogDomain = "NRDocumentURLManager";

// The user's setting wins over the bundle's value. A setting that is present but empty counts as
// unset, so clearing it brings the bundle's value back.
std::string configuredString(const std::string& key)
{
    if (auto value = foundation::UserDefaults::standard().stringForKey(key); value && !value->empty())
        return *value;
    return foundation::Bundle::main().infoString(key);
}

} // namespace

GistService GistService::configured()
{
    // Each field keeps its built-in default unless a non-empty value is configured, so one can be
    // overridden without the other.
    GistService service;
    if (std::string host = configuredString("VorlenGistHost"); !host.empty())
        service.host = host;
    if (std::string raw = configuredString("VorlenGistRawURL"); !raw.empty())
        service.rawContentURL = raw;
    return service;
}

NRDocumentURLManager::NRDocumentURLManager(std::shared_ptr<DocumentURLManagerWindow> window, std::shared_ptr<DocumentOpener> opener)
    : downloadsFolder(foundation::Workspace::downloadsDirectory())
    , m_window(std::move(window))
    , m_opener(std::move(opener))
{
}

NRDocumentURLManager::~NRDocumentURLManager()
{
    // Nobody is left to open what would arrive: stop the transfer, and copy nothing.
    m_unpackCancelled->store(true);
    // There is no transfer to stop before a download starts or after its completion handler has
    // reset m_download.
    if (m_download)
        m_download->cancel();
}

void NRDocumentURLManager::openUrl(const std::string& link)
{
    foundation::ObjectHandle<NRDocumentURLManager> alive = m_lifetime.handle(this);
    // The window comes up before the link is examined, so even a link that is rejected at once has
    // a window to show its alert. Its cancel callback locks the handle because the window is
    // shared and may outlive this object.
    if (m_window)
        m_window->show(link, [alive] {
            if (auto self = alive.lock())
                self->cancel();
        });
    const std::string webAddress = webAddressForLink(link);
    switch (classify(webAddress)) {
    case LinkKind::Zip:
        downloadArchive(webAddress);
        return;
    case LinkKind::Gist: {
        // An address can be classified as a gist and still lack a usable reference, so it is
        // parsed here before any request is made.
        if (gistReference(webAddress)) {
            requestGist(webAddress);
            return;
        }
        alert("Not a valid gist url", "This does not look like a valid gist url. It should be in the form of vorlen://" + gist.host
                                          + "/user/8a3e0c1f5b7d9e2a4c6b");
        return;
    }
    case LinkKind::Other:
        alert("Link Error", "Vorlen Davuve cannot process the link. Make sure the link points to a zip file or a GitHub gist link.", "Cancel");
        return;
    }
}

void NRDocumentURLManager::cancel()
{
    // The flag is set before the transfer is cancelled, so that a completion handler run by the
    // cancellation finds it and shows no "download failed" alert.
    m_cancelled = true;
    m_unpackCancelled->store(true);
    m_finished = true;
    if (m_download)
        m_download->cancel();
    if (m_window)
        m_window->close();
}

void NRDocumentURLManager::updateProgress(float fraction)
{
    // Fractions up to 0.1 leave the window as it is, and so does the -1 that stands for an unknown
    // length. 0.05 is ignored, 0.25 is shown.
    if (fraction > 0.1f && m_window)
        m_window->showProgress(fraction);
}

void NRDocumentURLManager::alert(const std::string& message, const std::string& informativeText, const std::string& button)
{
    // The work counts as finished even when there is no window to show the alert in.
    m_finished = true;
    if (!m_window)
        return;
    AlertContent content;
    content.message = message;
    content.informativeText = informativeText;
    content.buttons = { button };
    m_window->runAlert(content);
}

void NRDocumentURLManager::downloadArchive(const std::string& webAddress)
{
    std::error_code error;
    foundation::FileManager::createDirectory(downloadsFolder, true, error);
    // A file of the user's with the same name stays as it is: the archive takes a free name.
    const fs::path destination = foundation::suggestFilenameAtPath(downloadsFolder / archiveFileName(webAddress));
    foundation::logMessage(kURLManagerLogDomain, foundation::LogLevelMessage, "Downloading to %s", destination.c_str());
    foundation::ObjectHandle<NRDocumentURLManager> alive = m_lifetime.handle(this);
    // The transfer is held to the unpacker's own limits on bytes and free space, so both stages
    // follow one setting.
    m_download = foundation::HttpClient::download(
        webAddress, destination,
        [alive](int64_t received, int64_t expected) {
            // 5 MB of 20 MB gives 0.25. When the expected size is zero or negative, -1 is passed
            // instead of dividing by it.
            if (auto self = alive.lock())
                self->updateProgress(expected > 0 ? static_cast<float>(received) / static_cast<float>(expected) : -1.0f);
        },
        [alive, destination, webAddress](foundation::HttpResponse response) {
            // A download that failed or was cancelled has removed what it wrote.
            auto self = alive.lock();
            if (!self || self->m_cancelled)
                return;
            // The transfer is over, so from here on cancel() and the destructor can act only
            // through the unpack flag.
            self->m_download.reset();
            if (response.succeeded()) {
                self->archiveDownloaded(destination, webAddress);
                return;
            }
            std::string reason = response.transportError ? *response.transportError
                                                         : "The server answered with status " + std::to_string(response.status) + ".";
            self->alert("The download failed", reason + "\n" + webAddress);
        },
        foundation::DownloadLimits { static_cast<int64_t>(unpacker.limits.maximumBytes), unpacker.limits.minimumFreeFraction });
}

void NRDocumentURLManager::archiveDownloaded(const fs::path& archive, const std::string& webAddress)
{
    foundation::logMessage(kURLManagerLogDomain, foundation::LogLevelMessage, "Successfully downloaded file to %s", archive.c_str());
    if (m_window)
        m_window->showIndeterminateProgress();
    // Each archive gets a fresh folder of its own, so two links being unpacked at once cannot mix
    // their files. If none can be made, the failure takes the same path as a failed unpack and the
    // user sees the reason.
    std::optional<fs::path> unique = foundation::FileManager::makeUniqueDirectory(temporaryFolder, "vorlen-link");
    if (!unique) {
        unpackFinished({ UnpackResult::Outcome::UnzipFailed, {}, "cannot create a folder in " + temporaryFolder.string() });
        return;
    }
    // Hashing makes a single folder name out of an address that contains slashes.
    const fs::path unpackFolder = *unique / foundation::MD5String(foundation::fromUtf8(webAddress));
    std::error_code error;
    foundation::FileManager::createDirectory(unpackFolder, true, error);
    foundation::ObjectHandle<NRDocumentURLManager> alive = m_lifetime.handle(this);
    // Unpacking takes as long as the archive makes it: never on the main thread. The unpack
    // folder goes once the project has been taken from it; an archive that could not be unpacked
    // goes too, while one that unpacked stays in Downloads.
    dispatch::globalQueue().async([alive, unpacker = unpacker, archive, temporary = *unique, unpackFolder, downloads = downloadsFolder,
                                   cancelled = m_unpackCancelled] {
        // The job uses only captured copies and never touches the manager, so it can go on after
        // the manager is destroyed. The captured shared pointer keeps the cancel flag alive, and
        // setting that flag is how cancel() and the destructor reach a running job.
        UnpackResult result = unpacker.unpack(archive, unpackFolder, downloads, cancelled.get());
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        if (result.outcome == UnpackResult::Outcome::UnzipFailed)
            fs::remove(archive, ignored);
        // The result returns to the main queue before the manager is locked. Checking m_cancelled
        // there also catches a cancel that came after the unpacking had ended, so no project opens
        // then.
        dispatch::mainQueue().async([alive, result] {
            if (auto self = alive.lock(); self && !self->m_cancelled)
                self->unpackFinished(result);
        });
    });
}

void NRDocumentURLManager::unpackFinished(const UnpackResult& result)
{
    switch (result.outcome) {
    case UnpackResult::Outcome::Copied:
        m_finished = true;
        if (m_window)
            m_window->close();
        if (m_opener)
            m_opener->openDocumentWithContentsOfURL(result.project);
        return;
    case UnpackResult::Outcome::NoProject:
        alert("Unzip Error", "The zip archive did not contain a vorlen project.");
        return;
    case UnpackResult::Outcome::UnzipFailed:
        foundation::logMessage(kURLManagerLogDomain, foundation::LogLevelWarning, "Unzip failed: %s", result.detail.c_str());
        alert("Unzip Error", "The zip archive could not be unpacked: " + result.detail);
        return;
    case UnpackResult::Outcome::CopyFailed:
        foundation::logMessage(kURLManagerLogDomain, foundation::LogLevelWarning, "Copy failed: %s", result.detail.c_str());
        alert("Copy Error", "The project could not be copied to your Downloads folder: " + result.detail);
        return;
    // A stopped unpack is not an error, so no alert is shown.
    case UnpackResult::Outcome::Cancelled:
        m_finished = true;
        return;
    }
}

void NRDocumentURLManager::requestGist(const std::string& webAddress)
{
    // openUrl() calls this only after the same parse has succeeded, so the empty fallback is not
    // used on that path.
    const GistReference gistLink = gistReference(webAddress).value_or(GistReference {});
    std::string base = gist.rawContentURL;
    // Every trailing slash goes, so a base configured with or without one gives the same address.
    // User "user" and id "8a3e" then add "/user/8a3e/raw".
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string address = base + "/" + gistLink.user + "/" + gistLink.id + "/raw";
    foundation::ObjectHandle<NRDocumentURLManager> alive = m_lifetime.handle(this);
    // No handle to this request is kept, so cancel() does not stop it. The m_cancelled test in the
    // callback discards the answer instead.
    foundation::HttpClient::get(address, gistTimeout, [alive, address](foundation::HttpResponse response) {
        auto self = alive.lock();
        if (!self || self->m_cancelled)
            return;
        if (!response.succeeded()) {
            std::string reason = response.transportError ? *response.transportError
                                                         : "The server answered with status " + std::to_string(response.status) + ".";
            foundation::logMessage(kURLManagerLogDomain, foundation::LogLevelWarning, "Error: %s", reason.c_str());
            self->alert("Gist Error", "The gist could not be fetched from " + address + ": " + reason);
            return;
        }
        self->m_finished = true;
        if (self->m_window)
            self->m_window->close();
        // Bytes that are not UTF-8 become U+FFFD rather than losing the rest of the text.
        foundation::UString text = foundation::fromUtf8(response.body);
        // The text is captured by value, so the closure does not depend on the response, which
        // ends with this callback.
        if (self->m_opener)
            self->m_opener->openUntitledDocument([text](DocumentEditorPane& editor) { editor.replaceAllText(text); });
    });
}

} // namespace app
