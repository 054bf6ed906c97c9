#pragma once
// Dims an editor's code except the lines that refer to one layer, so that the layer's code stands
// out when the layer panel points at the layer.
//
// The layer's code is found in the last compiled program's syntax tree: every node whose type hash
// is the layer's hash is code of that layer, and its full source lines stay undimmed. Dimming is the
// named temporary attribute "dimmed" (value "") of the text view's layout manager, so the text and
// its undo history never change; as that layout manager's delegate the highlighter turns the mark
// into a darker grey when the text is drawn on screen, and ignores it on paper.
//
// The editor pane makes one per editor with `make` (which also makes it the layout manager's
// delegate; the layout manager holds its delegate weakly, so the pane keeps the highlighter), calls
// `highlightLayer` for the panel's highlight and click messages, `reset` when the panel's pointer
// leaves, the text or the selection changes, and `redraw` after each re-colouring.
//
// Main thread only.

#include "platform/appkit/LayoutManager.h"
#include "platform/foundation/Range.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace appkit {
class TextView;
}
namespace engine {
class CodeTranspiler;
}

namespace completion {

class CodeHighlighter : public appkit::LayoutManagerDelegate, public std::enable_shared_from_this<CodeHighlighter> {
public:
    // The divisor of the luma of dimmed text, under a square root.
    static constexpr double kDimFactor = 12.0;
    // The name of the temporary attribute that marks dimmed text; its value is the empty string.
    static constexpr std::string_view kDimmedAttribute = "dimmed";

    // Holds the text view (and through it its layout manager) and the transpiler weakly.
    CodeHighlighter(const std::shared_ptr<appkit::TextView>& textView, const std::shared_ptr<engine::CodeTranspiler>& transpiler);
    // A highlighter made the delegate of the text view's layout manager.
    static std::shared_ptr<CodeHighlighter> make(const std::shared_ptr<appkit::TextView>& textView,
                                                 const std::shared_ptr<engine::CodeTranspiler>& transpiler);

    // Dims everything but the full lines of the nodes whose type hash is `hash`, and returns those
    // line ranges, one per node in tree order (ranges of nodes on the same lines repeat). With an
    // empty hash everything is dimmed and the layer shown stays what it was. Without a text view
    // or a compiled program: nothing changes and no ranges come back.
    virtual std::vector<foundation::Range> highlightLayer(const std::string& hash);
    // Removes all dimming and forgets the layer.
    virtual void reset();
    // Dims again for the layer shown, against the current text and syntax tree.
    virtual void redraw();

    const std::optional<std::string>& highlightedLayerHash() const { return m_highlightedLayerHash; }

    // Dimmed text is drawn on screen in the grey of its colour's luma: sqrt(luma / kDimFactor).
    appkit::TemporaryAttributes shouldUseTemporaryAttributes(appkit::LayoutManager&, const appkit::TemporaryAttributes& attributes,
                                                             bool drawingToScreen, foundation::Utf16Offset characterIndex) override;

    // The grey a dimmed colour is drawn in (alpha kept).
    static graphics::Color dimmedColor(const graphics::Color& color);

private:
    std::weak_ptr<appkit::TextView> m_textView;
    std::weak_ptr<engine::CodeTranspiler> m_transpiler;
    std::optional<std::string> m_highlightedLayerHash;
};

} // namespace completion
