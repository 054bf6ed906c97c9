// The line model: any series of edits reaching a live model through its text storage, singly or
// batched, or told to a snapshot directly, leaves the model a fresh rebuild of the same text would
// make; so does an update whose range cannot describe an edit of the present text.
#include "FuzzSupport.h"
#include "engine/CodeLines.h"

#include <fuzzer/FuzzedDataProvider.h>

using engine::CodeLines;
using foundation::LineIndex;
using foundation::Range;
using foundation::TextStorage;
using foundation::UString;
using foundation::Utf16Offset;

namespace {

// Texts whose neighbourhood decides how line terminators pair and where words start, plus any
// one UTF-16 unit the input gives (lone surrogates included).
UString piece(FuzzedDataProvider& input)
{
    static const char16_t* pieces[] = { u"\r", u"\n", u"\r\n", u"\u2028", u"\u2029", u"\u0085", u"\v", u"\f",
                                        u"\U0001F600", u"foo", u"bar ", u"42", u"#", u" ", u"x1", u"\n#c d\r", u"é" };
    const size_t choice = input.ConsumeIntegralInRange<size_t>(0, std::size(pieces));
    if (choice < std::size(pieces))
        return pieces[choice];
    return UString(1, static_cast<char16_t>(input.ConsumeIntegral<uint16_t>()));
}

UString inserted(FuzzedDataProvider& input)
{
    UString text;
    for (int count = input.ConsumeIntegralInRange(0, 3); count > 0; --count)
        text += piece(input);
    return text;
}

Range rangeIn(FuzzedDataProvider& input, int64_t length)
{
    const int64_t at = input.ConsumeIntegralInRange<int64_t>(0, length);
    const int64_t removed = input.ConsumeIntegralInRange<int64_t>(0, std::min<int64_t>(length - at, 4));
    return Range { Utf16Offset(at), Utf16Offset(removed) };
}

void checkSameAsRebuild(const CodeLines& model, const UString& text)
{
    const CodeLines rebuilt(text);
    fuzz::check(model.code() == rebuilt.code());
    fuzz::check(model.lines() == rebuilt.lines());
    fuzz::check(model.lineIndicesMemorySize() == rebuilt.lineIndicesMemorySize());
    for (size_t line = 0; line < rebuilt.lines().size(); ++line) {
        const LineIndex index(static_cast<int64_t>(line));
        fuzz::check(model.locationForLine(index) == rebuilt.locationForLine(index));
    }
    fuzz::check(model.words() == rebuilt.words());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    TextStorage storage;
    CodeLines live(storage);
    // The live model takes the whole text with the storage's first edit.
    storage.setString(inserted(input));
    checkSameAsRebuild(live, storage.string());
    std::optional<CodeLines> detached;
    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        const int64_t length = storage.length().value;
        switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: // one edit
            storage.replaceCharacters(rangeIn(input, length), inserted(input));
            break;
        case 1: { // two edits reaching the model as one notification
            storage.beginEditing();
            storage.replaceCharacters(rangeIn(input, length), inserted(input));
            storage.replaceCharacters(rangeIn(input, storage.length().value), inserted(input));
            storage.endEditing();
            break;
        }
        case 2: // the whole text replaced, at times by nothing
            storage.setString(length > 200 ? UString() : inserted(input) + storage.string() + inserted(input));
            break;
        case 3: { // a snapshot told of an edit directly: the true one, or one that cannot be
            detached.emplace(live);
            const Range removed = rangeIn(input, length);
            const UString added = inserted(input);
            UString text = storage.string();
            text.replace(static_cast<size_t>(removed.location.value), static_cast<size_t>(removed.length.value), added);
            Range edited { removed.location, Utf16Offset(static_cast<int64_t>(added.size())) };
            int64_t change = static_cast<int64_t>(added.size()) - removed.length.value;
            switch (input.ConsumeIntegralInRange(0, 3)) {
            case 1: change += input.ConsumeBool() ? 1 : -3; break; // the old length does not match
            case 2: edited.location = Utf16Offset(-1); break;
            case 3: edited.location = Utf16Offset(static_cast<int64_t>(text.size()) + 1); break;
            }
            detached->updateFrom(text, edited, Utf16Offset(change));
            checkSameAsRebuild(*detached, text);
            break;
        }
        }
        checkSameAsRebuild(live, storage.string());
    }
    // Lookups on the final model answer lines it has.
    for (int64_t offset = -1; offset <= storage.length().value + 1; ++offset) {
        const CodeLines::LinePosition position = live.lineIndex(Utf16Offset(offset));
        fuzz::check(position.line.value >= 0 && position.line.value < static_cast<int64_t>(live.lines().size()));
    }
    return 0;
}
