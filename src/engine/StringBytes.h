#pragma once
// A V8 string's text as UTF-8 bytes, as the host reads what the scripts hand it.

#include <v8.h>

#include <string>

namespace engine {

// The UTF-8 bytes of `text`, the same bytes V8's own UTF-8 writer gives (a lone surrogate is
// written as its three-byte form, as V8 does). The compiler's JSON answers run to megabytes and are
// almost always plain ASCII: a string V8 keeps one byte per character is copied out as it is, and
// converted only when it holds characters above 0x7F, which is many times faster than V8's
// character-by-character writer.
std::string utf8Bytes(v8::Isolate* isolate, v8::Local<v8::String> text);

} // namespace engine
