/*
 * Turns the two bundled word files into completion lists and serves them. One loader reads a file,
 * skips comment lines and passes each word to a callback, which decides the type and score of the
 * record. Each source keeps its list in a function-local static, so the file is read at the first
 * request and later requests copy the finished list. The sources differ in when they stay silent,
 * which depends on the code context.
 */
#include "completion/WordListCompletions.h"

#include "completion/WordListFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringExtras.h"
#include "platform/foundation/UString.h"
#include "platform/foundation/UnicodeText.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace completion {

namespace {

std::string resourcePath(const char* name)
{
    auto path = foundation::Bundle::main().pathForResource(name, "txt", "Syntax Definitions");
    return path ? path->string() : std::string();
}

} // namespace

CompletionList loadLanguageCompletions(const std::string& path, const std::function<Completion(const std::string&)>& wordToCompletion)
{
    CompletionList result;
    auto bytes = readFileText(path);
    if (!bytes || !foundation::isValidUtf8(*bytes))
        return result;

    UErrorCode status = U_ZERO_ERROR;
    icu::RegexPattern* raw = icu::RegexPattern::compile(icu::UnicodeString(u"\\w+"), 0, status);
    // Ownership is taken before the status is checked, so the early return also frees whatever was
    // compiled.
    std::unique_ptr<icu::RegexPattern> pattern(raw);
    if (U_FAILURE(status))
        return result;

    const foundation::UString text = foundation::fromUtf8(*bytes);
    for (const foundation::UString& line : foundation::lines(text)) {
        // The trimmed copy serves the comment test alone; matching runs on the full line, so the
        // offsets below refer to that line.
        const foundation::UString trimmed = foundation::trim(line);
        if (!trimmed.empty() && trimmed.front() == u'#')
            continue;
        // The matcher keeps a reference to this string instead of copying it, so the string must
        // be declared first and outlive the matcher.
        icu::UnicodeString string(line.data(), static_cast<int32_t>(line.size()));
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(string, status));
        if (U_FAILURE(status))
            return result;
        while (matcher->find()) {
            const int32_t start = matcher->start(status);
            const int32_t end = matcher->end(status);
            if (U_FAILURE(status))
                break;
            // ICU offsets count UTF-16 units, as the line does, so they can cut it directly. In "
            // fade-in" the first match is 2 to 6, "fade", and the second 7 to 9, "in".
            result.push_back(wordToCompletion(foundation::toUtf8(foundation::UStringView(line).substr(start, end - start))));
        }
    }
    return result;
}

Completion LanguageCompletions::wordToCompletion(const std::string& word)
{
    // The two boolean words carry a literal type and the resolved-type score, unlike the other
    // words of the list, which have no type.
    if (word == "true" || word == "false")
        return Completion(word, AutocompleteType::Boolean, std::nullopt, Completion::kResolvedTypeScore,
                          std::make_shared<inference::Literal>("@Boolean"));
    return Completion(word, AutocompleteType::Language, std::nullopt, Completion::kLanguageScore);
}

const CompletionList& LanguageCompletions::completions()
{
    static const CompletionList list = loadLanguageCompletions(resourcePath("autocomplete"), wordToCompletion);
    return list;
}

CompletionList LanguageCompletions::getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner&,
                                                   ImportedLayers*)
{
    using enum inference::CodeContextType;
    // A missing context still gets the whole list; an empty entry does too.
    if (context && (context->contextType == BlockComment || context->contextType == LeadingDot))
        return {};
    return completions();
}

Completion CustomWordsCompletions::wordToCompletion(const std::string& word)
{
    return Completion(word, AutocompleteType::Word, std::nullopt, Completion::kCustomWordScore);
}

const CompletionList& CustomWordsCompletions::completions()
{
    static const CompletionList list = loadLanguageCompletions(resourcePath("words"), wordToCompletion);
    return list;
}

CompletionList CustomWordsCompletions::getCompletions(std::shared_ptr<inference::CodeContext>& context, const engine::CodeScanner&,
                                                      ImportedLayers*)
{
    // Stricter than the language list: without a context or before anything is typed, no custom
    // word is offered.
    if (!context || context->entry.empty())
        return {};
    if (context->contextType == inference::CodeContextType::BlockComment)
        return {};
    return completions();
}

} // namespace completion
