#pragma once
// The project window's toolbar: a row of buttons along the top of the window, each sending one
// action of the window controller, and the device-scale pop-up. Plug-in and mirror buttons open
// menus that are built as they open.

#include "platform/appkit/Button.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/View.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace app {

// The toolbar's rounded blue background of a highlighted item.
class NRToolbarBackgroundView : public appkit::View {
public:
    using appkit::View::View;
    static graphics::Color fillColor() { return graphics::Color { 0.114, 0.705, 1.0, 1.0 }; }
    void drawRect(const graphics::Rect& dirtyRect) override;
};

// A pull-down button whose menu is rebuilt each time it opens.
class NRMenuButton : public appkit::PopUpButton {
public:
    NRMenuButton(graphics::Rect frame, std::string title);
    std::function<void(NRMenuButton&)> willOpen;
    void mouseDown(const appkit::Event& event) override;
    void setTitle(const std::string& title) override;

private:
    std::string m_fixedTitle;
};

class NRDocumentToolbar : public appkit::View {
public:
    static constexpr double kHeight = 36;
    // The width of a button that shows a glyph and no title.
    static constexpr double kImageButtonWidth = 34;
    // Only the small size exists.
    static bool isSizeModeSupported(bool small) { return small; }

    explicit NRDocumentToolbar(graphics::Rect frame);

    // Adds a button sending `action` (to `perform`). It shows the action's glyph where there is one
    // (app/NRToolbarImages.h), else `title`; the title is its tool tip either way.
    appkit::Button* addButton(const std::string& action, const std::string& title);
    NRMenuButton* addMenuButton(const std::string& action, const std::string& title);
    appkit::PopUpButton* addPopUpButton(const std::string& action);
    appkit::Control* item(const std::string& action) const;

    // What the buttons' actions do: the window controller sets it.
    std::function<void(const std::string& action, appkit::Responder* sender)> perform;

    bool isFlipped() const override { return true; }
    void drawRect(const graphics::Rect& dirtyRect) override;

private:
    void place(const std::shared_ptr<appkit::Control>& control, double width);
    std::map<std::string, std::shared_ptr<appkit::Control>> m_items;
    double m_nextX = 8;
};

} // namespace app
