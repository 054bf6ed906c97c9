/*
 * Shows a press by swapping images and leaves the base button out of it until the release.
 * mouseDown and mouseDragged change nothing but the image; mouseUp restores the default image and,
 * when the release lies within the bounds, calls the base class's mouseDown to send the action.
 */
#include "welcome/controls/ImageMouseOverButton.h"

namespace welcome {

ImageMouseOverButton::ImageMouseOverButton(graphics::Rect frame, const std::string& defaultImageName, const std::string& activeImageName)
    : appkit::Button(frame)
    , m_bgLayer(appkit::Layer::make())
    , m_imageView(std::make_shared<appkit::ImageView>())
    , m_defaultImage(graphics::Image::named(defaultImageName))
    , m_activeImage(graphics::Image::named(activeImageName))
{
    setup();
}

void ImageMouseOverButton::setup()
{
    appkit::Button::setTitle("");
    setBordered(false);
    // The layer is requested first because layer() is dereferenced below without a check.
    setWantsLayer(true);
    m_bgLayer->frame = bounds();
    m_bgLayer->backgroundColor = graphics::Color::white();
    layer()->addSublayer(m_bgLayer);
    m_imageView->setFrame(bounds());
    addSubview(m_imageView);
    m_imageView->setImage(m_defaultImage);
}

void ImageMouseOverButton::setFrameSize(graphics::Size size)
{
    appkit::Button::setFrameSize(size);
    // The background layer keeps the frame it was given at set-up.
    m_imageView->setFrame({ { 0, 0 }, size });
}

void ImageMouseOverButton::setBackgroundColor(graphics::Color color)
{
    m_bgLayer->backgroundColor = color;
    m_bgLayer->setNeedsDisplay();
}

bool ImageMouseOverButton::locationInButton(const appkit::Event& event) const
{
    // The event's position is in window coordinates, which the null view stands for, so it is
    // converted to the button's own before the test against its bounds.
    return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void ImageMouseOverButton::mouseDown(const appkit::Event&)
{
    m_imageView->setImage(m_activeImage);
}

void ImageMouseOverButton::mouseDragged(const appkit::Event& event)
{
    m_imageView->setImage(locationInButton(event) ? m_activeImage : m_defaultImage);
}

void ImageMouseOverButton::mouseUp(const appkit::Event& event)
{
    m_imageView->setImage(m_defaultImage);
    // A release outside the bounds ends the press without any action.
    if (locationInButton(event))
        appkit::Button::mouseDown(event);
}

} // namespace welcome
