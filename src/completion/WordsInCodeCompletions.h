#pragma once
// Offers the words of the last successfully compiled text, except one-character words and size
// literals such as "10px" (digits followed by "px" anywhere in the word).

#include "completion/Completion.h"
#include "completion/OfferIndex.h"

namespace engine {
class CodeLines;
class CodeTranspiler;
}

namespace completion {

class WordsInCodeCompletions final : public CompletionSource {
public:
    explicit WordsInCodeCompletions(std::shared_ptr<engine::CodeTranspiler> codeTranspiler)
        : transpiler(std::move(codeTranspiler))
    {
    }

    CompletionList getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner& scanner,
                                  ImportedLayers* importedLayers) override;

    // The word holds one or more decimal digits followed by "px".
    static bool isExcludedWord(const std::u16string& word);

    const std::shared_ptr<engine::CodeTranspiler> transpiler;

private:
    // The offers of the last compiled text's words.
    const OfferIndex& words();

    // The index made from the compiled text it came from. A compile's line model never changes
    // once the transpiler has it, so the index is made again only after the next successful
    // compile; an opening copies only the words that can match its entry.
    std::weak_ptr<const engine::CodeLines> m_listSource;
    OfferIndex m_list;
};

} // namespace completion
