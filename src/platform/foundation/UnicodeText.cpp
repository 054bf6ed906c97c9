/*
 * Answers Unicode questions by handing UTF-16 text to ICU and converting the result back. Counting
 * takes a shortcut for plain ASCII and uses a break iterator for other text; UTF-8 input that
 * fails the shortcut is converted and counted as UTF-16. The prefix test compares the decomposed
 * forms of both texts. When ICU cannot supply its iterator or normalizer, the functions fall back
 * to the unit count or the unchanged text.
 */
#include "platform/foundation/UnicodeText.h"

#include "platform/foundation/IcuStrings.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace foundation {


int64_t graphemeCount(UStringView text)
{
    if (text.empty())
        return 0;
    // ASCII without CR: every unit is its own cluster (the common case of code words).
    bool plain = true;
    for (char16_t unit : text) {
        // CR is excluded because CR LF is two units but one cluster.
        if (unit >= 0x80 || unit == u'\r') {
            plain = false;
            break;
        }
    }
    if (plain)
        return static_cast<int64_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // A break iterator is costly to make; one per thread is reused.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the number of code units is the best count left.
    if (!iterator)
        return static_cast<int64_t>(text.size());
    icu::UnicodeString string = toIcu(text);
    iterator->setText(string);
    int64_t count = 0;
    // Each step lands on the end of one cluster, so "e" + U+0301 gives the boundary 2, then DONE,
    // and counts 1.
    for (int32_t position = iterator->next(); position != icu::BreakIterator::DONE; position = iterator->next())
        ++count;
    return count;
}

int64_t graphemeCount(std::string_view utf8)
{
    // ASCII without CR: every byte is its own cluster.
    bool plain = true;
    for (unsigned char c : utf8) {
        if (c >= 0x80 || c == '\r') {
            plain = false;
            break;
        }
    }
    if (plain)
        return static_cast<int64_t>(utf8.size());
    return graphemeCount(fromUtf8(utf8));
}

UString lowercase(UStringView text)
{
    icu::UnicodeString string = toIcu(text);
    string.toLower(icu::Locale::getRoot());
    return fromIcu(string);
}

UString canonicalDecomposition(UStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !nfd)
        return UString(text);
    icu::UnicodeString result = nfd->normalize(toIcu(text), status);
    if (U_FAILURE(status))
        return UString(text);
    return fromIcu(result);
}

bool hasCanonicalPrefix(UStringView text, UStringView prefix)
{
    if (prefix.empty())
        return false;
    UString decomposedText = canonicalDecomposition(text);
    UString decomposedPrefix = canonicalDecomposition(prefix);
    // The comparison is by code unit, so "e" is a prefix of a precomposed e-acute, which
    // decomposes to "e" + U+0301.
    return decomposedText.size() >= decomposedPrefix.size()
        && UStringView(decomposedText).substr(0, decomposedPrefix.size()) == decomposedPrefix;
}

bool isValidUtf8(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        // Advances `offset` past one sequence and sets `c` negative when it is ill-formed; a NUL
        // byte gives 0 and passes.
        U8_NEXT(data, offset, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string validUtf8(std::string_view bytes)
{
    // ICU's conversion puts U+FFFD in place of each ill-formed sequence.
    return toUtf8(fromUtf8(bytes));
}

} // namespace foundation
