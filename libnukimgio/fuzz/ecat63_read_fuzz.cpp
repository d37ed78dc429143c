// SPDX-License-Identifier: LGPL-2.1-or-later
// A whole ECAT 6.3 file read as a program reads one: main header, matrix list, then every
// matrix by the kind the main header names, with everything it is given freed again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ecat_types.hpp"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63r.h"

namespace {

// The subheader kind of the file type comes from the file-type table.
void readMatrix(std::FILE* fp, int fileType, const Ecat63Matentry& e, std::size_t fileSize) {
  using nuk::ecat::SubKind;
  const SubKind sub = nuk::ecat63::fileType(fileType).sub;
  switch (sub) {
    case SubKind::scan: {
      Ecat63Scanheader h;
      float* data = nullptr;
      ecat63ReadScanMatrix(fp, e.startblk, e.endblk, &h, &data);
      std::free(data);
      return;
    }
    case SubKind::attenuation:
    case SubKind::norm: {
      Ecat63Attnheader ah;
      Ecat63Normheader nh;
      const bool atten = sub == SubKind::attenuation;
      const int rc = atten ? ecat63ReadAttnheader(fp, e.startblk, &ah)
                           : ecat63ReadNormheader(fp, e.startblk, &nh);
      // The caller sizes the raw buffer; a program trusts no more blocks than the file has.
      const long long blocks = static_cast<long long>(e.endblk) - e.startblk;
      if (rc != 0 || blocks < 1 || static_cast<unsigned long long>(blocks) > fileSize / 512) return;
      std::vector<char> buf(static_cast<std::size_t>(blocks) * 512);
      ecat63ReadMatdata(fp, e.startblk + 1, static_cast<int>(blocks), buf.data(),
                        atten ? ah.data_type : nh.data_type);
      return;
    }
    default: {
      Ecat63Imageheader h;
      float* data = nullptr;
      ecat63ReadImageMatrix(fp, e.startblk, e.endblk, &h, &data);
      std::free(data);
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* fp = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (fp == nullptr) return 0;
  Ecat63Mainheader mh;
  const int mainRc = ecat63ReadMainheader(fp, &mh);
  Ecat63Matlist list;
  ecat63InitMatlist(&list);
  if (ecat63ReadMatlist(fp, &list) == 0) {
    ecat63SortMatlistByPlane(&list);
    ecat63CheckMatlist(&list);
    // Damaged headers still get their matrices tried, as images.
    const int fileType = mainRc == 0 ? mh.file_type : ECAT63_IMAGE_DATA;
    for (int i = 0; i < list.matrix_nr && i < 256; ++i)
      readMatrix(fp, fileType, list.entries[i], size);
  }
  ecat63EmptyMatlist(&list);
  std::fclose(fp);
  return 0;
}
