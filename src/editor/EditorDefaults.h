#pragma once
// The editor's user-defaults keys and the values that stand when a key holds nothing.

namespace editor {

inline constexpr const char* QKCodeEditorFontSize = "QKCodeEditorFontSize"; // points; 0 or none: 12
inline constexpr const char* QKCodeEditorShowInvisibles = "QKCodeEditorShowInvisibles";
inline constexpr const char* QKCodeEditorAutoCloseCharactersEnabledWrapper = "QKCodeEditorAutoCloseCharactersEnabledWrapper";
inline constexpr const char* QKCodeEditorIndentNewLinesAutomatically = "QKCodeEditorIndentNewLinesAutomatically";

inline constexpr double kDefaultEditorFontSize = 12;
inline constexpr const char* kEditorFontName = "RobotoMono-Regular";

} // namespace editor
