#pragma once
// Which completion items have documentation, and the documentation anchor of an item's type id (a
// dotted path such as "layerA.opacity") or of a product constructor name ("ScrollComponent").
// Opening goes through a handler the documentation window installs; without one nothing opens.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace editor {

class QKAnchorLinkHelper {
public:
    static const std::vector<std::string>& vorlenTypes();
    static const std::vector<std::string>& vorlenConstructors();
    static bool isVorlenConstructor(const std::string& name);
    static bool isVorlenSource(const std::string& typeId);
    static std::vector<std::string> anchorComponents(const std::string& text);
    // The first component up to (not including) its first capital letter after the first
    // character: "layerA" gives "layer", "ScrollComponent" "Scroll". "" for an empty list.
    static std::string typeShort(const std::vector<std::string>& components);
    // The anchor for `typeId`, or none when it has no documentation.
    static std::optional<std::string> anchorFor(const std::string& typeId);
    // Opens the documentation at the anchor of `typeId` through the installed handler.
    static void openAnchor(const std::string& typeId);

    using AnchorHandler = std::function<void(const std::string& anchor)>;
    static void setOpenAnchorHandler(AnchorHandler handler);
};

} // namespace editor
