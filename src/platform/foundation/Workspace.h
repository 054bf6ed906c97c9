#pragma once
// The desktop's workspace: opening addresses and files in the programs the user chose for them,
// showing a file in the file manager, and the user's well-known folders.

#include <filesystem>
#include <string>

namespace foundation {

class Workspace {
public:
    // Hands `urlOrPath` to `xdg-open` (found on PATH when called), started as a detached child:
    // it is not waited for, its standard input is closed and its output is discarded. Answers
    // false when the program could not be started.
    static bool openURL(const std::string& urlOrPath);
    static bool openFile(const std::filesystem::path& path) { return openURL(path.string()); }

    // Shows the item selected in the file manager (the session bus's
    // org.freedesktop.FileManager1.ShowItems); when there is no bus, or no file manager answers,
    // opens the folder that holds it instead. Returns at once; call it on the main thread (the
    // file manager's answer arrives there). Answers false when nothing could be tried.
    static bool revealItem(const std::filesystem::path& path);

    // The user's Downloads folder ($XDG_DOWNLOAD_DIR from user-dirs.dirs as GLib reads it), else
    // "Downloads" in the home folder.
    static std::filesystem::path downloadsDirectory();
    // The user's documents folder ($XDG_DOCUMENTS_DIR as GLib reads it) when it exists, else the
    // home folder.
    static std::filesystem::path documentsDirectory();
};

} // namespace foundation
