/*
 * Reads a template file by name, fills it from a JSON context and returns the resulting code. The
 * file is read anew at each render, so only the counts per name carry over between calls. A count
 * advances once its file has been read, even if the template then proves invalid.
 */
#include "editor/SnippetRenderer.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"

#include <kainjow/mustache.hpp>

namespace editor {

SnippetRenderer::SnippetRenderer(std::optional<std::filesystem::path> folder)
    : m_folder(folder ? *folder : foundation::Bundle::main().resourcePath() / "Snippets")
{
}

int64_t SnippetRenderer::count(const std::string& name) const
{
    auto found = m_snippetCounter.find(name);
    return found == m_snippetCounter.end() ? 0 : found->second;
}

std::string SnippetRenderer::escapeForStringLiteral(const std::string& value)
{
    // Each input character is looked at once, so added backslashes are not escaped again: it's #1
    // becomes it\'s \#1.
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\'': escaped += "\\'"; break;
        case '#': escaped += "\\#"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> SnippetRenderer::renderSnippetNamed(const std::string& name, const foundation::Json& context)
{
    std::optional<std::string> text = foundation::FileManager::readFile(m_folder / (name + ".coffee"));
    if (!text)
        return std::nullopt;

    const int64_t n = count(name);
    m_snippetCounter[name] = n + 1;

    kainjow::mustache::data data { kainjow::mustache::data::type::object };
    if (context.is_object()) {
        // Values other than strings go in as their JSON text, so the number 12 becomes "12".
        for (const auto& [key, value] : context.items())
            data.set(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    // Set after the context, so it replaces a context entry of the same name.
    data.set("snippetCounter", n >= 1 ? std::to_string(n) : std::string());

    kainjow::mustache::mustache tmpl { *text };
    if (!tmpl.is_valid())
        return std::nullopt;
    // Replaces the library's default HTML escaping, which would put entities into the code.
    tmpl.set_custom_escape(&SnippetRenderer::escapeForStringLiteral);
    return tmpl.render(data);
}

} // namespace editor
