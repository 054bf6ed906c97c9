#pragma once
// Where a place of the editor's present text stands in the text of the last successful compile.
// The two texts differ by whatever was typed since that compile; taken as one edit (everything
// between their common start and their common end), every character outside the edit has a place
// in the compiled text, and a character inside it has none: it was typed after that compile.

#include "platform/foundation/UString.h"
#include "platform/foundation/Units.h"

#include <optional>

namespace engine {

class TextSinceCompile {
public:
    TextSinceCompile(foundation::UStringView present, foundation::UStringView compiled);
    // The places up to `cursor`: when the text before it is the compiled text's start, those are
    // the same places and nothing else is compared (a completion request asks for no other).
    static TextSinceCompile upTo(foundation::Utf16Offset cursor, foundation::UStringView present, foundation::UStringView compiled);

    // No edit was found (for `upTo`: before the cursor).
    bool unchanged() const { return m_unchanged; }
    // The compiled offset of the character at `offset` of the present text; none when that
    // character lies in the edit.
    std::optional<foundation::Utf16Offset> compiledCharacter(foundation::Utf16Offset offset) const;
    // The compiled offset of the caret position `offset`: a position inside the edit goes to the
    // edit's start, where the new text was put.
    foundation::Utf16Offset compiledPosition(foundation::Utf16Offset offset) const;

private:
    TextSinceCompile() = default;

    bool m_unchanged = true;
    int64_t m_commonStart = 0;
    // Where the common end starts in the present text, and how much longer the present text is.
    int64_t m_presentTailStart = 0;
    int64_t m_growth = 0;
    int64_t m_compiledLength = 0;
};

} // namespace engine
