// Creating, completing and opening project folders; the format version and its upgrade.

#include "app/NRDocument.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <glib.h>

#include <cstdio>
#include <regex>
#include <set>

namespace app {

namespace fs = std::filesystem;
using foundation::FileManager;

namespace {

constexpr const char* kTouchIconSizes[] = { "76", "120", "152", "180", "192" };
constexpr const char* kSaveCopyWarning = "Updating Vorlen may affect your existing project. Please save a new copy so you can quickly revert to your existing version if needed.";

fs::path resourceFolder(const char* name) { return foundation::Bundle::main().resourcePath() / name; }

// The leading decimal number of the text after white space, as a version file is read: "2\n" is
// 2, "2beta" is 2, text without a leading number is 0.
long leadingInteger(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t\r\n\v\f");
    if (at == std::string::npos)
        return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-')
        negative = text[at++] == '-';
    long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Checked before multiplying: a value up to (LONG_MAX - 9) / 10 can take one more digit,
        // even a 9, without overflow. A longer number gives the end of the range instead.
        if (value > (LONG_MAX - 9) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

} // namespace

// Fills `path` as a project folder, for a new project or, when readFromURL() passes no content, to
// complete an existing one. Folder and template failures are only logged; the result tells whether
// the program text was written, and is true when there was none to write.
bool NRDocument::createProjectAtPath(const Path& path, const std::optional<std::string>& content)
{
    std::error_code error;
    const bool existed = fs::exists(path, error);
    if (!existed && !FileManager::createDirectory(path, true, error))
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "createProjectAtPath.error: %s", error.message().c_str());

    // Files already present are kept, so completing a project leaves the user's work as it is. The
    // template goes in before the program text, which then replaces any "app.coffee" that came
    // with it.
    copyFilesFrom(templatePath ? *templatePath : resourceFolder("VorlenTemplate"), path, true, false);

    bool written = true;
    if (content) {
        // Written whole or not at all: a crash or a full disk never leaves half a program.
        written = FileManager::writeFile(path / "app.coffee", *content, foundation::WriteMode::Atomic, error);
        if (written)
            m_programFile.noteWritten(*content);
        else
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "createProjectAtPath.error: %s", error.message().c_str());
    }
    if (!existed)
        addRandomTouchIconToProject(path);
    return written;
}

// Merges `source` into `destination`. With `replace` false only missing files are added; with true
// whatever stands in a file's way is removed first. An entry that fails to copy is logged and the
// rest goes on.
void NRDocument::copyFilesFrom(const Path& source, const Path& destination, bool recursive, bool replace)
{
    std::error_code error;
    if (!fs::exists(destination, error) && !FileManager::createDirectory(destination, false, error))
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", error.message().c_str());
    fs::directory_iterator entries(source, error);
    if (error) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", error.message().c_str());
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        const Path target = destination / entry.path().filename();
        // Folders are entered before the test for a taken name, so a folder present on both sides
        // is merged, not skipped or removed whole.
        if (recursive && entry.is_directory(error)) {
            copyFilesFrom(entry.path(), target, recursive, replace);
            continue;
        }
        // Looks at the link itself, so a symbolic link to nothing also counts as taken and is kept
        // unless `replace` is set.
        if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
            if (!replace)
                continue;
            fs::remove_all(target, error);
        }
        if (!FileManager::copyItem(entry.path(), target, error))
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", error.message().c_str());
    }
}

void NRDocument::addRandomTouchIconToProject(const Path& path)
{
    // The upper bound is excluded, so the variant is 1 to 4. It is drawn once for all sizes, so
    // that the icons belong together: variant 3 puts "76-3.png" at "icon-76.png" and "120-3.png"
    // at "icon-120.png".
    const std::string variant = std::to_string(g_random_int_range(1, 5));
    const Path images = path / "vorlen" / "images";
    std::error_code error;
    FileManager::createDirectory(images, true, error);
    for (const char* size : kTouchIconSizes) {
        const Path icon = resourceFolder("VorlenTemplateTouchIcons") / (std::string(size) + "-" + variant + ".png");
        const Path target = images / ("icon-" + std::string(size) + ".png");
        fs::remove(target, error);
        if (!FileManager::copyItem(icon, target, error))
            foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", error.message().c_str());
    }
}

// Loads a project folder into this document. It fails only when the path is no project folder,
// before anything is changed; a copy that fails on the way does not stop the opening. Leftover
// temporary files go first, then missing files are filled in, and only then are the program and
// the configuration read.
bool NRDocument::readFromURL(const Path& given)
{
    // "Demo.vorlen/" names the same folder as "Demo.vorlen"; only the second has the name the
    // document is shown and saved under.
    Path path = given.lexically_normal();
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    std::error_code error;
    if (!isProjectFolder(path))
        return false;
    m_fileURL = path;

    removeAbandonedTemporaryFiles(path);
    const Path program = path / "app.coffee";
    // Only a program that is not there at all gets the snippet: a link to nothing is the user's.
    if (fs::symlink_status(program, error).type() == fs::file_type::not_found) {
        // Copied before createProjectAtPath() runs: that call keeps names already present, so the
        // snippet wins over an "app.coffee" from the template.
        if (std::optional<Path> snippet = foundation::Bundle::main().pathForResource("AppCoffeeNonExisting", "coffee", "Snippets"))
            FileManager::copyItem(*snippet, program, error);
    }
    createProjectAtPath(path, std::nullopt);

    const std::string text = m_programFile.read(program);
    // NRDocumentController reads a project before its window exists; without an editor the text
    // waits in m_contentToLoad.
    if (codeEditViewController)
        codeEditViewController->setContent(foundation::fromUtf8(text));
    else
        m_contentToLoad = foundation::fromUtf8(text);
    noteProgramTextSaved();

    if (window)
        window->setRepresentedPath(path);
    loadConfig();
    if (vorlenViewController)
        vorlenViewController->reload();
    updateServerMount();
    // Started after the copying above, so that those writes are not taken for changes by another
    // program.
    setupFileListener();
    return true;
}

// The extension must match exactly, case included, and a folder named just ".vorlen" is refused
// because such a name has no extension. A symbolic link to a folder passes, as is_directory()
// follows it.
bool NRDocument::isProjectFolder(const Path& given)
{
    Path path = given.lexically_normal();
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    std::error_code error;
    return path.extension() == ".vorlen" && fs::is_directory(path, error);
}

// Decides what removeAbandonedTemporaryFiles() may delete. A name in the present shape is enough;
// one in the older shape must also stand for a listed file or a "backup-" program, so that a
// user's file that merely looks alike is kept.
bool NRDocument::isAtomicWriteTemporary(const Path& entry)
{
    const std::string name = entry.filename().string();
    if (FileManager::atomicWriteTarget(name))
        return true;
    // The older shape is trusted only for the files the document writes atomically.
    const std::optional<std::string> target = FileManager::legacyAtomicWriteTarget(name);
    if (!target)
        return false;
    static const std::set<std::string> writtenAtomically { "app.coffee", "config.json", "version", "vorlen.js", "vorlen.js.map", ".vorlen.modules.js.hash" };
    const bool backup = target->starts_with("backup-") && target->ends_with(".coffee");
    return writtenAtomically.contains(*target) || backup;
}

// Looks in the folders the document writes atomically into; a file of a writer that is still
// running (another window saving the same project) is kept.
void NRDocument::removeAbandonedTemporaryFiles(const Path& project)
{
    for (const Path& folder : { project, project / "vorlen", project / "vorlen" / "backups" }) {
        // With an error code given, a folder that does not exist yields an empty loop instead of
        // an exception.
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            if (isAtomicWriteTemporary(entry.path()) && FileManager::removeAbandonedTemporaryFile(entry.path()))
                foundation::logMessage(kDocumentLogDomain, foundation::LogLevelMessage, "Removed the unfinished write %s", entry.path().c_str());
    }
}

// Answers -1 when the version file cannot be read and 0 when it has no leading number.
// checkDocumentVersion() finds both older than any current version from 1 up.
long NRDocument::documentVersion() const
{
    std::optional<std::string> text = FileManager::readFile(documentVersionInfoPath());
    return text ? leadingInteger(*text) : -1;
}

void NRDocument::writeDocumentVersion()
{
    std::error_code error;
    if (!FileManager::writeFile(documentVersionInfoPath(), std::to_string(documentCurrentVersion()), foundation::WriteMode::Atomic, error))
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "writeDocumentVersion error: %s", error.message().c_str());
}

void NRDocument::checkDocumentVersion()
{
    if (isSaved() && documentVersion() < documentCurrentVersion())
        presentDocumentVersionUpgrade();
}

void NRDocument::presentDocumentVersionUpgrade()
{
    AlertContent alert;
    alert.style = AlertContent::Style::Warning;
    alert.buttons = { "Update", "Cancel" };
    alert.message = "Update Document";
    alert.informativeText = "Update Vorlen for Vorlen Davuve to work properly.";
    if (documentVersion() == 1) {
        alert.message = "Update Vorlen";
        alert.informativeText = "The latest version includes new previewing devices. Device switching is disabled for older versions.";
        if (window)
            window->setHandsEnabled(true);
    }
    if (!window)
        return;
    std::weak_ptr<NRDocument*> alive = m_lifetime;
    // Button 0 is "Update", the first title in `buttons`. The flag is set before the save starts,
    // because proposedSaveName() and the two panel methods below depend on it.
    window->presentSheet(alert, [alive](int button) {
        auto document = alive.lock();
        if (!document || button != 0)
            return;
        (*document)->m_updatingFramework = true;
        (*document)->upgradeDocument();
    });
}

void NRDocument::upgradeDocument()
{
    std::weak_ptr<NRDocument*> alive = m_lifetime;
    // Read before the save, which writes the current version; the failure branch needs the old
    // number.
    const long previousVersion = documentVersion();
    saveDocumentWithSheet(true, [alive, previousVersion](bool saved) {
        auto document = alive.lock();
        if (!document || !saved)
            return;
        NRDocument& self = **document;
        self.m_updatingFramework = false;
        if (!self.replaceVorlenFolder(self.projectPath())) {
            // The save wrote the current version; the copy still holds the old runtime, so it
            // keeps its old version and the upgrade is offered again at the next open.
            std::error_code error;
            // A version of -1 stood for no readable file, so the new one is removed; otherwise the
            // old number is written back.
            if (previousVersion < 0)
                fs::remove(self.documentVersionInfoPath(), error);
            else
                FileManager::writeFile(self.documentVersionInfoPath(), std::to_string(previousVersion), foundation::WriteMode::Atomic, error);
            return;
        }
        if (self.vorlenViewController && self.vorlenViewController->deviceCanBeMappedToNewDevice(self.m_config.deviceType()))
            self.vorlenViewController->updateDevice();
        // Only a stored integer of -90 is turned into 90; other values stay as they are.
        if (const foundation::Json* orientation = self.m_config.value(DeviceOrientation); orientation && orientation->is_number_integer() && *orientation == -90) {
            self.m_config.setValue(DeviceOrientation, 90);
            self.saveConfig();
        }
        self.writeDocumentVersion();
    });
}

// Puts the template's "vorlen" folder in place of the project's. The new folder is copied in
// beside the old one first, so that a failed copy leaves the old folder as it was.
bool NRDocument::replaceVorlenFolder(const Path& project)
{
    const Path current = project / "vorlen";
    const Path incoming = project / ".vorlen.upgrade";
    std::error_code error;
    fs::remove_all(incoming, error);
    if (!FileManager::copyItem(resourceFolder("VorlenTemplate") / "vorlen", incoming, error)) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Upgrade error: %s", error.message().c_str());
        fs::remove_all(incoming, error);
        return false;
    }
    std::string trashError;
    if (fs::exists(current, error) && !FileManager::trashItem(current, trashError)) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Upgrade error: %s", trashError.c_str());
        fs::remove_all(incoming, error);
        return false;
    }
    // Both names lie in the project folder, so this moves the finished copy into place without
    // copying its contents again.
    fs::rename(incoming, current, error);
    if (error) {
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "Upgrade error: %s", error.message().c_str());
        return false;
    }
    return true;
}

// During an upgrade "Demo.vorlen" proposes "Demo-update", "Demo-update.vorlen" proposes
// "Demo-update2" and "Demo-update9.vorlen" proposes "Demo-update10".
std::string NRDocument::proposedSaveName() const
{
    if (!m_updatingFramework || !m_fileURL)
        return displayName();
    std::string name = m_fileURL->filename().replace_extension().string();
    static const std::regex suffix("-update([0-9]*)$");
    std::smatch match;
    if (!std::regex_search(name, match, suffix))
        return name + "-update";
    // The number is counted up as text, so that no count of digits can overflow.
    std::string number = match[1].length() > 0 ? match[1].str() : "1";
    // Drops leading zeros but keeps at least one digit: "007" becomes "7". For "000" the search
    // finds nothing, the minimum picks size() - 1, and "0" is left.
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
    size_t digit = number.size();
    // Carries from the right: "199" becomes "100" with `digit` at 1, and raising the first digit
    // gives "200". In "99" each digit is a 9, so `digit` reaches 0 and a 1 put in front gives
    // "100".
    while (digit > 0 && number[digit - 1] == '9')
        number[--digit] = '0';
    if (digit == 0)
        number.insert(number.begin(), '1');
    else
        ++number[digit - 1];
    return name.substr(0, static_cast<size_t>(match.position(0))) + "-update" + number;
}

// During an upgrade the project's own folder cannot be picked for its copy. equivalent() compares
// the items themselves, so another spelling or a link is recognised too; when it fails it gives
// false and the entry stays enabled.
bool NRDocument::panelShouldEnableURL(const Path& url)
{
    if (!m_updatingFramework || !m_fileURL)
        return true;
    std::error_code error;
    return !fs::equivalent(url, *m_fileURL, error);
}

// During an upgrade, turns down the project's own name in its own folder, where the copy would
// land on the original: for "Demo.vorlen" both "Demo" and "Demo.vorlen" give no value, and the
// panel shows the reason. Other names, and other folders, pass unchanged.
std::optional<std::string> NRDocument::panelUserEnteredFilename(const Path& directory, const std::string& filename, bool confirmed)
{
    if (!m_updatingFramework || !m_fileURL)
        return filename;
    std::error_code error;
    const bool sameFolder = fs::equivalent(directory, m_fileURL->parent_path(), error);
    const std::string projectName = m_fileURL->filename().string();
    const bool sameName = filename == projectName || filename == m_fileURL->filename().replace_extension().string();
    if (!sameFolder || !sameName)
        return filename;
    if (window)
        window->showSavePanelAccessoryText(kSaveCopyWarning);
    return std::nullopt;
}

} // namespace app
