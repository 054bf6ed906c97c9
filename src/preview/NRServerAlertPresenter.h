#pragma once
// Tells the user that the local preview server is not there. The application shows an alert;
// tests put a recorder in its place.

#include <string>

namespace preview {

class NRServerAlertPresenter {
public:
    virtual ~NRServerAlertPresenter() = default;
    virtual void presentServerAlert(const std::string& messageText, const std::string& informativeText) = 0;
};

// Shows the message as an application-modal alert with an OK button, from the main queue (never
// inside the caller's own call).
class NRServerAlert final : public NRServerAlertPresenter {
public:
    void presentServerAlert(const std::string& messageText, const std::string& informativeText) override;
};

} // namespace preview
