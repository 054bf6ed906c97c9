/*
 * Shows an example as a picture with a caption and opens the matching project on a click. The
 * title is the single key: it names the image, is drawn as the caption and, in lower case, gives
 * the project's path, so changing it means changing all three together. The mouse handlers only
 * dim and restore the picture until a release inside the tile calls openExample(), which closes
 * the window after the new document was made without a failure.
 */
#include "welcome/WelcomeWindowExampleView.h"

#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/ColorExtras.h"
#include "welcome/Welcome.h"
#include "welcome/WelcomeAlert.h"
#include "welcome/controls/AntiAliasedLabel.h"
#include "welcome/controls/FontWeight.h"

#include <algorithm>
#include <cctype>

namespace welcome {

WelcomeWindowExampleView::WelcomeWindowExampleView(graphics::Rect frame, std::string title)
    : appkit::View(frame)
    , m_title(std::move(title))
{
    setup();
}

void WelcomeWindowExampleView::setup()
{
    double width = bounds().width();
    // A square as wide as the tile. For a tile of 104 by 132 the picture ends at 104, and the
    // caption fills 112 to 132, down to the bottom edge.
    m_imageView = std::make_shared<appkit::ImageView>(graphics::Rect { 0, 0, width, width });
    m_imageView->setImage(graphics::Image::named(m_title));
    addSubview(m_imageView);
    addSubview(std::make_shared<AntiAliasedLabel>(graphics::Rect { 0, 112, width, 20 }, m_title, systemFontOfSize(12, FontWeight::Light),
                                                  graphics::Color::white(), graphics::colorWithHexColorString("19191B"),
                                                  graphics::TextAlignment::Center));
}

std::optional<std::filesystem::path> WelcomeWindowExampleView::examplePath() const
{
    auto examples = foundation::Bundle::main().pathForResource("Examples", "");
    if (!examples)
        return std::nullopt;
    std::string name = m_title;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // "Drag" gives "drag.vorlen" inside the Examples folder. The path is only composed here;
    // openExample() checks that it exists.
    return *examples / (name + ".vorlen");
}

void WelcomeWindowExampleView::openExample()
{
    auto path = examplePath();
    std::error_code error;
    // An example project is a directory, so a plain file of that name is refused too. Passing the
    // error code makes a failed lookup return false instead of throwing.
    if (!path || !std::filesystem::is_directory(*path, error)) {
        if (window())
            showWelcomeAlert(*window(), "The example \"" + m_title + "\" could not be opened.",
                             "It is missing from the application's resources. Reinstalling the application brings it back.");
        return;
    }
    // The returned value is the failure text for the alert; an empty result means the document was
    // created.
    if (auto failure = documents().newDocumentWithTemplatePath(*path)) {
        if (window())
            showWelcomeAlert(*window(), "The example \"" + m_title + "\" could not be opened.", *failure);
        return;
    }
    // The new project's window is shown already.
    if (window())
        window()->close();
}

bool WelcomeWindowExampleView::locationInButton(const appkit::Event& event) const
{
    // Tests the whole tile, so a release over the caption counts as well as one over the picture.
    return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void WelcomeWindowExampleView::mouseDown(const appkit::Event&)
{
    m_imageView->setAlphaValue(0.9);
}

void WelcomeWindowExampleView::mouseDragged(const appkit::Event& event)
{
    m_imageView->setAlphaValue(locationInButton(event) ? 0.9 : 1.0);
}

void WelcomeWindowExampleView::mouseUp(const appkit::Event& event)
{
    // Restored before the example opens, so the picture is not left dimmed when opening fails and
    // the window stays.
    m_imageView->setAlphaValue(1.0);
    if (locationInButton(event))
        openExample();
}

} // namespace welcome
