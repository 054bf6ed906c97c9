/*
 * Builds a row's icon, name and folder labels, and recolours them for the selection. The data must
 * be set before the view first enters a superview, because viewDidMoveToSuperview copies it into
 * the labels once and later moves leave them as they are. setRowState skips whatever has not been
 * built yet.
 */
#include "welcome/WelcomeWindowRecentsRowView.h"

#include "platform/graphics/ColorExtras.h"

namespace welcome {

using graphics::colorWithHexColorString;

// For "/home/user/work/app" and the home "/home/user/", the parent is "/home/user/work", the
// trimmed home "/home/user", and the result "~/work".
std::string shortenedParentPath(const std::filesystem::path& project, const std::string& home)
{
    std::string parent = project.parent_path().string();
    std::string trimmedHome = home;
    // Stops at one character, so a home of "/" survives as "/" and is caught by the next test,
    // which leaves the path unshortened.
    while (trimmedHome.size() > 1 && trimmedHome.back() == '/')
        trimmedHome.pop_back();
    if (trimmedHome.empty() || trimmedHome == "/")
        return parent;
    // Only a whole leading component: "/home/user2" is not inside "/home/user".
    if (parent == trimmedHome)
        return "~";
    if (parent.size() > trimmedHome.size() && parent.compare(0, trimmedHome.size(), trimmedHome) == 0 && parent[trimmedHome.size()] == '/')
        return "~" + parent.substr(trimmedHome.size());
    return parent;
}

namespace {

// An unset HOME gives an empty string, for which shortenedParentPath returns the full folder.
std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

} // namespace

// Both labels start with the dark title colour on white; the folder label gets its own grey only
// from the first setRowState.
std::shared_ptr<appkit::TextField> WelcomeWindowRecentsRowView::labelWithText(const std::string& text) const
{
    auto label = std::make_shared<appkit::TextField>();
    label->setBezeled(false);
    label->setBordered(false);
    label->setDrawsBackground(true);
    label->setBackgroundColor(graphics::Color::white());
    label->setEditable(false);
    label->setSelectable(false);
    label->setStringValue(text);
    label->setTextColor(colorWithHexColorString("1D1D1F"));
    return label;
}

void WelcomeWindowRecentsRowView::viewDidMoveToSuperview()
{
    appkit::View::viewDidMoveToSuperview();
    double width = frame().width();
    if (!m_icon) {
        m_icon = std::make_shared<appkit::ImageView>(graphics::Rect { 0, 0, 46, 42 });
        m_icon->setImage(graphics::Image::named(imageName(WelcomeWindowRecentsRowState::Normal)));
        addSubview(m_icon);
    }
    if (!m_titleLabel) {
        m_titleLabel = labelWithText(m_data ? m_data->filename().string() : std::string());
        // The label starts at 44 and stops 10 points short of the right edge: in a row 220 wide it
        // is 166 wide and ends at 210.
        m_titleLabel->setFrame({ 44, 5, width - 54, 20 });
        m_titleLabel->setFont(graphics::Font::systemFont(12));
        addSubview(m_titleLabel);
    }
    if (!m_pathLabel) {
        m_pathLabel = labelWithText(m_data ? shortenedParentPath(*m_data, homeFolder()) : std::string());
        m_pathLabel->setFrame({ 44, 22, width - 54, 18 });
        m_pathLabel->setFont(graphics::Font::systemFont(10));
        addSubview(m_pathLabel);
    }
}

namespace {

// Changes only what differs: the row view applies the state on every drawing pass, and a label
// asked to redraw while the row draws would keep the window drawing.
void recolour(appkit::TextField& label, graphics::Color text, graphics::Color background)
{
    if (label.textColor() != text)
        label.setTextColor(text);
    if (label.backgroundColor() != background)
        label.setBackgroundColor(background);
}

} // namespace

void WelcomeWindowRecentsRowView::setRowState(WelcomeWindowRecentsRowState state)
{
    // m_iconState starts as Normal, the state of the image set when the icon is built, so an image
    // is looked up again only on a real change. Without an icon the state is not recorded either.
    if (m_icon && m_iconState != state) {
        m_icon->setImage(graphics::Image::named(imageName(state)));
        m_iconState = state;
    }
    bool selected = state == WelcomeWindowRecentsRowState::Selected;
    graphics::Color background = selected ? colorWithHexColorString("28affa") : graphics::Color::white();
    if (m_titleLabel)
        recolour(*m_titleLabel, selected ? graphics::Color::white() : colorWithHexColorString("1D1D1F"), background);
    if (m_pathLabel)
        recolour(*m_pathLabel, selected ? colorWithHexColorString("92D9FF") : colorWithHexColorString("D2D2D3"), background);
}

} // namespace welcome
