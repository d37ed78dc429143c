// SPDX-License-Identifier: LGPL-2.1-or-later
#include "textout.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace nukcmd {
namespace {

// Length of the UTF-8 sequence at s[i], or 0 when it is not a valid one (overlong forms,
// surrogates and values above U+10FFFF are not).
std::size_t sequence(std::string_view s, std::size_t i) {
  // Plain char may be signed, so bytes from 0x80 up would turn negative and fail the mask and
  // range tests without this cast.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned cp, min;
  // The lead byte gives the length n, and min is the smallest code point that needs that length.
  // C0 80 decodes to 0, below 0x80, so the final range test rejects it as overlong.
  if ((c & 0xE0) == 0xC0)
    n = 2, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0)
    n = 3, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0)
    n = 4, cp = c & 0x07, min = 0x10000;
  else
    return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void hex(std::string& out, unsigned v) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[(v >> 4) & 15];
  out += kDigits[v & 15];
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

int gStdoutErrno = 0;

}  // namespace

void flushStdout() {
  // ferror can stay set from an earlier write while fflush itself succeeds. Clearing errno first
  // keeps an unrelated old value from being recorded as the cause.
  errno = 0;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && gStdoutErrno == 0)
    gStdoutErrno = errno;
}

int stdoutError() { return gStdoutErrno; }

std::string toUtf8(std::string_view bytes) {
  if (validUtf8(bytes)) return std::string(bytes);
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += char(c);
    } else {
      // A Latin-1 byte is its own code point, split here into its top two and low six bits: 0xE9
      // becomes C3 A9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string fieldText(const char* field, std::size_t width) {
  // strnlen stops at width, since a full field may carry no NUL.
  std::string t(field, strnlen(field, width));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return toUtf8(t);
}

std::string escapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      hex(out, c);
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      // For these code points the second byte equals the code point, so C2 9B is shown as \x9b.
      // The increment consumes that byte, which would otherwise be copied out raw.
      hex(out, static_cast<unsigned char>(s[++i]));  // a C1 control, U+0080 to U+009F
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string captureListing(const std::function<void(std::FILE*)>& print, bool toStdout) {
  std::unique_ptr<std::FILE, FileCloser> tmp(std::tmpfile());
  if (!tmp) return "";
  if (toStdout) {
    // Text already buffered must reach the real stdout before the descriptor is switched, or it
    // would end up in the capture.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0 || dup2(fileno(tmp.get()), STDOUT_FILENO) < 0) {
      if (saved >= 0) close(saved);
      return "";
    }
    print(stdout);
    // The listing must leave the buffer while descriptor 1 still points at the temporary file;
    // flushed after the restore, it would go to the real stdout.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
  } else {
    print(tmp.get());
  }
  std::fflush(tmp.get());
  // Descriptor 1 shared this file's offset while redirected, so in both modes the position is at
  // the end of the listing and reading must start over.
  std::rewind(tmp.get());
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, tmp.get())) > 0;) text.append(buf, n);
  return text;
}

}  // namespace nukcmd
