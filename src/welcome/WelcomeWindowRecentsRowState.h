#pragma once
// The selection state of a recents row, and how row views are told it.

#include <string>

namespace welcome {

enum class WelcomeWindowRecentsRowState { Selected, Normal };

// The row's document icon: "recentsActive" when selected, "recents" otherwise.
inline std::string imageName(WelcomeWindowRecentsRowState state)
{
    return state == WelcomeWindowRecentsRowState::Selected ? "recentsActive" : "recents";
}

class WelcomeWindowRowSelectionProtocol {
public:
    virtual ~WelcomeWindowRowSelectionProtocol() = default;
    virtual void setRowState(WelcomeWindowRecentsRowState state) = 0;
};

} // namespace welcome
