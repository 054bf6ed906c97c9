/*
 * Converts the client's values for the archive and for the service. Dates travel inside JSON
 * values as tagged byte strings, which JSON text cannot express, so they stay typed until a batch
 * is sent. `encodeAPIData` then runs the outgoing path: replace what JSON lacks, write the text,
 * encode it as base64 and escape it for a form body. The functions share no changing state.
 */
#include "analytics/MixpanelValues.h"
#include "platform/foundation/Base64Digits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace analytics {

namespace {
// The binary subtype that marks a date: eight bytes, a double of seconds since 1970.
constexpr std::uint8_t kDateSubtype = 0xD7;

// Bytes as the platform describes them: "<0a1b2c3d 4e>".
std::string describeBytes(const Json::binary_t& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string text = "<";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The test for zero keeps a space from following the opening bracket.
        if (i && i % 4 == 0)
            text += ' ';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 15];
    }
    return text + ">";
}
} // namespace

// The double's bytes are stored in the machine's own order, and `dateSeconds` copies them back the
// same way.
Json dateValue(double secondsSince1970)
{
    std::vector<std::uint8_t> bytes(sizeof(double));
    std::memcpy(bytes.data(), &secondsSince1970, sizeof(double));
    return Json::binary(std::move(bytes), kDateSubtype);
}

Json dateValue(std::chrono::system_clock::time_point time)
{
    return dateValue(std::chrono::duration<double>(time.time_since_epoch()).count());
}

std::optional<double> dateSeconds(const Json& value)
{
    if (!value.is_binary())
        return std::nullopt;
    const Json::binary_t& bytes = value.get_binary();
    // Subtype and size must both match. The size check also keeps the copy below from reading past
    // a shorter byte string.
    if (!bytes.has_subtype() || bytes.subtype() != kDateSubtype || bytes.size() != sizeof(double))
        return std::nullopt;
    double seconds = 0;
    std::memcpy(&seconds, bytes.data(), sizeof(double));
    return seconds;
}

std::string formatDate(double secondsSince1970)
{
    // Must come before the clamp, which lets NaN through; converting NaN to whole seconds would be
    // undefined.
    if (!std::isfinite(secondsSince1970))
        secondsSince1970 = 0;
    // Four-digit years only: from the start of year 1 to the end of 9999.
    secondsSince1970 = std::clamp(secondsSince1970, -62135596800.0, 253402300799.999);
    // Rounds down rather than towards zero, so that times before 1970 keep a positive fraction.
    // For -0.25 s the total is -250 ms, the whole second is -1 and 750 ms remain:
    // "1969-12-31T23:59:59.750Z".
    const double totalMilliseconds = std::floor(secondsSince1970 * 1000.0);
    const auto wholeSeconds = static_cast<std::time_t>(std::floor(totalMilliseconds / 1000.0));
    const int milliseconds = static_cast<int>(totalMilliseconds - static_cast<double>(wholeSeconds) * 1000.0);
    std::tm parts {};
    gmtime_r(&wholeSeconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, milliseconds);
    return text;
}

// Rebuilds arrays and dictionaries recursively, leaving the argument untouched. Keys are kept as
// they are; only the values are converted.
Json JSONSerializableObjectForObject(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::array: {
        Json converted = Json::array();
        for (const Json& element : value)
            converted.push_back(JSONSerializableObjectForObject(element));
        return converted;
    }
    case Json::value_t::object: {
        Json converted = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            converted[it.key()] = JSONSerializableObjectForObject(it.value());
        return converted;
    }
    case Json::value_t::number_float:
        // JSON has no number for NaN or infinity.
        return std::isfinite(value.get<double>()) ? value : Json(nullptr);
    case Json::value_t::binary:
        // Dates are tried first; byte strings that are not dates fall through to the hexadecimal
        // description.
        if (auto seconds = dateSeconds(value))
            return formatDate(*seconds);
        return describeBytes(value.get_binary());
    case Json::value_t::discarded:
        return nullptr;
    default:
        return value;
    }
}

std::string JSONSerializeObject(const Json& value)
{
    // Written compactly, with non-ASCII text left as UTF-8. Invalid UTF-8 is replaced by U+FFFD,
    // where the default handler would throw and cost the whole batch.
    return JSONSerializableObjectForObject(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string mp_base64EncodedString(const std::string& bytes, bool breakLines)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4 + (breakLines ? bytes.size() / 48 * 2 : 0));
    size_t lineLength = 0;
    auto put = [&](char c) {
        // The break is put in front of the 65th character, not after the 64th, so a text of
        // exactly 64 characters does not end in one.
        if (breakLines && lineLength == 64) {
            text += "\r\n";
            lineLength = 0;
        }
        text += c;
        ++lineLength;
    };
    size_t i = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Written as an addition because `bytes.size() - 3` would wrap around for inputs shorter than
    // three bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned group = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        put(foundation::kBase64Alphabet[(group >> 18) & 63]);
        put(foundation::kBase64Alphabet[(group >> 12) & 63]);
        put(foundation::kBase64Alphabet[(group >> 6) & 63]);
        put(foundation::kBase64Alphabet[group & 63]);
    }
    const size_t rest = bytes.size() - i;
    if (rest) {
        // One byte left gives two digits and "=="; two bytes give three digits and one "=". The
        // absent bytes count as zero bits.
        const unsigned group = (data[i] << 16) | (rest == 2 ? data[i + 1] << 8 : 0);
        put(foundation::kBase64Alphabet[(group >> 18) & 63]);
        put(foundation::kBase64Alphabet[(group >> 12) & 63]);
        put(rest == 2 ? foundation::kBase64Alphabet[(group >> 6) & 63] : '=');
        put('=');
    }
    return text;
}

std::string mp_dataFromBase64String(const std::string& text)
{
    std::string bytes;
    unsigned group = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int index = foundation::base64DigitValue(c);
        // Characters that are not digits are skipped wherever they stand, so line breaks do no
        // harm.
        if (index < 0)
            continue;
        group = (group << 6) | static_cast<unsigned>(index);
        if (++count == 4) {
            bytes += static_cast<char>((group >> 16) & 255);
            bytes += static_cast<char>((group >> 8) & 255);
            bytes += static_cast<char>(group & 255);
            group = 0;
            count = 0;
        }
    }
    // The end is worked out from the digits left over, not from the padding. Three digits hold 18
    // bits, of which two bytes are kept; two digits hold 12 bits, giving one byte. A single digit
    // holds only 6 bits and is dropped.
    if (count == 3) {
        group <<= 6;
        bytes += static_cast<char>((group >> 16) & 255);
        bytes += static_cast<char>((group >> 8) & 255);
    } else if (count == 2) {
        group <<= 12;
        bytes += static_cast<char>((group >> 16) & 255);
    }
    return bytes;
}

std::string percentEscape(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    // Unsigned, because the upper half of the byte indexes the digit table and must not be
    // negative.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    return escaped;
}

// Escaping comes after base64 because "+", "/" and "=" have meanings of their own in a form body:
// "=" becomes "%3D". Answers an empty string when serialization throws.
std::string encodeAPIData(const Json& batch)
{
    std::string json;
    try {
        json = JSONSerializeObject(batch);
    } catch (const Json::exception&) {
        return {};
    }
    return percentEscape(mp_base64EncodedString(json));
}

} // namespace analytics
