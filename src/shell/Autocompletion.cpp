#include "shell/Autocompletion.h"

#include "completion/AutocompleteDelegate.h"
#include "editor/NRCodeEditViewController.h"
#include "editor/QKAutoCompleteController.h"
#include "editor/QKCodeTextView.h"
#include "engine/CodeTranspiler.h"
#include "platform/foundation/NotificationCenter.h"

namespace shell {

namespace {

// The pane as the completion engine sees it. The pane owns the code view that owns the delegate
// that owns this adapter, so the pane is only watched; once it is gone every answer is empty.
class EditorAutocompletePane final : public completion::AutocompletePane {
public:
    explicit EditorAutocompletePane(std::weak_ptr<editor::NRCodeEditViewController> pane) : m_pane(std::move(pane)) {}

    bool paneIsGone() const { return m_pane.expired(); }
    editor::QKCodeTextView* textView() const
    {
        auto pane = m_pane.lock();
        return pane ? pane->textView() : nullptr;
    }

    std::shared_ptr<engine::CodeTranspiler> transpiler() const override
    {
        auto pane = m_pane.lock();
        return pane ? pane->transpiler() : nullptr;
    }
    std::shared_ptr<engine::CodeLines> lines() const override
    {
        auto pane = m_pane.lock();
        if (!pane)
            return nullptr;
        // Not owning: the lines live as long as the pane, which outlives every question asked
        // through this adapter (each is refused once the pane is gone). Owning them here would keep
        // the pane alive from inside itself.
        return std::shared_ptr<engine::CodeLines>(std::shared_ptr<engine::CodeLines>(), &pane->lines());
    }
    foundation::Range selectedRange() const override
    {
        auto pane = m_pane.lock();
        editor::QKCodeTextView* text = pane ? pane->textView() : nullptr;
        return text ? text->selectedRange() : foundation::Range::notFound();
    }
    std::optional<std::filesystem::path> projectPath() const override
    {
        auto pane = m_pane.lock();
        return pane ? pane->projectPath() : std::nullopt;
    }

private:
    std::weak_ptr<editor::NRCodeEditViewController> m_pane;
};

// The code view's completion delegate: the engine's delegate with the adapter it watches the pane
// through (the engine holds its pane weakly, so the adapter is kept here). The engine's sources
// read the project folder when they are made: when the folder changes (an untitled project saved)
// the next opening gets an engine made for the new one.
class EditorAutocompleteDelegate final : public editor::QKAutoCompleteDelegate {
public:
    explicit EditorAutocompleteDelegate(std::weak_ptr<editor::NRCodeEditViewController> pane)
        : m_pane(std::make_shared<EditorAutocompletePane>(std::move(pane)))
    {
        makeEngine();
    }

    void complete(const void* sender) override
    {
        if (!m_pane->paneIsGone())
            m_delegate->complete(sender);
    }
    foundation::Range rangeForUserCompletion() override
    {
        if (m_pane->paneIsGone())
            return foundation::Range::notFound();
        if (m_pane->projectPath() != m_projectPath)
            makeEngine();
        return m_delegate->rangeForUserCompletion();
    }
    editor::QKAutoCompletionSet completionsForPartialWordRange(foundation::Range range, int64_t* indexOfSelectedItem) override
    {
        return m_pane->paneIsGone() ? editor::QKAutoCompletionSet {} : m_delegate->completionsForPartialWordRange(range, indexOfSelectedItem);
    }
    void insertCompletion(const std::string& word, foundation::Range range, int64_t movement, bool isFinal) override
    {
        if (!m_pane->paneIsGone())
            m_delegate->insertCompletion(word, range, movement, isFinal);
    }

private:
    void makeEngine()
    {
        m_projectPath = m_pane->projectPath();
        m_delegate = std::make_unique<completion::AutocompleteDelegate>(m_pane);
        std::shared_ptr<engine::CodeTranspiler> transpiler = m_pane->transpiler();
        if (transpiler.get() == m_observedTranspiler)
            return;
        m_observedTranspiler = transpiler.get();
        auto& center = foundation::NotificationCenter::defaultCenter();
        m_compileObserver = foundation::ScopedObserver(center, center.addObserver(engine::CodeTranspiler::kTranspilationSuccessNotification,
                                                                                   m_observedTranspiler,
                                                                                   [this](const foundation::Notification&) { compileLanded(); }));
    }

    // An open pop-up whose offers were gathered before the text it completes had compiled is
    // asked again, so that it shows what the new compile knows (the members after a dot).
    void compileLanded()
    {
        if (m_pane->paneIsGone() || !m_delegate->openedBeforeCompile())
            return;
        editor::QKAutoCompleteController& popUp = editor::QKAutoCompleteController::sharedInstance();
        editor::QKCodeTextView* view = m_pane->textView();
        if (view && popUp.isVisible() && popUp.textView().get() == view)
            view->complete();
    }

    std::shared_ptr<EditorAutocompletePane> m_pane;
    std::optional<std::filesystem::path> m_projectPath; // the folder the engine was made for
    std::unique_ptr<completion::AutocompleteDelegate> m_delegate;
    const void* m_observedTranspiler = nullptr;
    foundation::ScopedObserver m_compileObserver;
};

} // namespace

void installAutocompletion()
{
    editor::setAutocompleteDelegateFactory([](editor::NRCodeEditViewController& pane) -> std::shared_ptr<editor::QKAutoCompleteDelegate> {
        return std::make_shared<EditorAutocompleteDelegate>(pane.weak_from_this());
    });
}

} // namespace shell
