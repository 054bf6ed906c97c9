/*
 * Builds the toolbar row from left to right and turns button clicks into calls of one callback.
 * The add methods create a control, file it in m_items under its action and hand it to place(),
 * which advances the shared m_nextX, so the order of calls is the order on screen. A plain button
 * reports through perform, while a menu button runs willOpen before its menu opens.
 */
#include "app/NRDocumentToolbar.h"

#include "app/NRToolbarImages.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace app {

void NRToolbarBackgroundView::drawRect(const graphics::Rect&)
{
    if (auto* context = graphics::Context::current())
        context->fillPath(graphics::Path::roundedRect(bounds(), 3.0, 3.0), fillColor());
}

NRMenuButton::NRMenuButton(graphics::Rect frame, std::string title)
    : appkit::PopUpButton(frame, true)
    , m_fixedTitle(std::move(title))
{
    // Needs m_fixedTitle, which the initializer list has already filled.
    appkit::PopUpButton::setTitle(m_fixedTitle);
}

void NRMenuButton::mouseDown(const appkit::Event& event)
{
    if (!isEnabled())
        return;
    // The callback runs before the base class handles the press, so the menu is filled by the time
    // it opens. A disabled button never reaches it.
    if (willOpen)
        willOpen(*this);
    appkit::PopUpButton::mouseDown(event);
}

// A pull-down keeps its own title whatever was chosen.
void NRMenuButton::setTitle(const std::string&) { appkit::PopUpButton::setTitle(m_fixedTitle); }

NRDocumentToolbar::NRDocumentToolbar(graphics::Rect frame)
    : appkit::View(frame)
{
    setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewMinYMargin);
}

void NRDocumentToolbar::place(const std::shared_ptr<appkit::Control>& control, double width)
{
    // Controls are 24 high (36 - 12) with 6 above and below. With m_nextX at 8, a control 34 wide
    // takes 8 to 42 and the next starts at 48.
    control->setFrame({ m_nextX, 6, width, kHeight - 12 });
    m_nextX += width + 6;
    addSubview(control);
}

appkit::Button* NRDocumentToolbar::addButton(const std::string& action, const std::string& title)
{
    // The item shows its glyph; its name is the tool tip.
    auto button = std::make_shared<appkit::Button>();
    button->setImage(toolbarImage(action));
    if (!button->image())
        button->setTitle(title);
    button->setToolTip(title);
    button->setTarget(this);
    button->setAction(action);
    // perform is looked up at each click, so it may be set after the buttons are added.
    addAction(action, [this, action](appkit::Responder* sender) {
        if (perform)
            perform(action, sender);
    });
    m_items[action] = button;
    // Without a glyph the width follows the title: "Save" gets 12 + 4 * 7 = 40.
    place(button, button->image() ? kImageButtonWidth : 12 + 7.0 * double(title.size()));
    return button.get();
}

NRMenuButton* NRDocumentToolbar::addMenuButton(const std::string& action, const std::string& title)
{
    // The glyph and the pop-up's arrows, or the title where there is no glyph.
    std::optional<graphics::Image> image = toolbarImage(action);
    auto button = std::make_shared<NRMenuButton>(graphics::Rect {}, image ? std::string() : title);
    button->setImage(image);
    button->setToolTip(title);
    m_items[action] = button;
    place(button, image ? kImageButtonWidth + 18 : 36 + 7.0 * double(title.size()));
    return button.get();
}

appkit::PopUpButton* NRDocumentToolbar::addPopUpButton(const std::string& action)
{
    auto button = std::make_shared<appkit::PopUpButton>();
    button->setImage(toolbarImage(action));
    m_items[action] = button;
    place(button, button->image() ? 90 : 70);
    return button.get();
}

appkit::Control* NRDocumentToolbar::item(const std::string& action) const
{
    // find() adds no entry for an unknown action, which gives null.
    auto found = m_items.find(action);
    return found == m_items.end() ? nullptr : found->second.get();
}

void NRDocumentToolbar::drawRect(const graphics::Rect&)
{
    if (auto* context = graphics::Context::current())
        context->fillRect(bounds(), graphics::Color::fromBytes(0xEC, 0xEC, 0xEC));
}

} // namespace app
