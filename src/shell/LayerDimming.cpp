#include "shell/LayerDimming.h"

#include "completion/CodeHighlighter.h"
#include "editor/NRCodeEditViewController.h"
#include "editor/QKCodeTextView.h"

namespace shell {

namespace {

// The editor's highlighter seam over the completion library's highlighter, which works on the text
// view's layout manager and the pane's compile pipeline.
class EditorLayerDimming final : public editor::CodeHighlighter {
public:
    explicit EditorLayerDimming(std::shared_ptr<completion::CodeHighlighter> highlighter)
        : m_highlighter(std::move(highlighter))
    {
    }
    std::vector<foundation::Range> highlightLayer(const std::string& layerKey) override { return m_highlighter->highlightLayer(layerKey); }
    void reset() override { m_highlighter->reset(); }
    void redraw() override { m_highlighter->redraw(); }

private:
    // Kept here: the layout manager holds its delegate weakly.
    std::shared_ptr<completion::CodeHighlighter> m_highlighter;
};

} // namespace

void installLayerDimming()
{
    editor::setCodeHighlighterFactory([](editor::NRCodeEditViewController& pane) -> std::shared_ptr<editor::CodeHighlighter> {
        editor::QKCodeTextView* view = pane.textView();
        if (!view)
            return nullptr;
        auto textView = std::static_pointer_cast<appkit::TextView>(view->weak_from_this().lock());
        if (!textView)
            return nullptr;
        return std::make_shared<EditorLayerDimming>(completion::CodeHighlighter::make(textView, pane.transpiler()));
    });
}

} // namespace shell
