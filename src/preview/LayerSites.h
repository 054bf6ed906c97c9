#pragma once
// Tells the preview page where the compiled program makes its layers, so that the layer tree the
// page reports names each layer with the type hash the editor's compile gave it.
//
// The compile's information carries "layerSites": {"<line>": [[column, hash], ...]}, 1-based
// positions in the compiler's own output; a place may add, third, the name the program assigns the
// new layer to, which the layer panel shows for a layer without a name of its own. The page evaluates that output behind a prefix on its
// first line (the runtime's reset and the compile id), so the first line's columns move right by
// the prefix's length.

#include "platform/foundation/Json.h"

#include <string>
#include <string_view>

namespace preview {

// The script that hands the page the layer sites of `info` for a program whose compiler output
// starts `firstLineOffset` UTF-16 units into the evaluated text's first line; it does nothing in a
// page whose runtime cannot take them (a project holding an older runtime library).
std::string layerSitesScript(const foundation::Json& info, size_t firstLineOffset);

} // namespace preview
