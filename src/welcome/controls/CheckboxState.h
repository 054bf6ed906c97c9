#pragma once
// The two states of the welcome window's check boxes and the images that show them.

#include <string>

namespace welcome {

enum class CheckboxState { Unchecked, Checked };

inline std::string imageName(CheckboxState state) { return state == CheckboxState::Checked ? "checkBoxChecked" : "checkBox"; }
inline CheckboxState toggle(CheckboxState state) { return state == CheckboxState::Checked ? CheckboxState::Unchecked : CheckboxState::Checked; }

} // namespace welcome
