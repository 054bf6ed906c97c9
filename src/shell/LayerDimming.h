#pragma once
// The code editor's layer dimming, filled by the completion library's highlighter: each editor pane
// made after `installLayerDimming` dims the code outside the layer the layer panel points at.

namespace shell {

void installLayerDimming();

} // namespace shell
