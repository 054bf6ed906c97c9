/*
 * Keeps at most one folder registered with the server on the document's behalf. Each mount request
 * records its folder at once, while the address arrives later in a callback that stores it and
 * then tells the owner.
 */
#include "app/document/ServerMount.h"

#include "app/document/DocumentLog.h"

#include "platform/foundation/LaunchTrace.h"
#include "platform/foundation/Log.h"

#include <glib.h>

namespace app {

ServerMount::ServerMount(const std::shared_ptr<ProjectServer>& server, std::function<void()> mounted)
    : m_server(server)
    , m_mounted(std::move(mounted))
{
}

// Reads the server through the document's slot, so that slot must outlive this object.
ServerMount::~ServerMount()
{
    if (m_server && m_folder)
        m_server->forgetMount(*m_folder);
}

void ServerMount::mount(const std::filesystem::path& path)
{
    if (!m_server)
        return;
    if (m_folder && *m_folder != path)
        m_server->forgetMount(*m_folder);
    m_folder = path;
    foundation::ObjectHandle<ServerMount> alive = m_lifetime.handle(this);
    // Held weakly so that a pending request does not keep the server alive.
    std::weak_ptr<ProjectServer> weakServer = m_server;
    m_server->mount(path, [alive, weakServer, path](const foundation::Json& reply, const std::optional<std::string>& error) {
        auto mount = alive.lock();
        auto server = weakServer.lock();
        if (!mount || !server)
            return;
        if (error) {
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Mount error for %s %s", path.c_str(), error->c_str());
            return;
        }
        const foundation::Json* result = foundation::member(reply, "result");
        const foundation::Json* url = result ? foundation::member(*result, "url") : nullptr;
        std::optional<std::string> base = server->url();
        if (!url || !url->is_string() || !base) {
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Mount error for %s %s", path.c_str(), "the reply holds no served address");
            return;
        }
        // Reserved characters such as "/" pass unescaped to keep the path's structure, while
        // spaces and non-ASCII bytes are encoded: "/My Demo.vorlen/" becomes "/My%20Demo.vorlen/".
        gchar* escaped = g_uri_escape_string(url->get<std::string>().c_str(), G_URI_RESERVED_CHARS_GENERIC_DELIMITERS G_URI_RESERVED_CHARS_SUBCOMPONENT_DELIMITERS, FALSE);
        mount->m_localUrl = *base + escaped;
        g_free(escaped);
        foundation::launchMark("mounted");
        // Comes after the address is stored, so the owner can read localUrl from within the call.
        if (mount->m_mounted)
            mount->m_mounted();
    });
}

} // namespace app
