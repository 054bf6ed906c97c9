/*
 * Offers the words found in the transpiler's current line model. The words are filtered and
 * indexed once per model, and each request copies from that index the candidates for the typed
 * entry.
 */
#include "completion/WordsInCodeCompletions.h"

#include "engine/CodeTranspiler.h"
#include "platform/foundation/UnicodeText.h"

#include <unicode/uchar.h>

namespace completion {

bool WordsInCodeCompletions::isExcludedWord(const std::u16string& word)
{
    // Search for "\d+px": a decimal digit directly before "px" is enough.
    for (size_t i = 0; i + 2 < word.size(); ++i) {
        if (u_isdigit(word[i]) && word[i + 1] == u'p' && word[i + 2] == u'x')
            return true;
    }
    return false;
}

const OfferIndex& WordsInCodeCompletions::words()
{
    auto lines = transpiler ? transpiler->coffeeLines() : nullptr;
    if (!lines) {
        m_listSource.reset();
        m_list = OfferIndex();
        return m_list;
    }
    // Locking the weak reference rules out a freed model whose address a new one has taken.
    if (auto source = m_listSource.lock(); source && source == lines)
        return m_list;
    CompletionList result;
    for (const auto& [word, count] : lines->words()) {
        // Length is counted in graphemes, so a letter with a combining mark is still one
        // character.
        if (foundation::graphemeCount(foundation::UStringView(word)) < 2 || isExcludedWord(word))
            continue;
        result.emplace_back(foundation::toUtf8(word), AutocompleteType::Word, std::nullopt, Completion::kUserCodeScore);
    }
    m_listSource = lines;
    m_list = OfferIndex(std::move(result));
    return m_list;
}

CompletionList WordsInCodeCompletions::getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner&,
                                                      ImportedLayers*)
{
    if (context && context->contextType == inference::CodeContextType::BlockComment)
        return {};
    CompletionList offers;
    words().appendCandidates(context ? foundation::UStringView(context->entry) : foundation::UStringView(), offers);
    return offers;
}

} // namespace completion
