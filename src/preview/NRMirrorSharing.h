#pragma once
// What the mirror pop-over asks of the desktop: which services can share an address, sharing it
// through one of them, and opening an address in the default application.

#include <string>
#include <vector>

namespace preview {

// The two services the pop-over offers, by name.
inline constexpr const char* kMirrorSharingMail = "Mail";
inline constexpr const char* kMirrorSharingMessages = "Messages";

class NRMirrorSharing {
public:
    virtual ~NRMirrorSharing() = default;
    // The services that can share `text`, in the desktop's order.
    virtual std::vector<std::string> sharingServices(const std::string& text) = 0;
    virtual void performSharingService(const std::string& service, const std::string& text) = 0;
    virtual void openUrl(const std::string& url) = 0;
};

// The Linux desktop: mail through xdg-email (when installed) with the address as the message
// body, no message service, and addresses opened by the desktop's default handler.
class NRDesktopSharing final : public NRMirrorSharing {
public:
    std::vector<std::string> sharingServices(const std::string& text) override;
    void performSharingService(const std::string& service, const std::string& text) override;
    void openUrl(const std::string& url) override;
};

} // namespace preview
