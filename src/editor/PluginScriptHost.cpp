#include "editor/PluginScriptHost.h"

namespace editor {

namespace {

PluginScriptHostFactory& installedFactory()
{
    static PluginScriptHostFactory factory;
    return factory;
}

} // namespace

std::optional<std::string> PluginScriptHost::toJson(const std::optional<foundation::Json>& value, std::string* error)
{
    if (!value)
        return std::string("null");
    try {
        // Compact, and with every non-ASCII character escaped, so that the text is safe to embed
        // in any script whatever its own encoding.
        return value->dump(-1, ' ', true);
    } catch (const foundation::Json::exception& exception) {
        if (error)
            *error = exception.what();
        return std::nullopt;
    }
}

void setPluginScriptHostFactory(PluginScriptHostFactory factory) { installedFactory() = std::move(factory); }

std::unique_ptr<PluginScriptHost> makePluginScriptHost()
{
    const PluginScriptHostFactory& factory = installedFactory();
    return factory ? factory() : nullptr;
}

} // namespace editor
