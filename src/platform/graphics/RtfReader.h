#pragma once
// Reads the subset of RTF that the application's own rich-text resources use into an attributed
// string: plain text in groups, \b and \i (with their "0" forms), \fs (half-points), \cf with the
// document's \colortbl, \par and \line, \tab, escaped characters (\\ \{ \} \'hh \uN), and
// HYPERLINK fields, whose result text gets the field's address as its link. Font tables, style
// sheets, information groups and other ignorable destinations are skipped; unknown control words
// are ignored.

#include "platform/graphics/AttributedString.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace graphics {

// None when the text is not RTF (does not begin with "{\rtf").
std::optional<AttributedString> attributedStringFromRTF(std::string_view rtf);
std::optional<AttributedString> attributedStringFromRTFFile(const std::filesystem::path& file);

} // namespace graphics
