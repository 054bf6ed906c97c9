#pragma once
// A syntax tree as the compiler scripts hand it over: 32-bit words in pre-order and the strings they
// name (inferencer.js, TreeWords, has the layout), read here into the JSON form of the "ast" answer
// without a JSON text in between. Runs on any thread.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct TreeWords {
    std::vector<int32_t> words;
    std::vector<std::string> strings;

    bool empty() const { return words.empty(); }
};

// The tree of `tree`, whose root object stands `rootDepth` levels deep in the answer (1 for an
// object at the top). None when the words are cut short, name a string the table lacks, hold
// something else than the layout allows, or nest deeper than foundation::kJsonNestingLimit (the
// same limit any JSON text of the answer is read with), or when a string is no well-formed UTF-8.
std::optional<foundation::Json> readTreeWords(const TreeWords& tree, size_t rootDepth);

} // namespace engine
