/*
 * Walks both strings in step, comparing digit runs as numbers and other characters by byte value;
 * the first difference decides.
 */
#include "import/VersionComparison.h"

namespace import {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}

int compareVersions(std::string_view a, std::string_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the two numbers without converting them, so that no length overflows.
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            size_t startA = i, startB = j;
            // Drops leading zeros but keeps the last digit, so "007" equals "7" and "0" stays "0".
            while (startA + 1 < endA && a[startA] == '0')
                ++startA;
            while (startB + 1 < endB && b[startB] == '0')
                ++startB;
            const std::string_view numberA = a.substr(startA, endA - startA), numberB = b.substr(startB, endB - startB);
            // Without leading zeros, the longer number is larger: "10" beats "9". Equal lengths
            // compare correctly as text.
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size() ? -1 : 1;
            if (int order = numberA.compare(numberB))
                return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        // Unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // All so far was equal, so the longer string comes last.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace import
