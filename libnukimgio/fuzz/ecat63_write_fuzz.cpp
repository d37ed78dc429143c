// SPDX-License-Identifier: LGPL-2.1-or-later
// Arbitrary header records and pixel arrays through the ECAT 6.3 writers into a temporary
// file, which is then read back as a program would. Every writer must answer with one of its
// documented codes; what was written must be listed in the directory, its pixels must read
// back bit for bit, and the finite values of a float matrix must read back finite.
//
// Input: the main header record (its data_type taken from the first byte), then up to four
// matrices, each 5 control bytes (writer, dimension_1, dimension_2, data_type, matrix
// number), the subheader record and the pixels. Missing bytes are zero.
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libnukimgio/ecat63.h"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat63w.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  bool empty() const { return n_ == 0; }
  std::uint8_t byte() {
    std::uint8_t b = 0;
    take(&b, 1);
    return b;
  }
  void take(void* dst, std::size_t k) {
    const std::size_t have = k < n_ ? k : n_;
    if (have) std::memcpy(dst, p_, have);
    std::memset(static_cast<char*>(dst) + have, 0, k - have);
    p_ += have;
    n_ -= have;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

// One temporary name for the process; its backup goes with it.
struct Scratch {
  std::string path;
  Scratch() {
    const char* dir = std::getenv("TMPDIR");
    std::string t = std::string(dir && *dir ? dir : "/tmp") + "/nukw63fuzzXXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd >= 0) close(fd);
    path = buf.data();
  }
  ~Scratch() { cleanup(); }
  void cleanup() const {
    std::remove(path.c_str());
    std::remove((path + "%").c_str());
  }
};

enum Writer : int { image, scan, attn, norm, imageMatrix, scanMatrix, writerCount };

struct Written {
  int writer;
  int dataType;
  int pxlNr;
  std::vector<std::uint8_t> pixels;  // raw writers only
  std::vector<float> floats;         // matrix writers only
};

// A finite value reads back finite, unless the image's own calibration factor above 1 takes
// it past the float limit; NaN and infinities read back as 0.
bool floatsBack(const Written& w, const float* f, float calibration) {
  if (calibration > 1.0f) return true;
  for (std::size_t i = 0; i < w.floats.size() && i < static_cast<std::size_t>(w.pxlNr); ++i)
    if (std::isfinite(w.floats[i]) ? !std::isfinite(f[i]) : f[i] != 0.0f) return false;
  return true;
}

bool oneOf(int rc, std::initializer_list<int> codes) {
  for (int c : codes)
    if (rc == c) return true;
  return false;
}

template <class Rec>
Rec record(Input& in, short dim1, short dim2, short dataType) {
  Rec r;
  in.take(&r, sizeof r);
  r.dimension_1 = dim1;
  r.dimension_2 = dim2;
  r.data_type = dataType;
  return r;
}

int pixelBytes(int writer, int dataType) {
  if (writer == imageMatrix || writer == scanMatrix) return 4;  // floats
  switch (dataType) {
    case 1:
      return 1;
    case 2:
    case 6:
      return 2;
    default:
      return 4;
  }
}

// Scale, calibration and duration fields come from the input and may be out of range; the
// block itself must have been read, and its data type and dimensions be those written.
template <class Rec>
int checkedHeader(int rc, const Rec& h, const Written& w) {
  if (!oneOf(rc, {0, 5, 6})) __builtin_trap();
  if (h.data_type != w.dataType || h.dimension_1 * h.dimension_2 != w.pxlNr) __builtin_trap();
  return rc;
}

void readBack(std::FILE* fp, const std::map<int, Written>& written) {
  Ecat63Mainheader mh;
  // The record's own calibration factor and file type may be out of range.
  if (!oneOf(ecat63ReadMainheader(fp, &mh), {0, 6, 7})) __builtin_trap();
  Ecat63Matlist list;
  ecat63InitMatlist(&list);
  if (ecat63ReadMatlist(fp, &list) != 0) __builtin_trap();
  for (const auto& [matnum, w] : written) {
    const Ecat63Matentry* e = nullptr;
    for (int i = 0; i < list.matrix_nr; ++i)
      if (list.entries[i].matnum == matnum) e = &list.entries[i];
    if (e == nullptr || e->endblk <= e->startblk) __builtin_trap();
    const int blocks = e->endblk - e->startblk;
    float* floats = nullptr;
    switch (w.writer) {
      case image:
      case imageMatrix: {
        Ecat63Imageheader h;
        const int rc = checkedHeader(ecat63ReadImageheader(fp, e->startblk, &h), h, w);
        const float calibration = h.ecat_calibration_fctr;
        if (w.writer == imageMatrix && rc == 0 &&
            (ecat63ReadImageMatrix(fp, e->startblk, e->endblk, &h, &floats) != 0 ||
             !floatsBack(w, floats, calibration)))
          __builtin_trap();
        break;
      }
      case scan:
      case scanMatrix: {
        Ecat63Scanheader h;
        const int rc = checkedHeader(ecat63ReadScanheader(fp, e->startblk, &h), h, w);
        if (w.writer == scanMatrix && rc == 0 &&
            (ecat63ReadScanMatrix(fp, e->startblk, e->endblk, &h, &floats) != 0 ||
             !floatsBack(w, floats, 1.0f)))
          __builtin_trap();
        break;
      }
      case attn: {
        Ecat63Attnheader h;
        checkedHeader(ecat63ReadAttnheader(fp, e->startblk, &h), h, w);
        break;
      }
      default: {
        Ecat63Normheader h;
        checkedHeader(ecat63ReadNormheader(fp, e->startblk, &h), h, w);
        break;
      }
    }
    std::free(floats);
    if (w.pixels.empty()) continue;
    std::vector<std::uint8_t> back(static_cast<std::size_t>(blocks) * 512);
    if (ecat63ReadMatdata(fp, e->startblk + 1, blocks, back.data(), w.dataType) != 0)
      __builtin_trap();
    if (back.size() < w.pixels.size() ||
        std::memcmp(back.data(), w.pixels.data(), w.pixels.size()) != 0)
      __builtin_trap();
  }
  ecat63EmptyMatlist(&list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  Input in(data, size);
  const short mainType = static_cast<short>(in.byte() % 8);
  Ecat63Mainheader mh;
  in.take(&mh, sizeof mh);
  mh.data_type = mainType;
  std::FILE* fp = ecat63Create(scratch.path.c_str(), &mh);
  if (fp == nullptr) {
    if (mainType != 0) __builtin_trap();  // a valid header must give a file
    return 0;
  }

  std::map<int, Written> written;  // the last successful write of each matrix number
  for (int op = 0; op < 4 && !in.empty(); ++op) {
    const int writer = in.byte() % writerCount;
    const auto dim1 = static_cast<short>(in.byte() % 40 - 4);
    const auto dim2 = static_cast<short>(in.byte() % 40 - 4);
    const auto dataType = static_cast<short>(in.byte() % 10 - 1);
    const int matnum = in.byte() % 6 - 1;
    const int pxlNr = dim1 > 0 && dim2 > 0 ? dim1 * dim2 : 0;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pxlNr) *
                                         static_cast<std::size_t>(pixelBytes(writer, dataType)) +
                                     4);
    int rc = 0;
    bool raw = true;
    std::vector<float> floats;
    switch (writer) {
      case image: {
        auto h = record<Ecat63Imageheader>(in, dim1, dim2, dataType);
        in.take(pixels.data(), pixels.size());
        rc = ecat63WriteImage(fp, matnum, &h, pixels.data());
        break;
      }
      case scan: {
        auto h = record<Ecat63Scanheader>(in, dim1, dim2, dataType);
        in.take(pixels.data(), pixels.size());
        rc = ecat63WriteScan(fp, matnum, &h, pixels.data());
        break;
      }
      case attn: {
        auto h = record<Ecat63Attnheader>(in, dim1, dim2, dataType);
        in.take(pixels.data(), pixels.size());
        rc = ecat63WriteAttn(fp, matnum, &h, pixels.data());
        break;
      }
      case norm: {
        auto h = record<Ecat63Normheader>(in, dim1, dim2, dataType);
        in.take(pixels.data(), pixels.size());
        rc = ecat63WriteNorm(fp, matnum, &h, pixels.data());
        break;
      }
      case imageMatrix: {
        raw = false;
        auto h = record<Ecat63Imageheader>(in, dim1, dim2, dataType);
        in.take(pixels.data(), pixels.size());
        floats.resize(static_cast<std::size_t>(pxlNr) + 1);
        std::memcpy(floats.data(), pixels.data(), floats.size() * sizeof(float));
        rc = ecat63WriteImageMatrix(fp, matnum, &h, floats.data());
        break;
      }
      default: {
        raw = false;
        auto h = record<Ecat63Scanheader>(in, dim1, dim2, dataType);
        in.take(pixels.data(), pixels.size());
        floats.resize(static_cast<std::size_t>(pxlNr) + 1);
        std::memcpy(floats.data(), pixels.data(), floats.size() * sizeof(float));
        rc = ecat63WriteScanMatrix(fp, matnum, &h, floats.data());
        break;
      }
    }
    // On a file of our own, placement and writing cannot fail: only argument codes may come.
    if (!(raw ? oneOf(rc, {0, 1, 2, 3}) : oneOf(rc, {0, 1, 3}))) __builtin_trap();
    if (rc != 0) continue;
    if (matnum < 1) __builtin_trap();
    Written w{writer, dataType, pxlNr, {}, std::move(floats)};
    if (raw)
      w.pixels.assign(pixels.begin(),
                      pixels.begin() + static_cast<std::ptrdiff_t>(pixels.size() - 4));
    written[matnum] = std::move(w);
  }
  readBack(fp, written);
  std::fclose(fp);
  scratch.cleanup();
  return 0;
}
