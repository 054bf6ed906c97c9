#pragma once
// What the project document needs of its editor pane and its preview. The window's set-up gives
// the document the real panes; tests give it fakes.

#include "platform/foundation/UString.h"

#include <string>

namespace app {

class DocumentEditorPane {
public:
    virtual ~DocumentEditorPane() = default;
    // The editor's whole text.
    virtual foundation::UString content() const = 0;
    // Replaces the text as a fresh start (loading a project).
    virtual void setContent(const foundation::UString& text) = 0;
    // Replaces the whole text as one undoable edit (a change made outside the application).
    virtual void replaceAllText(const foundation::UString& text) = 0;
};

class DocumentPreviewPane {
public:
    virtual ~DocumentPreviewPane() = default;
    // Rebuilds the preview page from the project folder and loads it.
    virtual void reload() = 0;
    // Whether the device catalogue maps this old device id to a newer device.
    virtual bool deviceCanBeMappedToNewDevice(const std::string& deviceId) const { return false; }
    // Maps the project's device to its newer id, saves the settings and reloads.
    virtual void updateDevice() {}
};

} // namespace app
