#pragma once
// A headless window to put one control in, and a responder that counts the actions it gets.

#include "platform/appkit/Window.h"
#include "platform/host/headless/HeadlessHost.h"

#include <memory>
#include <string>

namespace welcome::testing {

struct ActionCounter : appkit::Responder {
    int count = 0;
    appkit::Responder* lastSender = nullptr;
    explicit ActionCounter(const std::string& action = "pressed:")
    {
        addAction(action, [this](appkit::Responder* sender) {
            ++count;
            lastSender = sender;
        });
    }
};

// A window whose content view is flipped, as the welcome window's root is.
inline std::unique_ptr<appkit::Window> makeWindow(graphics::Size size = { 300, 200 }, graphics::Color background = graphics::Color::white())
{
    host::headless::install();
    auto window = std::make_unique<appkit::Window>(graphics::Rect { { 0, 0 }, size }, appkit::WindowStyleTitled);
    window->setBackgroundColor(background);
    return window;
}

} // namespace welcome::testing
