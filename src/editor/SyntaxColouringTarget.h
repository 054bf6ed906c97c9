#pragma once
// What syntax colouring needs of a text view: its whole text, and the temporary foreground colour
// of its layout manager. Temporary attributes are never stored in the text, undone or saved, so
// colouring never counts as an edit. The code text view implements this over its layout manager;
// tests implement it over a plain table of colours.

#include "platform/foundation/Range.h"
#include "platform/foundation/UString.h"
#include "platform/graphics/Color.h"

#include <span>

namespace editor {

// The attributes one colour key sets: only a foreground colour.
struct SyntaxTextAttributes {
    graphics::Color foregroundColor;
    bool operator==(const SyntaxTextAttributes&) const = default;
};

class SyntaxColouringTarget {
public:
    virtual ~SyntaxColouringTarget() = default;

    // The whole text, as UTF-16; every range below indexes it.
    virtual foundation::UStringView syntaxColouringText() const = 0;
    // Text in `range` goes back to the view's own text colour.
    virtual void removeTemporaryForegroundColor(foundation::Range range) = 0;
    // Text in `range` is drawn in `color`, replacing any temporary colour it had.
    virtual void setTemporaryForegroundColor(const graphics::Color& color, foundation::Range range) = 0;
    // The same for many ranges, in order and not overlapping, at once: a target whose colours
    // are runs can merge them all in one pass.
    virtual void setTemporaryForegroundColors(const graphics::Color& color, std::span<const foundation::Range> ranges)
    {
        for (const foundation::Range& range : ranges)
            setTemporaryForegroundColor(color, range);
    }
    // Text in `range` takes exactly the colours `colours[i]` on `coloured[i]` (in order, not
    // overlapping, inside `range`) and goes back to the view's own colour between them: a whole
    // recolouring at once, which a target whose colours are runs does in one pass.
    virtual void replaceTemporaryForegroundColors(foundation::Range range, std::span<const foundation::Range> coloured,
                                                  std::span<const graphics::Color> colours)
    {
        removeTemporaryForegroundColor(range);
        for (size_t i = 0; i < coloured.size() && i < colours.size(); ++i)
            setTemporaryForegroundColor(colours[i], coloured[i]);
    }
};

} // namespace editor
