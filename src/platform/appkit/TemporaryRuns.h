#pragma once
// The temporary attributes of one paragraph of a layout, as runs over its characters (offsets in
// the paragraph, UTF-16): sorted, apart from one another, none empty, none without attributes, and
// none reaching past the paragraph. Characters between runs have no temporary attributes.
//
// Every change rebuilds only the runs that meet it: a keystroke or a recolouring in a long line
// does not copy the line's thousands of runs.

#include "platform/appkit/TemporaryAttributes.h"
#include "platform/foundation/Assertions.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace appkit {

struct TemporaryRun {
    int64_t start;
    int64_t length;
    TemporaryAttributes attributes;

    int64_t end() const { return start + length; }
};

// The piece [first, second) of a paragraph that the range with index `range` of a change covers.
struct TemporaryRunPart {
    int64_t first;
    int64_t second;
    size_t range;
};

class TemporaryRuns {
public:
    using Runs = std::vector<TemporaryRun>;
    using const_iterator = Runs::const_iterator;

    const Runs& runs() const { return m_runs; }
    size_t size() const { return m_runs.size(); }
    bool empty() const { return m_runs.empty(); }
    const TemporaryRun& operator[](size_t index) const { return m_runs[index]; }
    const_iterator begin() const { return m_runs.begin(); }
    const_iterator end() const { return m_runs.end(); }

    // The first run that ends after `offset`.
    const_iterator firstEndingAfter(int64_t offset) const;
    // The runs that meet the characters [from, to), with offsets from `from`.
    Runs meeting(int64_t from, int64_t to) const;
    // Whether the runs that meet [from, to) are `applied` (offsets from `from`).
    bool meetingEquals(int64_t from, int64_t to, const Runs& applied) const;
    // The attributes at `offset` and the stretch of the paragraph that has them (a gap between
    // runs has none), for a paragraph of `paragraphLength` characters.
    TemporaryAttributes at(int64_t offset, int64_t paragraphLength, int64_t& stretchStart, int64_t& stretchLength) const;

    // An edit inside the paragraph that keeps it one paragraph, now `paragraphLength` long: runs
    // before the edit stay, runs after it move by `delta`, the replaced characters
    // [editStart, oldEnd) lose theirs, the new ones have none, and pieces the edit brought together
    // join.
    void applyEdit(int64_t editStart, int64_t oldEnd, int64_t delta, int64_t paragraphLength);
    // For an edit that splits or joins paragraphs: moves the runs out into `region` (offsets from
    // the region's start, where this paragraph starts at `offset`) with the edit of the region's
    // characters [editStart, oldEnd) applied, as `applyEdit` does.
    void moveEditedInto(Runs& region, int64_t offset, int64_t editStart, int64_t oldEnd, int64_t delta);
    // Takes the pieces of `region`'s runs (in order, from `next` on) that lie in [from, to), as
    // the runs of a paragraph starting at `from`; `next` moves past the runs that end inside.
    void takeFrom(Runs& region, size_t& next, int64_t from, int64_t to);

    using Part = TemporaryRunPart;
    // Applies `apply(attributes, part.range)` to the attributes of every part (in order, apart),
    // splitting runs at the parts' ends; pieces left without attributes go, equal neighbours join.
    // One pass however many parts; the runs before and after them stay as they are. `scratch`
    // holds the rebuilt runs meanwhile (kept by the caller for its room). Answers the stretch
    // [from, to) of the paragraph whose runs differ afterwards (from >= to when none do).
    template<typename Change>
    std::pair<int64_t, int64_t> change(std::span<const Part> parts, int64_t paragraphLength, Change&& apply, Runs& scratch);

    // Checks (VD_ASSERT) that the runs from index `from` to `to` and their neighbours are in order,
    // apart, not empty, not without attributes and inside a paragraph of `paragraphLength`
    // characters. Checking the runs a change rebuilt suffices: the others were in order before and
    // kept their order (a shift moves them all alike).
    void checkAround(size_t from, size_t to, int64_t paragraphLength) const;
    void checkAll(int64_t paragraphLength) const { checkAround(0, m_runs.size(), paragraphLength); }

private:
    // The runs from `lo` to `hi` (which meet the parts) as pieces without gaps over [from, to),
    // each split at the parts' ends with the change applied inside, into `result`.
    template<typename Change>
    void rebuildWindow(const_iterator lo, const_iterator hi, int64_t from, int64_t to, std::span<const Part> parts, Change& apply,
                       Runs& result) const;
    // The stretch where `result` differs from the runs [lo, hi) it replaces.
    std::pair<int64_t, int64_t> differingStretch(const_iterator lo, const_iterator hi, const Runs& result, int64_t paragraphLength) const;
    // Puts `replacement` in the place of runs [at, at + count).
    void replace(size_t at, size_t count, Runs& replacement);

    Runs m_runs;
};

template<typename Change>
std::pair<int64_t, int64_t> TemporaryRuns::change(std::span<const Part> parts, int64_t paragraphLength, Change&& apply, Runs& scratch)
{
    // The runs that meet the parts, or touch them (to join).
    const int64_t partsFrom = parts.front().first, partsTo = parts.back().second;
    const auto lo = std::lower_bound(m_runs.cbegin(), m_runs.cend(), partsFrom, [](const TemporaryRun& run, int64_t at) { return run.end() < at; });
    const auto hi = std::upper_bound(lo, m_runs.cend(), partsTo, [](int64_t at, const TemporaryRun& run) { return at < run.start; });
    const int64_t windowFrom = lo != hi ? std::min(partsFrom, lo->start) : partsFrom;
    const int64_t windowTo = lo != hi ? std::max(partsTo, (hi - 1)->end()) : partsTo;
    Runs& result = scratch;
    rebuildWindow(lo, hi, windowFrom, windowTo, parts, apply, result);
    const std::pair<int64_t, int64_t> differing = differingStretch(lo, hi, result, paragraphLength);
    const size_t at = size_t(lo - m_runs.cbegin()), count = size_t(hi - lo), added = result.size();
    replace(at, count, result);
    VD_DEBUG_CHECK(checkAround(at, at + added, paragraphLength));
    return differing;
}

template<typename Change>
void TemporaryRuns::rebuildWindow(const_iterator lo, const_iterator hi, int64_t from, int64_t to, std::span<const Part> parts, Change& apply,
                                  Runs& result) const
{
    result.clear();
    result.reserve(size_t(hi - lo) + 2 * parts.size() + 1);
    auto emit = [&](int64_t s, int64_t e, const TemporaryAttributes& attributes) {
        if (e <= s || attributes.isEmpty())
            return;
        if (!result.empty() && result.back().attributes == attributes && result.back().end() == s)
            result.back().length += e - s;
        else
            result.push_back({ s, e - s, attributes });
    };
    size_t k = 0;
    auto piece = [&](int64_t s, int64_t e, const TemporaryAttributes& attributes) {
        int64_t at = s;
        while (k < parts.size() && parts[k].first < e) {
            const auto [partFrom, partTo, source] = parts[k];
            TemporaryAttributes inside = attributes;
            apply(inside, source);
            emit(at, std::min(e, partFrom), attributes);
            emit(std::max(at, partFrom), std::min(e, partTo), inside);
            at = std::max(at, std::min(e, partTo));
            if (partTo > e)
                break; // goes on in the next piece
            ++k;
        }
        emit(at, e, attributes);
    };
    static const TemporaryAttributes none;
    int64_t cursor = from;
    for (auto run = lo; run != hi; ++run) {
        if (run->start > cursor)
            piece(cursor, run->start, none);
        piece(run->start, run->end(), run->attributes);
        cursor = run->end();
    }
    if (cursor < to)
        piece(cursor, to, none);
}

} // namespace appkit
