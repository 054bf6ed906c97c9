#pragma once
// The application's user defaults: small preferences kept for the user between runs.
//
// Storage. The standard defaults live in one JSON object in
//     $XDG_CONFIG_HOME/Vorlen Davuve/UserDefaults.json   (~/.config when XDG_CONFIG_HOME is unset,
//                                                          empty or not absolute)
// holding only the values the user (or the program on their behalf) has set. Registered defaults
// answer for keys with no set value; they live in memory only and are never written.
//
// Writing. Every change is written back on its own, atomically (the file is replaced whole, never
// truncated): changes made in one pass of the main loop are written together when the main queue
// next runs, and `synchronize`, or the end of the object (a normal exit for the standard
// defaults), writes whatever is still pending.
//
// A file that cannot be used. When the file exists but cannot be read, or is not a JSON object,
// it is logged and kept exactly as it is: the user may have a value there worth more than a fresh
// start, and writing over it would drop every key in it. The defaults then start empty, and any
// change is written to "UserDefaults.recovered.json" beside it instead; later runs read that file
// for as long as the main file stays unusable. Once the main file is readable again (mended or
// removed by the user) it is used again and the recovered file is left alone.
//
// One process owns the file: values another process writes to it while this one runs are replaced
// at the next change made here.
//
// Threads. Any thread may read and change values. Observers run on the main thread: at once when
// the change is made there, else through the main queue.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace foundation {

class UserDefaults {
public:
    // The folder name the application's files go under in the user's configuration folder.
    static constexpr const char* kApplicationFolderName = "Vorlen Davuve";
    static constexpr const char* kFileName = "UserDefaults.json";
    static constexpr const char* kRecoveredFileName = "UserDefaults.recovered.json";

    // The defaults of this application, made on first use from `standardFilePath()`.
    static UserDefaults& standard();
    // Where the standard defaults are kept, from the environment as it is now.
    static std::filesystem::path standardFilePath();

    // Defaults kept in `file` (read now; a missing file is an empty start).
    explicit UserDefaults(std::filesystem::path file);
    // Writes pending changes.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The file changes are written to: the main file, or the recovered file when the main file
    // could not be used.
    std::filesystem::path writeTarget() const;
    // Whether the main file existed but could not be read as a JSON object.
    bool mainFileWasUnusable() const;

    // Adds `defaults` (an object; anything else is ignored) to the registered defaults, replacing
    // registered values of the same keys.
    void registerDefaults(const Json& defaults);
    // Registers the object a JSON file holds (the application's default preferences resource).
    // A missing or unusable file registers nothing and answers false; only an unusable one is
    // logged.
    bool registerDefaultsFromFile(const std::filesystem::path& file);

    // The effective value: the set value, else the registered one; none when neither exists.
    std::optional<Json> objectForKey(const std::string& key) const;
    // True, a non-zero number, or a string whose first character after white space, a sign and
    // leading zeros is one of "YyTt1-9" ("YES", "true", "1"); else false.
    bool boolForKey(const std::string& key) const;
    // A number (truncated towards zero and clamped to the 64-bit range), true (1), or a string
    // that begins with an integer; else 0.
    int64_t integerForKey(const std::string& key) const;
    // A number, true (1), or a string that begins with a number; else 0.
    double doubleForKey(const std::string& key) const;
    // A string, or a number written out ("5", "0.5"); else none.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Json> arrayForKey(const std::string& key) const;
    std::optional<Json> dictionaryForKey(const std::string& key) const;

    // Sets the user's value. A null value removes it. Strings that are not valid UTF-8 are kept
    // with U+FFFD in place of the bad bytes, as they would read back from the file. A number that
    // is not finite cannot be stored in JSON: it is logged and ignored.
    void setObject(const std::string& key, Json value);
    void setBool(const std::string& key, bool value) { setObject(key, value); }
    void setInteger(const std::string& key, int64_t value) { setObject(key, value); }
    void setDouble(const std::string& key, double value) { setObject(key, value); }
    void setString(const std::string& key, const std::string& value) { setObject(key, value); }
    // Removes the user's value; the registered default, if any, answers again.
    void removeObject(const std::string& key);

    // Writes pending changes now. Answers false when a write failed (logged; the changes stay
    // pending and are tried again at the next change or call).
    bool synchronize();

    // Called with the key and its new effective value (null when none is left) whenever the
    // effective value of `key` changes, whether by a set, a removal or a registration. A change
    // that leaves the value as it was calls nobody.
    using Observer = std::function<void(const std::string& key, const Json& value)>;
    using ObserverToken = uint64_t;
    ObserverToken addObserver(const std::string& key, Observer observer);
    // Removing an observer that is already gone does nothing. An observer removed on the main
    // thread is not called afterwards.
    void removeObserver(ObserverToken token);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace foundation
