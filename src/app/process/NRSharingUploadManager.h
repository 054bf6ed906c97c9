#pragma once
// Uploads a project folder for sharing through the upload program among the resources
// ("python/upload.py", run by python3). The program answers with one JSON object per line:
// {"error": message} or {"action": "done", "url": link}; other objects and lines are only logged.
// The owner learns the outcome through two blocks, always on the main thread:
//   - `uploadSuccess` with the link (none when the program gave none);
//   - `uploadError` with a message: the program's error, "Upload timeout, try again later." when
//     no result has come 30 s after the start (the program is left to end by itself), or at once
//     when the program ends (or cannot start) without having given a result.
// Both blocks can run for one upload: an error object followed by a success object, or a success
// that arrives after the time-out. The program of the current upload is stopped (SIGTERM, then
// SIGKILL after a grace) when the manager goes and when the application quits; a stopped upload
// reports nothing more.

#include "app/process/CSTaskManager.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Lifetime.h"
#include "platform/foundation/NotificationCenter.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class NRSharingUploadManager {
public:
    NRSharingUploadManager();
    ~NRSharingUploadManager();
    NRSharingUploadManager(const NRSharingUploadManager&) = delete;
    NRSharingUploadManager& operator=(const NRSharingUploadManager&) = delete;

    static constexpr const char* kTimeoutMessage = "Upload timeout, try again later.";

    // The runner of the current upload.
    std::unique_ptr<CSTaskManager> taskManager;

    // Set by the owner; the manager never calls it.
    std::function<void(double)> uploadProgress;
    std::function<void(const std::optional<std::string>& link)> uploadSuccess;
    std::function<void(const std::string& message)> uploadError;

    // --- Configuration.
    // The upload program; none uses the resource "python/upload.py".
    std::optional<std::filesystem::path> uploadProgram;
    // Where the program sends the project ($VORLEN_SHARING_UPLOAD_URL in its environment); empty
    // leaves sharing unset, which the program reports as its error.
    std::string uploadURL = configuredUploadURL();
    dispatch::Seconds timeout { 30 };

    // The user default "VorlenSharingUploadURL", else the same key of the build's information
    // dictionary (empty by default).
    static std::string configuredUploadURL();

    // Starts the upload and returns at once. Set the blocks first.
    void uploadWithPath(const std::filesystem::path& path, const std::string& email);

    // Whether no result has been reported yet.
    bool isWaiting() const { return m_waiting; }

private:
    void reportError(const std::string& message);

    void stopProgram();

    bool m_waiting = false;
    foundation::ScopedObserver m_quitObserver;
    foundation::Lifetime m_lifetime;
};

} // namespace app
