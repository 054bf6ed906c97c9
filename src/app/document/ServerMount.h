#pragma once
// The project folder as the local preview server serves it: asks the server to mount the folder
// and keeps the address the server answers ("http://127.0.0.1:PORT/NAME.vorlen/"), from which the
// preview loads its page. A failed mount is logged and leaves the previous address.

#include "app/document/ProjectServer.h"
#include "platform/foundation/Lifetime.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class ServerMount {
public:
    // `server` is the document's slot, read at each use. `mounted` runs once an address has come.
    ServerMount(const std::shared_ptr<ProjectServer>& server, std::function<void()> mounted);
    // The server forgets the folder mounted last.
    ~ServerMount();
    ServerMount(const ServerMount&) = delete;
    ServerMount& operator=(const ServerMount&) = delete;

    // Asks the server (when there is one) to serve `folder`; one mounted before under another
    // path (the temporary folder of a project saved since) is forgotten.
    void mount(const std::filesystem::path& folder);
    // The served address of the folder mounted last; none before the first answer.
    const std::optional<std::string>& localUrl() const { return m_localUrl; }

private:
    const std::shared_ptr<ProjectServer>& m_server;
    std::function<void()> m_mounted;
    std::optional<std::string> m_localUrl;
    std::optional<std::filesystem::path> m_folder;
    // Answers that come after this is gone are dropped.
    foundation::Lifetime m_lifetime;
};

} // namespace app
