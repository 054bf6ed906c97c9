/*
 * Runs a Python program that uploads a project and turns its JSON lines, its exit or its silence
 * into calls to the owner's blocks. uploadWithPath builds the runner, attaches the handlers, sets
 * the time-out and starts the program last. m_waiting ties these together: it is true from the
 * start until the first result, and the error branch, the time-out and the end report consult it
 * so that one upload is not reported as failed twice.
 */
#include "app/process/NRSharingUploadManager.h"

#include "app/process/ApplicationTermination.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <glib.h>

namespace app {

namespace {

constexpr const char* kSharingLogDomain = "NRSharingUploadManager";

std::string lineWithoutEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

NRSharingUploadManager::NRSharingUploadManager()
{
    auto& center = foundation::NotificationCenter::defaultCenter();
    m_quitObserver = foundation::ScopedObserver(center, center.addObserver(NRApplicationWillTerminateNotification, nullptr,
                                                                           [this](const foundation::Notification&) { stopProgram(); }));
}

NRSharingUploadManager::~NRSharingUploadManager() { stopProgram(); }

// A stopped upload reports nothing: its end is no failure the user should hear about (at quit an
// alert would hold the application open).
void NRSharingUploadManager::stopProgram()
{
    if (!taskManager || !taskManager->isRunning())
        return;
    // The blocks are cleared before the stop: reports already queued on the main thread look at
    // them when they run and find nothing to call.
    uploadSuccess = nullptr;
    uploadError = nullptr;
    uploadProgress = nullptr;
    m_waiting = false;
    taskManager->stop();
}

std::string NRSharingUploadManager::configuredUploadURL()
{
    // An empty default counts as unset. uploadURL takes this value when the manager is built, so a
    // later change of the default does not reach an existing manager.
    if (auto value = foundation::UserDefaults::standard().stringForKey("VorlenSharingUploadURL"); value && !value->empty())
        return *value;
    return foundation::Bundle::main().infoString("VorlenSharingUploadURL");
}

void NRSharingUploadManager::reportError(const std::string& message)
{
    // The block is tested when the task runs, not when it is queued, as stopProgram may clear it
    // in between. Callers clear m_waiting themselves.
    foundation::ObjectHandle<NRSharingUploadManager> alive = m_lifetime.handle(this);
    dispatch::mainQueue().async([alive, message] {
        if (auto self = alive.lock(); self && self->uploadError)
            self->uploadError(message);
    });
}

void NRSharingUploadManager::uploadWithPath(const std::filesystem::path& path, const std::string& email)
{
    m_waiting = true;
    foundation::ObjectHandle<NRSharingUploadManager> alive = m_lifetime.handle(this);

    taskManager = std::make_unique<CSTaskManager>();
    CSTask& task = taskManager->task;
    task.launchPath = pythonInterpreterPath();
    const std::optional<std::filesystem::path> program = uploadProgram ? uploadProgram : foundation::Bundle::main().pathForResource("upload", "py", "python");
    // The fallback name only fills the list: without a program the check near the end returns
    // before run.
    task.arguments = { program ? program->string() : std::string("upload.py"), email, path.string() };
    // Unbuffered output makes Python pass on each line as it is printed; a result written to a
    // pipe could otherwise sit in its buffer past the time-out.
    task.environment = std::map<std::string, std::string> {
        { "PYTHONDONTWRITEBYTECODE", "1" },
        { "PYTHONUNBUFFERED", "1" },
        { "DESKTOPAPP", "1" },
    };
    if (!uploadURL.empty())
        (*task.environment)["VORLEN_SHARING_UPLOAD_URL"] = uploadURL;

    taskManager->taskManagerDidReceiveObject = [this, alive](const foundation::Json& object) {
        // An error after the time-out has been reported tells the user nothing new; a late
        // success still arrives, since the upload did happen.
        if (uploadError && m_waiting && object.is_object() && object.contains("error")) {
            m_waiting = false;
            const foundation::Json& value = object["error"];
            // {"error": {"code": 5}} gives the text {"code":5}, while a string is taken without
            // its quotes.
            const std::string message = value.is_string() ? value.get<std::string>() : value.dump();
            reportError(message);
            foundation::logMessage(kSharingLogDomain, foundation::LogLevelWarning, ">>> %s", message.c_str());
        }
        // is_object comes first because value throws on any other JSON type. A missing action
        // yields null, which does not equal "done".
        if (uploadSuccess && object.is_object() && object.value("action", foundation::Json()) == "done") {
            m_waiting = false;
            std::optional<std::string> link;
            // A url that is missing or not a string still counts as success, with no link.
            if (auto url = object.find("url"); url != object.end() && url->is_string())
                link = url->get<std::string>();
            dispatch::mainQueue().async([alive, link] {
                if (auto self = alive.lock(); self && self->uploadSuccess)
                    self->uploadSuccess(link);
            });
        }
    };
    taskManager->taskManagerDidReceiveOutput = [](const std::string& line, bool) {
        foundation::logMessage(kSharingLogDomain, foundation::LogLevelMessage, ">>> %s", lineWithoutEnd(line).c_str());
    };
    // A program that has ended without a result will never give one: the owner hears it now
    // rather than after the time-out.
    taskManager->taskManagerDidEnd = [this](int status) {
        // After a result or a stop the exit status no longer matters, even when it is not 0.
        if (!m_waiting)
            return;
        m_waiting = false;
        reportError(status == CSTaskManager::kLaunchFailureStatus
                        ? std::string("The upload program could not be started.")
                        : "The upload ended without a result (status " + std::to_string(status) + ").");
    };

    // Nothing here cancels the timer, so it holds a handle rather than this and checks m_waiting
    // when it fires.
    dispatch::after(timeout, [alive] {
        auto self = alive.lock();
        if (!self || !self->m_waiting)
            return;
        // Cleared before the block is called: if the block starts a new upload, the m_waiting of
        // that upload must stay true.
        self->m_waiting = false;
        if (self->uploadError)
            self->uploadError(kTimeoutMessage);
    });

    if (task.launchPath.empty() || !program) {
        // Disarms the time-out set above, so the owner hears one error, and that one is queued
        // rather than made from inside this call.
        m_waiting = false;
        reportError(task.launchPath.empty() ? "Sharing needs python3, which was not found." : "The upload program is missing.");
        return;
    }
    taskManager->run();
}

} // namespace app
