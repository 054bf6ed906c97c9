// Reading "app.coffee" for the editor, and keeping saves from writing over a program the document
// could not take as it is: a file it could not read, or one that is not valid UTF-8.

#include "app/NRDocument.h"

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

std::string NRDocument::readProgramFile(const Path& program)
{
    std::error_code error;
    std::optional<std::string> text = programFileReader(program, error);
    if (text) {
        noteProgramText(*text);
        return *text;
    }
    m_lastKnownFileContent.reset();
    std::error_code ignored;
    if (fs::symlink_status(program, ignored).type() == fs::file_type::not_found) {
        // Nothing there to lose: the first save creates the file.
        m_programFileProblem.reset();
        return {};
    }
    m_programFileProblem = ProgramFileProblem { ProgramFileProblem::Kind::Unreadable, unreadableReason(program, error) };
    askToReplaceProgramFile(nullptr);
    return {};
}

void NRDocument::noteProgramText(const std::string& text)
{
    m_lastKnownFileContent = text;
    if (survivesRoundTrip(text)) {
        m_programFileProblem.reset();
        return;
    }
    const bool known = m_programFileProblem && m_programFileProblem->kind == ProgramFileProblem::Kind::InvalidUtf8;
    m_programFileProblem = ProgramFileProblem { ProgramFileProblem::Kind::InvalidUtf8, {} };
    if (!known)
        askToReplaceProgramFile(nullptr);
}

void NRDocument::askToReplaceProgramFile(std::function<void(bool replace)> answered)
{
    if (!m_programFileProblem) {
        if (answered)
            answered(true);
        return;
    }
    const Path program = projectPath() / "app.coffee";
    foundation::logMessage(kDocumentLogDomain, foundation::LogLevelWarning, "%s", alertFor(program, *m_programFileProblem).informativeText.c_str());
    if (!window) {
        // Nobody to ask: the file stays as it is.
        if (answered)
            answered(false);
        return;
    }
    std::weak_ptr<NRDocument*> alive = m_lifetime;
    window->presentSheet(alertFor(program, *m_programFileProblem), [alive, answered](int button) {
        auto document = alive.lock();
        if (!document)
            return;
        const bool replace = button == kReplaceProgramFileButton;
        if (replace)
            (*document)->m_programFileProblem.reset();
        if (answered)
            answered(replace);
    });
}

} // namespace app
