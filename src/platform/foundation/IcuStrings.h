#pragma once
// Conversions between our UTF-16 strings and ICU's, for the files that call ICU directly. Both copy
// the UTF-16 units as they are: no normalisation, no checks.

#include "platform/foundation/UString.h"

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>

namespace foundation {

inline icu::UnicodeString toIcu(UStringView text) { return icu::UnicodeString(text.data(), int32_t(text.size())); }
inline UString fromIcu(const icu::UnicodeString& text) { return UString(text.getBuffer(), size_t(text.length())); }

} // namespace foundation
