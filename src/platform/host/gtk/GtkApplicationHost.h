#pragma once
// The running application on GTK: one instance per user session (a second launch hands its
// project folders and links to the first over D-Bus and exits), every window added to it, a menu
// bar in the project windows with Control accelerators, sheets and alerts attached to their
// parent window, full screen, and activation that follows the focus of our own windows
// (debounced, so that moving the focus from one of our windows to another is no change).

#include "platform/appkit/Window.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace host::gtk {

struct ApplicationCallbacks {
    // In the first instance only, in this order: before anything is opened...
    std::function<void()> willFinishLaunching;
    std::function<void()> didFinishLaunching;
    // ... then on every launch without arguments (also of a later instance): nothing to open.
    std::function<void()> activate;
    // Folders (as paths) and links (as URIs) a launch was given.
    std::function<void(const std::vector<std::string>& paths, const std::vector<std::string>& uris)> open;
    // The application was asked to quit (the Quit command): answer false to stay.
    std::function<bool()> shouldTerminate;
    // The desktop session is about to end (logging out, shutting down): there is no time to ask
    // the user anything.
    std::function<void()> sessionWillEnd;
    // Runs once, as the main loop ends.
    std::function<void()> willTerminate;
    std::function<void()> didBecomeActive;
    std::function<void()> willResignActive;
};

// Makes windows made from now on take part in the application (added to it, with the menu bar
// when they take one) and attaches sheets and modal alerts to their parent window. The
// application does this at start-up; tests of the window behaviour call it alone.
void installWindowHooks();

// Runs the application; answers the process's exit status.
int runApplication(const std::string& applicationId, int argc, char** argv, ApplicationCallbacks callbacks);
// Asks to quit, as the Quit command does (the callbacks may refuse).
void requestQuit();
// Whether one of our windows has the focus (after the debounce).
bool isApplicationActive();
// How long focus changes settle before activation changes.
inline constexpr std::chrono::milliseconds kActivationDebounce { 150 };

// The menu bar of project windows.
struct MenuCommand {
    std::string title;      // empty: a separator
    std::string action;     // handed to `perform`
    std::string accelerator; // GTK syntax ("<Control>q"), several apart by spaces, may be empty
    // A submenu in place of an action: its commands are listed afresh whenever the menu bar is
    // brought up to date (`updateMenuBar`); their actions go to `perform` as well.
    std::function<std::vector<MenuCommand>()> submenu = {};
};
struct MenuSection {
    std::string title;
    std::vector<MenuCommand> commands;
};
void setMenuBar(std::vector<MenuSection> sections, std::function<void(const std::string& action)> perform);
// Which commands are enabled: the validator is asked for each command's action whenever the menu
// bar is brought up to date; without one every command is.
void setMenuValidator(std::function<bool(const std::string& action)> validate);
// Enables the commands by the validator and lists the submenus afresh. The host does it after
// every key and click in a window, on focus changes and as a menu opens, so that accelerators
// of disabled commands fall through to the focused view.
void updateMenuBar();
// Whether `window` gets the menu bar: titled, resizable windows (project windows).
bool windowTakesMenuBar(const appkit::Window& window);

void setFullScreen(const appkit::Window& window, bool fullScreen);
bool isFullScreen(const appkit::Window& window);

// Installs GTK's file chooser as the presenter of appkit's file panels.
void installFileChooser();

} // namespace host::gtk
