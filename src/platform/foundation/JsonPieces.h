#pragma once
// Reads a large JSON text on several threads. One pass over the text finds its large arrays and
// objects and where their elements begin; runs of elements are then parsed as separate texts on the
// global queue's workers (the calling thread takes its share) and moved into one value. The answer
// is the one `parseJson` gives for the same text: the same value, and no value for every text that
// `parseJson` refuses (not JSON, or nested deeper than kJsonNestingLimit).

#include "platform/foundation/Json.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace foundation {

// Texts shorter than this are parsed whole on the calling thread: below it, handing pieces to
// other threads costs more than it saves.
inline constexpr size_t kJsonPiecesThreshold = 256 * 1024;

// The value of `text`, as `parseJson` reads it, in pieces for long texts.
std::optional<Json> parseLargeJson(std::string_view text);

// The same with pieces of about `pieceSize` bytes whatever the text's length; parts of the text
// that are not arrays or objects longer than a piece are parsed whole.
std::optional<Json> parseJsonInPieces(std::string_view text, size_t pieceSize);

} // namespace foundation
