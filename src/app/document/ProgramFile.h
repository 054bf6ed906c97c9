#pragma once
// The project's "app.coffee" as this document knows it: the text it last read or wrote (so that
// the echo of its own save is not taken for another program's change), and whether the file as
// opened may be saved over. A file that could not be read, or is not valid UTF-8, would be replaced
// by something other than what is there: the user is asked, and saves wait until they agree.

#include "app/document/DocumentWindowServices.h"
#include "platform/foundation/Lifetime.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace app {

// Why "app.coffee" must not be written over yet: what was opened is not what a save would write.
// The user is asked, and saving waits until they agree.
struct ProgramFileProblem {
    enum class Kind {
        // The file is there but could not be read: the editor shows an empty program.
        Unreadable,
        // The file is not valid UTF-8: the editor shows its invalid bytes as U+FFFD.
        InvalidUtf8,
    };
    Kind kind;
    // For an unreadable file: why, as the user is told ("Permission denied", "it is a named
    // pipe, not a file").
    std::string reason;
};

class ProgramFile {
public:
    using Path = std::filesystem::path;
    using Reader = std::function<std::optional<std::string>(const Path&, std::error_code&)>;

    // The alert's buttons: the first keeps the file, the second lets saves replace it.
    static constexpr int kKeepButton = 0;
    static constexpr int kReplaceButton = 1;

    // `reader` and `window` are the document's slots, read at each use: a test may put another
    // reader there, and the window comes after the document. Without a window nobody is asked.
    ProgramFile(const Reader& reader, const std::shared_ptr<DocumentWindowServices>& window);
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    // Reads the file for the editor: its text, or empty when it is missing or unreadable. A problem
    // found on the way is noted and the user told.
    std::string read(const Path& program);
    // The file's text when it is not what this document last read or wrote (another program
    // changed it), noted as now known; none for our own echo or an unreadable file.
    std::optional<std::string> readChange(const Path& program);
    // This document wrote `text` to the file.
    void noteWritten(const std::string& text) { m_lastKnownContent = text; }

    const std::optional<ProgramFileProblem>& problem() const { return m_problem; }
    // Shows why the file is not saved over; `answered` learns whether the user chose to replace
    // it, which also lifts the problem. At once true when there is no problem.
    void askToReplace(const Path& program, std::function<void(bool replace)> answered);

private:
    void noteText(const Path& program, const std::string& text);

    const Reader& m_reader;
    const std::shared_ptr<DocumentWindowServices>& m_window;
    std::optional<std::string> m_lastKnownContent;
    std::optional<ProgramFileProblem> m_problem;
    // Answers of the alert that come after this is gone are dropped.
    foundation::Lifetime m_lifetime;
};

} // namespace app
