#pragma once
// The interface through which the code view asks for a range of its text view to be recoloured
// (after an edit, and as text scrolls into view).

#include "editor/SyntaxColouringTarget.h"

namespace editor {

class QKSyntaxColouringDelegate {
public:
    virtual ~QKSyntaxColouringDelegate() = default;

    // Recolours `range` of the text view's text (its recolourSyntaxForRange request).
    virtual void textView(SyntaxColouringTarget& textView, foundation::Range range) {}
};

} // namespace editor
