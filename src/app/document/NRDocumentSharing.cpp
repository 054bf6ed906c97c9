/*
 * Carries a share from the toolbar click to a public link. Control runs from toolbarShare through
 * the confirmation sheet to share, which saves and then calls startUpload; the upload manager
 * reports back to uploadSucceeded or uploadFailed. Saves, sheets and uploads finish through
 * callbacks, which lock a lifetime handle and do nothing once this object is gone. m_uploading
 * spans the time from startUpload to either result and keeps a second share from starting, while a
 * flag in the project's config records that it has been shared.
 */
#include "app/document/NRDocumentSharing.h"

#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Workspace.h"

namespace app {

NRDocumentSharing::NRDocumentSharing(NRDocument& document) : m_document(document) {}
NRDocumentSharing::~NRDocumentSharing() = default;

std::string NRDocumentSharing::signUpEmail()
{
    std::optional<foundation::Json> value = foundation::UserDefaults::standard().objectForKey("WelcomeWindowUserEmail");
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

void NRDocumentSharing::toolbarShare()
{
    // A project shared before goes straight to share(), as its owner has already agreed to make it
    // public.
    if (m_document.isSaved()) {
        if (m_document.config().sharedPrototype())
            share();
        else
            firstUseSharingWarning();
        return;
    }
    foundation::ObjectHandle<NRDocumentSharing> alive = m_lifetime.handle(this);
    // An untitled project needs a place first, so the panel comes before the question. A cancelled
    // save ends here, and declining the question later still leaves the project saved.
    m_document.saveDocumentWithSheet(true, [alive](bool saved) {
        if (auto self = alive.lock(); self && saved)
            self->firstUseSharingWarning();
    });
}

void NRDocumentSharing::firstUseSharingWarning()
{
    // Sharing makes the project public: without a window to ask in, nothing is shared.
    if (!m_document.window)
        return;
    AlertContent alert;
    alert.style = AlertContent::Style::Warning;
    alert.message = "Are you sure you want to share this project?";
    alert.informativeText = "Anyone with the link will be able to view and download your project.";
    alert.buttons = { "Share", "Cancel" };
    foundation::ObjectHandle<NRDocumentSharing> alive = m_lifetime.handle(this);
    m_document.window->presentSheet(alert, [alive](int button) {
        // Button 0 is "Share"; any other answer uploads nothing.
        if (auto self = alive.lock(); self && button == 0)
            self->share();
    });
}

void NRDocumentSharing::share()
{
    // One upload at a time: the toolbar item is disabled while one runs.
    if (m_uploading)
        return;
    foundation::ObjectHandle<NRDocumentSharing> alive = m_lifetime.handle(this);
    // Saves in place when the project has a folder and through the panel otherwise, so that the
    // upload takes the files with the latest edits in them.
    m_document.saveDocumentWithSheet(!m_document.isSaved(), [alive](bool saved) {
        auto self = alive.lock();
        if (!self)
            return;
        if (!saved) {
            foundation::logMessage("Document", foundation::LogLevelMessage, "The project was not saved; nothing is shared.");
            return;
        }
        self->startUpload();
    });
}

void NRDocumentSharing::startUpload()
{
    // Replaces, and so destroys, the manager of the previous share.
    m_sharingUploadController = makeUploadManager();
    // The state and both handlers are set before uploadWithPath is called, so that a result finds
    // them in place however early it comes.
    m_uploading = true;
    if (shareItem)
        shareItem->setUploading(true);
    foundation::ObjectHandle<NRDocumentSharing> alive = m_lifetime.handle(this);
    m_sharingUploadController->uploadSuccess = [alive](const std::optional<std::string>& link) {
        if (auto self = alive.lock())
            self->uploadSucceeded(link);
    };
    m_sharingUploadController->uploadError = [alive](const std::string& message) {
        if (auto self = alive.lock())
            self->uploadFailed(message);
    };
    m_sharingUploadController->uploadWithPath(m_document.projectPath(), userEmail ? userEmail() : std::string());
}

void NRDocumentSharing::uploadSucceeded(const std::optional<std::string>& link)
{
    // A finished upload without a link has shared nothing anyone can open.
    if (!link || link->empty()) {
        // Returns before the project is marked as shared; uploadFailed also clears the uploading
        // state, which is still set at this point.
        uploadFailed("The upload gave no link.");
        return;
    }
    // Stored in the project, so later shares skip the confirmation even after it has been closed
    // and opened again.
    m_document.config().setValue(SharedPrototype, 1);
    m_document.saveConfig();
    // Comes before the notification, whose text says that the link is already on the clipboard.
    appkit::Pasteboard::general().setString(*link);

    const std::string name = m_document.displayName();
    if (notifications) {
        UserNotification notification;
        notification.title = "Uploading '" + name + "' complete";
        notification.informativeText = "A link to '" + name + "' has been copied to your clipboard (click to view).";
        notification.userInfo = foundation::Json { { "url", *link } };
        notifications->deliverNotification(notification);
    }
    // The toolbar item is reset only if an upload was marked as running.
    if (m_uploading) {
        m_uploading = false;
        if (shareItem)
            shareItem->setUploading(false);
    }
    foundation::Workspace::openURL(*link);
    if (m_document.analytics) {
        m_document.analytics->track("app.upload.success", foundation::Json { { "url", *link } });
        m_document.analytics->increment("Uploads", 1);
    }
}

void NRDocumentSharing::uploadFailed(const std::string& message)
{
    // Cleared before the alert runs, so the share item is usable again by the time the user is
    // told to retry.
    if (m_uploading) {
        m_uploading = false;
        if (shareItem)
            shareItem->setUploading(false);
    }
    if (m_document.window) {
        AlertContent alert;
        alert.message = "Upload Failed";
        alert.informativeText = "Please try again, this is often due to a network hiccup. If this persists, please use the 'Vorlen Davuve → Send Feedback' menu and include the anonymous system profile.";
        alert.buttons = { "OK" };
        m_document.window->runAlert(alert);
    }
    if (m_document.analytics) {
        // The message from the upload goes to analytics; the alert above shows a fixed text
        // without it.
        m_document.analytics->track("app.upload.error", foundation::Json { { "error", message } });
        m_document.analytics->increment("Failed Uploads", 1);
    }
}

} // namespace app
