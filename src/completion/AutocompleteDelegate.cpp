/*
 * Answers an editor's completion questions through one CompletionsProvider, which is made when
 * first needed and then kept. The constructor gathers what that provider will share: the
 * transpiler, the imported layers and the ordered list of sources. One question finds the range to
 * complete and the other fetches the offers for a range; when either comes back with nothing, the
 * provider's completions are cleared and `completing` is lowered, as also happens after an
 * insertion.
 */
#include "completion/AutocompleteDelegate.h"

#include "completion/CodeCompletions.h"
#include "completion/ModuleFilenameCompletions.h"
#include "completion/WordListCompletions.h"
#include "completion/WordsInCodeCompletions.h"
#include "engine/Logging.h"
#include "platform/dispatch/Queue.h"

namespace completion {

AutocompleteDelegate::AutocompleteDelegate(const std::shared_ptr<AutocompletePane>& pane)
    : viewController(pane)
{
    transpiler = pane ? pane->transpiler() : nullptr;
    // A pane without a project folder gets sources without a folder: no module or layer names.
    const std::filesystem::path projectPath = pane ? pane->projectPath().value_or(std::filesystem::path()) : std::filesystem::path();
    m_importedLayers = std::make_shared<ImportedLayers>(projectPath);
    completionSources = {
        std::make_shared<CodeCompletions>(transpiler),
        ModuleFilenameCompletions::create(projectPath),
        std::make_shared<LanguageCompletions>(),
        std::make_shared<CustomWordsCompletions>(),
        std::make_shared<WordsInCodeCompletions>(transpiler),
    };
    // The shared word lists are read once per process; reading them here, off the main thread,
    // keeps that cost out of the first completion request (which waits if they are not ready yet).
    dispatch::globalQueue().async([] {
        LanguageCompletions::completions();
        CustomWordsCompletions::completions();
    });
}

AutocompleteDelegate::~AutocompleteDelegate()
{
    engine::LogMessage("memory", 3, "deinit");
}

CompletionsProvider* AutocompleteDelegate::completionsProvider()
{
    // The pane is needed only to make the provider. One that exists is returned without a look at
    // the pane, so both questions below test for the pane themselves.
    if (!_completionsProvider) {
        auto pane = viewController.lock();
        if (!pane)
            return nullptr;
        _completionsProvider = std::make_unique<CompletionsProvider>(transpiler, pane->lines(), m_importedLayers, completionSources);
    }
    return _completionsProvider.get();
}

void AutocompleteDelegate::complete(const void*)
{
    // The pop-up is opened by the text view itself; nothing sends this here.
    if (completing)
        return;
    completing = true;
    if (auto* provider = completionsProvider())
        provider->clearCompletions();
}

foundation::Range AutocompleteDelegate::rangeForUserCompletion()
{
    auto pane = viewController.lock();
    CompletionsProvider* provider = pane ? completionsProvider() : nullptr;
    // Reset before the early return, so that a failed opening does not keep the answer of the one
    // before.
    m_openedBeforeCompile = false;
    if (!provider) {
        completing = false;
        return CompletionsProvider::kNotFoundRange;
    }
    foundation::Range range = provider->rangeForUserCompletionAt(pane->selectedRange());
    m_openedBeforeCompile = !range.isNotFound() && provider->context && provider->context->textTypedSinceCompile;
    if (range.isNotFound()) {
        provider->clearCompletions();
        completing = false;
    }
    return range;
}

editor::QKAutoCompletionSet AutocompleteDelegate::completionsForPartialWordRange(foundation::Range range, int64_t* indexOfSelectedItem)
{
    editor::QKAutoCompletionSet set;
    CompletionsProvider* provider = viewController.expired() ? nullptr : completionsProvider();
    if (!provider) {
        completing = false;
        set.selection = true;
        return set;
    }
    auto [context, items] = provider->completionsForPartialWordRange(range, indexOfSelectedItem);
    if (items.empty()) {
        provider->clearCompletions();
        completing = false;
    }
    set.completions = std::move(items);
    // The flag is off when the typed entry already equals an offer or when nothing has been typed,
    // and on for a partial entry: "wid" sets it, a fully typed "width" that matches an offer does
    // not.
    if (!context)
        set.selection = true;
    else if (context->fullEntryMatch)
        set.selection = false;
    else
        set.selection = !context->entry.empty();
    return set;
}

void AutocompleteDelegate::insertCompletion(const std::string&, foundation::Range, int64_t, bool)
{
    // The field is read directly, because asking completionsProvider() could make a provider just
    // to clear it.
    if (_completionsProvider)
        _completionsProvider->clearCompletions();
    completing = false;
}

} // namespace completion
