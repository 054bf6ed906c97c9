#pragma once
// The local preview server as the application runs it: one child per application, started at
// launch and stopped at termination.

#include "app/document/ProjectServer.h"

namespace app {

class ApplicationServer : public ProjectServer {
public:
    // Starts the child unless one runs; returns at once.
    virtual void start() = 0;
    // Stops the child and returns once it has gone (killed when it does not end in time).
    virtual void stop() = 0;
};

} // namespace app
