#pragma once
// The content of a recents row: the project icon, the project's name, and the folder that holds
// it with the home folder shown as "~". Built the first time the row enters a superview, from its
// width then; recoloured by the row view for the selected and unselected looks.

#include "platform/appkit/ImageView.h"
#include "platform/appkit/TextField.h"
#include "welcome/WelcomeWindowRecentsRowState.h"

#include <filesystem>
#include <optional>

namespace welcome {

// The folder that holds `project`, with the home folder `home` replaced by "~" when it is the
// leading part of the path ("/home/user2" stays as it is for the home folder "/home/user").
std::string shortenedParentPath(const std::filesystem::path& project, const std::string& home);

class WelcomeWindowRecentsRowView : public appkit::View, public WelcomeWindowRowSelectionProtocol {
public:
    using appkit::View::View;
    bool isFlipped() const override { return true; }

    const std::optional<std::filesystem::path>& data() const { return m_data; }
    void setData(std::optional<std::filesystem::path> data) { m_data = std::move(data); }
    appkit::ImageView* icon() const { return m_icon.get(); }
    appkit::TextField* titleLabel() const { return m_titleLabel.get(); }
    appkit::TextField* pathLabel() const { return m_pathLabel.get(); }

    void viewDidMoveToSuperview() override;
    void setRowState(WelcomeWindowRecentsRowState state) override;
    std::shared_ptr<appkit::TextField> labelWithText(const std::string& text) const;

private:
    std::optional<std::filesystem::path> m_data;
    std::shared_ptr<appkit::ImageView> m_icon;
    std::shared_ptr<appkit::TextField> m_titleLabel;
    std::shared_ptr<appkit::TextField> m_pathLabel;
    WelcomeWindowRecentsRowState m_iconState = WelcomeWindowRecentsRowState::Normal;
};

} // namespace welcome
