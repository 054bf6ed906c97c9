#pragma once
// What the project document needs of its editor pane and its preview. The window's set-up gives
// the document the real panes; tests give it fakes.

#include "platform/foundation/Json.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/UString.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace appkit {
class View;
}
namespace engine {
class CodeTranspiler;
}

namespace app {

// Posted by the editor's text view (as object) when files are pasted into it, with
// {"filePath": the file's path}: images, videos and modules by their extension.
inline constexpr const char* kPastedImageNotification = "QKCodeTextViewPastedImageNotification";
inline constexpr const char* kPastedVideoNotification = "QKCodeTextViewPastedVideoNotification";
inline constexpr const char* kPastedModuleNotification = "QKCodeTextViewPastedModuleNotification";

class DocumentEditorPane {
public:
    virtual ~DocumentEditorPane() = default;
    // The editor's whole text.
    virtual foundation::UString content() const = 0;
    // Replaces the text as a fresh start (loading a project).
    virtual void setContent(const foundation::UString& text) = 0;
    // Replaces the whole text as one undoable edit (a change made outside the application).
    virtual void replaceAllText(const foundation::UString& text) = 0;

    // What the preview and the layer panel use of the editor pane.
    // The pane's compile pipeline; none before the pane has one.
    virtual std::shared_ptr<engine::CodeTranspiler> transpiler() const { return nullptr; }
    // Compiles the current text again.
    virtual void retranspile() {}
    // The text view, as the object of its pasted-file and link-click notifications
    // ("QKCodeTextViewClickedOnLinkNotification", user info "name", "type"); null when there is none.
    virtual const void* textViewObject() const { return nullptr; }
    // Renders the named snippet with `context` and inserts it at the start (`onTop`) or, after a
    // newline, at the end, as one undoable change; answers whether anything was inserted.
    virtual bool insertSnippetNamed(const std::string& name, const foundation::Json& context, bool onTop = false) { return false; }
    // The same, unless the snippet `ifNotContains` rendered with `context` already occurs in the text.
    virtual bool insertSnippetNamed(const std::string& name, const foundation::Json& context, const std::string& ifNotContains, bool onTop)
    {
        return false;
    }
    virtual void setSelectedRange(foundation::Range range) {}
    // Dims all code except that of the layer with this hash; undims; scrolls to the layer's next
    // code out of sight (or blinks when it has none).
    virtual void highlightLayer(const std::string& hash) {}
    virtual void unhighlightLayer() {}
    virtual void scrollToNextHighlight(const std::string& hash) {}

    // The pane's view, placed in the window's editor container; none leaves a placeholder there.
    virtual std::shared_ptr<appkit::View> view() { return nullptr; }
    // Runs a plug-in (CoffeeScript that sets `plugin.run`) over the whole text.
    virtual void runPlugin(const std::string& source) {}
    // Shows whether the layer panel is open on its toggle button.
    virtual void updateLayerPanelButton() {}
    // Whether the layer panel is opening or closing by an animation (the split leaves it alone).
    virtual bool layerInspectorIsAnimating() const { return false; }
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
    // The drop target laid over the whole project window (`frame`, in its content view): files
    // dropped on the window reach the preview, which copies them into the project. None when the
    // preview takes no drops.
    virtual std::shared_ptr<appkit::View> makeDragDropView(const graphics::Rect& frame) { return nullptr; }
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
    // Shows the mirror pop-over below `rect` of `anchor` (a toolbar button): the mirror address
    // (`mirrorAddress`, none before the project's first mount), with Share, Open, Copy and Help
    // (`helpUrl`, the page about mirroring; empty: none).
    virtual void showMirrorPopover(const graphics::Rect& rect, appkit::View& anchor, std::function<std::optional<std::string>()> mirrorAddress,
                                   const std::string& helpUrl)
    {
    }
    // Shows the page's web inspector console; toggling also records the usage event.
    virtual void toggleInspector() {}
};

} // namespace app
