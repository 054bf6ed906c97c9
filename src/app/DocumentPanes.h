#pragma once
// What the project document needs of its editor pane and its preview. The window's set-up gives
// the document the real panes; tests give it fakes.

#include "platform/foundation/Json.h"
#include "platform/foundation/UString.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace appkit {
class View;
}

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

    // The pane's view, placed in the window's editor container; none leaves a placeholder there.
    virtual std::shared_ptr<appkit::View> view() { return nullptr; }
    // Runs a plug-in (CoffeeScript that sets `plugin.run`) over the whole text.
    virtual void runPlugin(const std::string& source) {}
    // Inserts the snippet resource of that name rendered with `context`.
    virtual void insertSnippetNamed(const std::string& name, const foundation::Json& context) {}
    // Shows whether the layer panel is open on its toggle button.
    virtual void updateLayerPanelButton() {}
    // Whether the layer panel is opening or closing by an animation (the split leaves it alone).
    virtual bool layerInspectorIsAnimating() const { return false; }
    // The text view that posts "QKCodeTextViewClickedOnLinkNotification" (user info "name",
    // "type"); none when the pane has no links.
    virtual const void* linkNotificationObject() const { return nullptr; }
};

class DocumentLayerPanelPane {
public:
    virtual ~DocumentLayerPanelPane() = default;
    virtual std::shared_ptr<appkit::View> view() { return nullptr; }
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

    // The pane's view, placed in the window's preview container; none leaves a placeholder there.
    virtual std::shared_ptr<appkit::View> view() { return nullptr; }
    // The layer panel the preview reports its layers to.
    virtual void setLayerPanel(std::shared_ptr<DocumentLayerPanelPane> panel) {}
    // The web engine's inspector (console and elements).
    virtual void showInspector() {}
    // Compiles `source` in the page and runs it; `completion` gets the result or an error text.
    virtual void evaluateCoffeeScript(const std::string& source,
                                      std::function<void(const foundation::Json& result, const std::optional<std::string>& error)> completion) {}
    // Tells the device menu that the orientation changed.
    virtual void orientationChanged() {}
    // Pops up the device menu with its first item at a point of the project window (its
    // coordinates, origin at the bottom-left).
    virtual void showDeviceMenu(double x, double y) {}
    // Whether the catalogue shows a hand on this device, and whether it is the full-screen device.
    virtual bool deviceSupportsHand(const std::string& deviceId) const { return false; }
    virtual bool deviceIsFullscreen(const std::string& deviceId) const { return deviceId == "fullscreen"; }
    // Full-screen mode of the preview's view.
    virtual bool isInFullScreenMode() const { return false; }
    virtual void enterFullScreenMode() {}
    virtual void exitFullScreenMode() {}
    // Shows the server's log window.
    virtual void showServerLogWindow() {}
};

} // namespace app
