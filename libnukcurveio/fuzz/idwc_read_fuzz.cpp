// SPDX-License-Identifier: LGPL-2.1-or-later
// Bytes as an IDWC file. What reads is written and read again: the counts must survive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzzfile.hpp"
#include "libnukcurveio/dft.h"
#include "libnukcurveio/idwc.h"

// Runs one input through idwcRead, idwcWrite and idwcRead again by way of temporary files; a
// result that breaks the checks aborts, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once and reused by later inputs in this process.
  static const std::string in = nuk::fuzz::tempPath("idwcfuzz", ".idwc");
  static const std::string out = nuk::fuzz::tempPath("idwcfuzz", ".idwc");
  if (in.empty() || out.empty() || !nuk::fuzz::writeBytes(in, data, size)) return 0;
  DFT dft;
  dftInit(&dft);
  const int rc = idwcRead(in.c_str(), &dft);
  if (rc == 0) {
    if (dft.frame_count < 1 || dft.curve_count < 1 || dft.has_weights != 1) std::abort();
    if (idwcWrite(&dft, out.c_str()) != 0) std::abort();
    DFT back;
    dftInit(&back);
    if (idwcRead(out.c_str(), &back) != 0 || back.frame_count != dft.frame_count ||
        back.curve_count != dft.curve_count)
      std::abort();
    dftEmpty(&back);
  } else if (rc != 2 && rc != 3 && rc != 4 && rc != 11) {
    // Code 1 stands for a null or empty name, which cannot occur here, so it aborts like an
    // unknown code.
    std::abort();
  }
  dftEmpty(&dft);
  nuk::fuzz::removeWithBackup(in);
  nuk::fuzz::removeWithBackup(out);
  return 0;
}
