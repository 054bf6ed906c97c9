#pragma once
// The general pasteboard on the system clipboard (the X CLIPBOARD selection) through GTK.
//
// Writing offers every type of the contents at once: text under GTK's text targets (UTF8_STRING,
// text/plain;charset=utf-8, text/plain, STRING, …), RTF under "text/rtf" and "application/rtf",
// files under "text/uri-list". Reading asks the owner which targets it offers and takes the raw
// bytes of the best one: text from UTF8_STRING, text/plain;charset=utf-8 or text/plain (taken as
// UTF-8) or STRING (Latin-1); RTF from text/rtf or application/rtf; files from text/uri-list.
// GTK's own text reading drops text that is not UTF-8, so the bytes are taken as they come and
// the pasteboard puts U+FFFD in place of bad sequences.
//
// Reads wait for the clipboard's owner in a nested main loop, as GTK's blocking clipboard calls
// do; call them from the main thread.

#include "platform/appkit/Pasteboard.h"

#include <memory>

namespace host::gtk {

std::unique_ptr<appkit::PasteboardBackend> makeClipboardPasteboard();

} // namespace host::gtk
