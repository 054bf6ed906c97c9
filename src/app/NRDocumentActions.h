#pragma once
// The decisions behind the project window's toolbar and link actions, as functions of their
// inputs: the device-scale entries, the address other devices use, which project file a module
// or image link may open, the plug-in menu's entries, the orientation toggle and the hand value
// worth storing.

#include "platform/foundation/Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app::actions {

// The nine device-scale entries: "25%" twice at the head, then 50%, 75%, 100%, 150%, 200%, a
// separator and "Fit" (-1).
foundation::Json deviceScaleEntries();

// The address other devices reach the project at: `serverLocalUrl` with its host, when that is
// the loopback host ("127.0.0.1" or "localhost"), replaced by the first non-empty address of
// `interfaceAddresses` (in their order); unchanged when there is none. Only the host changes: the
// same digits in a folder name of the path or in the query stay as they are. Every place that
// shows, copies or opens the mirror address goes through here.
std::string serverUrl(const std::string& serverLocalUrl, const std::vector<std::string>& interfaceAddresses);

// The file a link named `name` opens in `folder` ("modules" or "images" of the project): the
// first of `name` + each extension (an empty extension is the name itself) that exists as a
// regular file. None when the name holds NUL, is absolute, or resolves (through "..", or symbolic
// links anywhere on its way) to a place outside the folder; names in subfolders are allowed.
std::optional<std::filesystem::path> resolveProjectLink(const std::filesystem::path& folder, const std::string& name,
                                                        const std::vector<std::string>& extensions);

// One entry of the plug-in menu: a titled plug-in, or (empty name and path) the separator between
// the built-in plug-ins and the user's.
struct SnippetEntry {
    std::string name;
    std::filesystem::path path;
    bool isSeparator() const { return name.empty() && path.empty(); }
};
// The built-in ".coffee" files in listing order, then, when the user's folder holds any, a
// separator and the user's in reverse listing order. Listing order is by file name.
std::vector<SnippetEntry> snippetEntries(const std::filesystem::path& builtInFolder, const std::filesystem::path& userFolder);

// The orientation after a press: 0 when the current integer value is not 0, else 90.
int toggledOrientation(const foundation::Json* current);

// The hand to store from the page's answer to "next hand": only a string is a hand.
std::optional<std::string> handToStore(const foundation::Json& result);

// A "deviceScale" value as the scale pop-up selects it: a string counts as "Fit" (-1).
foundation::Json scaleValueToSelect(const foundation::Json& value);

} // namespace app::actions
