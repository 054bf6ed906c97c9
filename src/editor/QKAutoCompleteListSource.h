#pragma once
// What the completion list and its cells read of the pop-up that owns them: the look, the editor
// font size and the column margin, the offers with the range of the partial word they complete,
// and the two things the list tells it: a row was chosen, the font size changed. The pop-up's
// controller is the source; the list and its cells know only this interface, so that the
// controller owns the list without the list reaching back into the controller.

#include "editor/QKAutoCompletion.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <functional>
#include <optional>
#include <string>

namespace editor {

// The colours and arrangement of the pop-up.
struct QKAutoCompleteLook {
    graphics::Color windowColor;
    graphics::Color backgroundActiveColor;
    graphics::Color autoCompleteWordColor;
    graphics::Color autoCompleteWordActiveColor;
    graphics::Color autoCompleteTypeNormalColor;
    float autoCompleteWordDisabledOpacity = 0.5f; // nothing reads it
    graphics::Color borderColor;
    bool typeColorHasHighlight = true;
    bool typeActiveHasColor = true;
    float borderWidth = 1.0f;
    float borderRadius = 3.0f;
    bool typeOnLeft = false;
    bool showTypeIcon = false;
    bool typeIconOnLeft = false;
    std::function<std::optional<graphics::Image>(const std::string& type)> selectedIconForType;
    std::function<std::optional<graphics::Image>(const std::string& type)> tintedIconForType;
};

class QKAutoCompleteListSource {
public:
    virtual const QKAutoCompleteLook& look() const = 0;
    // The user defaults that hold the editor font size, which the list observes.
    virtual foundation::UserDefaults& defaults() const = 0;
    virtual double editorFontSize() const = 0;
    virtual double columnMargin() const = 0;
    virtual const QKAutoCompletionSet& autoCompletionSet() const = 0;
    virtual foundation::Range currentRangeForUserCompletion() const = 0;

    // A click chose the selected row.
    virtual void listDidChooseSelectedRow() = 0;
    // The editor font size changed: text measured so far is stale and the pop-up closes.
    virtual void listFontSizeDidChange() = 0;

protected:
    ~QKAutoCompleteListSource() = default;
};

} // namespace editor
