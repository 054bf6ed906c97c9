#pragma once
// The contract between the editor and whatever answers its completion questions: one offer of the
// pop-up (`QKAutoCompletion`), the answer to one list question (`QKAutoCompletionSet`) and the
// delegate the code view forwards the text view's two completion questions to
// (`QKAutoCompleteDelegate`). The items are plain value holders, made and read on the main thread.

#include "platform/foundation/Range.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace editor {

class QKAutoCompletion {
public:
    QKAutoCompletion() = default;
    QKAutoCompletion(std::string shownWord, std::string category, std::optional<std::string> documentedID, bool usedObjectKey)
        : word(std::move(shownWord))
        , type(std::move(category))
        , codeTypeID(std::move(documentedID))
        , isUsedObjectKey(usedObjectKey)
    {
    }

    // Shown in the list and inserted when chosen (UTF-8).
    std::string word;
    // The category's raw string ("layer", "function", "" for a plain word...).
    std::string type;
    // Not read by the pop-up: the order of the set is the display order.
    double score = 0;
    // Dotted path of the documented member or type ("layer.opacity"); none when undocumented.
    std::optional<std::string> codeTypeID;
    // A description the answering side gives itself, shown instead of the one looked up for
    // `codeTypeID` (names only the program knows, which the written reference cannot describe).
    std::optional<std::string> description;
    // A key the object literal already has; drawn dimmed.
    bool isUsedObjectKey = false;
};

class QKAutoCompletionSet {
public:
    // True: the pop-up opens with the first row selected.
    bool selection = false;
    // In display order; empty means nothing to offer.
    std::vector<QKAutoCompletion> completions;
};

// Text movement codes passed with an insertion.
enum QKTextMovement : int64_t {
    QKTextMovementOther = 0,
    QKTextMovementUp = 21,
    QKTextMovementDown = 22,
    QKTextMovementCancel = 23,
};

class QKAutoCompleteDelegate {
public:
    virtual ~QKAutoCompleteDelegate() = default;

    // Sent by nothing in the editor.
    virtual void complete(const void* sender) {}
    // The UTF-16 range of the partial word a completion would replace; location not found when
    // nothing can be completed at the cursor.
    virtual foundation::Range rangeForUserCompletion() = 0;
    // The offers for the range the previous question answered. `indexOfSelectedItem` may be null
    // and is never written through.
    virtual QKAutoCompletionSet completionsForPartialWordRange(foundation::Range range, int64_t* indexOfSelectedItem) = 0;
    // Sent by nothing in the editor: the pop-up inserts through the text view itself.
    virtual void insertCompletion(const std::string& word, foundation::Range range, int64_t movement, bool isFinal) {}
};

} // namespace editor
