/*
 * Configures the window once, in its constructor, starting from an empty rectangle. The clear
 * background and the non-opaque setting work together to let what lies behind show around the
 * content view.
 */
#include "editor/QKAutoCompleteWindow.h"

namespace editor {

QKAutoCompleteWindow::QKAutoCompleteWindow()
    : appkit::Window(graphics::Rect {}, appkit::WindowStyleBorderless)
{
    setup();
    setDefaults();
}

void QKAutoCompleteWindow::setup()
{
    // The name the windowing system knows the pop-up by.
    setTitle("Completions");
    setOpaque(false);
    setLevel(appkit::WindowLevel::PopUpMenu);
    setBackgroundColor(graphics::Color::clear());
    // Takes over the existing content view's frame, if there is one, before replacing that view.
    m_backgroundView = std::make_shared<appkit::View>(contentView() ? contentView()->frame() : graphics::Rect {});
    m_backgroundView->setWantsLayer(true);
    m_backgroundView->layer()->masksToBounds = true;
    m_backgroundView->setAutoresizingMask(appkit::ViewWidthSizable | appkit::ViewHeightSizable);
    setContentView(m_backgroundView);
}

} // namespace editor
