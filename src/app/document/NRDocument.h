#pragma once
// The project document: one open ".vorlen" folder. This is the part of the document that owns the
// user's files: creating and completing the folder from the template, opening, the settings file,
// saving (with and without the save panel), watching for changes made by other programs, backups,
// the format version with its upgrade, and the runtime-library update. The window, its panes and
// its panels reach it through the interfaces in project/DocumentPanes.h, ProjectServer.h,
// DocumentWindowServices.h and DocumentAnalytics.h.

#include "app/document/Backups.h"
#include "app/document/DocumentAnalytics.h"
#include "app/document/DocumentEditedState.h"
#include "app/document/DocumentLog.h"
#include "app/document/DocumentSaving.h"
#include "project/DocumentPanes.h"
#include "app/document/DocumentWindowServices.h"
#include "app/document/KeptBackup.h"
#include "app/document/LibraryUpdate.h"
#include "app/document/ProgramFile.h"
#include "app/document/ProgramFileWatcher.h"
#include "app/document/ProjectFolder.h"
#include "app/document/ProjectServer.h"
#include "app/document/ServerMount.h"
#include "project/ProjectSettings.h"

#include "platform/dispatch/Timer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Lifetime.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace app {

class NRDocument : public SavePanelDelegate, private DocumentSaving::Document {
public:
    using Path = std::filesystem::path;

    static constexpr long documentCurrentVersion() { return 2; }
    static constexpr std::chrono::seconds kBackupInterval { 60 };
    static constexpr int kBackupsKept = Backups::kKept;

    // The defaults and the live settings.
    NRDocument();
    ~NRDocument() override;

    NRDocument(const NRDocument&) = delete;
    NRDocument& operator=(const NRDocument&) = delete;

    // --- Collaborators, given by the window (or a test) before `setupProject` or `readFromURL`.
    std::shared_ptr<DocumentEditorPane> codeEditViewController;
    std::shared_ptr<DocumentPreviewPane> vorlenViewController;
    std::shared_ptr<ProjectServer> server;
    std::shared_ptr<DocumentWindowServices> window;
    std::shared_ptr<DocumentAnalytics> analytics;
    // Where the document remembers which kept backups it has told of; with none it remembers
    // nothing and tells of a kept backup at every open.
    foundation::UserDefaults* userDefaults = nullptr;
    // The compile pipeline of the project's program: the editor pane's, which owns it. The one
    // way the preview and the other panes reach it; none before the window has given the
    // document its editor pane.
    std::shared_ptr<engine::CodeTranspiler> transpiler() const
    {
        return codeEditViewController ? codeEditViewController->transpiler() : nullptr;
    }
    // Reads "app.coffee" of the project. Tests put a failing reader here to stand for a file that
    // cannot be read (permissions, an I/O error).
    ProgramFile::Reader programFileReader = [](const std::filesystem::path& path, std::error_code& error) {
        return foundation::FileManager::readFile(path, error);
    };

    // --- Identity.
    // The saved project folder; none while untitled.
    const std::optional<Path>& savedProjectFolder() const { return m_savedProjectFolder; }
    bool isSaved() const { return m_savedProjectFolder.has_value(); }
    // The saved folder, else the untitled project's temporary folder.
    Path projectPath() const { return m_savedProjectFolder ? *m_savedProjectFolder : m_temporaryPath; }
    const Path& temporaryPath() const { return m_temporaryPath; }
    // Removes the untitled project's temporary folders (the two made above the project, which
    // hold nothing else) when they lie in the system's temporary folder; an error says why not.
    // Nothing to do, and no error, for a document without a temporary project.
    void removeTemporaryProject(std::error_code& error) const;
    // The folder name without its extension, or "Untitled".
    std::string displayName() const;
    // A template folder to copy instead of the built-in one (an example project).
    std::optional<Path> templatePath;
    const std::optional<std::string>& serverLocalUrl() const { return m_serverMount.localUrl(); }
    // Text read from "app.coffee" before the editor pane existed.
    const std::optional<foundation::UString>& contentToLoad() const { return m_contentToLoad; }

    // --- Edited state.
    // The project differs from what is on disk: the editor's text is not the text last read from
    // or written to "app.coffee". Saving, and an undo back to that text, make it clean again; the
    // window is told each time this changes.
    bool isDocumentEdited() const { return m_editedState.isEdited(); }
    int changeCount() const { return m_editedState.changeCount(); }
    void noteEdited() { m_editedState.noteEdited(); }
    // The editor's text changed (typing, a paste, undo, redo, an inserted snippet): a change that
    // returns to the text on disk clears the change count, any other adds to it.
    void programTextDidChange();
    bool isSaving() const { return m_saving.isSaving(); }

    // --- Work that must outlive an application that ends without asking (a second quit signal
    // while the unsaved-changes question is up, the session ending). A saved project's text is
    // written as this launch's backup in "vorlen/backups"; an untitled project gets its text in
    // "app.coffee" and moves, whole, into `unsavedProjectsFolder()`. Answers the file or folder
    // that now holds the text; none when nothing needed keeping or it could not be written.
    std::optional<Path> preserveUnsavedWork();
    // "$XDG_DATA_HOME/Vorlen Davuve/Unsaved Projects" (XDG_DATA_HOME defaults to ~/.local/share).
    static Path unsavedProjectsFolder();

    // --- Set-up of the project (the window's own set-up runs it after making the panes):
    // an untitled document gets its temporary project and is mounted; the editor gets its text;
    // the settings are loaded; 0.1 s later a kept backup is told of and then the version is
    // checked; the backup timer starts.
    void setupProject();
    // Stops the timer and the watcher; may run any number of times.
    void cleanup();

    // --- Settings ("vorlen/config.json").
    ProjectSettings& config() { return m_config; }
    const ProjectSettings& config() const { return m_config; }
    Path configPath() const { return projectPath() / "vorlen" / "config.json"; }
    // Merges the file into the live settings; a file that is not a JSON object changes nothing.
    void loadConfig();
    void saveConfig();

    // --- Project folder.
    // Creates or completes the folder from the template without replacing anything, writes
    // `content` to "app.coffee" when given, and adds touch icons to a folder that did not exist.
    // Answers false when "app.coffee" could not be written (the old file is then untouched).
    bool createProjectAtPath(const Path& path, const std::optional<std::string>& content);
    static void copyFilesFrom(const Path& source, const Path& destination, bool recursive, bool replace)
    {
        ProjectFolder::copyFiles(source, destination, recursive, replace);
    }
    static void addRandomTouchIconToProject(const Path& path) { ProjectFolder::addRandomTouchIcon(path); }
    // Whether `path` is a project: a folder named "….vorlen" (a trailing "/" allowed). Only
    // projects are opened, so that opening never writes the template into any other folder.
    static bool isProjectFolder(const Path& path) { return ProjectFolder::isProjectFolder(path); }
    // Opens a project folder. Answers false, touching nothing, for anything that is not one.
    // Temporary files that a writer which died left in the project are removed.
    bool readFromURL(const Path& path);
    // Whether `entry` is the temporary file of an atomic write of this program ("app.coffee",
    // "config.json", "version", a backup): never copied, removed at open when its writer is gone.
    static bool isAtomicWriteTemporary(const Path& entry) { return ProjectFolder::isAtomicWriteTemporary(entry); }
    static void removeAbandonedTemporaryFiles(const Path& project) { ProjectFolder::removeAbandonedTemporaryFiles(project); }
    void updateServerMount() { m_serverMount.mount(projectPath()); }
    // When a saved project's newest backup holds work its "app.coffee" does not (KeptBackup), and
    // the user has not been told of that backup yet: an alert naming it, whose second button
    // shows it in the file manager. `then` runs once the alert is answered, or at once when there
    // is nothing to tell.
    void checkKeptBackup(std::function<void()> then = {});

    // --- Format version.
    Path documentVersionInfoPath() const { return projectPath() / "vorlen" / "version"; }
    // -1 when the file is missing or unreadable; 0 when its text is not a number.
    long documentVersion() const;
    void writeDocumentVersion();
    void checkDocumentVersion();
    void presentDocumentVersionUpgrade();
    void upgradeDocument();
    bool updatingFramework() const { return m_updatingFramework; }
    // The name the save panel proposes: the display name, or during the upgrade the folder name
    // with "-update", "-update2", ...
    std::string proposedSaveName() const;

    bool panelShouldEnableURL(const Path& url) override;
    std::optional<std::string> panelUserEnteredFilename(const Path& directory, const std::string& filename, bool confirmed) override;

    // --- Runtime-library update.
    // The build server the library is fetched from ("/latest/FILE" below it); the window sets
    // the configured one (LibraryUpdate::configuredServerURL) before each update. Empty: nothing
    // is fetched and the user is told why.
    std::string libraryServerURL;
    // Fetches the library into "vorlen" with the progress sheet up; the user is told when it
    // fails, and the project is then unchanged. Nothing starts while an update runs.
    void updateVorlenLibrary();
    void closeUpdateVorlenLibrarySheet() { m_libraryUpdate.closeSheet(); }
    // The template's path with "#{number}" removed when nothing is there, else with the first of
    // 1, 2, 3, ... that names nothing. None only when every number is taken.
    static std::optional<Path> pathForNonexistingFile(const std::string& pathTemplate)
    {
        return LibraryUpdate::pathForNonexistingFile(pathTemplate);
    }
    // Set while a library download runs; for tests and the window's menu state.
    bool isUpdatingLibrary() const { return m_libraryUpdate.isRunning(); }
    // Whether the 60-second backup timer runs (from set-up until the clean-up).
    bool isBackupTimerRunning() const { return m_backups.isRunning(); }

    // --- The program file on disk.
    // Set while "app.coffee" as opened could not be read or was not UTF-8 and the user has not yet
    // agreed to replace it; nothing is saved over it meanwhile.
    const std::optional<ProgramFileProblem>& programFileProblem() const { return m_programFile.problem(); }
    // The alert's buttons: the first keeps the file, the second lets saves replace it.
    static constexpr int kKeepProgramFileButton = ProgramFile::kKeepButton;
    static constexpr int kReplaceProgramFileButton = ProgramFile::kReplaceButton;

    // --- Saving.
    void saveDocument();
    void saveDocumentAs();
    // Saves for the document architecture (closing): `didSave` learns whether the project was
    // saved, after the save panel has ended when one is needed.
    void saveDocumentWithDelegate(std::function<void(bool saved)> didSave);
    // The save itself. `succesBlock` runs with true once the save has completed (through the
    // panel, after it has ended), and with false when the panel was cancelled or the save failed.
    void saveDocumentWithSheet(bool withSheet, std::function<void(bool)> succesBlock);

    // --- Changes made by other programs.
    void setupFileListener();
    void reloadDocumentFromFileChange();
    static constexpr double kFileChangeDelay = ProgramFileWatcher::kDelay;
    // Whether a file event still waits for its debounced check: lets a test see an event examined
    // (and perhaps ignored) before it asserts.
    bool isFileChangePending() const { return m_fileWatcher.isPending(); }

    // --- Backups ("vorlen/backups/backup-LAUNCH.coffee").
    // Takes the editor's text now and writes it on a background queue.
    void makeBackupInBackground() { m_backups.backUpInBackground(); }
    // Writes `text` as this launch's backup in `backupsFolder` and keeps the five newest
    // "backup-*.coffee" files. Answers whether the backup was written.
    static bool makeBackup(const Path& backupsFolder, const std::string& text) { return Backups::makeBackup(backupsFolder, text); }
    static std::string backupFileName() { return Backups::backupFileName(); }
    const std::optional<std::string>& lastBackupContent() const { return m_backups.lastBackupContent(); }

private:
    // The editor's text is now what "app.coffee" holds: the document is clean.
    void noteProgramTextSaved();
    bool saveWithoutPanel();
    void saveWithPanel(std::function<void(bool)> succesBlock);
    // What saving to another place asks of the document.
    Path folderToCopy() const override { return projectPath(); }
    bool isUntitled() const override { return !isSaved(); }
    bool saveMovedProject(const Path& destination) override;
    void showSaveError(const std::string& detail);
    // The program as the user sees it; none when there is none to write.
    std::optional<std::string> editorText() const;
    // What the backups take now: a saved project's text, when the editor is there.
    std::optional<Backups::Snapshot> backupSnapshot() const;
    // A library update has ended: the preview loads the new runtime and maps an older device; a
    // failure is told in an alert.
    void libraryUpdated(const LibraryUpdate::Failure& failure);
    void track(const std::string& event, const foundation::Json& properties);
    Path programPath() const { return projectPath() / "app.coffee"; }

    std::optional<Path> m_savedProjectFolder;
    Path m_temporaryPath;
    std::optional<foundation::UString> m_contentToLoad;
    ProjectSettings m_config;
    DocumentEditedState m_editedState;
    DocumentSaving m_saving { *this, window };
    bool m_updatingFramework = false;
    ProgramFile m_programFile { programFileReader, window };
    ProgramFileWatcher m_fileWatcher { [this] { return m_saving.isSaving(); }, [this] { reloadDocumentFromFileChange(); } };
    Backups m_backups { [this] { return backupSnapshot(); } };
    ServerMount m_serverMount { server, [this] {
        if (vorlenViewController)
            vorlenViewController->reload();
    } };
    LibraryUpdate m_libraryUpdate { window, [this](const LibraryUpdate::Failure& failure) { libraryUpdated(failure); } };
    // Set by the clean-up: work the set-up scheduled for later is dropped.
    bool m_cleanedUp = false;
    // Blocks that run later hold a handle of this to learn whether the document is gone.
    foundation::Lifetime m_lifetime;
};

} // namespace app
