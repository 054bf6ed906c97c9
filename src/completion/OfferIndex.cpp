/*
 * Groups a compile's offers by the initial of their text and hands out just the groups that can
 * match a typed entry. The constructor does a counting sort: one pass counts each group, a running
 * sum turns the counts into start positions, and a last pass places the offers. Lookups then copy
 * two contiguous slices without comparing texts. Sorting and lookup both go through asciiInitial,
 * so they agree on case.
 */
#include "completion/OfferIndex.h"

namespace completion {

namespace {

size_t groupOf(const Completion& offer)
{
    const std::optional<char> initial = asciiInitial(offer.text);
    // An empty text matches no entry but is kept with the non-ASCII ones, which are always asked.
    return initial ? static_cast<size_t>(*initial) : 128;
}

} // namespace

std::optional<char> asciiInitial(std::string_view text)
{
    if (text.empty() || static_cast<unsigned char>(text.front()) >= 0x80)
        return std::nullopt;
    return asciiLowercase(text.front());
}

std::optional<char> asciiInitial(foundation::UStringView text)
{
    if (text.empty() || text.front() >= 0x80)
        return std::nullopt;
    return asciiLowercase(static_cast<char>(text.front()));
}

// The sort is stable, so offers of one initial keep their incoming order. With "b", "a", "B" the
// groups of a and b start at 0 and 1, the order becomes 1, 0, 2, and the list ends as "a", "b",
// "B".
OfferIndex::OfferIndex(CompletionList offers)
{
    std::array<uint32_t, kNonAsciiGroup + 1> counts {};
    for (const Completion& offer : offers)
        ++counts[groupOf(offer)];
    uint32_t start = 0;
    for (size_t group = 0; group <= kNonAsciiGroup; ++group) {
        m_groupStart[group] = start;
        start += counts[group];
    }
    m_groupStart[kNonAsciiGroup + 1] = start;
    // A moving copy of the starts, since placing an offer advances its group's position while
    // m_groupStart must keep the beginnings for lookups.
    std::array<uint32_t, kNonAsciiGroup + 1> next {};
    std::copy(m_groupStart.begin(), m_groupStart.begin() + kNonAsciiGroup + 1, next.begin());
    std::vector<uint32_t> order(offers.size());
    for (size_t i = 0; i < offers.size(); ++i)
        order[next[groupOf(offers[i])]++] = static_cast<uint32_t>(i);
    m_offers.reserve(offers.size());
    for (uint32_t i : order)
        m_offers.push_back(std::move(offers[i]));
}

void OfferIndex::appendCandidates(foundation::UStringView entry, CompletionList& out) const
{
    const std::optional<char> initial = asciiInitial(entry);
    if (!initial) {
        out.insert(out.end(), m_offers.begin(), m_offers.end());
        return;
    }
    // The end of a group is the start of the next, which is why the array has one entry past the
    // last group.
    auto group = [&](size_t index) {
        return std::pair { m_offers.begin() + m_groupStart[index], m_offers.begin() + m_groupStart[index + 1] };
    };
    const auto [first, last] = group(static_cast<size_t>(*initial));
    const auto [otherFirst, otherLast] = group(kNonAsciiGroup);
    out.reserve(out.size() + static_cast<size_t>((last - first) + (otherLast - otherFirst)));
    out.insert(out.end(), first, last);
    out.insert(out.end(), otherFirst, otherLast);
}

} // namespace completion
