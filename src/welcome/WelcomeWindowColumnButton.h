#pragma once
// The link button at the foot of an info column: its caption centred on a stretchable background
// image, as wide as the caption plus a margin. Pressed (and the pointer over it) it shows its
// active look; a release over it opens its address in the default browser.

#include "platform/appkit/View.h"
#include "platform/graphics/AttributedString.h"
#include "welcome/controls/NineSliceImageView.h"

#include <string>

namespace welcome {

class AntiAliasedLabel;

enum class WelcomeWindowColumnButtonState { Normal, Active };

// "columnButton" or "columnButtonActive".
std::string imageName(WelcomeWindowColumnButtonState state);

class WelcomeWindowColumnButton : public appkit::View {
public:
    // The width of `frame` is replaced by `width()`. With an empty `url` (no address configured)
    // the button is disabled: drawn faded, it takes no press and opens nothing.
    WelcomeWindowColumnButton(graphics::Rect frame, std::string title, std::string url);

    bool isFlipped() const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }

    const std::string& title() const { return m_title; }
    const std::string& url() const { return m_url; }
    bool isEnabled() const { return !m_url.empty(); }
    // How opaque a disabled button is drawn.
    static constexpr double kDisabledAlpha = 0.35;
    const graphics::AttributedString& attTitle() const { return m_attTitle; }
    // The caption's measured width plus the margin, rounded up to a whole point.
    double width() const;

    WelcomeWindowColumnButtonState state() const { return m_state; }
    void setState(WelcomeWindowColumnButtonState state);

    NineSliceImageView* imageView() const { return m_imageView.get(); }
    AntiAliasedLabel* textField() const { return m_textField.get(); }
    AntiAliasedLabel* textField2() const { return m_textField2.get(); }

    bool locationInButton(const appkit::Event& event) const;
    void mouseDown(const appkit::Event& event) override;
    void mouseDragged(const appkit::Event& event) override;
    void mouseUp(const appkit::Event& event) override;

private:
    void configure();

    std::shared_ptr<NineSliceImageView> m_imageView;
    std::string m_url;
    WelcomeWindowColumnButtonState m_state = WelcomeWindowColumnButtonState::Normal;
    std::string m_title;
    graphics::AttributedString m_attTitle;
    std::shared_ptr<AntiAliasedLabel> m_textField;
    std::shared_ptr<AntiAliasedLabel> m_textField2;
    double m_margin = 28;
};

} // namespace welcome
