#pragma once
// A source's offers of one compile, grouped by the initial of their text, so that an opening
// copies only the offers that can match what is typed instead of all of them: a long program
// has thousands of names and words, and copying them all made every opening grow with it.
//
// The grouping follows the default entry matcher: an entry beginning with an ASCII character
// matches an ASCII text only when their initials are equal ignoring case, while a text beginning
// with any other character may match through case mapping and decomposition and is always a
// candidate. Candidates are then matched as every other offer.

#include "completion/Completion.h"
#include "platform/foundation/UString.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace completion {

// The lowercased initial of a text beginning with an ASCII character; none for an empty text or
// one beginning with another character.
std::optional<char> asciiInitial(std::string_view text);
std::optional<char> asciiInitial(foundation::UStringView text);

class OfferIndex {
public:
    OfferIndex() = default;
    explicit OfferIndex(CompletionList offers);

    // Appends the offers that may match `entry`: all of them when it is empty or begins with a
    // non-ASCII character; otherwise those of its initial and those beginning with a non-ASCII
    // character.
    void appendCandidates(foundation::UStringView entry, CompletionList& out) const;
    size_t size() const { return m_offers.size(); }

private:
    static constexpr size_t kNonAsciiGroup = 128;
    // Grouped: the offers of each ASCII initial in turn (by code), then the non-ASCII ones.
    CompletionList m_offers;
    // Where each group begins in `m_offers`; the entry after the last group is the end.
    std::array<uint32_t, kNonAsciiGroup + 2> m_groupStart {};
};

} // namespace completion
