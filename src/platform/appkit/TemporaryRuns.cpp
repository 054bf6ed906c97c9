/*
 * Keeps one paragraph's temporary attributes as runs in ascending order that do not overlap, with
 * offsets counted from the paragraph's start and bare text as gaps between them. The binary
 * searches rely on that order, and each change has to preserve it. An edit inside the paragraph
 * splits, shifts and joins the runs in place. When text is redistributed among paragraphs,
 * moveEditedInto pours the runs into a shared region in the region's own offsets, and takeFrom
 * deals them out again, paragraph by paragraph in text order.
 */
#include "platform/appkit/TemporaryRuns.h"

namespace appkit {

TemporaryRuns::const_iterator TemporaryRuns::firstEndingAfter(int64_t offset) const
{
    // Ends ascend like starts, so they can be searched. An end is exclusive: for a run over 2 to
    // 5, offset 5 is already past it.
    return std::upper_bound(m_runs.begin(), m_runs.end(), offset, [](int64_t at, const TemporaryRun& candidate) { return at < candidate.end(); });
}

TemporaryRuns::Runs TemporaryRuns::meeting(int64_t from, int64_t to) const
{
    const auto first = firstEndingAfter(from);
    const auto last = std::lower_bound(first, m_runs.end(), to, [](const TemporaryRun& candidate, int64_t at) { return candidate.start < at; });
    // Runs are taken whole, not clipped, and their starts become relative to `from`: a run over 3
    // to 8 met from 5 comes back with start -2 and length 5.
    Runs runs(first, last);
    for (TemporaryRun& kept : runs)
        kept.start -= from;
    return runs;
}

bool TemporaryRuns::meetingEquals(int64_t from, int64_t to, const Runs& applied) const
{
    const auto first = firstEndingAfter(from);
    const auto last = std::lower_bound(first, m_runs.end(), to, [](const TemporaryRun& candidate, int64_t at) { return candidate.start < at; });
    // Compares in place with what `meeting` returned earlier, without building a new copy. Starts
    // are compared relative to `from`, so a stretch that merely moved within the paragraph still
    // counts as equal.
    return std::equal(first, last, applied.begin(), applied.end(), [from](const TemporaryRun& now, const TemporaryRun& then) {
        return now.start - from == then.start && now.length == then.length && now.attributes == then.attributes;
    });
}

TemporaryAttributes TemporaryRuns::at(int64_t offset, int64_t paragraphLength, int64_t& stretchStart, int64_t& stretchLength) const
{
    // Reports the whole run or gap around the offset, so a caller can step from stretch to
    // stretch. With runs over 2 to 5 and 8 to 10, offset 6 yields no attributes and the stretch
    // from 5 with length 3.
    int64_t gapStart = 0;
    for (const TemporaryRun& run : m_runs) {
        if (offset < run.start) {
            stretchStart = gapStart;
            stretchLength = run.start - gapStart;
            return {};
        }
        if (offset < run.end()) {
            stretchStart = run.start;
            stretchLength = run.length;
            return run.attributes;
        }
        gapStart = run.end();
    }
    stretchStart = gapStart;
    stretchLength = paragraphLength - gapStart;
    return {};
}

void TemporaryRuns::replace(size_t at, size_t count, Runs& replacement)
{
    // Overwrites as many runs as both sides have, so the tail shifts at most once: 5 runs for 3
    // means three moves and one insertion of two. The replacement's runs are moved from
    // afterwards.
    const size_t common = std::min(count, replacement.size());
    std::move(replacement.begin(), replacement.begin() + std::ptrdiff_t(common), m_runs.begin() + std::ptrdiff_t(at));
    if (replacement.size() < count)
        m_runs.erase(m_runs.begin() + std::ptrdiff_t(at + common), m_runs.begin() + std::ptrdiff_t(at + count));
    else
        m_runs.insert(m_runs.begin() + std::ptrdiff_t(at + common), std::make_move_iterator(replacement.begin() + std::ptrdiff_t(common)),
                      std::make_move_iterator(replacement.end()));
}

void TemporaryRuns::applyEdit(int64_t editStart, int64_t oldEnd, int64_t delta, int64_t paragraphLength)
{
    // From lo to hi are the runs that overlap the replaced text. For a pure insertion, where
    // editStart equals oldEnd, that is only a run with the point strictly inside it; runs that
    // merely touch the point are not extended.
    const auto lo = std::partition_point(m_runs.begin(), m_runs.end(), [&](const TemporaryRun& run) { return run.end() <= editStart; });
    const auto hi = std::partition_point(lo, m_runs.end(), [&](const TemporaryRun& run) { return run.start < oldEnd; });
    Runs met;
    for (auto run = lo; run != hi; ++run) {
        const int64_t s = run->start, e = run->end();
        // What sticks out on either side survives, and the new text stays bare: inserting 3
        // characters at 5 into a run over 2 to 8 leaves 2 to 5 and 8 to 11. The left piece copies
        // the attributes because the right one may still move them out.
        if (s < editStart)
            met.push_back({ s, editStart - s, run->attributes });
        if (e > oldEnd)
            met.push_back({ oldEnd + delta, e - oldEnd, std::move(run->attributes) });
    }
    // Positions are noted as indices and the later runs shifted now, since `replace` can
    // invalidate the iterators.
    const size_t at = size_t(lo - m_runs.begin()), count = size_t(hi - lo), added = met.size();
    for (auto run = hi; run != m_runs.end(); ++run)
        run->start += delta;
    replace(at, count, met);
    // Joins where the edit brought equal runs together: around the rebuilt ones.
    size_t i = at > 0 ? at - 1 : 0;
    const size_t last = std::min(m_runs.size(), at + added + 1);
    // After a join, i stays put because the longer run may also join its new neighbour, and the
    // end shrinks with the list. Deleting 4 to 6 from a run over 2 to 8 gives 2 to 4 and 4 to 6,
    // joined here into 2 to 6.
    for (size_t end = last; i + 1 < end && i + 1 < m_runs.size();) {
        TemporaryRun& left = m_runs[i];
        const TemporaryRun& right = m_runs[i + 1];
        if (left.end() == right.start && left.attributes == right.attributes) {
            left.length += right.length;
            m_runs.erase(m_runs.begin() + std::ptrdiff_t(i + 1));
            --end;
        } else {
            ++i;
        }
    }
    VD_DEBUG_CHECK(checkAround(at, at + added, paragraphLength));
}

void TemporaryRuns::moveEditedInto(Runs& region, int64_t offset, int64_t editStart, int64_t oldEnd, int64_t delta)
{
    region.reserve(region.size() + m_runs.size() + 1);
    // The paragraph goes: its runs' attributes move rather than copy (a long line has thousands).
    for (TemporaryRun& run : m_runs) {
        // The offset takes the run into the region's coordinates, in which the edit is given too.
        // Runs are appended, so paragraphs must be poured in text order for the region to stay
        // sorted.
        const int64_t s = run.start + offset, e = s + run.length;
        // A run reaching over both ends of the edit leaves two pieces, so the first copies and the
        // second moves. One lying wholly inside the edited text leaves nothing.
        if (s < editStart && e > oldEnd)
            region.push_back({ s, editStart - s, run.attributes });
        else if (s < editStart)
            region.push_back({ s, std::min(e, editStart) - s, std::move(run.attributes) });
        if (e > oldEnd) {
            const int64_t from = std::max(s, oldEnd);
            region.push_back({ from + delta, e - from, std::move(run.attributes) });
        }
    }
    m_runs.clear();
}

void TemporaryRuns::takeFrom(Runs& region, size_t& next, int64_t from, int64_t to)
{
    // Runs are in order; one crossing the paragraph's end continues in the next.
    for (size_t r = next; r < region.size(); ++r) {
        TemporaryRun& run = region[r];
        // Clips the run to this paragraph: one over 8 to 15 gives 8 to 10 to the paragraph from 0
        // to 10, and 0 to 5 to the one from 10 to 20.
        const int64_t s = std::max(run.start, from), e = std::min(run.end(), to);
        if (e > s) {
            // Pieces that an edit brought together join again.
            if (!m_runs.empty() && m_runs.back().attributes == run.attributes && m_runs.back().end() == s - from)
                m_runs.back().length += e - s;
            else if (run.end() <= to)
                m_runs.push_back({ s - from, e - s, std::move(run.attributes) }); // its last paragraph
            else
                m_runs.push_back({ s - from, e - s, run.attributes });
        }
        // Only a run used up here is passed over; one that goes on beyond `to` is where the next
        // paragraph must begin, with its attributes still in place.
        if (run.end() <= to)
            next = r + 1;
        if (run.start >= to)
            break;
    }
}

std::pair<int64_t, int64_t> TemporaryRuns::differingStretch(const_iterator lo, const_iterator hi, const Runs& result, int64_t paragraphLength) const
{
    const std::span<const TemporaryRun> before(lo, hi);
    auto same = [](const TemporaryRun& a, const TemporaryRun& b) { return a.start == b.start && a.length == b.length && a.attributes == b.attributes; };
    size_t atStart = 0;
    while (atStart < result.size() && atStart < before.size() && same(result[atStart], before[atStart]))
        ++atStart;
    size_t atEnd = 0;
    // Subtracting atStart keeps a run already matched from the front from being matched again from
    // the back.
    while (atEnd < result.size() - atStart && atEnd < before.size() - atStart
           && same(result[result.size() - 1 - atEnd], before[before.size() - 1 - atEnd]))
        ++atEnd;
    auto stretchOf = [&](std::span<const TemporaryRun> pieces) {
        // This pair leaves the minimum and maximum below unaffected when one side has no differing
        // runs. If neither has any, the result starts no earlier than it ends, meaning nothing
        // differs.
        std::pair<int64_t, int64_t> stretch { paragraphLength, 0 };
        if (pieces.size() > atStart + atEnd)
            stretch = { pieces[atStart].start, pieces[pieces.size() - 1 - atEnd].end() };
        return stretch;
    };
    const auto [oldFrom, oldTo] = stretchOf(before);
    const auto [newFrom, newTo] = stretchOf(result);
    // Covers the old and new extents together: a run over 5 to 8 that becomes 5 to 9 gives 5 to 9,
    // and so does the reverse.
    return { std::min(oldFrom, newFrom), std::max(oldTo, newTo) };
}

void TemporaryRuns::checkAround(size_t from, size_t to, int64_t paragraphLength) const
{
    // Widens the range by one run each way, within the list, so that the seams with untouched
    // neighbours are checked. Runs may touch but not overlap.
    const size_t first = from > 0 ? from - 1 : 0;
    const size_t last = std::min(m_runs.size(), to + 1);
    for (size_t i = first; i < last; ++i) {
        const TemporaryRun& run = m_runs[i];
        VD_ASSERT(run.start >= 0 && run.length > 0, "a temporary run is empty or starts before its paragraph");
        VD_ASSERT(run.end() <= paragraphLength, "a temporary run reaches past its paragraph");
        VD_ASSERT(!run.attributes.isEmpty(), "a temporary run has no attributes");
        VD_ASSERT(i == 0 || m_runs[i - 1].end() <= run.start, "temporary runs overlap or are out of order");
    }
    // The runs after the checked ones may have moved with an edit: the last must still end inside.
    VD_ASSERT(m_runs.empty() || m_runs.back().end() <= paragraphLength, "a temporary run reaches past its paragraph");
}

} // namespace appkit
