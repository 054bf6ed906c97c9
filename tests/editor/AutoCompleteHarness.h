#pragma once
// The completion pop-up over a real code view in a headless window: a controller of its own
// (installed as the shared one while the harness lives) reading the editor's scratch defaults and
// a small description file, and a fake completion engine that offers the words of a fixed list
// beginning with the partial word before the caret.

#include "EditorHarness.h"

#include "editor/QKAutoCompleteController.h"
#include "editor/QKAutoCompleteTableViewController.h"
#include "editor/QKAutoCompleteWindow.h"
#include "editor/QKAutoCompletionExtraInfoView.h"
#include "editor/QKAutoCompletion.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace editor::testing {

// Offers the words of `offers` that begin with the letters, digits and underscores before the
// caret (after a "." the partial word may be empty); none elsewhere.
class FakeCompletions : public QKAutoCompleteDelegate {
public:
    explicit FakeCompletions(QKCodeTextView& view) : m_view(view) {}

    foundation::Range rangeForUserCompletion() override
    {
        ++rangeQuestions;
        if (answeredRange)
            return *answeredRange;
        const foundation::UString& text = m_view.string();
        const int64_t caret = m_view.selectedRange().location.value;
        int64_t start = caret;
        auto wordCharacter = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
        while (start > 0 && wordCharacter(text[size_t(start - 1)]))
            --start;
        if (start == caret && (start == 0 || text[size_t(start - 1)] != u'.'))
            return foundation::Range::notFound();
        return R(start, caret - start);
    }

    QKAutoCompletionSet completionsForPartialWordRange(foundation::Range range, int64_t* indexOfSelectedItem) override
    {
        ++listQuestions;
        lastIndexPointer = indexOfSelectedItem;
        const std::string prefix = foundation::toUtf8(m_view.string().substr(size_t(range.location.value), size_t(range.length.value)));
        QKAutoCompletionSet set;
        set.selection = selection;
        for (const QKAutoCompletion& offer : offers)
            if (offer.word.compare(0, prefix.size(), prefix) == 0)
                set.completions.push_back(offer);
        return set;
    }

    std::vector<QKAutoCompletion> offers;
    bool selection = true;
    // Answered instead of the partial word's range when set.
    std::optional<foundation::Range> answeredRange;
    int rangeQuestions = 0;
    int listQuestions = 0;
    int64_t* lastIndexPointer = nullptr;

private:
    QKCodeTextView& m_view;
};

inline std::vector<QKAutoCompletion> layerMembers()
{
    return {
        { "opacity", "number", "layer.opacity", false },
        { "on", "function", "layer.on", false },
        { "onClick", "function", "layer.onClick", false },
        { "originX", "number", std::nullopt, false },
        { "x", "number", "layer.x", false },
        { "y", "number", "layer.y", false },
    };
}

// A description file in the pop-up's format.
inline const char* kTestDescriptions = R"({
  "layer": { "description": "A layer.", "opacity": { "description": "How opaque the layer is." }, "x": { "description": "Left edge." },
             "on": { "description": "Listens." } },
  "Screen": { "width": { "description": "Screen width." } },
  "ImportedLayers": { "description": "Imported layers.", "*": { "description": "An imported layer." } },
  "broken": "not an object"
})";

struct PopUpHarness {
    // The editor window's content rectangle on the screen (origin bottom-left).
    explicit PopUpHarness(graphics::Rect windowFrame = { 100, 500, 500, 400 })
        : editor(windowFrame.size)
    {
        editor.window.setFrame(windowFrame);
        const std::filesystem::path info = editor.scratch.folder.path / "QKAutocompleteInfo.json";
        std::ofstream(info) << kTestDescriptions;
        controller = std::make_unique<QKAutoCompleteController>(editor.scratch.defaults, info);
        QKAutoCompleteController::setSharedInstance(controller.get());
        completions = std::make_shared<FakeCompletions>(editor.text());
        completions->offers = layerMembers();
        editor.codeView->setAutoCompleteDelegate(completions);
        editor.show();
    }
    ~PopUpHarness()
    {
        QKAutoCompleteController::setSharedInstance(nullptr);
        controller.reset();
    }

    QKCodeTextView& text() { return editor.text(); }
    appkit::TableView& table() { return controller->tableViewController().tableView(); }
    foundation::UString buffer() { return text().string(); }
    // Types `utf8` a key at a time into the editor window and lets completion run.
    void type(const std::string& utf8)
    {
        host::headless::typeText(editor.window, utf8);
        testsupport::drainMainQueue();
    }
    // Puts `text` in the editor with the caret at its end, then asks for completion as a typed
    // character would.
    void openAfter(const std::string& text)
    {
        editor.text().setString(foundation::fromUtf8(text));
        editor.text().setSelectedRange(R(int64_t(editor.text().string().size()), 0));
        controller->completeForTextView(editor.text());
    }
    void key(uint16_t keyCode, const std::string& characters, uint32_t modifiers = 0)
    {
        host::headless::keyDown(editor.window, keyCode, characters, modifiers);
    }

    CodeViewHarness editor;
    std::unique_ptr<QKAutoCompleteController> controller;
    std::shared_ptr<FakeCompletions> completions;
};

} // namespace editor::testing
