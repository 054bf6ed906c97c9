// Opening a project folder, and the project's format version with its upgrade.

#include "app/document/NRDocument.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <glib.h>

#include <cstdio>
#include <regex>

namespace app {

namespace fs = std::filesystem;
using foundation::FileManager;

namespace {

constexpr const char* kSaveCopyWarning = "Updating Vorlen may affect your existing project. Please save a new copy so you can quickly revert to your existing version if needed.";

// The leading decimal number of the text after white space, as a version file is read: "2\n" is
// 2, "2beta" is 2, text without a leading number is 0.
long leadingInteger(const std::string& text)
{
    // For " -3x" this skips the blank, the sign branch steps over the minus, and the loop stops at
    // "x", giving -3.
    size_t at = text.find_first_not_of(" \t\r\n\v\f");
    if (at == std::string::npos)
        return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-')
        negative = text[at++] == '-';
    long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Checked before the multiplication, so that value * 10 + 9 still fits. A number too long
        // for that is clamped to the end of the range instead of overflowing.
        if (value > (LONG_MAX - 9) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

} // namespace

bool NRDocument::createProjectAtPath(const Path& path, const std::optional<std::string>& content)
{
    const bool written = ProjectFolder::create(path, templatePath ? *templatePath : ProjectFolder::builtInTemplate(), content);
    // Content is recorded as written only after the write succeeded. A call without content, as
    // when a project is opened, leaves the record alone.
    if (written && content)
        m_programFile.noteWritten(*content);
    return written;
}

bool NRDocument::readFromURL(const Path& given)
{
    const Path path = ProjectFolder::normalized(given);
    std::error_code error;
    if (!isProjectFolder(path))
        return false;
    // Set only after the folder has been accepted, so a rejected path leaves the document as it
    // was.
    m_savedProjectFolder = path;

    removeAbandonedTemporaryFiles(path);
    const Path program = path / "app.coffee";
    // Only a program that is not there at all gets the snippet: a link to nothing is the user's.
    if (fs::symlink_status(program, error).type() == fs::file_type::not_found) {
        if (std::optional<Path> snippet = foundation::Bundle::main().pathForResource("AppCoffeeNonExisting", "coffee", "Snippets"))
            FileManager::copyItem(*snippet, program, error);
    }
    // Runs after the snippet has been put in place and passes no content, as opening a project has
    // no editor text to write.
    createProjectAtPath(path, std::nullopt);

    const std::string text = m_programFile.read(program);
    // A project can be read before its editor exists; the text then waits in m_contentToLoad.
    if (codeEditViewController)
        codeEditViewController->setContent(foundation::fromUtf8(text));
    else
        m_contentToLoad = foundation::fromUtf8(text);
    // Follows the handing over of the text, so that what was just read counts as the saved state.
    noteProgramTextSaved();

    if (window)
        window->setRepresentedPath(path);
    loadConfig();
    if (vorlenViewController)
        vorlenViewController->reload();
    updateServerMount();
    // Starts after the initial read, so watching begins with the program already loaded.
    setupFileListener();
    return true;
}

// An unreadable or missing version file gives -1, while a file without a leading number gives 0.
// upgradeDocument relies on the difference when it puts the old state back.
long NRDocument::documentVersion() const
{
    std::optional<std::string> text = FileManager::readFile(documentVersionInfoPath());
    return text ? leadingInteger(*text) : -1;
}

// A failed write is logged and not reported to the caller, so a save carries on without it.
void NRDocument::writeDocumentVersion()
{
    std::error_code error;
    if (!FileManager::writeFile(documentVersionInfoPath(), std::to_string(documentCurrentVersion()), foundation::WriteMode::Atomic, error))
        foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "writeDocumentVersion error: %s", error.message().c_str());
}

// An untitled project is not asked about, and neither is one whose version is equal to or newer
// than the current one.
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
    foundation::ObjectHandle<NRDocument> alive = m_lifetime.handle(this);
    // Button 0 is "Update", the first entry of the alert's buttons. The handle covers a document
    // that is closed while the sheet is up.
    window->presentSheet(alert, [alive](int button) {
        auto document = alive.lock();
        if (!document || button != 0)
            return;
        // Must be set before the save starts: the proposed name, the panel's prompt and the checks
        // on the chosen place all read it.
        document->m_updatingFramework = true;
        document->upgradeDocument();
    });
}

void NRDocument::upgradeDocument()
{
    foundation::ObjectHandle<NRDocument> alive = m_lifetime.handle(this);
    // Read before the save, because saving writes the current version and moves projectPath() to
    // the copy.
    const long previousVersion = documentVersion();
    // The panel is forced even for a saved project, so that the upgrade works on a copy. The
    // runtime folder is replaced only once that copy has been saved.
    saveDocumentWithSheet(true, [alive, previousVersion](bool saved) {
        auto document = alive.lock();
        if (!document || !saved)
            return;
        NRDocument& self = *document;
        self.m_updatingFramework = false;
        if (!ProjectFolder::replaceVorlenFolder(self.projectPath())) {
            // The save wrote the current version; the copy still holds the old runtime, so it
            // keeps its old version and the upgrade is offered again at the next open.
            std::error_code error;
            // A negative version means there was no readable version file, so removing the new one
            // brings that state back.
            if (previousVersion < 0)
                fs::remove(self.documentVersionInfoPath(), error);
            else
                FileManager::writeFile(self.documentVersionInfoPath(), std::to_string(previousVersion), foundation::WriteMode::Atomic, error);
            return;
        }
        if (self.vorlenViewController && self.vorlenViewController->deviceCanBeMappedToNewDevice(self.m_config.deviceType()))
            self.vorlenViewController->updateDevice();
        // An orientation stored as the integer -90 is turned into 90 and saved; other values stay
        // as they are.
        if (const foundation::Json* orientation = self.m_config.value(DeviceOrientation); orientation && orientation->is_number_integer() && *orientation == -90) {
            self.m_config.setValue(DeviceOrientation, 90);
            self.saveConfig();
        }
        self.writeDocumentVersion();
    });
}

// During an upgrade the name is derived from the old folder: "Demo.vorlen" gives "Demo-update",
// "Demo-update" gives "Demo-update2", and "Demo-update9" gives "Demo-update10".
std::string NRDocument::proposedSaveName() const
{
    if (!m_updatingFramework || !m_savedProjectFolder)
        return displayName();
    std::string name = m_savedProjectFolder->filename().replace_extension().string();
    static const std::regex suffix("-update([0-9]*)$");
    std::smatch match;
    if (!std::regex_search(name, match, suffix))
        return name + "-update";
    // The number is counted up as text, so that no count of digits can overflow.
    std::string number = match[1].length() > 0 ? match[1].str() : "1";
    // Leading zeros are dropped but one digit is kept: "09" becomes "9" and "000" becomes "0".
    // Without the min, an all-zero number would be erased whole.
    number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
    // Adds one from the right: in "199" both nines turn to 0 and the 1 becomes 2, giving "200". If
    // all digits were nines, digit reaches 0 and a 1 is put in front, so "99" gives "100".
    size_t digit = number.size();
    while (digit > 0 && number[digit - 1] == '9')
        number[--digit] = '0';
    if (digit == 0)
        number.insert(number.begin(), '1');
    else
        ++number[digit - 1];
    return name.substr(0, static_cast<size_t>(match.position(0))) + "-update" + number;
}

// While upgrading, the project's own folder cannot be picked. The comparison is by file identity
// and not by spelling, so a link to the folder is caught too; a path that cannot be compared stays
// enabled.
bool NRDocument::panelShouldEnableURL(const Path& url)
{
    if (!m_updatingFramework || !m_savedProjectFolder)
        return true;
    std::error_code error;
    return !fs::equivalent(url, *m_savedProjectFolder, error);
}

std::optional<std::string> NRDocument::panelUserEnteredFilename(const Path& directory, const std::string& filename, bool confirmed)
{
    if (!m_updatingFramework || !m_savedProjectFolder)
        return filename;
    std::error_code error;
    const bool sameFolder = fs::equivalent(directory, m_savedProjectFolder->parent_path(), error);
    const std::string projectName = m_savedProjectFolder->filename().string();
    // The name may be typed with or without its extension, so for "Demo.vorlen" both "Demo.vorlen"
    // and "Demo" count as the old project.
    const bool sameName = filename == projectName || filename == m_savedProjectFolder->filename().replace_extension().string();
    if (!sameFolder || !sameName)
        return filename;
    if (window)
        window->showSavePanelAccessoryText(kSaveCopyWarning);
    // No name is returned for the old project's own place, and the warning text tells the user
    // why.
    return std::nullopt;
}

} // namespace app
