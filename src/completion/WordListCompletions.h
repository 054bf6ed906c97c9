#pragma once
// The fixed word lists shipped in "Syntax Definitions": the language list ("autocomplete.txt",
// keywords plus "true" and "false") and the custom word list ("words.txt", the runtime library's
// own words). Each is read once per process, on first need, and shared by every editor.
//
// File format: UTF-8 lines (any terminator); a line whose first non-blank character is "#" is a
// comment; on every other line each maximal run of word characters ("\w+") is one word.

#include "completion/Completion.h"

#include <functional>
#include <string>

namespace completion {

// The records for the words of the file, in file order (duplicates kept). A file that cannot be
// read or is not valid UTF-8 gives an empty list.
CompletionList loadLanguageCompletions(const std::string& path, const std::function<Completion(const std::string&)>& wordToCompletion);

class LanguageCompletions final : public CompletionSource {
public:
    CompletionList getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner& scanner,
                                  ImportedLayers* importedLayers) override;
    // The list, read on first use (thread-safe).
    static const CompletionList& completions();

private:
    static Completion wordToCompletion(const std::string& word);
};

class CustomWordsCompletions final : public CompletionSource {
public:
    CompletionList getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner& scanner,
                                  ImportedLayers* importedLayers) override;
    static const CompletionList& completions();

private:
    static Completion wordToCompletion(const std::string& word);
};

} // namespace completion
