// SPDX-License-Identifier: LGPL-2.1-or-later
// A whole ECAT 7 file read as a program reads one: main header, matrix directory, then every
// matrix by the kind the main header names (pixels for images and scans, the subheader for
// the correction kinds), each header listed, everything it is given freed again. Inputs of
// a few megabytes (ecat7_read.options) let large matrices and long directories be tried.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ecat_types.hpp"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7p.h"
#include "libnukimgio/ecat7r.h"

namespace {

std::FILE* sink() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

template <class Rec>
void readMatrixOf(std::FILE* fp, const Ecat7Matentry& e,
                  int (*read)(FILE*, int, int, Rec*, float**), void (*print)(const Rec*, FILE*)) {
  Rec h;
  float* data = nullptr;
  const int rc = read(fp, e.startblk, e.endblk, &h, &data);
  if (rc == 0 || rc > 5) print(&h, sink());
  std::free(data);
}

template <class Rec>
void readHeaderOf(std::FILE* fp, int blk, int (*read)(FILE*, int, Rec*),
                  void (*print)(const Rec*, FILE*)) {
  Rec h;
  if (read(fp, blk, &h) == 0) print(&h, sink());
}

// The subheader kind of the file type comes from the file-type table.
void readMatrix(std::FILE* fp, int fileType, const Ecat7Matentry& e) {
  using nuk::ecat::SubKind;
  switch (nuk::ecat7::fileType(fileType).sub) {
    case SubKind::scan2d:
      readMatrixOf(fp, e, ecat7Read2DScanMatrix, ecat7Print2DScanheader);
      return;
    case SubKind::scan:
      readMatrixOf(fp, e, ecat7ReadScanMatrix, ecat7PrintScanheader);
      return;
    case SubKind::attenuation:
      readHeaderOf(fp, e.startblk, ecat7ReadAttenheader, ecat7PrintAttenheader);
      return;
    case SubKind::polarMap:
      readHeaderOf(fp, e.startblk, ecat7ReadPolmapheader, ecat7PrintPolmapheader);
      return;
    case SubKind::norm:
      readHeaderOf(fp, e.startblk, ecat7ReadNormheader, ecat7PrintNormheader);
      return;
    case SubKind::norm2d:
      readHeaderOf(fp, e.startblk, ecat7Read2DNormheader, ecat7Print2DNormheader);
      return;
    default:
      readMatrixOf(fp, e, ecat7ReadImageMatrix, ecat7PrintImageheader);
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (fp == nullptr) return 0;
  Ecat7Mainheader mh;
  const int mainRc = ecat7ReadMainheader(fp, &mh);
  if (mainRc == 0) ecat7PrintMainheader(&mh, sink());
  Ecat7Matlist list;
  ecat7InitMatlist(&list);
  if (ecat7ReadMatlist(fp, &list) == 0) {
    ecat7SortMatlistByPlane(&list);
    ecat7SortMatlistByFrame(&list);
    ecat7CheckMatlist(&list);
    const int fileType = mainRc == 0 ? mh.file_type : ECAT7_VOLUME16;
    for (int i = 0; i < list.matrix_nr && i < 512; ++i) readMatrix(fp, fileType, list.entries[i]);
  }
  ecat7EmptyMatlist(&list);
  std::fclose(fp);
  return 0;
}
