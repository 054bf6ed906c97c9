/*
 * Turns a downloaded zip archive into a project folder at the user's destination. unpack() runs
 * unzip twice, first to read the declared totals and then to extract, looks for a project folder
 * in the result and has it copied. Each child runs through runChild(), which blocks the calling
 * thread until the child has ended or its time is up. Every step that fails ends the work with an
 * outcome and a text, and the cancel flag is looked at only between steps. The unpack folder is
 * not removed here.
 */
#include "app/LinkedProjectUnpacker.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileManagerExtras.h"
#include "platform/foundation/Log.h"

#include <gio/gio.h>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <regex>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

// What one run of a program came to. The exit status stays -1 when the program did not start or
// was ended by a signal, so it can't be mistaken for success.
struct ChildRun {
    bool started = false;
    bool timedOut = false;
    int exitStatus = -1;
    std::string output;
    std::string errorOutput;
};

// Takes over the caller's reference and releases it. Null bytes give an empty text, as does an
// empty block, whose data pointer may be null.
std::string bytesToString(GBytes* bytes)
{
    if (!bytes)
        return {};
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

// What the communication with one child ends in.
struct Communication {
    // Set last by the callback, and the only thing the waiting loop looks at.
    bool finished = false;
    bool succeeded = false;
    GBytes* output = nullptr;
    GBytes* errorOutput = nullptr;
    GError* error = nullptr;
};

// Runs the program with standard input closed (GLib's default for a subprocess) and waits for
// its end, stopping it once `limit` has passed. The wait runs a context of its own on the calling
// thread, so the limit holds however busy every queue is.
ChildRun runChild(const std::vector<std::string>& arguments, const fs::path& workingFolder, std::chrono::seconds limit)
{
    ChildRun run;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
    if (!workingFolder.empty())
        g_subprocess_launcher_set_cwd(launcher, workingFolder.c_str());
    // Holds pointers into `arguments`, which outlives the spawn call, and needs the closing null
    // that ends an argument vector.
    std::vector<const gchar*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!child) {
        run.errorOutput = error ? error->message : "could not start " + arguments.front();
        g_clear_error(&error);
        return run;
    }
    run.started = true;

    GMainContext* context = g_main_context_new();
    // Asynchronous GLib calls report to the context that is the thread's default when they begin,
    // so this has to come before the communication starts.
    g_main_context_push_thread_default(context);
    GCancellable* cancellable = g_cancellable_new();
    // At least one second, so that a limit of zero does not cancel the run at once.
    GSource* deadline = g_timeout_source_new_seconds(static_cast<guint>(std::max<long long>(1, limit.count())));
    g_source_set_callback(deadline, [](gpointer data) -> gboolean {
        g_cancellable_cancel(static_cast<GCancellable*>(data));
        return G_SOURCE_REMOVE;
    }, cancellable, nullptr);
    g_source_attach(deadline, context);

    Communication communication;
    // Reads both pipes while the child runs. Waiting for its end first could hang, with the child
    // blocked on a full pipe.
    g_subprocess_communicate_async(child, nullptr, cancellable, [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* done = static_cast<Communication*>(data);
        done->succeeded = g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &done->output, &done->errorOutput, &done->error);
        done->finished = true;
    }, &communication);
    // Must not be left before the callback has run, as the callback writes to `communication` on
    // this stack frame. A cancelled call still reports, so the loop ends after the deadline too.
    while (!communication.finished)
        g_main_context_iteration(context, TRUE);
    // Destroyed before the cancellable is released, because the timer's callback holds a plain
    // pointer to it.
    g_source_destroy(deadline);
    g_source_unref(deadline);

    if (!communication.succeeded) {
        // Only the deadline cancels, so this error means the time was up.
        run.timedOut = g_error_matches(communication.error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        run.errorOutput = communication.error ? communication.error->message : "";
        g_clear_error(&communication.error);
        // Cancelling ends only the communication; the child itself would run on and the wait below
        // would block.
        g_subprocess_force_exit(child);
    }
    // Reaps the child in every case; after a forced exit this returns at once.
    g_subprocess_wait(child, nullptr, nullptr);
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    run.output = bytesToString(communication.output);
    const std::string errorOutput = bytesToString(communication.errorOutput);
    // An error of the communication itself is kept in preference to what the child wrote.
    if (run.errorOutput.empty())
        run.errorOutput = errorOutput;
    if (g_subprocess_get_if_exited(child))
        run.exitStatus = g_subprocess_get_exit_status(child);
    g_object_unref(child);
    return run;
}

// Builds a result without a project path; copyProject() relies on the detail being filled to tell
// a failure from a loop that ran out.
UnpackResult failure(UnpackResult::Outcome outcome, std::string detail)
{
    UnpackResult result;
    result.outcome = outcome;
    result.detail = std::move(detail);
    return result;
}

// Cuts a program's output down for a one-line message. Text that is empty or starts with a line
// feed gives "no message".
std::string firstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? std::string("no message") : line;
}

// A plain rename may replace an existing file or empty folder. With this flag the kernel checks
// and moves in one step, and errno tells the caller why it failed.
bool renameWithoutReplacing(const fs::path& from, const fs::path& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

// The time limit counts for each of the two unzip runs, not for both together. `archive` should be
// an absolute path, since the second run resolves it from within `unpackFolder`.
UnpackResult LinkedProjectUnpacker::unpack(const fs::path& archive, const fs::path& unpackFolder, const fs::path& destinationFolder,
                                          const std::atomic<bool>* cancelled) const
{
    // A null flag means the work can't be cancelled.
    const auto wasCancelled = [cancelled] { return cancelled && cancelled->load(); };
    // The totals the archive declares, before a single file is written.
    ChildRun listing = runChild({ unzipProgram, "-Z", "-t", archive.string() }, {}, limits.timeLimit);
    if (!listing.started)
        return failure(UnpackResult::Outcome::UnzipFailed, "unzip could not be started: " + listing.errorOutput);
    if (listing.timedOut)
        return failure(UnpackResult::Outcome::UnzipFailed, "listing the archive took too long");
    // Matches a summary such as "3 files, 1200 bytes uncompressed", and "1 file" as well.
    static const std::regex totals(R"((\d+) files?, (\d+) bytes uncompressed)");
    std::smatch match;
    // Both tests are needed: a run can fail after printing something, or succeed without a line
    // that gives the totals.
    if (listing.exitStatus != 0 || !std::regex_search(listing.output, match, totals))
        return failure(UnpackResult::Outcome::UnzipFailed, "the file is not a readable zip archive (" + firstLine(listing.output + listing.errorOutput) + ")");
    // A count too large for 64 bits is over every limit.
    const auto count = [](const std::string& digits) {
        uint64_t value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The pattern lets only digits through, so the one possible error is a number out of
        // range.
        return error == std::errc() ? value : UINT64_MAX;
    };
    const uint64_t entries = count(match[1].str());
    const uint64_t bytes = count(match[2].str());
    // A total equal to its limit still passes.
    if (entries > limits.maximumEntries || bytes > limits.maximumBytes)
        return failure(UnpackResult::Outcome::UnzipFailed, "the archive is too large to unpack (" + std::to_string(entries) + " entries, "
                                                               + std::to_string(bytes) + " bytes)");

    if (wasCancelled())
        return failure(UnpackResult::Outcome::Cancelled, "cancelled");
    // "-o" answers any question about a repeated entry without asking; names that reach out of
    // the folder ("../", absolute paths) are cut back to it by unzip itself.
    ChildRun extraction = runChild({ unzipProgram, "-qq", "-o", archive.string() }, unpackFolder, limits.timeLimit);
    if (!extraction.started)
        return failure(UnpackResult::Outcome::UnzipFailed, "unzip could not be started: " + extraction.errorOutput);
    if (extraction.timedOut)
        return failure(UnpackResult::Outcome::UnzipFailed, "unpacking the archive took too long");
    // 1 is unzip's "finished with warnings" (a path component it skipped, say).
    if (extraction.exitStatus != 0 && extraction.exitStatus != 1)
        return failure(UnpackResult::Outcome::UnzipFailed, "unzip failed (" + firstLine(extraction.errorOutput + extraction.output) + ")");
    foundation::logMessage("NRDocumentURLManager", foundation::LogLevelMessage, "Successfully unzipped to %s", unpackFolder.c_str());

    // Asked again because the extraction may have taken long; past this point the copy runs to its
    // end.
    if (wasCancelled())
        return failure(UnpackResult::Outcome::Cancelled, "cancelled");
    std::optional<fs::path> project = findProject(unpackFolder);
    if (!project)
        return failure(UnpackResult::Outcome::NoProject, "The zip archive did not contain a vorlen project.");
    return copyProject(*project, destinationFolder);
}

// Walks the whole tree and keeps the last match, in whatever order the file system lists entries.
// Linked folders are not entered. An error ends the walk, but a project found before it is still
// returned.
std::optional<fs::path> LinkedProjectUnpacker::findProject(const fs::path& folder)
{
    std::optional<fs::path> found;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::path& entry = walk->path();
        if (entry.extension() != ".vorlen")
            continue;
        // A link named like a project could point anywhere: only a real folder counts.
        std::error_code statusError;
        if (fs::symlink_status(entry, statusError).type() == fs::file_type::directory)
            found = entry;
    }
    return found;
}

UnpackResult LinkedProjectUnpacker::copyProject(const fs::path& project, const fs::path& destinationFolder)
{
    std::error_code error;
    if (!foundation::FileManager::createDirectory(destinationFolder, true, error))
        return failure(UnpackResult::Outcome::CopyFailed, "cannot create " + destinationFolder.string() + ": " + error.message());
    // The copy is made in a folder of its own beside the target and moved into place whole, so
    // that a failed copy never leaves a half project under the user's eyes.
    std::optional<fs::path> staging = foundation::FileManager::makeUniqueDirectory(destinationFolder, ".vorlen-incoming");
    if (!staging)
        return failure(UnpackResult::Outcome::CopyFailed, "cannot write in " + destinationFolder.string());
    // Keeps the project's own name inside the staging folder; a number or the like comes in only
    // with the target's name.
    const fs::path copy = *staging / project.filename();
    fs::path failedItem;
    // Looks at the link itself, so links to folders and dangling links are recognised too.
    const auto skipLinks = [](const fs::path& entry) {
        std::error_code statusError;
        return fs::symlink_status(entry, statusError).type() == fs::file_type::symlink;
    };
    UnpackResult result;
    if (!foundation::FileManager::copyItem(project, copy, skipLinks, error, &failedItem)) {
        result = failure(UnpackResult::Outcome::CopyFailed, "cannot copy " + (failedItem.empty() ? project : failedItem).string() + ": " + error.message());
    } else {
        // Another program may take the free name between the check and the move: try the next.
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Asked anew on each attempt, so that a name taken in the meantime is passed over.
            const fs::path target = foundation::suggestFilenameAtPath(destinationFolder / project.filename());
            // Source and target lie under the same destination folder, so the move is normally a
            // mere change of name and the project appears complete.
            if (renameWithoutReplacing(copy, target)) {
                result.outcome = UnpackResult::Outcome::Copied;
                result.project = target;
                break;
            }
            // These two mean that the name was taken; any other error would not go away with
            // another name.
            if (errno != EEXIST && errno != ENOTEMPTY) {
                result = failure(UnpackResult::Outcome::CopyFailed, "cannot move the project to " + target.string() + ": " + std::strerror(errno));
                break;
            }
        }
        // Reached with both empty only when all 100 attempts met a taken name.
        if (result.project.empty() && result.detail.empty())
            result = failure(UnpackResult::Outcome::CopyFailed, "no free name for " + project.filename().string());
    }
    // Runs on success and failure alike. After a successful move only the emptied staging folder
    // is left to remove, and an error here does not change the result.
    fs::remove_all(*staging, error);
    return result;
}

} // namespace app
