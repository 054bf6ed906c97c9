/*
 * Checks a structure of running totals against sums worked out afresh: for five sizes it fills
 * random values, then after each single update compares one prefix total and one lookup by target.
 */
#include "platform/appkit/PrefixSums.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

// Running totals and lookups agree with plain sums through random updates, zeros included.
TEST(PrefixSums, AgreeWithPlainSumsThroughUpdates)
{
    std::mt19937 random(3);
    for (size_t size : { 1u, 2u, 7u, 64u, 1000u }) {
        std::vector<int64_t> values(size);
        for (int64_t& v : values)
            v = int64_t(random() % 5);
        appkit::PrefixSums<int64_t> sums;
        sums.assign(values);
        for (int round = 0; round < 200; ++round) {
            size_t index = random() % size;
            values[index] = int64_t(random() % 5);
            sums.set(index, values[index]);
            // One more probe than there are values, so both the empty prefix (0) and the total of
            // all of them (size) can be asked for.
            size_t probe = random() % (size + 1);
            ASSERT_EQ(sums.prefix(probe), std::accumulate(values.begin(), values.begin() + std::ptrdiff_t(probe), int64_t(0)));
            int64_t total = std::accumulate(values.begin(), values.end(), int64_t(0));
            int64_t target = total > 0 ? int64_t(random() % uint64_t(total)) : 0;
            size_t found = sums.indexContaining(target);
            // The first index whose running total passes the target.
            size_t expected = 0;
            // With values 2, 0, 3 and target 2 the scan passes the 2 and the 0 and stops at index
            // 2; all zeros give size.
            int64_t running = 0;
            while (expected < size && running + values[expected] <= target)
                running += values[expected++];
            ASSERT_EQ(found, expected) << "size " << size << " target " << target;
        }
    }
}
