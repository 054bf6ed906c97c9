#pragma once
// Opens a "vorlen://" link: a zipped project is downloaded into the user's Downloads folder,
// unpacked and opened; a gist's raw text becomes the code of a new untitled project. A small
// window shows the link and the progress while this runs; failures are told in alerts and leave
// the window open until the user cancels.
//
// Link grammar: the web address is the link with every "vorlen://" replaced by "http://". It is an
// archive when the address ends with ".zip" (letter case counts); otherwise a gist when the
// address contains the gist host, with the gist id as the last path component (longer than nine
// characters) and the user name before it; anything else is refused.

#include "app/DocumentOpener.h"
#include "app/document/DocumentWindowServices.h"
#include "app/LinkGrammar.h"
#include "app/process/LinkedProjectUnpacker.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Lifetime.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

// The progress window of one link. The application shows a real window; tests use a fake.
class DocumentURLManagerWindow {
public:
    virtual ~DocumentURLManagerWindow() = default;
    // Centres the window, brings it to the front, starts an indeterminate spinner and shows the
    // link as received. Its Cancel button calls `cancel`.
    virtual void show(const std::string& link, std::function<void()> cancel) = 0;
    // Back to the running, indeterminate spinner.
    virtual void showIndeterminateProgress() = 0;
    // A determinate bar from 0 to 1 at `fraction`.
    virtual void showProgress(double fraction) = 0;
    virtual void close() = 0;
    // Runs an alert modally.
    virtual void runAlert(const AlertContent& alert) = 0;
};

// Where gists are found: the host that marks a link as a gist link, and the address of the service
// that answers "/USER/ID/raw" with a gist's text.
struct GistService {
    std::string host = "gist.github.com";
    std::string rawContentURL = "https://gist.githubusercontent.com";

    // The user defaults "VorlenGistHost" and "VorlenGistRawURL", else the same keys of the build's
    // information dictionary, else the values above.
    static GistService configured();
};

class NRDocumentURLManager {
public:
    NRDocumentURLManager(std::shared_ptr<DocumentURLManagerWindow> window, std::shared_ptr<DocumentOpener> opener);
    // Stops a download or unpacking still under way: keep the manager until `isFinished`.
    ~NRDocumentURLManager();
    NRDocumentURLManager(const NRDocumentURLManager&) = delete;
    NRDocumentURLManager& operator=(const NRDocumentURLManager&) = delete;

    // --- Configuration, set before `openUrl`.
    GistService gist = GistService::configured();
    // Where archives are saved and their projects copied to.
    std::filesystem::path downloadsFolder;
    // Where archives are unpacked (a fresh folder below it per link).
    std::filesystem::path temporaryFolder = std::filesystem::temp_directory_path();
    LinkedProjectUnpacker unpacker;
    std::chrono::seconds gistTimeout { 30 };

    using LinkKind = app::LinkKind;
    // The web address of a link.
    static std::string webAddressForLink(const std::string& link) { return app::webAddressForLink(link); }
    LinkKind classify(const std::string& webAddress) const { return classifyWebAddress(webAddress, gist.host); }

    // Starts opening the link; returns once the download or the request has started, or after
    // a refusal's alert has been dismissed.
    void openUrl(const std::string& link);
    // Stops a download and closes the window.
    void cancel();
    // Shows the download's progress: above a tenth, a determinate bar at `fraction`; a tenth or
    // less, or a negative fraction (no announced length), changes nothing.
    void updateProgress(float fraction);

    // For tests: whether the link's work has ended (opened, refused or failed).
    bool isFinished() const { return m_finished; }

private:
    void downloadArchive(const std::string& webAddress);
    void archiveDownloaded(const std::filesystem::path& archive, const std::string& webAddress);
    void unpackFinished(const UnpackResult& result);
    void requestGist(const std::string& webAddress);
    void alert(const std::string& message, const std::string& informativeText, const std::string& button = "OK");

    std::shared_ptr<DocumentURLManagerWindow> m_window;
    std::shared_ptr<DocumentOpener> m_opener;
    std::shared_ptr<foundation::HttpDownload> m_download;
    bool m_cancelled = false;
    // Seen by the unpacking worker: a cancelled link copies nothing into Downloads.
    std::shared_ptr<std::atomic<bool>> m_unpackCancelled = std::make_shared<std::atomic<bool>>(false);
    bool m_finished = false;
    // Blocks that finish later hold this weakly to learn whether the manager is still there.
    foundation::Lifetime m_lifetime;
};

} // namespace app
