#include "editor/SnippetRenderer.h"

#include "platform/foundation/Bundle.h"

#include <fstream>
#include <kainjow/mustache.hpp>
#include <sstream>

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
    std::ifstream file(m_folder / (name + ".coffee"), std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();

    const int64_t n = count(name);
    m_snippetCounter[name] = n + 1;

    kainjow::mustache::data data { kainjow::mustache::data::type::object };
    if (context.is_object()) {
        for (const auto& [key, value] : context.items())
            data.set(key, value.is_string() ? value.get<std::string>() : value.dump());
    }
    data.set("snippetCounter", n >= 1 ? std::to_string(n) : std::string());

    kainjow::mustache::mustache tmpl { text.str() };
    if (!tmpl.is_valid())
        return std::nullopt;
    tmpl.set_custom_escape(&SnippetRenderer::escapeForStringLiteral);
    return tmpl.render(data);
}

} // namespace editor
