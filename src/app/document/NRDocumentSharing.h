#pragma once
// The project document's share action: confirm the first share, save, upload the project through
// a new `NRSharingUploadManager`, show the upload in the toolbar, and finish with the link on the
// clipboard, a notification and the link opened in the browser (or an "Upload Failed" alert).
//
// The upload starts only once the project has been saved successfully: a cancelled or failed save
// shares nothing.

#include "app/document/NRDocument.h"
#include "app/process/NRSharingUploadManager.h"
#include "app/document/UserNotifications.h"
#include "platform/foundation/Lifetime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

// The window's share toolbar item.
class DocumentShareItem {
public:
    virtual ~DocumentShareItem() = default;
    // While uploading the item is disabled, without its image, with a small spinner (x 7, y 6,
    // 12 by 12) in its view; afterwards it is enabled again with the image "icon-share-1" and the
    // spinner is gone.
    virtual void setUploading(bool uploading) = 0;
};

class NRDocumentSharing {
public:
    explicit NRDocumentSharing(NRDocument& document);
    ~NRDocumentSharing();
    NRDocumentSharing(const NRDocumentSharing&) = delete;
    NRDocumentSharing& operator=(const NRDocumentSharing&) = delete;

    static constexpr const char* kShareIconName = "icon-share-1";

    // --- Collaborators, given by the window (or a test).
    std::shared_ptr<DocumentShareItem> shareItem;
    std::shared_ptr<UserNotificationCenter> notifications;
    // Makes the upload manager of each share.
    std::function<std::unique_ptr<NRSharingUploadManager>()> makeUploadManager = [] { return std::make_unique<NRSharingUploadManager>(); };
    // The e-mail address the user gave at sign-up (the user default "WelcomeWindowUserEmail"
    // when it is a string), else "".
    std::function<std::string()> userEmail = &NRDocumentSharing::signUpEmail;
    static std::string signUpEmail();

    // --- Actions.
    // A saved project is shared (after the confirmation, unless it was shared before); an untitled
    // one is first saved through the save panel.
    void toolbarShare();
    // Asks, as a sheet, whether to share; "Share" shares.
    void firstUseSharingWarning();
    // Saves, then uploads.
    void share();

    // The upload of the current (or last) share.
    NRSharingUploadManager* sharingUploadController() const { return m_sharingUploadController.get(); }
    bool isUploading() const { return m_uploading; }

private:
    void startUpload();
    void uploadSucceeded(const std::optional<std::string>& link);
    void uploadFailed(const std::string& message);

    NRDocument& m_document;
    std::unique_ptr<NRSharingUploadManager> m_sharingUploadController;
    bool m_uploading = false;
    foundation::Lifetime m_lifetime;
};

} // namespace app
