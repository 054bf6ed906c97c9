#pragma once
// What the project document needs of its editor pane and its preview. The window's set-up gives
// the document the real panes; tests give it fakes.

#include "platform/foundation/Json.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/UString.h"

#include <memory>
#include <string>

namespace engine { class CodeTranspiler; }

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
    // The text view, as the object of its pasted-file notifications; null when there is none.
    virtual const void* textView() const { return nullptr; }
    // Renders the named snippet with `context` and inserts it at the start (`onTop`) or, after a
    // newline, at the end, as one undoable change.
    virtual void insertSnippetNamed(const std::string& name, const foundation::Json& context, bool onTop) {}
    virtual void setSelectedRange(foundation::Range range) {}
    // Dims all code except that of the layer with this hash; undims; scrolls to the layer's next
    // code out of sight (or blinks when it has none).
    virtual void highlightLayer(const std::string& hash) {}
    virtual void unhighlightLayer() {}
    virtual void scrollToNextHighlight(const std::string& hash) {}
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
    // Shows the page's web inspector console; toggling also records the usage event.
    virtual void showInspector() {}
    virtual void toggleInspector() {}
};

} // namespace app
