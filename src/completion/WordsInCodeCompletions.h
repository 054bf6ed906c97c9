#pragma once
// Offers the words of the last successfully compiled text, except one-character words and size
// literals such as "10px" (digits followed by "px" anywhere in the word).

#include "completion/Completion.h"

namespace engine {
class CodeLines;
class CodeTranspiler;
}

namespace completion {

class WordsInCodeCompletions final : public CompletionSource {
public:
    explicit WordsInCodeCompletions(std::shared_ptr<engine::CodeTranspiler> transpiler) : transpiler(std::move(transpiler)) {}

    CompletionList getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner& scanner,
                                  ImportedLayers* importedLayers) override;

    // The word holds one or more decimal digits followed by "px".
    static bool isExcludedWord(const std::u16string& word);

    const std::shared_ptr<engine::CodeTranspiler> transpiler;

private:
    CompletionList getCompletions() const;

    // The list made from the compiled text it came from. A compile's line model never changes
    // once the transpiler has it, so the list is made again only after the next successful compile.
    mutable std::weak_ptr<const engine::CodeLines> m_listSource;
    mutable CompletionList m_list;
};

} // namespace completion
