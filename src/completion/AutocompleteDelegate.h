#pragma once
// Connects one code editor to the completion engine: makes the project's imported layer names and
// the five sources (type-driven, module names, language words, custom words, words in the code,
// asked in that order), makes the provider on first use, answers the editor's two completion
// questions and ends the provider's cache when there is nothing to show.
//
// The editor pane is seen through `AutocompletePane` and held weakly: the pane owns the code view
// that owns this delegate. A question that arrives after the pane has gone answers not-found.

#include "completion/Completion.h"
#include "completion/CompletionsProvider.h"
#include "completion/ImportedLayers.h"
#include "editor/QKAutoCompletion.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace engine {
class CodeLines;
class CodeTranspiler;
}

namespace completion {

// What the delegate needs of the editor pane.
class AutocompletePane {
public:
    virtual ~AutocompletePane() = default;
    virtual std::shared_ptr<engine::CodeTranspiler> transpiler() const = 0;
    // The editor's live line model.
    virtual std::shared_ptr<engine::CodeLines> lines() const = 0;
    // The text view's selection.
    virtual foundation::Range selectedRange() const = 0;
    // The project folder; none for a pane without a saved project (no module or layer names then).
    virtual std::optional<std::filesystem::path> projectPath() const = 0;
};

class AutocompleteDelegate final : public editor::QKAutoCompleteDelegate {
public:
    explicit AutocompleteDelegate(const std::shared_ptr<AutocompletePane>& viewController);
    ~AutocompleteDelegate() override;

    void complete(const void* sender) override;
    foundation::Range rangeForUserCompletion() override;
    editor::QKAutoCompletionSet completionsForPartialWordRange(foundation::Range range, int64_t* indexOfSelectedItem) override;
    void insertCompletion(const std::string& word, foundation::Range range, int64_t movement, bool isFinal) override;
    void transpilerIdle() {}

    // Made on first read, then the same one; none once the pane has gone.
    CompletionsProvider* completionsProvider();
    bool hasProvider() const { return _completionsProvider != nullptr; }

    const std::shared_ptr<ImportedLayers>& importedLayers() const { return m_importedLayers; }
    // The last opening found offers while the editor's text differed from the compiled text: what
    // it offers may change once the next compile lands, so the pop-up should be asked again then.
    bool openedBeforeCompile() const { return m_openedBeforeCompile; }
    bool completing = false;

private:
    std::weak_ptr<AutocompletePane> viewController;
    std::shared_ptr<engine::CodeTranspiler> transpiler;
    std::shared_ptr<ImportedLayers> m_importedLayers;
    std::vector<std::shared_ptr<CompletionSource>> completionSources;
    std::unique_ptr<CompletionsProvider> _completionsProvider;
    bool m_openedBeforeCompile = false;
};

} // namespace completion
