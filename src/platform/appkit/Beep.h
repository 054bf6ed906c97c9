#pragma once
// The system beep: the host installs how it sounds (GTK rings the display's bell); without a host
// it does nothing. Tests install their own to count beeps.

#include <functional>

namespace appkit {

void beep();
void setBeepHandler(std::function<void()> handler);

} // namespace appkit
