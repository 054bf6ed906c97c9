#pragma once
// Owns one window, made on first need by `loadWindow`, and shows or closes it.

#include "platform/appkit/Window.h"

#include <memory>
#include <string>

namespace appkit {

class WindowController : public Responder {
public:
    // `windowNibName` names the window's layout; subclasses build that window in `loadWindow`.
    explicit WindowController(std::string windowNibName = {}) : m_windowNibName(std::move(windowNibName)) {}
    explicit WindowController(std::shared_ptr<Window> window) : m_window(std::move(window)) {}

    const std::string& windowNibName() const { return m_windowNibName; }
    Window* window();
    void setWindow(std::shared_ptr<Window> window) { m_window = std::move(window); }
    bool isWindowLoaded() const { return m_window != nullptr; }

    virtual void showWindow(Responder* sender);
    virtual void close();

protected:
    // Makes the window; the default gives a plain titled window.
    virtual std::shared_ptr<Window> loadWindow();
    virtual void windowDidLoad() {}

private:
    std::string m_windowNibName;
    std::shared_ptr<Window> m_window;
};

} // namespace appkit
