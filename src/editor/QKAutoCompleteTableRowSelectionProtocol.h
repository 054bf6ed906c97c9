#pragma once
// What a view inside a completion row does when the row is drawn selected or not.

#include <cstdint>

namespace editor {

// Row states: 0 the row is selected (active), 1 it is not (normal); other values are ignored.
enum QKAutoCompleteRowState : uint64_t { QKAutoCompleteRowStateActive = 0, QKAutoCompleteRowStateNormal = 1 };

class QKAutoCompleteTableRowSelectionProtocol {
public:
    virtual ~QKAutoCompleteTableRowSelectionProtocol() = default;
    virtual void setRowState(uint64_t state) = 0;
};

} // namespace editor
