// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukcurveio/idwc.h"

#include <strings.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "curvetext.hpp"
#include "nuk/replace.hpp"

namespace {

namespace cv = nuk::curve;

// Codes of idwcRead; callers depend on the numbers.
struct ReadRc {
  enum : int { ok = 0, badArgs = 1, cannotOpen = 2, noCount = 3, tooFewLines = 4, noMemory = 11 };
};

// Codes of idwcWrite.
struct WriteRc {
  enum : int { ok = 0, noData = 1, cannotOpen = 2, countLine = 3, dataLine = 4 };
};

// A piece of a line as a 512-byte line buffer takes it: at most 511 characters, up to and
// including a line feed.
constexpr std::size_t kPiece = 511;
constexpr std::size_t kMaxTokens = 4;

struct Line {
  std::array<char, kPiece + 1> text{};
  std::array<char*, kMaxTokens> token{};
  int tokens = 0;  // tokens found, at most kMaxTokens
  bool comment = false;

  bool data() const noexcept { return tokens > 0 && !comment; }
};

constexpr bool isSeparator(char c) noexcept {
  return c == ';' || c == ' ' || c == '\t' || c == '\n';
}

// Reads the next piece and splits it; false at the end of the file. A carriage return that
// ends the line (before its line feed, or at the end of the file) is dropped.
bool nextLine(std::FILE* fp, Line& line) noexcept {
  std::size_t n = 0;
  int c = 0;
  while (n < kPiece && (c = std::getc(fp)) != EOF) {
    line.text[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return false;
  line.text[n] = '\0';
  if (n >= 2 && line.text[n - 1] == '\n' && line.text[n - 2] == '\r') {
    line.text[n - 2] = '\n';
    line.text[--n] = '\0';
  } else if (line.text[n - 1] == '\r') {
    // The piece may have been cut just before the line feed.
    const int next = std::getc(fp);
    if (next == '\n' || next == EOF) line.text[--n] = '\0';
    if (next != EOF) std::ungetc(next, fp);
  }
  // A NUL byte ends the text, as it ends a C string.
  char* p = line.text.data();
  while (*p == ' ' || *p == '\t') ++p;
  line.comment = *p == '#' || *p == ';';
  line.tokens = 0;
  while (line.tokens < static_cast<int>(kMaxTokens)) {
    while (*p != '\0' && isSeparator(*p)) ++p;
    if (*p == '\0') break;
    line.token[static_cast<std::size_t>(line.tokens++)] = p;
    while (*p != '\0' && !isSeparator(*p)) ++p;
    if (*p != '\0') *p++ = '\0';
  }
  return true;
}

// The first token read as atoi reads it, kept within long long.
long long countOf(const char* s) noexcept {
  const long long v = std::strtoll(s, nullptr, 10);
  return v;
}

struct Counts {
  long long samples = 0;
  long long lines = 0;
};

// First pass: the sample count and the number of data lines after it.
int firstPass(std::FILE* fp, Counts& k) noexcept {
  Line line;
  bool found = false;
  while (nextLine(fp, line)) {
    if (!line.data()) continue;
    k.samples = countOf(line.token[0]);
    found = true;
    break;
  }
  if (std::ferror(fp)) return ReadRc::cannotOpen;
  if (!found || k.samples <= 0) return ReadRc::noCount;
  while (nextLine(fp, line))
    if (line.data()) ++k.lines;
  if (std::ferror(fp)) return ReadRc::cannotOpen;
  if (k.lines / k.samples < 1) return ReadRc::tooFewLines;
  return ReadRc::ok;
}

// An identifier matches the kept one when it equals its start, ignoring case, over its own
// length; one longer than the 6 kept characters never does.
bool sameCurve(const char* kept, const char* id) noexcept {
  const std::size_t n = std::strlen(id);
  return n <= 6 && strncasecmp(kept, id, n) == 0;
}

int secondPass(std::FILE* fp, DFT& d, int n, int c) noexcept {
  Line line;
  while (nextLine(fp, line))
    if (line.data()) break;  // the count line
  int j = 0;
  int i = 0;
  while (i < c && nextLine(fp, line)) {
    if (!line.data() || line.tokens < 4) continue;
    const auto s = static_cast<std::size_t>(j);
    Curve& cur = d.curve[i];
    d.time_mid[s] = cv::number(line.token[0]);
    cur.value[s] = cv::number(line.token[1]);
    d.weight[s] += cv::number(line.token[2]);
    const char* id = line.token[3];
    if (j == 0) {
      std::snprintf(cur.region_name, sizeof cur.region_name, "%-6.6s", id);
    } else if (!sameCurve(cur.region_name, id)) {
      return ReadRc::tooFewLines;
    }
    if (++j == n) {
      j = 0;
      ++i;
    }
  }
  return i < c ? ReadRc::noCount : ReadRc::ok;
}

int read(const char* filename, DFT& d) noexcept {
  std::FILE* fp = std::fopen(filename, "r");
  if (fp == nullptr) {
    cv::setMessage("cannot open file");
    return ReadRc::cannotOpen;
  }
  cv::FileCloser closer{fp};
  Counts k;
  if (const int rc = firstPass(fp, k); rc != ReadRc::ok) {
    cv::setMessage(rc == ReadRc::cannotOpen ? "cannot open file" : "wrong format");
    return rc;
  }
  // Both counts are at most the number of lines of the file.
  const long long curves = k.lines / k.samples;
  if (curves > INT_MAX || k.samples > INT_MAX) {
    cv::setMessage("out of memory");
    return ReadRc::noMemory;
  }
  if (std::fseek(fp, 0, SEEK_SET) != 0) {
    cv::setMessage("cannot open file");
    return ReadRc::cannotOpen;
  }
  const int n = static_cast<int>(k.samples);
  const int c = static_cast<int>(curves);
  if (dftSetmem(&d, n, c) != 0) {
    cv::setMessage("out of memory");
    return ReadRc::noMemory;
  }
  d.frame_count = n;
  d.curve_count = c;
  if (const int rc = secondPass(fp, d, n, c); rc != ReadRc::ok) {
    cv::setMessage("wrong format");
    dftEmpty(&d);
    return rc;
  }
  for (int j = 0; j < n; ++j) d.weight[j] /= c;
  d.type_code = 1;
  d.time_type = 0;
  dftFrametimes(&d);
  d.has_weights = 1;
  d.time_unit = 1;
  return ReadRc::ok;
}

bool holdsCounts(const DFT& d) noexcept {
  if (d.frame_count > d.frame_space || d.curve_count > d.curve_space) return false;
  if (d.time_mid == nullptr || d.weight == nullptr || d.curve == nullptr) return false;
  for (int i = 0; i < d.curve_count; ++i)
    if (d.curve[i].value == nullptr) return false;
  return true;
}

// Times go out in seconds.
double seconds(const DFT& d, double t) noexcept {
  return d.time_unit == 0 && !cv::isMissing(t) ? 60.0 * t : t;
}

int writeLines(const DFT& d, std::FILE* fp) noexcept {
  if (std::fprintf(fp, "%d\n", d.frame_count) < 2) return WriteRc::countLine;
  for (int i = 0; i < d.curve_count; ++i) {
    for (int j = 0; j < d.frame_count; ++j) {
      if (std::fprintf(fp, "%6.1f %18.14f %18.14f %3d\n", seconds(d, d.time_mid[j]),
                       d.curve[i].value[j], d.weight[j], i + 1) < 8)
        return WriteRc::dataLine;
    }
  }
  return WriteRc::ok;
}

int write(const DFT& d, const char* filename) noexcept {
  if (strcasecmp(filename, "stdout") == 0) {
    int rc = writeLines(d, stdout);
    if (rc == WriteRc::ok && (std::fflush(stdout) != 0 || std::ferror(stdout)))
      rc = WriteRc::dataLine;
    if (rc != WriteRc::ok) cv::setMessage("cannot write file");
    return rc;
  }
  // Written aside and renamed into place when complete: a write cut short never leaves a
  // shorter file under the name; the old file becomes NAME% at that moment.
  nuk::ReplaceFile out(filename, nuk::ReplaceFile::Mode::backupOnCommit);
  if (!out) {
    cv::setMessage("cannot open file");
    return WriteRc::cannotOpen;
  }
  int rc = writeLines(d, out.get());
  if (rc == WriteRc::ok && !out.commit()) rc = WriteRc::dataLine;
  // An uncommitted file is removed and the old one put back when `out` goes.
  if (rc != WriteRc::ok) cv::setMessage("cannot write file");
  return rc;
}

}  // namespace

extern "C" int idwcRead(const char* filename, DFT* dft) {
  if (filename == nullptr || dft == nullptr || *filename == '\0') {
    cv::setMessage("program error");
    return ReadRc::badArgs;
  }
  return read(filename, *dft);
}

extern "C" int idwcWrite(DFT* dft, const char* filename) {
  if (dft == nullptr || filename == nullptr || dft->curve_count <= 0 || dft->frame_count <= 0 ||
      !holdsCounts(*dft)) {
    cv::setMessage("no data");
    return WriteRc::noData;
  }
  return write(*dft, filename);
}
