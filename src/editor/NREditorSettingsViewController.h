#pragma once
// The content of the editor settings pop-over: whether the preview refreshes live while the user
// types, and after how long. It edits the project's "updateDelay": a number of seconds above 0
// means live refresh after that delay, -1 means off (0, less, or no value read as off). Every
// change is stored at once in the project's live settings and the settings file is saved, so the
// choice outlives the window.

#include "project/ProjectSettings.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/PopUpButton.h"
#include "platform/appkit/View.h"

#include <functional>
#include <memory>
#include <string>

namespace editor {

class NREditorSettingsViewController {
public:
    // The delays the pop-over offers, in seconds.
    static const std::vector<double>& offeredDelays();

    NREditorSettingsViewController();

    // Loads the controls' values from `settings`; `save` writes the settings file.
    void setDocument(app::ProjectSettings* settings, std::function<void()> save);
    bool isRefreshEnabled() const { return m_isRefreshEnabled; }
    double updateDelay() const { return m_updateDelay; }
    // How the controls write "isRefreshEnabled" (a bool) and "updateDelay" (seconds); each write
    // is stored.
    void setValueForKeyPath(const std::string& keyPath, const foundation::Json& value);

    // The pop-over's content: a "Live refresh" check box and the delay menu.
    std::shared_ptr<appkit::View> view();

private:
    void store();
    void syncControls();

    app::ProjectSettings* m_settings = nullptr;
    std::function<void()> m_save;
    bool m_isRefreshEnabled = false;
    double m_updateDelay = app::kDefaultUpdateDelay;
    std::shared_ptr<appkit::View> m_view;
    std::shared_ptr<appkit::Button> m_refreshCheckBox;
    std::shared_ptr<appkit::PopUpButton> m_delayPopUp;
};

} // namespace editor
