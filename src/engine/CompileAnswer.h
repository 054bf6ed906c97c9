#pragma once
// Reads one answer of the compiler scripts (the JSON text of what "cs2js" returned) into either a
// usable success or the failure dictionary the transpiler reports. Runs on any thread.

#include "engine/TreeWords.h"
#include "platform/foundation/Json.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace engine {

struct CompileAnswer {
    // The answer, when it is an object without an "error" object and with every part a success
    // needs ("js", "ast", "info", "v3SourceMap", each of its kind; "sourceMap" an object when
    // present).
    std::optional<foundation::Json> success;
    // Otherwise: the compiler's own "error" object, or the fallback dictionary of TranspileFailure.h
    // saying why the answer cannot be used.
    foundation::Json failure;
};

// Parts of an answer that the compiler scripts handed over before they finished (the syntax tree
// and scopes, through `sendToHost("compileParts", text, words, strings)`, while code generation
// still runs): the JSON text of an object, with the syntax tree as its "ast" when its words came
// too, read from the moment it arrives on a thread that reads every handed-over part of the
// process, one after the other.
class HandedOverParts {
public:
    static constexpr const char* kChannel = "compileParts";

    static std::shared_ptr<HandedOverParts> read(std::string text, TreeWords tree = {});
    // Waits until the text has been read; the object read, or none when the text is no JSON object
    // or the tree's words cannot be read.
    std::optional<foundation::Json> take();

private:
    std::mutex m_mutex;
    std::condition_variable m_read;
    bool m_done = false;
    std::optional<foundation::Json> m_value;
};

// A success answer may leave out members it handed over early, listing their names in
// "handedOver": they are taken from `parts`. Those `parts` do not hold count as missing.
CompileAnswer readCompileAnswer(const std::string& answer, std::shared_ptr<HandedOverParts> parts = nullptr);

} // namespace engine
