#pragma once
// The processes and windows of a program a benchmark started: every process under it (its web
// processes, WebKit's network process, the preview server), what kind each is, how many of its
// windows are on the display, and its end with everything it started.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace benchsupport {

// Windows of the programs come and go while the tree is read: a window gone between the listing
// and the question about it is no window of theirs, not an error that ends the benchmark.
inline int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The number of viewable windows of `pid` among the top-level windows and, under a window
// manager, their frames' children.
inline int viewableWindows(Display* display, Window window, Atom pidAtom, pid_t pid, int depth)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    int found = 0;
    for (unsigned i = 0; i < count; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
            && data && items == 1 && format == 32)
            ours = *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
        if (data)
            XFree(data);
        XWindowAttributes attributes;
        if (ours && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            ++found;
        else if (!ours && depth > 0)
            found += viewableWindows(display, children[i], pidAtom, pid, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

// Every process under `root` (the root included), from the parent links in /proc.
inline std::vector<pid_t> processTree(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        children.emplace(parent, std::stoi(name));
    }
    std::vector<pid_t> tree { root };
    for (size_t i = 0; i < tree.size(); ++i) {
        auto [begin, end] = children.equal_range(tree[i]);
        for (auto it = begin; it != end; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

// The kind of a process of the tree, from its command name: the program itself, its web
// processes, WebKit's network process, the preview server, or another helper.
inline std::string processKind(pid_t pid, pid_t root)
{
    if (pid == root)
        return "main";
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("WebKitWebProces", 0) == 0)
        return "web";
    if (name.rfind("WebKitNetworkPr", 0) == 0)
        return "network";
    if (name.rfind("python", 0) == 0)
        return "server";
    return "other";
}

// Ends the program and everything it started: a quit request first, then a kill of its group.
inline void endProcessTree(pid_t pid)
{
    const std::vector<pid_t> tree = processTree(pid);
    kill(pid, SIGTERM);
    const std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
    int status;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(15)) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Helpers that left the group (sandboxed web processes) go with the rest.
    for (pid_t helper : tree)
        if (helper != pid)
            kill(helper, SIGKILL);
}

} // namespace benchsupport
