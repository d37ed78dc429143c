// SPDX-License-Identifier: LGPL-2.1-or-later
// Arbitrary header records and pixels through the ECAT 7 writers into a file made by
// ecat7Create, which is then read back through the library's readers. Every writer must
// answer with one of its documented codes; the main header and every subheader must read
// back as written; raw pixels must come back bit for bit, float matrices of data type 5 bit
// for bit (NaN as NaN) and of type 6 within half a step (NaN and infinities as 0); the
// directory must list each matrix number once.
//
// Input: the main header record, then up to four matrices, each 6 control bytes (writer,
// three dimensions, data type, matrix number), the subheader record and the pixels. Missing
// bytes are zero.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "libnukimgio/ecat7.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/ecat7w.h"

namespace {

// Cuts the fuzz input into typed pieces from front to back. Each read moves p_ on and shrinks n_,
// so the order of calls decides which bytes become which field; reordering two reads changes the
// meaning of every saved input.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  bool empty() const { return n_ == 0; }
  std::uint8_t byte() {
    std::uint8_t b = 0;
    take(&b, 1);
    return b;
  }
  // Copies what is left, up to k bytes, and zeroes the tail, so dst is fully set even at the end
  // of the input. The early return matters because an empty vector may pass a null dst, which
  // memset must not be given; the check on have does the same for a null p_.
  void take(void* dst, std::size_t k) {
    if (k == 0) return;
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

// Reserves a unique file name and closes the descriptor, because the users open the file again by
// path. The destructor removes the file and the one named with "%" appended.
struct Scratch {
  std::string path;
  Scratch() {
    const char* dir = std::getenv("TMPDIR");
    std::string t = std::string(dir && *dir ? dir : "/tmp") + "/nukw7fuzzXXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd >= 0) close(fd);
    path = buf.data();
  }
  ~Scratch() {
    std::remove(path.c_str());
    std::remove((path + "%").c_str());
  }
};

void require(bool ok) {
  if (!ok) __builtin_trap();
}
bool oneOf(int rc, std::initializer_list<int> codes) {
  for (int c : codes)
    if (rc == c) return true;
  return false;
}

// The header bytes the writer stores for a record, written into memory; two records read
// back equal when they give the same bytes (padding of the records aside).
std::vector<unsigned char> encoded(int (*write)(FILE*, const void*), const void* rec) {
  // The main header takes the first 512 bytes. Block 3, counting 512-byte blocks from 1, starts at
  // byte 1024, which leaves 1024 bytes for a subheader.
  std::vector<unsigned char> buf(2048, 0);
  std::FILE* m = fmemopen(buf.data(), buf.size(), "w+");
  require(m != nullptr);
  // The writer must accept the record, so sameHeader may only be given headers that can be
  // written; one with a refused data type would trap here.
  require(write(m, rec) == 0);
  // The stream is buffered: closing it is what puts the bytes into buf, so this must come before
  // the return.
  std::fclose(m);
  return buf;
}
int writeOf(FILE* f, const Ecat7Mainheader* h) { return ecat7WriteMainheader(f, h); }
// Subheaders are encoded at a fixed block 3, wherever they lie in the real file, so that two
// encodings differ only through their records.
int writeOf(FILE* f, const Ecat7Imageheader* h) { return ecat7WriteImageheader(f, 3, h); }
int writeOf(FILE* f, const Ecat7_2DScanheader* h) { return ecat7Write2DScanheader(f, 3, h); }
int writeOf(FILE* f, const Ecat7Scanheader* h) { return ecat7WriteScanheader(f, 3, h); }
int writeOf(FILE* f, const Ecat7Polmapheader* h) { return ecat7WritePolmapheader(f, 3, h); }
template <class Rec>
bool sameHeader(const Rec& a, const Rec& b) {
  // The lambda captures nothing and so converts to the plain function pointer that encoded takes;
  // the cast back to Rec picks the writeOf overload.
  const auto write = [](FILE* f, const void* r) { return writeOf(f, static_cast<const Rec*>(r)); };
  return encoded(write, &a) == encoded(write, &b);
}

// Selected by a control byte modulo writerCount: 7 % 5 = 2 gives scan2d. The raw writer enters the
// directory, subheader and pixels in separate calls, while the others use one matrix call.
enum Writer : int { raw, image, scan2d, scan3d, polmap, writerCount };

// What readBack expects of one matrix. Only the subheader member that belongs to writer is filled,
// with raw and image sharing ih; the rest stay zero.
struct Written {
  int writer;
  std::vector<std::uint8_t> raw;  // the raw writer's pixel bytes
  std::vector<float> floats;      // the float writers' values
  int dataType;
  float scale;
  Ecat7Imageheader ih;
  Ecat7_2DScanheader s2;
  Ecat7Scanheader s3;
  Ecat7Polmapheader pm;
};

// f must hold at least w.floats.size() values. Type 5 is compared by bytes, so even 0 and -0 count
// as different, except that one NaN may stand for another.
bool floatsBack(const Written& w, const float* f) {
  for (std::size_t i = 0; i < w.floats.size(); ++i) {
    const float v = w.floats[i];
    if (w.dataType == ECAT7_IEEE_R4) {
      if (std::isnan(v) ? !std::isnan(f[i]) : std::memcmp(&v, &f[i], 4) != 0) return false;
    } else if (!std::isfinite(v)) {
      // The slack beyond half a step covers float rounding. With scale 0.01 and v = 1 the limit is
      // 0.0050005 + 0.000001, so 1.004 passes and 1.006 fails.
      if (f[i] != 0.0f) return false;
    } else if (std::fabs(static_cast<double>(f[i]) - v) >
               0.5 * w.scale * 1.0001 + std::fabs(static_cast<double>(v)) * 1e-6) {
      return false;
    }
  }
  return true;
}

// Rec ties the expected subheader to the reader at compile time. The reader allocates f and the
// caller frees it.
template <class Rec>
void readFloats(std::FILE* fp, const Ecat7Matentry& e, const Written& w, const Rec& want,
                int (*read)(FILE*, int, int, Rec*, float**)) {
  Rec h;
  float* f = nullptr;
  require(read(fp, e.startblk, e.endblk, &h, &f) == 0 && f != nullptr);
  require(sameHeader(h, want) && floatsBack(w, f));
  std::free(f);
}

void readBack(std::FILE* fp, const Ecat7Mainheader& mh, const std::map<int, Written>& written) {
  Ecat7Mainheader back;
  require(ecat7ReadMainheader(fp, &back) == 0 && sameHeader(back, mh));
  Ecat7Matlist list;
  ecat7InitMatlist(&list);
  require(ecat7ReadMatlist(fp, &list) == 0);
  std::map<int, int> seen;
  // The count for a number passes 1 at its second entry, so a rewritten matrix must not leave two
  // entries behind.
  for (int i = 0; i < list.matrix_nr; ++i) require(++seen[list.entries[i].matnum] == 1);
  for (const auto& [matnum, w] : written) {
    const Ecat7Matentry* e = nullptr;
    for (int i = 0; i < list.matrix_nr; ++i)
      if (list.entries[i].matnum == matnum) e = &list.entries[i];
    require(e != nullptr && e->status == 1);
    switch (w.writer) {
      case raw: {
        Ecat7Imageheader h;
        require(ecat7ReadImageheader(fp, e->startblk, &h) == 0 && sameHeader(h, w.ih));
        // startblk holds the subheader and endblk is the last pixel block: 3 to 5 means two pixel
        // blocks, or 1024 bytes.
        const int blocks = e->endblk - e->startblk;
        std::vector<std::uint8_t> px(static_cast<std::size_t>(blocks) * 512);
        require(ecat7ReadMatrixdata(fp, e->startblk + 1, blocks, px.data(), w.dataType) == 0);
        // Pixels fill whole blocks, so px may be longer than what was written; only the written
        // length is compared.
        require(px.size() >= w.raw.size() &&
                std::memcmp(px.data(), w.raw.data(), w.raw.size()) == 0);
        break;
      }
      case image:
        readFloats(fp, *e, w, w.ih, ecat7ReadImageMatrix);
        break;
      case scan2d:
        readFloats(fp, *e, w, w.s2, ecat7Read2DScanMatrix);
        break;
      case scan3d:
        readFloats(fp, *e, w, w.s3, ecat7ReadScanMatrix);
        break;
      default: {
        Ecat7Polmapheader h;
        require(ecat7ReadPolmapheader(fp, e->startblk, &h) == 0 && sameHeader(h, w.pm));
        break;
      }
    }
  }
  ecat7EmptyMatlist(&list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so every input in the process reuses one path, which is removed at exit.
  static Scratch scratch;
  Input in(data, size);
  Ecat7Mainheader mh;
  in.take(&mh, sizeof mh);
  std::FILE* fp = ecat7Create(scratch.path.c_str(), &mh);
  require(fp != nullptr);  // every main header record is written

  std::map<int, Written> written;  // the last successful write of each matrix number
  for (int op = 0; op < 4 && !in.empty(); ++op) {
    Written w{};
    w.writer = in.byte() % writerCount;
    // The ranges reach past the valid ones on purpose of coverage: d1 and d2 run from -4 to 35, d3
    // from -2 to 9, the data type from -1 to 8. Six matrix numbers over four writes make rewrites
    // of the same matrix possible.
    const auto d1 = static_cast<short>(in.byte() % 40 - 4);
    const auto d2 = static_cast<short>(in.byte() % 40 - 4);
    const auto d3 = static_cast<short>(in.byte() % 12 - 2);
    w.dataType = in.byte() % 10 - 1;
    const int matnum = in.byte() % 6;  // 0 is refused
    const auto type = static_cast<short>(w.dataType);
    int rc = 0;
    std::int64_t pxlNr = 0;
    switch (w.writer) {
      case raw:
      case image:
        in.take(&w.ih, sizeof w.ih);
        w.ih.data_type = type;
        w.ih.x_dimension = d1;
        w.ih.y_dimension = d2;
        w.ih.z_dimension = d3;
        // The third dimension counts only when num_dimensions, which comes from the input, is
        // above 2.
        pxlNr = w.ih.num_dimensions > 2 ? std::int64_t{d1} * d2 * d3 : std::int64_t{d1} * d2;
        break;
      case scan2d:
        in.take(&w.s2, sizeof w.s2);
        w.s2.data_type = type;
        w.s2.num_r_elements = d1;
        w.s2.num_angles = d2;
        w.s2.num_z_elements = d3;
        pxlNr = w.s2.num_dimensions > 2 ? std::int64_t{d1} * d2 * d3 : std::int64_t{d1} * d2;
        break;
      case scan3d:
        in.take(&w.s3, sizeof w.s3);
        w.s3.data_type = type;
        w.s3.num_r_elements = d1;
        w.s3.num_angles = d2;
        // Clears the counts taken from the input, so that only the two segments set below add
        // planes: d3 = 9 gives 9 + 4 = 13.
        for (short& z : w.s3.num_z_elements) z = 0;
        w.s3.num_z_elements[0] = d3;
        w.s3.num_z_elements[1] = static_cast<short>(d3 / 2);
        pxlNr = std::int64_t{d1} * d2 * (d3 + d3 / 2);
        break;
      default:
        in.take(&w.pm, sizeof w.pm);
        w.pm.data_type = type;
        // Gives -8 to 36 rings, which can exceed the 32 entries of sectors_per_ring; the loop
        // below therefore stops at 32 as well.
        w.pm.num_rings = static_cast<short>(d3 * 4);
        for (int i = 0; i < 32; ++i)
          w.pm.sectors_per_ring[i] = static_cast<short>((d1 + i) % 40 - 2);
        pxlNr = 0;
        // Rings without a positive sector count add nothing: with d1 = 35, ring 0 has 33 sectors,
        // but ring 5 has 40 % 40 - 2 = -2.
        for (int i = 0; i < w.pm.num_rings && i < 32; ++i)
          pxlNr += w.pm.sectors_per_ring[i] > 0 ? w.pm.sectors_per_ring[i] : 0;
        break;
    }
    // Two negative dimensions multiply to a positive count, so the signs are tested apart from the
    // product. Zero stands for "no valid pixels" from here on.
    if ((w.writer != polmap && (d1 < 1 || d2 < 1)) || pxlNr < 1) pxlNr = 0;
    const std::size_t n = static_cast<std::size_t>(pxlNr);
    if (w.writer == raw) {
      const int pxlSize = ecat7pxlbytes(type);
      w.raw.resize(n * static_cast<std::size_t>(pxlSize > 0 ? pxlSize : 1));
      in.take(w.raw.data(), w.raw.size());
      const bool writable = oneOf(w.dataType, {1, 5, 6, 7});
      // Rounds up to whole blocks: 700 bytes need (700 + 511) / 512 = 2.
      const int blocks = static_cast<int>((w.raw.size() + 511) / 512);
      // Only the subheader is tried here, in a file of its own, so the main file gets no directory
      // entry without its data. An unwritable type must give 4, while a writable type must succeed
      // even with no pixels.
      if (!writable || n == 0) {
        Scratch other;
        std::FILE* probe = std::fopen(other.path.c_str(), "wb+");
        require(probe != nullptr);
        const int hrc = ecat7WriteImageheader(probe, 3, &w.ih);
        require(writable ? hrc == 0 : hrc == 4);
        std::fclose(probe);
        continue;
      }
      const int block = ecat7Matenter(fp, matnum, blocks);
      if (matnum == 0) {
        require(block == 0);
        continue;
      }
      // Blocks 1 and 2 hold the main header and the first directory block, so matrix data cannot
      // start before 3. The subheader goes to block and the pixels follow from block + 1.
      require(block >= 3);
      require(ecat7WriteImageheader(fp, block, &w.ih) == 0);
      require(ecat7WriteMatrixdata(fp, block + 1, reinterpret_cast<const char*>(w.raw.data()),
                                   pxlNr > 0 ? static_cast<int>(pxlNr) : 1, pxlSize) == 0);
      written[matnum] = w;
      continue;
    }
    // At least one float is kept so that the writer gets a real pointer even when there are no
    // pixels.
    w.floats.resize(n > 0 ? n : 1);
    in.take(w.floats.data(), w.floats.size() * sizeof(float));
    switch (w.writer) {
      case image:
        rc = ecat7WriteImageMatrix(fp, matnum, &w.ih, w.floats.data());
        // Read after the call, so that the tolerance in floatsBack uses the scale the record holds
        // once the matrix is written.
        w.scale = w.ih.scale_factor;
        break;
      case scan2d:
        rc = ecat7Write2DScanMatrix(fp, matnum, &w.s2, w.floats.data());
        w.scale = w.s2.scale_factor;
        break;
      case scan3d:
        rc = ecat7WriteScanMatrix(fp, matnum, &w.s3, w.floats.data());
        w.scale = w.s3.scale_factor;
        break;
      default:
        rc = ecat7WritePolarmapMatrix(fp, matnum, &w.pm, w.floats.data());
        w.scale = w.pm.scale_factor;
        break;
    }
    // On a working file only the argument codes may come back.
    require(oneOf(rc, {0, 1, 2, 3}));
    // Each code must have its cause, but not the reverse: with matrix number 0 and a bad type,
    // either 1 or 2 is accepted. Success needs every argument to be valid.
    if (rc == 0) {
      require(matnum != 0 && oneOf(w.dataType, {5, 6}) && n > 0);
      written[matnum] = w;
    } else if (rc == 1) {
      require(matnum == 0);
    } else if (rc == 2) {
      require(!oneOf(w.dataType, {5, 6}));
    } else {
      // Only code 3 is left here. A polar map may get it with n above 0, since some of its rings
      // can be out of range while others still add pixels.
      require(n == 0 || w.writer == polmap);
    }
  }
  // Runs after all writes and on the same open stream, so later writes that damage earlier
  // matrices are noticed too.
  readBack(fp, mh, written);
  std::fclose(fp);
  return 0;
}
