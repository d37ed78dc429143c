// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukcurveio/ncifile.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "curvetext.hpp"
#include "nuk/memory.hpp"
#include "nuk/replace.hpp"

namespace {

namespace cv = nuk::curve;

// Codes of roikbqRead; callers depend on the numbers.
struct ReadRc {
  enum : int { ok = 0, badArgs = 1, cannotOpen = 2, unsupported = 3, noMemory = 4 };
};

// Codes of roikbqWrite.
struct WriteRc {
  enum : int { ok = 0, noData = 1, cannotOpen = 2, cannotWrite = 3, doesNotFit = 4 };
};

constexpr char kSignature[] = "kqv2rml 3";
constexpr int kFirstWidth = 16;  // the first column and the blank that opens the next
constexpr int kCurveWidth = 14;  // 13 characters and the blank that opens the next column
constexpr int kSignatureLine = 8190;
constexpr double kMissingBelow = -3e38;

constexpr bool isBreak(int c) noexcept { return c == '\n' || c == '\r'; }
bool isSpace(char c) noexcept { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Consumes the rest of the line, its line end included.
void skipRest(std::FILE* fp) noexcept {
  int c;
  while ((c = std::getc(fp)) != EOF && !isBreak(c)) {
  }
}

// Skips empty lines (and so the line feed of a CR LF pair) and comment lines.
void skipCommentLines(std::FILE* fp) noexcept {
  for (;;) {
    const int c = std::getc(fp);
    if (c == EOF) return;
    if (isBreak(c)) continue;
    if (c == '#') {
      skipRest(fp);
      continue;
    }
    std::ungetc(c, fp);
    return;
  }
}

int readColumn(std::FILE* fp, int n, char* buf) noexcept {
  int i = 0;
  while (i < n) {
    const int c = std::getc(fp);
    if (c == EOF || isBreak(c)) break;
    buf[i++] = static_cast<char>(c);
  }
  buf[i] = '\0';
  return i;
}

struct Column {
  char text[kFirstWidth + 1];
  int length;
};

// Reads the curve columns of a line whose first column was read whole, calling f(index,
// column) for each, until a read comes back short (the line has ended).
template <class F>
void eachCurveColumn(std::FILE* fp, F&& f) {
  Column col{};
  for (int index = 0;; ++index) {
    col.length = readColumn(fp, kCurveWidth, col.text);
    f(index, col);
    if (col.length < kCurveWidth) return;
  }
}

bool isCurveColumn(const Column& col) noexcept {
  return col.length >= 12 && std::isalnum(static_cast<unsigned char>(col.text[0])) != 0;
}

// The words of a column, at most two, each cut to 6 characters.
struct Words {
  char first[7];
  char second[7];
};

Words wordsOf(const char* s) noexcept {
  Words w{};
  char* out[2] = {w.first, w.second};
  for (char* dst : out) {
    while (*s != '\0' && isSpace(*s)) ++s;
    std::size_t n = 0;
    while (*s != '\0' && !isSpace(*s)) {
      if (n < 6) dst[n++] = *s;
      ++s;
    }
    dst[n] = '\0';
  }
  return w;
}

void appendName(Curve& c, const char* part) noexcept {
  const std::size_t at = std::strlen(c.full_name);
  std::snprintf(c.full_name + at, sizeof c.full_name - at, " %s", *part ? part : ".");
}

// Step 3: the signature on a line of its own, anywhere in the file.
bool hasSignature(std::FILE* fp) noexcept {
  std::array<char, kSignatureLine + 1> line{};
  while (std::fgets(line.data(), static_cast<int>(line.size()), fp) != nullptr) {
    roikbq_strip_spaces(line.data());
    if (std::isalpha(static_cast<unsigned char>(line[0])) == 0) continue;
    if (std::strncmp(line.data(), kSignature, sizeof kSignature - 1) == 0) return true;
  }
  return false;
}

bool rewindPast(std::FILE* fp) noexcept {
  if (std::fseek(fp, 0, SEEK_SET) != 0) return false;
  skipCommentLines(fp);
  return true;
}

struct Counts {
  long long curves = 0;
  long long samples = 0;
};

// Step 4. Returns a read code.
int count(std::FILE* fp, Counts& k) noexcept {
  if (!rewindPast(fp)) return ReadRc::cannotOpen;
  Column first{};
  if (readColumn(fp, kFirstWidth, first.text) < kFirstWidth) return ReadRc::unsupported;
  eachCurveColumn(fp, [&](int, const Column& col) {
    if (isCurveColumn(col)) ++k.curves;
  });
  skipCommentLines(fp);
  roikbq_move_to_next_line(fp);
  roikbq_move_to_next_line(fp);
  for (;;) {
    const int c = std::getc(fp);
    if (c == EOF) break;
    if (isBreak(c)) continue;
    ++k.samples;
    std::ungetc(c, fp);
    roikbq_move_to_next_line(fp);
  }
  if (std::ferror(fp)) return ReadRc::cannotOpen;
  if (k.curves == 0 || k.samples == 0) return ReadRc::unsupported;
  return ReadRc::ok;
}

// A sample line shorter than the curve line still gives every curve a (missing) value, so the
// values a file asks for can grow with the square of its size: a 1 MB file of one long curve
// line and many short lines would ask for tens of GB. Values beyond kFreeValues must be backed
// by the file: at most kValuesPerByte per byte of it, which no file with its values in it
// comes near (a value takes 14 characters).
constexpr unsigned long long kFreeValues = 1ULL << 24;
constexpr unsigned long long kValuesPerByte = 64;

bool withinValueBudget(const Counts& k, unsigned long long fileSize) noexcept {
  const auto curves = static_cast<unsigned long long>(k.curves);
  const auto samples = static_cast<unsigned long long>(k.samples);
  // Both counts are at most INT_MAX here, so their product does not overflow.
  const unsigned long long values = curves * samples;
  return values <= kFreeValues || (values - kFreeValues) / kValuesPerByte <= fileSize;
}

double valueOf(char* text) noexcept {
  roikbq_strip_spaces(text);
  if (*text == '\0' || std::strcmp(text, ".") == 0) return cv::kMissing;
  const double v = cv::number(text);
  return v < kMissingBelow ? cv::kMissing : v;
}

struct Reader {
  std::FILE* fp;
  DFT& d;
  int frames;
  int capacity;            // curves counted in the first pass
  nuk::CBuffer<int> home;  // the column of each stored curve
  int stored = 0;          // K

  bool readFirst(Column& first) noexcept {
    skipCommentLines(fp);
    first.length = readColumn(fp, kFirstWidth, first.text);
    return first.length == kFirstWidth;
  }

  // Calls f(curve index, column) for the column of each stored curve the line has.
  template <class F>
  void eachCurve(F&& f) {
    int k = 0;
    eachCurveColumn(fp, [&](int index, Column& col) {
      if (k < stored && home[static_cast<std::size_t>(k)] == index) f(k++, col);
    });
  }

  int names() noexcept {
    Column first{};
    if (!readFirst(first)) return ReadRc::unsupported;
    eachCurveColumn(fp, [&](int index, const Column& col) {
      if (stored >= capacity || !isCurveColumn(col)) return;
      Curve& c = d.curve[stored];
      const Words w = wordsOf(col.text);
      nuk::copyBounded(c.region_name, sizeof c.region_name, w.first);
      nuk::copyBounded(c.side_name, sizeof c.side_name, w.second);
      std::snprintf(c.full_name, sizeof c.full_name, "%s", c.region_name);
      appendName(c, c.side_name);
      home[static_cast<std::size_t>(stored++)] = index;
    });
    return ReadRc::ok;
  }

  int planes() noexcept {
    Column first{};
    if (!readFirst(first)) return ReadRc::unsupported;
    first.text[6] = '\0';
    roikbq_strip_spaces(first.text);
    nuk::copyBounded(d.study_nr, sizeof d.study_nr, first.text);
    eachCurve([&](int k, const Column& col) {
      Curve& c = d.curve[k];
      nuk::copyBounded(c.plane_name, sizeof c.plane_name, wordsOf(col.text).first);
      appendName(c, c.plane_name);
    });
    return ReadRc::ok;
  }

  int sizes() noexcept {
    Column first{};
    if (!readFirst(first)) return ReadRc::unsupported;
    const char* head = first.text;
    d.time_type = std::strstr(head, "Times")   ? 3
                  : std::strstr(head, "Start") ? 1
                  : std::strstr(head, "End")   ? 2
                                               : 0;
    d.time_unit = std::strstr(head, "sec") ? 1 : 0;
    eachCurve([&](int k, const Column& col) { d.curve[k].roi_size = cv::number(col.text); });
    return ReadRc::ok;
  }

  void times(int f, Column& col) noexcept {
    const auto s = static_cast<std::size_t>(f);
    roikbq_strip_spaces(col.text);
    if (col.text[0] == '\0') {
      col.length = readColumn(fp, kFirstWidth, col.text);
      roikbq_strip_spaces(col.text);
    }
    const char* p = col.text;
    double t = cv::number(p);
    switch (d.time_type) {
      case 0:
        d.time_mid[s] = t;
        d.time_start[s] = d.time_end[s] = cv::kMissing;
        break;
      case 3: {
        double a = cv::kMissing;
        double b = cv::kMissing;
        const char* rest = p;
        if (cv::readNumber(p, a, &rest) && cv::readNumber(rest, b)) {
          t = 0.5 * (a + b);
        } else {
          b = cv::kMissing;
          t = cv::kMissing;
        }
        d.time_start[s] = a;
        d.time_end[s] = b;
        d.time_mid[s] = t;
        break;
      }
      default:
        d.time_mid[s] = d.time_start[s] = d.time_end[s] = t;
        break;
    }
    if (d.time_mid[s] < kMissingBelow) d.time_mid[s] = cv::kMissing;
  }

  void rest(int from) noexcept {
    for (int f = from; f < frames; ++f) {
      d.time_mid[f] = 0;
      for (int k = 0; k < stored; ++k) d.curve[k].value[f] = cv::kMissing;
    }
  }

  void samples() noexcept {
    for (int f = 0;; ++f) {
      Column first{};
      if (!readFirst(first)) return rest(f);
      if (f == frames) return;
      times(f, first);
      const auto s = static_cast<std::size_t>(f);
      for (int k = 0; k < stored; ++k) d.curve[k].value[s] = cv::kMissing;
      if (first.length == kFirstWidth) {
        eachCurve([&](int k, Column& col) {
          if (col.length > 12) d.curve[k].value[s] = valueOf(col.text);
        });
      }
    }
  }
};

int read(const char* filename, DFT& d) noexcept {
  dftEmpty(&d);
  std::FILE* fp = std::fopen(filename, "r");
  if (fp == nullptr) {
    cv::setMessage("cannot open file");
    return ReadRc::cannotOpen;
  }
  cv::FileCloser closer{fp};
  const bool signature = hasSignature(fp);
  if (std::ferror(fp)) {
    cv::setMessage("cannot open file");
    return ReadRc::cannotOpen;
  }
  if (!signature) {
    cv::setMessage("unsupported file format");
    return ReadRc::unsupported;
  }
  Counts k;
  if (const int rc = count(fp, k); rc != ReadRc::ok) {
    cv::setMessage(rc == ReadRc::cannotOpen ? "cannot open file" : "unsupported file format");
    return rc;
  }
  // The count has read to the end: the position is the size of the file.
  const off_t size = ftello(fp);
  if (k.curves > INT_MAX || k.samples > INT_MAX || size < 0 ||
      !withinValueBudget(k, static_cast<unsigned long long>(size))) {
    cv::setMessage("out of memory");
    return ReadRc::noMemory;
  }
  Reader r{fp, d, static_cast<int>(k.samples), static_cast<int>(k.curves),
           nuk::mallocBuffer<int>(static_cast<std::size_t>(k.curves))};
  if (!r.home || dftSetmem(&d, r.frames, r.capacity) != 0) {
    cv::setMessage("out of memory");
    return ReadRc::noMemory;
  }
  d.type_code = 1;
  if (!rewindPast(fp)) {
    cv::setMessage("cannot open file");
    return ReadRc::cannotOpen;
  }
  int rc = r.names();
  if (rc == ReadRc::ok) rc = r.planes();
  if (rc == ReadRc::ok) rc = r.sizes();
  if (rc == ReadRc::ok && r.stored == 0) rc = ReadRc::unsupported;  // the file changed
  if (rc != ReadRc::ok) {
    cv::setMessage("unsupported file format");
    return rc;
  }
  r.samples();
  if (std::ferror(fp)) {
    cv::setMessage("cannot open file");
    return ReadRc::cannotOpen;
  }
  d.curve_count = r.stored;
  d.frame_count = r.frames;
  nuk::copyBounded(d.unit, sizeof d.unit, std::strstr(filename, ".nci") ? "nCi/ml" : "kBq/ml");
  return ReadRc::ok;
}

// ---- writing ----

bool holdsCounts(const DFT& d) noexcept {
  if (d.frame_count > d.frame_space || d.curve_count > d.curve_space) return false;
  if (d.time_mid == nullptr || d.curve == nullptr) return false;
  for (int i = 0; i < d.curve_count; ++i)
    if (d.curve[i].value == nullptr) return false;
  return true;
}

struct Cell {
  char text[64];
  bool fits;
};

template <class... A>
Cell cell(std::size_t width, const char* fmt, A... a) noexcept {
  Cell c{};
  const int n = std::snprintf(c.text, sizeof c.text, fmt, a...);
  c.fits = n >= 0 && static_cast<std::size_t>(n) <= width;
  return c;
}

Cell timeCell(double t) noexcept {
  return cv::isMissing(t) ? Cell{"  -99000", true} : cell(8, "%8.3f", t);
}
Cell sizeCell(double v) noexcept { return cell(13, "%-13.1f", v); }
Cell valueCell(double v) noexcept {
  return cv::isMissing(v) ? Cell{"      .      ", true} : cell(13, "%-13.6e", v);
}

// A name part as written: at most `width` characters of the field.
struct Part {
  const char* text;
  int length;
};

template <std::size_t N>
Part part(const char (&field)[N], std::size_t width) noexcept {
  std::size_t n = nuk::fieldLength(field, N);
  if (n > width) n = width;
  return {field, static_cast<int>(n)};
}

// A name part as written: its word, without the blanks that pad it (the reader strips them;
// a leading blank would also hide a region name).
template <std::size_t N>
Part namePart(const char (&field)[N], std::size_t width) noexcept {
  Part p = part(field, width);
  while (p.length > 0 && isSpace(p.text[p.length - 1])) --p.length;
  while (p.length > 0 && isSpace(p.text[0])) {
    ++p.text;
    --p.length;
  }
  return p;
}

bool breaksLine(Part p) noexcept {
  for (int i = 0; i < p.length; ++i)
    if (isBreak(static_cast<unsigned char>(p.text[i]))) return true;
  return false;
}

// A name part reads back as written only as one word: the reader splits the columns at
// white space (a part comes from namePart, so any white space left is inside it). A region
// name must also start with a letter or digit, or the reader does not take its column for a
// curve (an empty region name is the format's way to leave one out).
bool readsBackAsName(Part p, bool region) noexcept {
  for (int i = 0; i < p.length; ++i)
    if (isSpace(p.text[i])) return false;
  return !region || p.length == 0 || std::isalnum(static_cast<unsigned char>(p.text[0])) != 0;
}

Part sidePart(const Curve& c) noexcept {
  Part p = namePart(c.side_name, 6);
  if (p.length == 1 && p.text[0] == '.') p.length = 0;
  return p;
}

bool fitsColumns(const DFT& d) noexcept {
  const Part study = part(d.study_nr, 15);
  if (breaksLine(study) || (study.length > 0 && study.text[0] == '#')) return false;
  // A file without a named curve has no curve the reader takes: it could not be read at all.
  bool named = false;
  for (int i = 0; i < d.curve_count && !named; ++i)
    named = namePart(d.curve[i].region_name, 6).length > 0;
  if (!named) return false;
  for (int i = 0; i < d.curve_count; ++i) {
    const Curve& c = d.curve[i];
    if (!readsBackAsName(namePart(c.region_name, 6), true) ||
        !readsBackAsName(sidePart(c), false) ||
        !readsBackAsName(namePart(c.plane_name, 13), false) || !sizeCell(c.roi_size).fits)
      return false;
    for (int j = 0; j < d.frame_count; ++j)
      if (!valueCell(c.value[j]).fits) return false;
  }
  for (int j = 0; j < d.frame_count; ++j)
    if (!timeCell(d.time_mid[j]).fits) return false;
  return true;
}

bool writeLines(const DFT& d, std::FILE* fp) noexcept {
  bool ok = std::fprintf(fp, "%-15.15s", kSignature) >= 0;
  for (int i = 0; ok && i < d.curve_count; ++i) {
    const Part r = namePart(d.curve[i].region_name, 6);
    const Part s = sidePart(d.curve[i]);
    ok = std::fprintf(fp, " %-6.*s %-6.*s", r.length, r.text, s.length, s.text) >= 0;
  }
  const Part study = part(d.study_nr, 15);
  ok = ok && std::fprintf(fp, "\n%-15.*s", study.length, study.text) >= 0;
  for (int i = 0; ok && i < d.curve_count; ++i) {
    const Part p = namePart(d.curve[i].plane_name, 13);
    ok = std::fprintf(fp, " %-13.*s", p.length, p.text) >= 0;
  }
  ok = ok && std::fprintf(fp, "\n%-15.15s", d.time_unit == 1 ? "Time (sec)" : "Time (min)") >= 0;
  for (int i = 0; ok && i < d.curve_count; ++i)
    ok = std::fprintf(fp, " %s", sizeCell(d.curve[i].roi_size).text) >= 0;
  ok = ok && std::fputc('\n', fp) != EOF;
  for (int j = 0; ok && j < d.frame_count; ++j) {
    ok = std::fprintf(fp, "%s       ", timeCell(d.time_mid[j]).text) >= 0;
    for (int i = 0; ok && i < d.curve_count; ++i)
      ok = std::fprintf(fp, " %s", valueCell(d.curve[i].value[j]).text) >= 0;
    ok = ok && std::fputc('\n', fp) != EOF;
  }
  return ok;
}

int write(const DFT& d, const char* filename) noexcept {
  if (!fitsColumns(d)) {
    cv::setMessage("value does not fit in its column");
    return WriteRc::doesNotFit;
  }
  // Written aside and renamed into place when complete: a write cut short never leaves a
  // shorter file under the name; the old file becomes NAME% at that moment.
  nuk::ReplaceFile out(filename, nuk::ReplaceFile::Mode::backupOnCommit);
  if (!out) {
    cv::setMessage("cannot open file");
    return WriteRc::cannotOpen;
  }
  // An uncommitted file is removed and the old one put back when `out` goes.
  if (!writeLines(d, out.get()) || !out.commit()) {
    cv::setMessage("cannot write file");
    return WriteRc::cannotWrite;
  }
  return WriteRc::ok;
}

}  // namespace

extern "C" int roikbqRead(const char* filename, DFT* dft) {
  if (filename == nullptr || dft == nullptr) {
    cv::setMessage("program fault");
    return ReadRc::badArgs;
  }
  return read(filename, *dft);
}

extern "C" int roikbqWrite(DFT* dft, const char* filename) {
  if (dft == nullptr || filename == nullptr || dft->curve_count <= 0 || dft->frame_count <= 0 ||
      !holdsCounts(*dft)) {
    cv::setMessage("no data");
    return WriteRc::noData;
  }
  return write(*dft, filename);
}

extern "C" void roikbq_strip_spaces(char* text) {
  if (text == nullptr) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && isSpace(text[n - 1])) --n;
  std::size_t lead = 0;
  while (lead < n && isSpace(text[lead])) ++lead;
  if (lead > 0) std::memmove(text, text + lead, n - lead);
  text[n - lead] = '\0';
}

extern "C" void roikbq_move_to_next_line(FILE* fp) {
  if (fp == nullptr) return;
  skipRest(fp);
  skipCommentLines(fp);
}

extern "C" int roikbq_fgets(FILE* fp, int n, char* buf) {
  if (buf == nullptr || n < 0) return 0;
  if (fp == nullptr || n == 0) {
    buf[0] = '\0';
    return 0;
  }
  return readColumn(fp, n, buf);
}
