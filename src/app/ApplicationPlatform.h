#pragma once
// What the application object asks of the desktop: opening addresses and folders in other
// programs, and whether one of its own windows has the focus. The program gives the desktop's
// own; tests record the calls.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

class ApplicationPlatform {
public:
    virtual ~ApplicationPlatform() = default;
    // Opens a URL in the default browser; `inBackground` asks not to raise it.
    virtual void openURL(const std::string& url, bool inBackground) {}
    // Shows a folder in the file browser.
    virtual void openFolder(const std::filesystem::path& folder) {}
    // Opens a file with its default application.
    virtual void openFile(const std::filesystem::path& file) {}
    // Shows the file selected in the file browser.
    virtual void revealFile(const std::filesystem::path& file) {}
    // The IPv4 addresses of the active network interfaces, in service order ("" for none).
    virtual std::vector<std::string> interfaceAddresses() const { return {}; }
    // The desktop's list of recently used project folders of this application, newest first;
    // none when the desktop keeps no such list (the application then keeps its own).
    virtual std::optional<std::vector<std::filesystem::path>> recentDocuments() const { return std::nullopt; }
    // Notes a project folder in the desktop's list; answers false when there is no such list.
    virtual bool noteRecentDocument(const std::filesystem::path& folder) { return false; }
    // Whether one of the application's windows has the focus.
    virtual bool isFrontmost() const { return false; }
    // Removes a delivered desktop notification.
    virtual void withdrawNotification(const std::string& identifier) {}
    // Ends the application (after its termination steps).
    virtual void terminate() {}
};

} // namespace app
