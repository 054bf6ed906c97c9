#pragma once
// The event client's archive files: one value per file (JSON values and dates, see
// MixpanelValues.h) after a line naming the format, in CBOR (RFC 8949), a typed binary format, so
// that integers, floating-point numbers, booleans, dates, strings, arrays and dictionaries read
// back as what they were. (The files are rewritten after every delivered batch: CBOR is written in
// one pass, several times faster than building a GVariant tree.)
//
// A file is replaced whole and atomically (written beside, then renamed over), so a crash leaves
// either the old or the new content. A file that exists but is not a complete archive is moved
// aside to "<name>.damaged" (replacing an earlier one) and reads as nothing, so that the next
// write does not destroy what someone may want to look at.

#include "platform/foundation/Json.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>

namespace analytics {

// Writes `value` to `file`, creating its folder when needed. Answers false when it could not.
bool writeArchive(const std::filesystem::path& file, const foundation::Json& value);
// Writes a queue of records as an array, without copying it first.
bool writeArchive(const std::filesystem::path& file, const std::deque<foundation::Json>& records);
bool writeArchiveBytes(const std::filesystem::path& file, const std::string& bytes);

// What `file` holds; none when it is missing, unreadable or damaged (then it has been moved aside).
std::optional<foundation::Json> readArchive(const std::filesystem::path& file);

// The archive's bytes and their reading; exposed for tests of damaged files.
std::string serializeArchive(const foundation::Json& value);
std::string serializeArchiveOfRecords(const std::deque<foundation::Json>& records);
std::optional<foundation::Json> deserializeArchive(const std::string& bytes);

} // namespace analytics
