#pragma once
// Tells the user that the local preview server is not there. The application shows an alert;
// tests put a recorder in its place.

#include <memory>
#include <string>

namespace preview {

class NRServerAlertPresenter {
public:
    virtual ~NRServerAlertPresenter() = default;
    virtual void presentServerAlert(const std::string& messageText, const std::string& informativeText) = 0;
    // The server is being stopped (as the application quits): an alert asked for before and not
    // yet shown would tell of a server nobody waits for any more, and its modal loop would hold
    // the quit up. Alerts asked for afterwards are shown.
    virtual void withdrawAlerts() {}
};

// Shows the message as an application-modal alert with an OK button, from the main queue (never
// inside the caller's own call); one still queued when alerts are withdrawn is not shown.
class NRServerAlert final : public NRServerAlertPresenter {
public:
    void presentServerAlert(const std::string& messageText, const std::string& informativeText) override;
    void withdrawAlerts() override { ++*m_withdrawals; }

private:
    std::shared_ptr<unsigned> m_withdrawals = std::make_shared<unsigned>(0);
};

} // namespace preview
