#pragma once
// The environment of the programs the application starts. A few variables are set in the
// application's own environment only so that the web engine's processes, which inherit it and
// can be given nothing else, start with them (webkit/WebProcessHeaps.h). Every other program the
// application starts (the export and upload scripts, the preview server, the module builder)
// gets the environment without them: a C library told to keep 16 MiB free in each heap also
// stops raising its threshold for mapping large blocks, and a Python exporter working on large
// arrays then spends as much time again faulting fresh pages in. A value the user had set before
// the application started stands, for every child.

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Sets `name` to `value` for the web engine's processes, unless it is set already. Changes the
// environment: call while the process has one thread.
void setForWebProcessesOnly(const char* name, const char* value);

// Whether `name` was set by `setForWebProcessesOnly`.
bool isForWebProcessesOnly(std::string_view name);

// This process's environment without the variables set by `setForWebProcessesOnly`, as
// "NAME=value" entries in the order the environment holds them.
std::vector<std::string> environmentForChildren();

} // namespace foundation
