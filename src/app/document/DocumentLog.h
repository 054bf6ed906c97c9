#pragma once
// The log domain of the project document's own messages (its folder, program file, saving, library
// update), shared by the document and the collaborators it is made of.

namespace app {

inline constexpr const char* kDocumentLogDomain = "Document";

} // namespace app
