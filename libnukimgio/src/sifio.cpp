// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/sifio.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "nuk/memory.hpp"
#include "nuk/replace.hpp"
#include "nuk/text.hpp"

extern "C" {
int SIF_TEST = 0;
char siferrmsg[128] = "";
}

namespace {

struct ReadRc {
  enum : int {
    ok = 0,
    badArgument = 1,
    cannotOpen = 2,
    noMemory = 3,
    noTitle = 4,
    wrongFiletype = 5,
    noFrameMemory = 6,
    missingFrames = 8,
    wrongData = 9,
  };
};

struct WriteRc {
  enum : int { ok = 0, noData = 1, titleFailed = 2, framesFailed = 3 };
};

constexpr int kTitleValues = 9;
constexpr std::size_t kStudyChars = 10;
constexpr std::size_t kIsotopeChars = 7;

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Lines of the file as the reader sees them: a newline, a carriage return or CR LF ends one.
class LineReader {
 public:
  LineReader(std::FILE* fp, char* buf, std::size_t cap) noexcept : fp_(fp), buf_(buf), cap_(cap) {}

  // The next line without its end, NUL-terminated; false at the end of the file. Characters
  // beyond the buffer (only if the file grew since it was measured) are dropped.
  bool next() noexcept {
    std::size_t n = 0;
    int c = std::getc(fp_);
    if (c == EOF) return false;
    while (c != EOF && c != '\n' && c != '\r') {
      if (n + 1 < cap_) buf_[n++] = static_cast<char>(c);
      c = std::getc(fp_);
    }
    if (c == '\r') {
      const int d = std::getc(fp_);
      if (d != '\n' && d != EOF) std::ungetc(d, fp_);
    }
    buf_[n] = '\0';
    ++read_;
    return true;
  }
  const char* text() const noexcept { return buf_; }
  std::size_t linesRead() const noexcept { return read_; }

 private:
  std::FILE* fp_;
  char* buf_;
  std::size_t cap_;
  std::size_t read_ = 0;
};

// The longest line and the number of lines of the file, which is left rewound.
struct Measure {
  std::size_t longest = 0;
  std::size_t lines = 0;
};

Measure measure(std::FILE* fp) noexcept {
  Measure m;
  std::size_t cur = 0;
  bool open = false;
  for (int c = std::getc(fp); c != EOF; c = std::getc(fp)) {
    if (c == '\n' || c == '\r') {
      // A CR LF pair counts as two: an upper bound is all the count is used for.
      m.longest = std::max(m.longest, cur);
      ++m.lines;
      cur = 0;
      open = false;
    } else {
      ++cur;
      open = true;
    }
  }
  if (open) {
    m.longest = std::max(m.longest, cur);
    ++m.lines;
  }
  if (!std::ferror(fp)) std::rewind(fp);
  return m;
}

bool blankOrComment(const char* s) noexcept {
  while (*s == ' ' || *s == '\t') ++s;
  return *s == '\0' || *s == '#';
}

bool nextDataLine(LineReader& in) noexcept {
  while (in.next())
    if (!blankOrComment(in.text())) return true;
  return false;
}

// The conversions of "%d/%d/%d %d:%d:%d %d %d %d %10s %7s", one at a time, without the
// overflow of scanf's %d: numbers beyond int count as the nearest int.
class TitleScanner {
 public:
  explicit TitleScanner(const char* s) noexcept : p_(s) {}

  bool integer(int& out) noexcept {
    skipSpace();
    const char* q = p_;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
    long long v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*q)); ++q)
      if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*q - '0');
    if (negative) v = -v;
    out = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    p_ = q;
    return true;
  }

  bool literal(char c) noexcept {
    if (*p_ != c) return false;
    ++p_;
    return true;
  }

  // Up to max non-blank characters after blanks, into dst (room for max + 1).
  bool word(char* dst, std::size_t max) noexcept {
    skipSpace();
    std::size_t n = 0;
    while (n < max && *p_ != '\0' && !std::isspace(static_cast<unsigned char>(*p_)))
      dst[n++] = *p_++;
    if (n == 0) return false;
    dst[n] = '\0';
    return true;
  }

 private:
  void skipSpace() noexcept {
    while (std::isspace(static_cast<unsigned char>(*p_))) ++p_;
  }
  const char* p_;
};

struct Title {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  int frames = 0;
  int converted = 0;
};

// Parses the title line; columnCount, version, studyNumber and isotope go into the record as
// they are converted.
Title parseTitle(const char* line, SIF& sif) noexcept {
  Title t;
  TitleScanner sc(line);
  int* const numbers[] = {&t.day,    &t.month,  &t.year,          &t.hour,     &t.minute,
                          &t.second, &t.frames, &sif.columnCount, &sif.version};
  const char separators[] = {'/', '/', ' ', ':', ':', ' ', ' ', ' ', ' '};
  for (int i = 0; i < kTitleValues; ++i) {
    if (!sc.integer(*numbers[i])) return t;
    ++t.converted;
    if (separators[i] != ' ' && !sc.literal(separators[i])) return t;
  }
  char study[kStudyChars + 1];
  if (!sc.word(study, kStudyChars)) return t;
  nuk::copyBounded(sif.studyNumber, sizeof sif.studyNumber, study);
  ++t.converted;
  char isotope[kIsotopeChars + 1];
  if (!sc.word(isotope, kIsotopeChars)) return t;
  nuk::copyBounded(sif.isotope, sizeof sif.isotope, isotope);
  ++t.converted;
  return t;
}

int clampInt(long long v) noexcept {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

time_t localScanTime(const Title& t) noexcept {
  std::tm tm{};
  tm.tm_year = clampInt(static_cast<long long>(t.year) - 1900);
  tm.tm_mon = clampInt(static_cast<long long>(t.month) - 1);
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The first four numbers of a frame line; the count converted.
int parseFrame(const char* line, double (&v)[4]) noexcept {
  const char* p = line;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    v[i] = std::strtod(p, &end);
    if (end == p) return i;
    p = end;
  }
  return 4;
}

int fail(int rc, const char* text) noexcept {
  nuk::setMessage(siferrmsg, "%s", text);
  return rc;
}

int readSif(const char* filename, SIF& sif) noexcept {
  sifEmpty(&sif);
  std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(filename, "r"));
  if (!fp) return fail(ReadRc::cannotOpen, "cannot open file");
  const Measure m = measure(fp.get());
  // A name that opens but cannot be read (a directory) is a file that cannot be opened.
  if (std::ferror(fp.get())) return fail(ReadRc::cannotOpen, "cannot open file");
  nuk::CBuffer<char> buf = nuk::mallocBuffer<char>(m.longest + 2);
  if (!buf) return fail(ReadRc::noMemory, "out of memory");
  LineReader in(fp.get(), buf.get(), m.longest + 1);

  if (!nextDataLine(in)) return fail(ReadRc::noTitle, "wrong format");
  const Title t = parseTitle(in.text(), sif);
  if (t.converted < kTitleValues || t.frames <= 0 || sif.columnCount <= 3 || sif.version != 1)
    return fail(ReadRc::wrongFiletype, "wrong filetype");
  sif.scanStart = localScanTime(t);

  // Each frame needs a line of its own; more frames than lines left cannot be read.
  const std::size_t left = m.lines > in.linesRead() ? m.lines - in.linesRead() : 0;
  if (static_cast<std::size_t>(t.frames) > left) {
    sifEmpty(&sif);
    return fail(ReadRc::missingFrames, "wrong format");
  }
  if (sifSetmem(&sif, t.frames) != 0) return ReadRc::noFrameMemory;
  for (int j = 0; j < sif.frameCount; ++j) {
    if (!nextDataLine(in)) {
      sifEmpty(&sif);
      return fail(ReadRc::missingFrames, "wrong format");
    }
    double v[4];
    const int n = parseFrame(in.text(), v);
    if (n < 4 || !(v[1] > v[0])) {
      sifEmpty(&sif);
      return fail(ReadRc::wrongData, "wrong data format");
    }
    sif.frameStart[j] = v[0];
    sif.frameEnd[j] = v[1];
    sif.prompts[j] = v[2];
    sif.randoms[j] = v[3];
  }
  for (int j = 0; j < sif.frameCount; ++j) {
    sif.trues[j] = sif.prompts[j] - sif.randoms[j];
    sif.weights[j] = 1.0;
  }
  return ReadRc::ok;
}

// A time as the writer formats it: fixed decimals, or 17 significant digits (decimals < 0).
int formatTime(char* out, std::size_t size, double v, int decimals) noexcept {
  return decimals >= 0 ? std::snprintf(out, size, "%.*f", decimals, v)
                       : std::snprintf(out, size, "%.17g", v);
}

bool readableAt(const SIF& sif, int decimals) noexcept {
  char a[512], b[512];
  for (int j = 0; j < sif.frameCount; ++j) {
    if (!(sif.frameEnd[j] > sif.frameStart[j])) continue;  // not readable whatever is written
    formatTime(a, sizeof a, sif.frameStart[j], decimals);
    formatTime(b, sizeof b, sif.frameEnd[j], decimals);
    if (!(std::strtod(b, nullptr) > std::strtod(a, nullptr))) return false;
  }
  return true;
}

// Whole seconds unless they would make a frame unreadable; then the fewest decimals that do not.
int timeDecimals(const SIF& sif) noexcept {
  for (int d = 0; d <= 9; ++d)
    if (readableAt(sif, d)) return d;
  return -1;
}

// A title word as written: the text without the blanks that pad it (the reader splits the
// title at white space, so they would vanish anyway; an all-blank text is no word). It reads
// back only if no white space is left within it: a blank would make two words, a line break
// end the title line.
struct Word {
  const char* text;
  int length;
  bool ok;
};

Word titleWord(const char* field, std::size_t max) noexcept {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t n = nuk::fieldLength(field, max);
  while (n > 0 && space(field[n - 1])) --n;
  std::size_t lead = 0;
  while (lead < n && space(field[lead])) ++lead;
  Word w{field + lead, static_cast<int>(n - lead), true};
  for (int i = 0; i < w.length; ++i)
    if (space(w.text[i])) w.ok = false;
  return w;
}

int writeSif(const SIF& sif, const char* filename) noexcept {
  const Word study = titleWord(sif.studyNumber, kStudyChars);
  const Word isotope = titleWord(sif.isotope, kIsotopeChars);
  if (!study.ok || !isotope.ok) return fail(WriteRc::titleFailed, "cannot write file");
  char when[1024];
  const time_t start = sif.scanStart;
  const std::tm* lt = std::localtime(&start);
  if (lt == nullptr || std::strftime(when, sizeof when, "%d/%m/%Y %H:%M:%S", lt) == 0)
    return fail(WriteRc::titleFailed, "cannot write file");
  const int decimals = timeDecimals(sif);

  nuk::ReplaceFile out(filename, nuk::ReplaceFile::Mode::temporary);
  if (!out) return fail(WriteRc::titleFailed, "cannot open file");
  std::FILE* fp = out.get();
  const int n = std::fprintf(fp, "%s %d %d %d", when, sif.frameCount, sif.columnCount, sif.version);
  if (SIF_TEST) std::printf("%s %d %d %d\n", when, sif.frameCount, sif.columnCount, sif.version);
  if (n < 7) return fail(WriteRc::titleFailed, "cannot write file");
  bool ok = true;
  if (study.length > 0) ok = std::fprintf(fp, " %.*s", study.length, study.text) > 0;
  if (ok && isotope.length > 0) {
    // The isotope is the fifth word: an empty study number before it is written as ".".
    if (study.length == 0) ok = std::fputs(" .", fp) >= 0;
    ok = ok && std::fprintf(fp, " %.*s", isotope.length, isotope.text) > 0;
  }
  if (!ok || std::fputc('\n', fp) == EOF) return fail(WriteRc::titleFailed, "cannot write file");

  for (int j = 0; j < sif.frameCount; ++j) {
    char a[512], b[512];
    formatTime(a, sizeof a, sif.frameStart[j], decimals);
    formatTime(b, sizeof b, sif.frameEnd[j], decimals);
    if (std::fprintf(fp, "%s %s %.0f %.0f\n", a, b, sif.prompts[j], sif.randoms[j]) < 8)
      return fail(WriteRc::framesFailed, "cannot write file");
  }
  // A full disk often shows only here, when the buffer is flushed and the file closed.
  if (!out.commit()) return fail(WriteRc::framesFailed, "cannot write file");
  return WriteRc::ok;
}

void printSif(const SIF& sif) noexcept {
  char when[512] = "";
  const time_t start = sif.scanStart;
  if (const std::tm* lt = std::localtime(&start))
    if (std::strftime(when, sizeof when, "%Y-%m-%d %T", lt) == 0) when[0] = '\0';
  std::printf("Scan time: %s\n", when);
  std::printf("Isotope: %.*s\n",
              static_cast<int>(nuk::fieldLength(sif.isotope, sizeof sif.isotope)), sif.isotope);
  std::printf("Frame start  end     Prompts    Randoms      Trues   Weight\n");
  const bool arrays =
      sif.frameStart && sif.frameEnd && sif.prompts && sif.randoms && sif.trues && sif.weights;
  for (int j = 0; arrays && j < sif.frameCount; ++j)
    std::printf(" %03d %5.0f %5.0f  %10.0f %10.0f %10.0f %8.6f\n", j + 1, sif.frameStart[j],
                sif.frameEnd[j], sif.prompts[j], sif.randoms[j], sif.trues[j], sif.weights[j]);
}

bool hasArrays(const SIF& s) noexcept {
  return s.frameStart && s.frameEnd && s.prompts && s.randoms;
}

}  // namespace

extern "C" int sifRead(const char* filename, SIF* data) {
  if (SIF_TEST) std::printf("sifRead(%s, *sif)\n", filename ? filename : "(null)");
  if (data == nullptr || filename == nullptr) return ReadRc::badArgument;
  return readSif(filename, *data);
}

extern "C" int sifWrite(SIF* data, const char* filename) {
  if (SIF_TEST) std::printf("sifWrite(*sif, %s)\n", filename ? filename : "(null)");
  if (data == nullptr || data->frameCount < 1 || !hasArrays(*data))
    return fail(WriteRc::noData, "no data to save");
  if (filename == nullptr) return fail(WriteRc::titleFailed, "cannot open file");
  return writeSif(*data, filename);
}

extern "C" void sifPrint(SIF* data) {
  if (data == nullptr) return;
  printSif(*data);
}
