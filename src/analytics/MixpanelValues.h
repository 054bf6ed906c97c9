#pragma once
// Property values of the event client. Properties are JSON values, with one addition: a date,
// held as a binary value of its own subtype so that it keeps its type in memory and in the archive
// files, and is turned into text only when it is sent.

#include "platform/foundation/Json.h"

#include <chrono>
#include <optional>
#include <string>

namespace analytics {

using foundation::Json;

// A date property: `secondsSince1970` may have a fraction.
Json dateValue(double secondsSince1970);
Json dateValue(std::chrono::system_clock::time_point time);
// The seconds since 1970 of a date property, or none when `value` is not one.
std::optional<double> dateSeconds(const Json& value);

// "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC, whatever the machine's time zone; milliseconds are cut,
// not rounded, so that a time never shows a later second than it is in.
std::string formatDate(double secondsSince1970);

// The value as JSON can hold it: strings, numbers, booleans and null as they are, arrays and
// dictionaries converted element by element, a date as its text, other bytes as their description.
// A number that is not finite has no JSON form: it becomes null, and only that value is lost.
Json JSONSerializableObjectForObject(const Json& value);

// Compact JSON text of the converted value. Text that is not UTF-8 is sent with U+FFFD in place of
// the bad bytes instead of failing the whole batch.
std::string JSONSerializeObject(const Json& value);

// Base64 of RFC 4648 with "=" padding; with `breakLines`, CR LF after every 64 characters but the
// last line's.
std::string mp_base64EncodedString(const std::string& bytes, bool breakLines = false);
// Bytes of base64 text; characters outside the alphabet (padding, white space) are skipped, a last
// group of two or three characters gives one or two bytes, a lone last character nothing.
std::string mp_dataFromBase64String(const std::string& text);

// Every byte other than letters, digits and "-._~" as "%XX" with upper-case hex digits: of base64
// text this changes exactly "+", "/" and "=".
std::string percentEscape(const std::string& text);

// The "data" field of a batch: the records as compact JSON, in base64, percent-escaped.
std::string encodeAPIData(const Json& batch);

} // namespace analytics
