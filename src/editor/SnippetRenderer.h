#pragma once
// Renders the snippet templates of the resource folder "Snippets" (Mustache) with a context of
// strings and a per-name counter: the first render of a name gets "" as "snippetCounter", the
// second "1", the third "2", so templates can make variable names unique. Counts live as long as
// the renderer (one per editor pane).
//
// Values land in code. A template puts a value inside a string literal with double braces
// ({{imageName}}): there it is escaped for a CoffeeScript string (backslash, both quotes, "#" so
// that "#{" starts no interpolation, line breaks), so any file name still compiles. Triple braces
// insert a value as it is (numbers, names, comments).

#include "platform/foundation/Json.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace editor {

class SnippetRenderer {
public:
    // Templates are read from `folder`; by default the resources' "Snippets".
    explicit SnippetRenderer(std::optional<std::filesystem::path> folder = std::nullopt);

    // The rendered template, or none when there is no template of that name (nothing counted).
    std::optional<std::string> renderSnippetNamed(const std::string& name, const foundation::Json& context);
    int64_t count(const std::string& name) const;

    // `value` escaped for the inside of a CoffeeScript string literal of either quote.
    static std::string escapeForStringLiteral(const std::string& value);

private:
    std::filesystem::path m_folder;
    std::map<std::string, int64_t> m_snippetCounter;
};

} // namespace editor
