// SPDX-License-Identifier: LGPL-2.1-or-later
// Header texts on their way out of nuk. Header fields are bytes in no stated encoding: a
// field that is valid UTF-8 is taken as such, any other as Latin-1 (so 0xE9 becomes é), so
// every text in a sidecar, a JSON listing or on the terminal is UTF-8. On the terminal (and
// in every listing nuk prints) control characters are shown escaped as \xHH: C0 controls
// other than newline and tab, DEL and the C1 controls U+0080 to U+009F, so no header can
// move the cursor, clear the screen or set the window title.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace nukcmd {

// bytes as UTF-8: unchanged when valid UTF-8, else every byte read as Latin-1.
std::string toUtf8(std::string_view bytes);

// A fixed-width header field (up to its first NUL or its width, trailing blanks dropped)
// as UTF-8.
std::string fieldText(const char* field, std::size_t width);

// UTF-8 text with its control characters escaped (see above).
std::string escapeControls(std::string_view utf8);

// toUtf8 then escapeControls: a header text fit for the terminal.
inline std::string shown(std::string_view bytes) { return escapeControls(toUtf8(bytes)); }

// What print writes to the stream it is given (a temporary file), as bytes; "" when no
// temporary file can be made. With toStdout the function prints to stdout instead, which is
// pointed at the temporary file meanwhile (the ECAT 6.3 listings take no stream).
std::string captureListing(const std::function<void(std::FILE*)>& print, bool toStdout = false);

// Flushes stdout and keeps the errno of its first failure, which a later flush would no
// longer give (the stream's error flag stays set).
void flushStdout();
int stdoutError();  // 0 when none is known

}  // namespace nukcmd
