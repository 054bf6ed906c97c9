#pragma once
// What the project document needs of the local preview server client.

#include "platform/foundation/Json.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace app {

class ProjectServer {
public:
    virtual ~ProjectServer() = default;
    // Asks the server to serve the folder; `completion` runs on the main queue with the reply
    // (whose "result" → "url" is the served path) or an error text.
    virtual void mount(const std::filesystem::path& folder,
                       std::function<void(const foundation::Json& reply, const std::optional<std::string>& error)> completion) = 0;
    // The folder's project is gone: a server started after a death does not serve it again, and
    // nothing of it is kept.
    virtual void forgetMount(const std::filesystem::path& folder) { (void)folder; }
    // Runs the script in every mirroring page.
    virtual void eval(const std::string& script) = 0;
    // The server's base URL; none before it is ready.
    virtual std::optional<std::string> url() const = 0;
    // The key the application's own page loads add to their address as "preview-key", by which the
    // server tells them from other clients and keeps room for them; empty when it takes none.
    virtual std::string pageKey() const { return {}; }
};

} // namespace app
