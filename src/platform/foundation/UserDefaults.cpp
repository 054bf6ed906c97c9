/*
 * Keeps preferences as a JSON object in memory, backed by a file, over a second layer of
 * registered defaults that is not saved. Reads look in the stored values first, then in the
 * defaults, and convert what they find to the type asked for. A change is made under the state's
 * mutex, marks the state dirty and queues one write on the main queue; once the mutex is released,
 * observers of keys whose effective value changed are told on the main thread. If the main file
 * exists but cannot be used, changes go to a recovery file beside it.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UString.h"

#include <glib.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace foundation {

namespace {

// The message is passed as an argument, not as the format, because paths and keys in it may
// contain a percent sign.
void logProblem(const std::string& message) { logMessage("UserDefaults", LogLevelWarning, "%s", message.c_str()); }

std::string_view skipWhitespace(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    return text;
}

// The number a string begins with, read without the C locale's decimal separator getting in the way.
template<typename Number>
Number leadingNumber(std::string_view text)
{
    text = skipWhitespace(text);
    // `from_chars` accepts neither leading white space nor a plus sign, so both are removed first:
    // " +12px" gives 12.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Stays zero when the text does not begin with a number or the number is out of range, since
    // `from_chars` then leaves it untouched.
    Number value {};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

int64_t clampedInteger(double value)
{
    // Converting a double outside the range of int64_t is undefined; clamp first.
    constexpr double limit = 9223372036854775807.0; // rounds to 2^63
    // The limit itself is 2^63, one more than the largest int64_t, so equality must clamp too.
    if (value >= limit)
        return std::numeric_limits<int64_t>::max();
    if (value <= -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// The value as it reads back from the file: strings and keys that are not UTF-8 get U+FFFD.
Json withValidUtf8(Json value)
{
    // The dump serves only as a check: it throws when a string or key is not UTF-8, and only then
    // is the value rebuilt from its repaired text.
    try {
        (void)value.dump();
        return value;
    } catch (const Json::type_error&) {
        return Json::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

// Repairs a key the same way stored keys are repaired, so that a lookup with an ill-formed key
// still finds what was stored under it.
std::string validKey(const std::string& key)
{
    try {
        (void)Json(key).dump();
        return key;
    } catch (const Json::type_error&) {
        return toUtf8(fromUtf8(key));
    }
}

// Has three outcomes: an object; nothing with `missing` set, where `problem` is left alone; or
// nothing with `problem` saying why the file cannot be used.
std::optional<Json> readObject(const std::filesystem::path& file, std::string& problem, bool& missing)
{
    std::error_code error;
    std::optional<std::string> text = FileManager::readFile(file, error);
    missing = false;
    if (!text) {
        if (error == std::errc::no_such_file_or_directory) {
            missing = true;
            return std::nullopt;
        }
        problem = error.message();
        return std::nullopt;
    }
    std::optional<Json> value = parseJson(*text);
    // Well-formed JSON of another kind, such as [1, 2], is refused as well, because the callers
    // look values up by key.
    if (!value || !value->is_object()) {
        problem = value ? "not a JSON object" : "not JSON";
        return std::nullopt;
    }
    return value;
}

} // namespace

// Held by a shared pointer so that tasks on the main queue can refer to it weakly and do nothing
// once it is gone.
struct UserDefaults::State : std::enable_shared_from_this<State> {
    struct Registration {
        std::string key;
        std::shared_ptr<Observer> observer;
    };

    mutable std::mutex mutex;
    std::filesystem::path mainFile;
    std::filesystem::path target; // empty: nowhere safe to write
    bool mainFileUnusable = false;
    // Only `values` is written to the file; `registered` answers for keys that have no stored
    // value.
    Json values = Json::object();
    Json registered = Json::object();
    // True while `values` holds changes that have not reached the file.
    bool dirty = false;
    bool writeScheduled = false;
    // Ordered by token, and tokens only grow, so observers of a key are called in the order they
    // were added.
    std::map<ObserverToken, Registration> observers;
    ObserverToken nextToken = 1;

    // Callers hold `mutex`.
    std::optional<Json> effectiveValue(const std::string& key) const
    {
        // A stored value hides the registered one. The result is a copy, so it stays usable after
        // the mutex is released.
        if (const Json* value = member(values, key))
            return *value;
        if (const Json* value = member(registered, key))
            return *value;
        return std::nullopt;
    }

    // Runs from the constructor, before the state is shared, and so takes no lock. It also decides
    // where later writes go.
    void load()
    {
        std::string problem;
        bool missing = false;
        target = mainFile;
        if (std::optional<Json> object = readObject(mainFile, problem, missing)) {
            values = std::move(*object);
            return;
        }
        // A missing main file is normal: the values stay empty and the first write creates it.
        if (missing)
            return;
        // From here on the main file is not written, so whatever it holds is preserved.
        mainFileUnusable = true;
        target = mainFile.parent_path() / kRecoveredFileName;
        logProblem(mainFile.string() + " cannot be used (" + problem + "); it is kept as it is and changes go to " + target.string());
        std::string recoveredProblem;
        // Changes saved to the recovery file by an earlier run are picked up again. If that file
        // does not exist yet, it remains the target and starts empty.
        if (std::optional<Json> object = readObject(target, recoveredProblem, missing)) {
            values = std::move(*object);
        } else if (!missing) {
            logProblem(target.string() + " cannot be used either (" + recoveredProblem + "); changes will not be saved");
            // An empty target makes each later write of pending changes fail, which protects both
            // files.
            target.clear();
        }
    }

    // Callers hold `mutex`.
    bool writeLocked()
    {
        // Having nothing to write counts as success, even when there is no target.
        if (!dirty)
            return true;
        if (target.empty())
            return false;
        std::error_code error;
        // The folder may not exist before the first write, so it is created along with its
        // parents.
        if (!FileManager::createDirectory(target.parent_path(), true, error)
            || !FileManager::writeFile(target, values.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", WriteMode::Atomic, error)) {
            logProblem("could not write " + target.string() + ": " + error.message());
            // The state stays dirty, so a later change or `synchronize` tries again.
            return false;
        }
        dirty = false;
        return true;
    }

    // Callers hold `mutex`.
    void scheduleWriteLocked()
    {
        // Set even when a write is already queued, because that write takes the values as they are
        // when it runs. Several changes in a row thus cost one write.
        dirty = true;
        if (writeScheduled)
            return;
        writeScheduled = true;
        dispatch::mainQueue().async([weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->mutex);
                // Cleared before writing so that the next change queues a new task, even if this
                // write fails.
                self->writeScheduled = false;
                self->writeLocked();
            }
        });
    }

    void notifyOnMainThread(const std::string& key, const Json& value)
    {
        // Only tokens are collected here; an observer added during delivery is not told of this
        // change.
        std::vector<ObserverToken> tokens;
        {
            std::lock_guard lock(mutex);
            for (const auto& [token, registration] : observers)
                if (registration.key == key)
                    tokens.push_back(token);
        }
        for (ObserverToken token : tokens) {
            std::shared_ptr<Observer> observer;
            {
                // An observer may remove others (or itself) while the change is delivered.
                std::lock_guard lock(mutex);
                auto found = observers.find(token);
                if (found == observers.end())
                    continue;
                // Sharing ownership keeps the function alive if it removes itself while running.
                // It is called without the mutex, which is not recursive, so it may read or change
                // preferences.
                observer = found->second.observer;
            }
            (*observer)(key, value);
        }
    }

    void notify(std::vector<std::pair<std::string, Json>> changes)
    {
        if (changes.empty())
            return;
        // On the main thread observers have run by the time the changing call returns; from other
        // threads they run later.
        if (dispatch::isMainThread()) {
            for (const auto& [key, value] : changes)
                notifyOnMainThread(key, value);
            return;
        }
        // The queued task carries the values as they were at the change, so a later change may
        // already have replaced them.
        dispatch::mainQueue().async([weak = weak_from_this(), changes = std::move(changes)] {
            if (auto self = weak.lock())
                for (const auto& [key, value] : changes)
                    self->notifyOnMainThread(key, value);
        });
    }

    // Applies `change` to the state under the lock and tells the observers of every key whose
    // effective value it changed.
    template<typename Change>
    void changeKeys(const std::vector<std::string>& keys, Change&& change)
    {
        std::vector<std::pair<std::string, Json>> changes;
        {
            // One lock covers both snapshots and the change, so no other thread's change can be
            // mistaken for this one.
            std::lock_guard lock(mutex);
            std::vector<std::optional<Json>> before;
            for (const std::string& key : keys)
                before.push_back(effectiveValue(key));
            change();
            for (size_t i = 0; i < keys.size(); ++i) {
                std::optional<Json> after = effectiveValue(keys[i]);
                // Effective values are compared, not stored ones: storing 12 over a registered 12
                // is saved but announces nothing. A key left with no value at all is announced as
                // null.
                if (after != before[i])
                    changes.emplace_back(keys[i], after.value_or(Json()));
            }
        }
        // Must come after the lock's scope ends, since delivery takes the same mutex.
        notify(std::move(changes));
    }
};

UserDefaults& UserDefaults::standard()
{
    // Made on first use; its destructor writes pending changes when the program exits normally.
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

std::filesystem::path UserDefaults::standardFilePath()
{
    std::filesystem::path configHome;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG convention requires; HOME is tried next,
    // then the home folder GLib finds.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        configHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        configHome = std::filesystem::path(home) / ".config";
    else
        configHome = std::filesystem::path(g_get_home_dir()) / ".config";
    return configHome / kApplicationFolderName / kFileName;
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : m_state(std::make_shared<State>())
{
    m_state->mainFile = std::move(file);
    m_state->load();
}

// A queued write does nothing once the state is gone, so pending changes are written here.
UserDefaults::~UserDefaults() { synchronize(); }

std::filesystem::path UserDefaults::writeTarget() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->target;
}

bool UserDefaults::mainFileWasUnusable() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->mainFileUnusable;
}

void UserDefaults::registerDefaults(const Json& defaults)
{
    if (!defaults.is_object())
        return;
    Json valid = withValidUtf8(defaults);
    std::vector<std::string> keys;
    for (const auto& [key, value] : valid.items())
        keys.push_back(key);
    // Merges into the earlier defaults: keys not named now keep theirs. No write is scheduled,
    // since defaults are not part of the file.
    m_state->changeKeys(keys, [&] {
        for (const auto& [key, value] : valid.items())
            m_state->registered[key] = value;
    });
}

bool UserDefaults::registerDefaultsFromFile(const std::filesystem::path& file)
{
    std::string problem;
    bool missing = false;
    std::optional<Json> object = readObject(file, problem, missing);
    if (!object) {
        // A missing file is reported only by the false result; an unusable one is logged too.
        if (!missing)
            logProblem("default preferences " + file.string() + " cannot be used (" + problem + ")");
        return false;
    }
    registerDefaults(*object);
    return true;
}

std::optional<Json> UserDefaults::objectForKey(const std::string& key) const
{
    // Done before locking, as it needs nothing from the state.
    std::string validatedKey = validKey(key);
    std::lock_guard lock(m_state->mutex);
    return m_state->effectiveValue(validatedKey);
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    std::optional<Json> value = objectForKey(key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0;
    if (!value->is_string())
        return false;
    std::string_view text = skipWhitespace(value->get_ref<const std::string&>());
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // Dropping zeros leaves the first telling character: "-007" becomes "7" and is true, "0"
    // becomes empty and is false, and "0.5" becomes ".5" and is false, although the number 0.5 is
    // true.
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    return !text.empty() && std::string_view("YyTt123456789").find(text.front()) != std::string_view::npos;
}

int64_t UserDefaults::integerForKey(const std::string& key) const
{
    std::optional<Json> value = objectForKey(key);
    if (!value)
        return 0;
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    // Tested before the signed case, because the library counts unsigned numbers as integers too
    // and a large one would turn negative there.
    if (value->is_number_unsigned()) {
        uint64_t number = value->get<uint64_t>();
        return number > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(number);
    }
    if (value->is_number_integer())
        return value->get<int64_t>();
    // The fraction is dropped toward zero, so 2.9 gives 2 and -2.9 gives -2.
    if (value->is_number_float())
        return clampedInteger(value->get<double>());
    // Read as a double so that "3.7" gives 3 and "1e3" gives 1000; whole numbers beyond 2^53 may
    // lose their last digits.
    if (value->is_string())
        return clampedInteger(leadingNumber<double>(value->get_ref<const std::string&>()));
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    std::optional<Json> value = objectForKey(key);
    if (!value)
        return 0;
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_number())
        return value->get<double>();
    if (value->is_string())
        return leadingNumber<double>(value->get_ref<const std::string&>());
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    std::optional<Json> value = objectForKey(key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    // Numbers come back as their JSON text, so 12 gives "12"; booleans, arrays and objects give
    // nothing.
    if (value->is_number())
        return value->dump();
    return std::nullopt;
}

std::optional<Json> UserDefaults::arrayForKey(const std::string& key) const
{
    std::optional<Json> value = objectForKey(key);
    return value && value->is_array() ? value : std::nullopt;
}

std::optional<Json> UserDefaults::dictionaryForKey(const std::string& key) const
{
    std::optional<Json> value = objectForKey(key);
    return value && value->is_object() ? value : std::nullopt;
}

void UserDefaults::setObject(const std::string& key, Json value)
{
    if (value.is_null()) {
        removeObject(key);
        return;
    }
    // JSON has no form for infinity or NaN; the dump would write null, so the earlier value is
    // kept instead.
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        logProblem("a value for \"" + key + "\" that is not a finite number cannot be stored; it is ignored");
        return;
    }
    std::string validatedKey = validKey(key);
    Json validated = withValidUtf8(std::move(value));
    m_state->changeKeys({ validatedKey }, [&] {
        // An absent key gets a null slot here. Null was turned away above, so the slot never
        // equals the new value and is always filled.
        Json& slot = m_state->values[validatedKey];
        if (slot == validated)
            return;
        // The move is possible because `changeKeys` runs this step once, and it runs it with the
        // mutex held, as `scheduleWriteLocked` needs.
        slot = std::move(validated);
        m_state->scheduleWriteLocked();
    });
}

void UserDefaults::removeObject(const std::string& key)
{
    std::string validatedKey = validKey(key);
    m_state->changeKeys({ validatedKey }, [&] {
        // Removing a key that has no stored value schedules no write. Otherwise the registered
        // default, if there is one, shows through again and is what observers receive.
        if (m_state->values.erase(validatedKey) > 0)
            m_state->scheduleWriteLocked();
    });
}

// Writes at once on the calling thread; a write still queued then finds nothing dirty and does
// nothing, unless more has changed.
bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->writeLocked();
}

UserDefaults::ObserverToken UserDefaults::addObserver(const std::string& key, Observer observer)
{
    std::lock_guard lock(m_state->mutex);
    // Tokens start at 1 and are not reused, so an old token cannot remove a newer observer.
    ObserverToken token = m_state->nextToken++;
    m_state->observers.emplace(token, State::Registration { key, std::make_shared<Observer>(std::move(observer)) });
    return token;
}

void UserDefaults::removeObserver(ObserverToken token)
{
    std::lock_guard lock(m_state->mutex);
    // An unknown token removes nothing. A call already under way on another thread may still
    // finish after this returns.
    m_state->observers.erase(token);
}

} // namespace foundation
