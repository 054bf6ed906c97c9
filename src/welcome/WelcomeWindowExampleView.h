#pragma once
// An example tile of the welcome window: a picture with a caption under it. A click (a release
// inside after a press) makes a new untitled project copied from the example project of the same
// name among the resources ("Examples/<title in lower case>.vorlen") and closes the welcome window.

#include "platform/appkit/ImageView.h"

#include <filesystem>
#include <optional>
#include <string>

namespace welcome {

class WelcomeWindowExampleView : public appkit::View {
public:
    WelcomeWindowExampleView(graphics::Rect frame, std::string title);

    bool isFlipped() const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }

    const std::string& title() const { return m_title; }
    appkit::ImageView* imageView() const { return m_imageView.get(); }

    // The example project this tile opens, when the resources hold it.
    std::optional<std::filesystem::path> examplePath() const;
    // Opens the example; a missing example (or one the application cannot copy) keeps the window
    // and tells the user in an alert.
    void openExample();

    bool locationInButton(const appkit::Event& event) const;
    void mouseDown(const appkit::Event& event) override;
    void mouseDragged(const appkit::Event& event) override;
    void mouseUp(const appkit::Event& event) override;

private:
    void setup();

    std::string m_title;
    std::shared_ptr<appkit::ImageView> m_imageView;
};

} // namespace welcome
