// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukmisc/iftfile.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ift.hpp"
#include "iftfile.hpp"
#include "nuk/blockio.hpp"
#include "nuk/memory.hpp"
#include "nuk/replace.hpp"

namespace {

namespace st = nuk::ift;

// Codes of iftRead; callers depend on the numbers.
struct ReadRc {
  enum : int {
    ok = 0,
    badArgs = 1,
    cannotOpen = 2,
    notText = 3,
    noMemory = 4,
    noItems = 7,
    putFailed = 10,  // plus the code of iftPut
  };
};

// Codes of iftWriteItem.
struct WriteItemRc {
  enum : int {
    ok = 0,
    noRecord = 1,
    noStream = 2,
    badIndex = 3,
    writeFailed = 6,
    notRoundTrip = 7
  };
};

// Codes of iftWrite.
struct WriteRc {
  enum : int { ok = 0, badArgs = 1, cannotCreate = 2, writeFailed = 6, notRoundTrip = 7 };
};

constexpr std::size_t kMaxChars = 5000000;
constexpr std::size_t kChunk = 65536;

const char* shown(const char* s) noexcept { return s != nullptr ? s : "(null)"; }

// Tab, line feed and carriage return are text; every other byte below 32, and DEL, ends it.
// Bytes 128-255 are text, so that files in any 8-bit encoding or UTF-8 read.
constexpr bool isControl(unsigned char c) noexcept {
  return (c < 32 && c != 9 && c != 10 && c != 13) || c == 127;
}

// The text characters at the start of a content: counting stops at the first control
// character, or once the count is past the limit (the rest cannot change the verdict).
struct Scan {
  std::size_t count = 0;
  bool control = false;
};

constexpr auto kControlTable = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<std::size_t>(c)] = isControl(static_cast<unsigned char>(c));
  return t;
}();

// The same test without branches, so that the compiler can test a whole block at once.
constexpr unsigned char controlBit(unsigned char c) noexcept {
  return static_cast<unsigned char>((c < 32) & (c != 9) & (c != 10) & (c != 13)) |
         static_cast<unsigned char>(c == 127);
}

// Characters before the first control character of p[0, n), or n. Control characters are
// rare, so whole blocks are tested first and only the block that holds one byte by byte.
std::size_t textLength(const unsigned char* p, std::size_t n) noexcept {
  constexpr std::size_t kBlock = 64;
  std::size_t i = 0;
  for (; n - i >= kBlock; i += kBlock) {
    unsigned char any = 0;
    for (std::size_t j = 0; j < kBlock; ++j) any |= controlBit(p[i + j]);
    if (any != 0) break;
  }
  while (i < n && !kControlTable[p[i]]) ++i;
  return i;
}

// Scans size bytes on from sc.count, continuing an earlier scan.
void scanMore(Scan& sc, const char* data, std::size_t size) noexcept {
  if (sc.control || sc.count > kMaxChars) return;
  const std::size_t room = kMaxChars + 1 - sc.count;
  const std::size_t n = size < room ? size : room;
  const std::size_t i = textLength(reinterpret_cast<const unsigned char*>(data), n);
  sc.count += i;
  sc.control = i < n;
}

bool scanDone(const Scan& sc) noexcept { return sc.control || sc.count > kMaxChars; }

struct FileCloser {
  std::FILE* fp;
  ~FileCloser() {
    if (fp != nullptr) std::fclose(fp);
  }
};

int checkCount(IFT& ift, const Scan& sc) noexcept {
  if (IFT_TEST > 1) std::printf("  the size of file is %d bytes\n", static_cast<int>(sc.count));
  if (sc.count < 2) {
    iftSetStatus(&ift, sc.control ? st::kNotText : st::kNoData);
    return ReadRc::notText;
  }
  if (sc.count > kMaxChars) {
    iftSetStatus(&ift, st::kNotText);
    return ReadRc::notText;
  }
  return ReadRc::ok;
}

constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }
constexpr bool isSpace(char c) noexcept { return isBlank(c) || (c >= '\n' && c <= '\r'); }
constexpr bool isBreak(char c) noexcept { return c == '\n' || c == '\r'; }
constexpr bool isCommentChar(char c) noexcept {
  return c == '#' || c == '!' || c == ';' || c == '%';
}

char* skipBlanks(char* s) noexcept {
  while (isBlank(*s)) ++s;
  return s;
}

// A text of the line buffer, cut in place: begin..end, with a NUL written at end whenever the
// text gets shorter, so that the traces can print it.
struct Span {
  char* begin;
  char* end;
  std::size_t size() const noexcept { return static_cast<std::size_t>(end - begin); }
  bool empty() const noexcept { return begin == end; }
};

void trimEnd(Span& t) noexcept {
  while (t.end > t.begin && isSpace(t.end[-1])) --t.end;
  *t.end = '\0';
}

// One pair of the same quote character around the text goes; a lone quote is the empty text.
void unquote(Span& t) noexcept {
  if (t.empty() || (*t.begin != '\'' && *t.begin != '"') || t.end[-1] != *t.begin) return;
  if (t.size() > 1) *--t.end = '\0';
  ++t.begin;
}

char* find(char* p, const char* end, char c) noexcept {
  return static_cast<char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

// The next place of one line-break character in the content, searched again only once the
// lines have passed it, so that a file that never holds it is searched for it once, not once
// per line.
struct NextBreak {
  char c;
  char* at = nullptr;  // null: not searched yet, or passed
  bool none = false;

  char* from(char* p, char* end) noexcept {
    if (none) return end;
    if (at == nullptr || at < p) {
      at = find(p, end, c);
      none = at == nullptr;
      if (none) return end;
    }
    return at;
  }
};

// Where a line's separator is. Lines are short and mostly ordinary characters, so they are
// searched with memchr, which tests many bytes at once.
struct LineMarks {
  char* end;
  char* sep = nullptr;
  int kind = 0;  // eq_type of the separator, 0 for none
};

// The first ":=" of [p, end) is the first '=' that follows a ':'; the first separator is that,
// else the first '=', else the first ':'.
LineMarks markLine(char* p, char* end) noexcept {
  LineMarks m{end};
  char* const equals = find(p, end, '=');
  for (char* e = equals; e != nullptr; e = find(e + 1, end, '=')) {
    if (e > p && e[-1] == ':') {
      m.sep = e - 1;
      m.kind = 1;
      return m;
    }
  }
  if (equals != nullptr) {
    m.sep = equals;
    m.kind = 2;
  } else if (char* colon = find(p, end, ':'); colon != nullptr) {
    m.sep = colon;
    m.kind = 3;
  }
  return m;
}

struct ParseState {
  int requireKey;
  int stored = 0;  // items stored by this read, as the trace numbers them
  int eqType = 0;  // separator of the last line that had one
};

// Parses one line (NUL written over its line break, changed in place) and stores its item.
// Returns the code of a failed iftPut, else 0.
int parseLine(IFT& ift, char* line, const LineMarks& m, ParseState& ps) noexcept {
  if (IFT_TEST > 2) std::printf("line %d: '%s'\n", ps.stored, line);
  char* s = skipBlanks(line);
  if (s == m.end) return 0;
  const char* type = nullptr;
  if (isCommentChar(*s)) {
    type = s;
    s = skipBlanks(s + 1);
    if (s == m.end) return 0;
  }
  if (IFT_TEST > 2) std::printf("  line %d: '%s'\n", ps.stored, s);

  // Only blanks and a comment character come before s, so the separators the line holds are
  // those of the rest of the line.
  char noKey[1] = {'\0'};
  Span key{noKey, noKey};
  Span value{s, m.end};
  const int kind = m.kind;
  char* const sep = m.sep;
  if (sep != nullptr) {
    ps.eqType = kind;
    key = Span{s, sep};
    char* v = sep + (kind == 1 ? 2 : 1);
    while (*v == ':' || *v == '=') ++v;
    value.begin = skipBlanks(v);
  } else if (ps.requireKey) {
    return 0;
  }
  trimEnd(key);
  trimEnd(value);
  if (IFT_TEST > 2) std::printf("  key='%s' value='%s'\n", key.begin, value.begin);
  if (ps.requireKey && key.empty()) return 0;
  unquote(key);
  unquote(value);
  if (IFT_TEST > 2) std::printf("    key='%s' value='%s'\n", key.begin, value.begin);
  if (ps.requireKey && key.empty()) return 0;
  if (const int rc = st::putItem(ift, key.begin, key.size(), value.begin, value.size(), type);
      rc != 0)
    return rc;
  ++ps.stored;
  return 0;
}

// Splits the text (len characters, NUL at buf[len], no control character) at every run of
// line breaks and stores the items. stopped: a control character ended the text. The caller
// frees buf.
int parseContent(IFT& ift, char* buf, std::size_t len, int requireKey, int before,
                 bool stopped) noexcept {
  ParseState ps{requireKey};
  char* p = buf;
  char* const end = buf + len;
  NextBreak lf{'\n'};
  NextBreak cr{'\r'};
  while (p < end) {
    while (isBreak(*p)) ++p;
    if (p >= end) break;
    char* line = p;
    char* const lineEnd = std::min(lf.from(p, end), cr.from(p, end));
    const LineMarks m = markLine(line, lineEnd);
    p = lineEnd;
    if (p < end) *p++ = '\0';
    if (const int c = parseLine(ift, line, m, ps); c != 0) {
      iftEmpty(&ift);
      iftSetStatus(&ift, st::kBadArgument);
      return ReadRc::putFailed + c;
    }
  }
  ift.eq_type = ps.eqType;
  if (IFT_TEST > 2) std::printf("eq_type=%d\n", ift.eq_type);
  if (ift.item_nr <= before) {
    iftSetStatus(&ift, st::kNoData);
    return ReadRc::noItems;
  }
  iftSetStatus(&ift, stopped ? st::kStoppedAtControl : st::kOk);
  return ReadRc::ok;
}

// The one read path. The stream is read in chunks into one buffer, sized from the hint (the
// file's size, or 0 when unknown) and grown by doubling when the stream holds more, until the
// end, the first control character (a binary file given by mistake is not read whole) or one
// character past the limit; then the count is checked and the text parsed. No second pass and
// no rewind, so pipes, FIFOs and files that grow or shrink meanwhile read alike.
int readStream(IFT& ift, std::FILE* fp, std::size_t hint, int requireKey, int before) noexcept {
  constexpr std::size_t kMaxCap = kMaxChars + 2;  // the limit, one more, and the NUL
  std::size_t cap = hint < kMaxChars ? hint + 2 : kMaxCap;
  if (hint == 0) cap = kChunk;
  nuk::CBuffer<char> buf = nuk::mallocBuffer<char>(cap);
  if (!buf) {
    iftSetStatus(&ift, st::kNoMemory);
    return ReadRc::noMemory;
  }
  std::size_t used = 0;
  Scan sc;
  while (!scanDone(sc)) {
    if (used + 1 == cap) {
      const std::size_t want = cap <= kMaxCap / 2 ? cap * 2 : kMaxCap;
      void* grown = std::realloc(buf.get(), want);
      if (grown == nullptr) {
        iftSetStatus(&ift, st::kNoMemory);
        return ReadRc::noMemory;
      }
      (void)buf.release();
      buf.reset(static_cast<char*>(grown));
      cap = want;
    }
    // Room is left for the NUL; never more than one character past the limit is read.
    const std::size_t room = std::min({cap - 1 - used, kMaxChars + 1 - used, kChunk});
    const std::size_t got = std::fread(buf.get() + used, 1, room, fp);
    scanMore(sc, buf.get() + used, got);
    used += got;
    if (got < room) break;
  }
  // A read error (a directory, a failing disk) is no empty file.
  if (std::ferror(fp)) {
    std::clearerr(fp);
    iftSetStatus(&ift, st::kCannotOpen);
    return ReadRc::cannotOpen;
  }
  if (const int rc = checkCount(ift, sc); rc != 0) return rc;
  buf[sc.count] = '\0';
  return parseContent(ift, buf.get(), sc.count, requireKey, before, sc.control);
}

// What is left to read of a file, or 0 when the stream cannot tell (a pipe, a terminal, a
// special file that gives no true size).
std::size_t sizeHint(std::FILE* fp) noexcept {
  const off_t here = ftello(fp);
  if (here < 0) return 0;
  const std::int64_t size = nuk::streamSize(fp);
  return size > here ? static_cast<std::size_t>(std::min<std::int64_t>(size - here, kMaxChars + 1))
                     : 0;
}

}  // namespace

namespace nuk::iftfile {

int readMemory(IFT* ift, const char* data, std::size_t size, int requireKey) noexcept {
  if (ift == nullptr) return ReadRc::badArgs;
  const int before = ift->item_nr > 0 ? ift->item_nr : 0;
  if (data == nullptr || size == 0) return checkCount(*ift, Scan{});
  FileCloser mem{fmemopen(const_cast<char*>(data), size, "r")};
  if (mem.fp == nullptr) {
    iftSetStatus(ift, st::kNoMemory);
    return ReadRc::noMemory;
  }
  return readStream(*ift, mem.fp, size, requireKey, before);
}

}  // namespace nuk::iftfile

extern "C" int iftRead(IFT* ift, const char* filename, int require_key) {
  if (IFT_TEST > 0) std::printf("iftRead(*ift, %s)\n", shown(filename));
  if (ift == nullptr || filename == nullptr || *filename == '\0') {
    iftSetStatus(ift, st::kBadArgument);
    return ReadRc::badArgs;
  }
  const int before = ift->item_nr > 0 ? ift->item_nr : 0;
  if (strcasecmp(filename, "stdin") == 0)
    return readStream(*ift, stdin, sizeHint(stdin), require_key, before);
  FileCloser file{std::fopen(filename, "r")};
  if (file.fp == nullptr) {
    iftSetStatus(ift, st::kCannotOpen);
    return ReadRc::cannotOpen;
  }
  return readStream(*ift, file.fp, sizeHint(file.fp), require_key, before);
}

namespace {

const char* separator(int eqType) noexcept { return eqType == 2 ? "=" : eqType == 3 ? ":" : ":="; }

bool hasChar(const char* s, char c) noexcept { return std::strchr(s, c) != nullptr; }

// A text that the reader takes back as it is, wherever it stands in a line: no line break or
// control character, no blank or tab at either end (they are skipped or cut), no pair of the
// same quote around it and no lone quote (they go).
bool survivesTrimAndQuotes(const char* s) noexcept {
  const std::size_t n = std::strlen(s);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (isControl(c) || isBreak(s[i])) return false;
  }
  if (n == 0) return true;
  if (isBlank(s[0]) || isBlank(s[n - 1])) return false;
  return !((s[0] == '\'' || s[0] == '"') && s[n - 1] == s[0]);
}

// Whether the line that iftWriteItem writes for the item reads back as the same item (type,
// key and value) with keys not required. The line is "[t ]key sep value" or "[t ]value"; the
// reader splits it at its first ":=", else "=", else ":", so only the separator written may be
// the first one found.
bool readsBack(const IFT_ITEM& it, int eqType) noexcept {
  const bool plain = it.type == ' ' || it.type == '\0';
  if (!plain && !isCommentChar(it.type)) return false;  // would start a plain line
  const char* key = it.key != nullptr ? it.key : "";
  const char* value = it.value != nullptr ? it.value : "";
  if (!survivesTrimAndQuotes(key) || !survivesTrimAndQuotes(value)) return false;
  const char* body = *key != '\0' ? key : value;
  if (*body == '\0') return false;                  // an empty line, or a bare comment mark
  if (plain && isCommentChar(*body)) return false;  // would become a comment line
  if (*key == '\0') return !hasChar(value, '=') && !hasChar(value, ':');
  const char* sep = separator(eqType);
  if (std::strstr(key, ":=") != nullptr) return false;  // found before any separator
  if (sep[0] == ':' && sep[1] == '=') return true;      // ours is then the first ":="
  if (std::strstr(value, ":=") != nullptr || hasChar(key, '=')) return false;
  if (sep[0] == '=') return true;
  return !hasChar(key, ':') && !hasChar(value, '=');
}

}  // namespace

extern "C" int iftWriteItem(IFT* ift, int index, FILE* fp) {
  if (IFT_TEST > 0) std::printf("iftWriteItem(*ift, %d, fp)\n", index);
  iftSetStatus(ift, st::kBadArgument);
  if (ift == nullptr) return WriteItemRc::noRecord;
  if (fp == nullptr) return WriteItemRc::noStream;
  if (index < 0 || index >= ift->item_nr || ift->item == nullptr) return WriteItemRc::badIndex;
  const IFT_ITEM& it = ift->item[index];
  if (!readsBack(it, ift->eq_type)) {
    iftSetStatus(ift, st::kNotRoundTrip);
    return WriteItemRc::notRoundTrip;
  }
  iftSetStatus(ift, st::kOk);
  if (it.type != ' ' && it.type != '\0' && std::fprintf(fp, "%c ", it.type) <= 0) {
    iftSetStatus(ift, st::kCannotWrite);
    return WriteItemRc::writeFailed;
  }
  const char* value = it.value != nullptr ? it.value : "";
  int n = 0;
  if (it.key != nullptr && *it.key != '\0')
    n = std::fprintf(fp, "%s %s %s\n", it.key, separator(ift->eq_type), value);
  else
    n = std::fprintf(fp, "%s\n", value);
  if (n <= 0) {
    iftSetStatus(ift, st::kCannotWrite);
    return WriteItemRc::writeFailed;
  }
  return WriteItemRc::ok;
}

extern "C" int iftWrite(IFT* ift, const char* filename) {
  if (IFT_TEST > 0) std::printf("iftWrite(*ift, %s)\n", shown(filename));
  if (ift == nullptr || filename == nullptr || *filename == '\0') {
    iftSetStatus(ift, st::kBadArgument);
    return WriteRc::badArgs;
  }
  if (ift->item_nr <= 0) return WriteRc::ok;
  // Every item is checked before anything is created or written.
  for (int i = 0; i < ift->item_nr; ++i) {
    if (ift->item == nullptr || !readsBack(ift->item[i], ift->eq_type)) {
      iftSetStatus(ift, ift->item == nullptr ? st::kBadArgument : st::kNotRoundTrip);
      return ift->item == nullptr ? WriteRc::badArgs : WriteRc::notRoundTrip;
    }
  }
  const auto writeAll = [ift](std::FILE* fp) noexcept {
    int rc = WriteRc::ok;
    for (int i = 0; i < ift->item_nr && rc == WriteRc::ok; ++i) rc = iftWriteItem(ift, i, fp);
    return rc;
  };
  if (strcasecmp(filename, "stdout") == 0) {
    int rc = writeAll(stdout);
    // Buffered output fails only at the flush when the disk fills; that is a failed write too.
    if (std::fflush(stdout) != 0 && rc == WriteRc::ok) {
      iftSetStatus(ift, st::kCannotWrite);
      rc = WriteRc::writeFailed;
    }
    return rc;
  }
  // A temporary file in the same folder takes the place of the old one only once it is whole.
  nuk::ReplaceFile out(filename, nuk::ReplaceFile::Mode::temporary);
  if (!out) {
    iftSetStatus(ift, st::kCannotWrite);
    return WriteRc::cannotCreate;
  }
  if (const int rc = writeAll(out.get()); rc != WriteRc::ok) return rc;  // out aborts
  if (!out.commit()) {
    iftSetStatus(ift, st::kCannotWrite);
    return WriteRc::writeFailed;
  }
  return WriteRc::ok;
}
