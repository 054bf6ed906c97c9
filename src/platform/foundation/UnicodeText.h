#pragma once
// Unicode questions about text that plain code-unit arithmetic answers wrongly: the number of
// user-perceived characters (grapheme clusters), locale-free case mapping, and a prefix test that
// treats precomposed and decomposed accented letters alike (canonical decomposition, NFD).

#include "platform/foundation/UString.h"

#include <string>
#include <string_view>

namespace foundation {

// Grapheme clusters of the text ("e" + combining acute counts 1, an emoji flag counts 1).
int64_t graphemeCount(UStringView text);
int64_t graphemeCount(std::string_view utf8);

// Full Unicode lower-case mapping with the root locale.
UString lowercase(UStringView text);

// The canonically decomposed form (NFD) of the text.
UString canonicalDecomposition(UStringView text);

// `text` begins with `prefix` once both are canonically decomposed. An empty prefix never matches.
bool hasCanonicalPrefix(UStringView text, UStringView prefix);

// The text is well-formed UTF-8 (no stray continuation bytes, overlong forms or surrogates).
bool isValidUtf8(std::string_view bytes);

// `bytes` with every sequence that is not UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view bytes);

} // namespace foundation
