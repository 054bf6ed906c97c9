/*
 * Marks nearly the whole text as dimmed through temporary attributes, then takes the mark off the
 * source lines of one layer's nodes. The mark itself has no colour: the layout manager asks its
 * delegate when it draws, and only there does the mark become a grey computed from the text's own
 * colour. The remembered hash links the calls, since redrawing repeats the last highlight from it
 * and resetting clears it. Both ends of the editor are held weakly, so each call locks them first
 * and gives up if one is gone.
 */
#include "completion/CodeHighlighter.h"

#include "engine/CodeLines.h"
#include "engine/CodeTranspiler.h"
#include "inference/AST.h"
#include "inference/ModelFactory.h"
#include "platform/appkit/TextView.h"

#include <cmath>

namespace completion {

using foundation::Range;
using foundation::Utf16Offset;

CodeHighlighter::CodeHighlighter(const std::shared_ptr<appkit::TextView>& textView, const std::shared_ptr<engine::CodeTranspiler>& transpiler)
    : m_textView(textView)
    , m_transpiler(transpiler)
{
}

std::shared_ptr<CodeHighlighter> CodeHighlighter::make(const std::shared_ptr<appkit::TextView>& textView,
                                                       const std::shared_ptr<engine::CodeTranspiler>& transpiler)
{
    auto highlighter = std::make_shared<CodeHighlighter>(textView, transpiler);
    // The delegate is set here and not in the constructor, because no shared pointer owns the
    // object until make_shared returns.
    if (textView)
        textView->layoutManager().setDelegate(highlighter);
    return highlighter;
}

namespace {

appkit::TemporaryAttributes dimmedMark()
{
    appkit::TemporaryAttributes mark;
    mark.named.emplace(std::string(CodeHighlighter::kDimmedAttribute), "");
    return mark;
}

// The whole compiled text, clipped to the text the layout manager holds now: after a deletion the
// last compiled text can be longer than the editor's until the next successful compile.
Range wholeText(const engine::CodeLines& lines, const appkit::LayoutManager& layout)
{
    // The glyph count serves as the length of the current text, in the same unit as the compiled
    // offsets.
    const int64_t compiled = int64_t(lines.code().length());
    return Range { Utf16Offset(0), Utf16Offset(std::min(compiled, layout.numberOfGlyphs().value)) };
}

} // namespace

std::vector<Range> CodeHighlighter::highlightLayer(const std::string& hash)
{
    std::vector<Range> ranges;
    std::shared_ptr<appkit::TextView> textView = m_textView.lock();
    std::shared_ptr<engine::CodeTranspiler> transpiler = m_transpiler.lock();
    std::shared_ptr<engine::CodeLines> lines = transpiler ? transpiler->coffeeLines() : nullptr;
    if (!textView || !lines)
        return ranges;
    appkit::LayoutManager& layout = textView->layoutManager();
    // The compile's line model is built on first use; line ranges need its line table.
    if (!lines->isBuilt())
        lines->lineIndex(Utf16Offset(0));
    inference::NodePtr ast = inference::treeOf(transpiler->ast());
    const Range whole = wholeText(*lines, layout);
    // Dimming comes before the loop: it covers lines left bright by an earlier layer, and done
    // afterwards it would hide the lines just cleared.
    layout.addTemporaryAttributes(dimmedMark(), whole);
    if (!hash.empty()) {
        if (ast) {
            for (const inference::NodePtr& node : ast->getNodesWithTypeHash(hash)) {
                // The root of the tree has no parent. Its full lines could span the program and
                // undo all the dimming.
                if (!node->hasParent())
                    continue;
                const Range lineRange = lines->locationToFullLinesRange(node->location());
                // The caller gets the unclipped range. With 100 compiled units and 80 in the
                // editor, lines at 70 with length 20 are returned as such, but only 70 to 80 are
                // undimmed.
                ranges.push_back(lineRange);
                // The line model is the compiled text's; the text may be shorter by now.
                const Range inText = lineRange.intersection(whole);
                if (inText.length.value > 0)
                    layout.removeTemporaryAttribute(kDimmedAttribute, inText);
            }
        }
        // Stored even when no node matched, so a later redraw can find the layer in a newer tree.
        // When redraw calls, `hash` refers to this field's own string, so the field must not be
        // cleared earlier in this method.
        m_highlightedLayerHash = hash;
    }
    layout.invalidateDisplayForCharacterRange(whole);
    return ranges;
}

void CodeHighlighter::reset()
{
    // Forgotten before the early return, so a later redraw does nothing even if the marks could
    // not be removed now.
    m_highlightedLayerHash.reset();
    std::shared_ptr<appkit::TextView> textView = m_textView.lock();
    std::shared_ptr<engine::CodeTranspiler> transpiler = m_transpiler.lock();
    std::shared_ptr<engine::CodeLines> lines = transpiler ? transpiler->coffeeLines() : nullptr;
    if (!textView || !lines)
        return;
    appkit::LayoutManager& layout = textView->layoutManager();
    // All of the current text: a mark left past the compiled text's end must go as well.
    const Range all { Utf16Offset(0), layout.numberOfGlyphs() };
    layout.removeTemporaryAttribute(kDimmedAttribute, all);
    layout.invalidateDisplayForCharacterRange(all);
}

void CodeHighlighter::redraw()
{
    if (m_highlightedLayerHash)
        highlightLayer(*m_highlightedLayerHash);
}

graphics::Color CodeHighlighter::dimmedColor(const graphics::Color& color)
{
    // White has luma 1 and becomes sqrt(1 / 12), about 0.29; pure red has 0.2126 and becomes about
    // 0.13. Clamping at 0 keeps a negative component from giving the square root NaN.
    const double luma = 0.2126 * color.red + 0.7152 * color.green + 0.0722 * color.blue;
    const double grey = std::sqrt(std::max(0.0, luma) / kDimFactor);
    return graphics::Color::rgba(grey, grey, grey, color.alpha);
}

appkit::TemporaryAttributes CodeHighlighter::shouldUseTemporaryAttributes(appkit::LayoutManager&, const appkit::TemporaryAttributes& attributes,
                                                                          bool drawingToScreen, Utf16Offset)
{
    // Off screen every temporary attribute is dropped, not just the dimming mark.
    if (!drawingToScreen)
        return {};
    auto mark = attributes.named.find(kDimmedAttribute);
    if (mark == attributes.named.end() || !mark->second.empty())
        return attributes;
    appkit::TemporaryAttributes drawn = attributes;
    // Text with no temporary foreground colour is dimmed as if it were white.
    drawn.foregroundColor = dimmedColor(attributes.foregroundColor.value_or(graphics::Color::white()));
    return drawn;
}

} // namespace completion
