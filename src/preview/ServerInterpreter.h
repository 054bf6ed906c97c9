#pragma once
// Which python3 runs the preview server. The server needs nothing but the standard library (it
// runs without the site module), so any python3 serves it; what matters is how soon it starts, as
// the first preview waits for it. A version manager puts a shell script named python3 first on
// the program path (a "shim"), which runs a shell and the manager's own tools to choose an
// interpreter before that interpreter starts: on every launch a few hundred milliseconds, seconds
// on a busy machine. So the first python3 on the path that is an interpreter itself is taken, and
// a script only where no interpreter is found besides it.

#include <string>

namespace preview {

// The python3 to run the server with, looked up in `searchPath` (a list of folders joined with
// ':', as $PATH); "" when there is none.
std::string serverInterpreterOnPath(const std::string& searchPath);

} // namespace preview
