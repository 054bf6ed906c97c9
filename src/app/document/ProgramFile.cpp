#include "app/document/ProgramFile.h"

#include "app/document/DocumentLog.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UString.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Why the file cannot be read, in words that name what is there rather than an errno.
std::string unreadableReason(const fs::path& program, const std::error_code& error)
{
    std::error_code ignored;
    fs::file_status status = fs::symlink_status(program, ignored);
    if (fs::is_symlink(status)) {
        if (!fs::exists(program, ignored))
            return "it is a symbolic link to \u201c" + fs::read_symlink(program, ignored).string() + "\u201d, which does not exist";
        status = fs::status(program, ignored);
    }
    switch (status.type()) {
    case fs::file_type::directory:
        return "it is a folder, not a file";
    case fs::file_type::fifo:
        return "it is a named pipe, not a file";
    case fs::file_type::socket:
    case fs::file_type::block:
    case fs::file_type::character:
        return "it is a socket or a device, not a file";
    default:
        return error ? error.message() : "unknown error";
    }
}

// Whether the editor's UTF-16 text, written back, gives these very bytes.
bool survivesRoundTrip(const std::string& bytes) { return foundation::toUtf8(foundation::fromUtf8(bytes)) == bytes; }

AlertContent alertFor(const fs::path& program, const ProgramFileProblem& problem)
{
    AlertContent alert;
    alert.style = AlertContent::Style::Warning;
    if (problem.kind == ProgramFileProblem::Kind::Unreadable) {
        alert.message = "\u201capp.coffee\u201d could not be read.";
        alert.informativeText = "\u201c" + program.string() + "\u201d could not be read: " + problem.reason
            + ". The editor shows an empty program. The file is not saved over until you choose to start with an empty program.";
        alert.buttons = { "Keep the File", "Start With an Empty Program" };
    } else {
        alert.message = "\u201capp.coffee\u201d is not valid UTF-8.";
        alert.informativeText = "Some bytes of \u201c" + program.string()
            + "\u201d are not valid UTF-8. The editor shows them as \u201c\uFFFD\u201d, and saving writes that character in their place. "
              "The file is not saved over until you choose to replace them.";
        alert.buttons = { "Keep the File", "Replace Invalid Bytes" };
    }
    return alert;
}

} // namespace

ProgramFile::ProgramFile(const Reader& reader, const std::shared_ptr<DocumentWindowServices>& window)
    : m_reader(reader)
    , m_window(window)
{
}

std::string ProgramFile::read(const Path& program)
{
    std::error_code error;
    std::optional<std::string> text = m_reader(program, error);
    if (text) {
        noteText(program, *text);
        return *text;
    }
    m_lastKnownContent.reset();
    std::error_code ignored;
    if (fs::symlink_status(program, ignored).type() == fs::file_type::not_found) {
        // Nothing there to lose: the first save creates the file.
        m_problem.reset();
        return {};
    }
    m_problem = ProgramFileProblem { ProgramFileProblem::Kind::Unreadable, unreadableReason(program, error) };
    askToReplace(program, nullptr);
    return {};
}

std::optional<std::string> ProgramFile::readChange(const Path& program)
{
    std::error_code error;
    std::optional<std::string> text = m_reader(program, error);
    // The echo of this document's own save (or of the text it opened) is not an outside change:
    // taking it would throw away what the user typed since.
    if (!text || text == m_lastKnownContent)
        return std::nullopt;
    noteText(program, *text);
    return text;
}

void ProgramFile::noteText(const Path& program, const std::string& text)
{
    m_lastKnownContent = text;
    if (survivesRoundTrip(text)) {
        m_problem.reset();
        return;
    }
    const bool known = m_problem && m_problem->kind == ProgramFileProblem::Kind::InvalidUtf8;
    m_problem = ProgramFileProblem { ProgramFileProblem::Kind::InvalidUtf8, {} };
    if (!known)
        askToReplace(program, nullptr);
}

void ProgramFile::askToReplace(const Path& program, std::function<void(bool replace)> answered)
{
    if (!m_problem) {
        if (answered)
            answered(true);
        return;
    }
    foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", alertFor(program, *m_problem).informativeText.c_str());
    if (!m_window) {
        // Nobody to ask: the file stays as it is.
        if (answered)
            answered(false);
        return;
    }
    foundation::ObjectHandle<ProgramFile> alive = m_lifetime.handle(this);
    m_window->presentSheet(alertFor(program, *m_problem), [alive, answered](int button) {
        const bool replace = button == kReplaceButton;
        {
            auto programFile = alive.lock();
            if (!programFile)
                return;
            if (replace)
                programFile->m_problem.reset();
        }
        // The answer may end the document (a save before closing it): nothing of this is held then.
        if (answered)
            answered(replace);
    });
}

} // namespace app
