/*
 * Copies a V8 string's units into a host buffer and encodes them as UTF-8 by hand. V8's storage
 * form picks the path: one-byte strings go through the Latin-1 encoder, which hands pure ASCII
 * back untouched, and the others through the UTF-16 encoder, which joins surrogate pairs. Both
 * encoders work on plain buffers and need no isolate.
 */
#include "engine/StringBytes.h"

#include <algorithm>
#include <cstdint>

namespace engine {

namespace {

std::string utf8FromLatin1(std::string latin1)
{
    const size_t above = static_cast<size_t>(std::count_if(latin1.begin(), latin1.end(),
                                                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    // ASCII is already UTF-8.
    if (above == 0)
        return latin1;
    std::string bytes;
    // Each unit from 0x80 up grows to two bytes, so this is the exact final size.
    bytes.reserve(latin1.size() + above);
    for (const char c : latin1) {
        const auto unit = static_cast<unsigned char>(c);
        if (unit < 0x80) {
            bytes.push_back(c);
        } else {
            // For example, 0xE9 becomes 0xC3 0xA9.
            bytes.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return bytes;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string utf8FromUtf16(const std::u16string& units)
{
    std::string bytes;
    // Three bytes per unit is an upper bound, since a surrogate pair spends two units on four
    // bytes.
    bytes.reserve(units.size() * 3);
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t code = units[i];
        if (code < 0x80) {
            bytes.push_back(static_cast<char>(code));
            continue;
        }
        if (code < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            continue;
        }
        if (isHighSurrogate(units[i]) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written F0 9F 98 80.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            // The low half is used up here; without this step it would be written again as a lone
            // surrogate.
            ++i;
            bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            continue;
        }
        // Every other unit, a lone surrogate included, takes three bytes.
        bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
        bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return bytes;
}

} // namespace

std::string utf8Bytes(v8::Isolate* isolate, v8::Local<v8::String> text)
{
    const int length = text->Length();
    if (text->IsOneByte()) {
        std::string latin1(static_cast<size_t>(length), '\0');
        // The buffer holds exactly `length` units, so V8 must not add a terminator.
        text->WriteOneByte(isolate, reinterpret_cast<uint8_t*>(latin1.data()), 0, length, v8::String::NO_NULL_TERMINATION);
        return utf8FromLatin1(std::move(latin1));
    }
    std::u16string units(static_cast<size_t>(length), u'\0');
    text->Write(isolate, reinterpret_cast<uint16_t*>(units.data()), 0, length, v8::String::NO_NULL_TERMINATION);
    return utf8FromUtf16(units);
}

} // namespace engine
