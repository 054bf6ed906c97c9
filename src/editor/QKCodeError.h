#pragma once
// One error shown in the code editor: the ruler draws the number of its line in the error colour.
// Positions are 1-based as reported; a line index of 0 or less marks no line (a failure that
// carried no position), so such an error is shown by its message alone.

#include "platform/foundation/Units.h"

#include <string>

namespace editor {

struct QKCodeError {
    foundation::LineNumber lineIndex;     // 0 or less: no line
    foundation::ColumnNumber columnIndex;
    std::string message;

    bool hasPosition() const { return lineIndex.value > 0; }
    bool operator==(const QKCodeError&) const = default;
};

} // namespace editor
