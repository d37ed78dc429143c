// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/sif.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the six per-frame arrays of a SIF record allocated and freed as one set; a fresh record
// must pass through sifInit first, because sifEmpty and sifSetmem free whatever its pointers hold.
struct SetmemRc {
  enum : int { ok = 0, badArgument = 1, noMemory = 2 };
};

void freeArrays(SIF& s) noexcept {
  double** const arrays[] = {&s.frameStart, &s.frameEnd, &s.prompts,
                             &s.randoms,    &s.trues,    &s.weights};
  for (double** a : arrays) {
    std::free(*a);
    *a = nullptr;
  }
  s.frameCount = 0;
}

}  // namespace

extern "C" void sifInit(SIF* data) {
  if (data == nullptr) return;
  std::memset(static_cast<void*>(data), 0, sizeof *data);
}

extern "C" void sifEmpty(SIF* data) {
  if (data == nullptr) return;
  freeArrays(*data);
  sifInit(data);
}

extern "C" int sifSetmem(SIF* data, int frameNr) {
  if (data == nullptr || frameNr < 1) return SetmemRc::badArgument;
  // Frees only the arrays: sifRead has already stored the title fields, which sifEmpty would wipe.
  freeArrays(*data);
  const auto n = static_cast<std::size_t>(frameNr);
  double** const arrays[] = {&data->frameStart, &data->frameEnd, &data->prompts,
                             &data->randoms,    &data->trues,    &data->weights};
  for (double** a : arrays) {
    *a = static_cast<double*>(std::calloc(n, sizeof(double)));
    if (*a == nullptr) {
      // Arrays not yet reached are still null from the earlier freeArrays, and free ignores null.
      freeArrays(*data);
      return SetmemRc::noMemory;
    }
  }
  data->frameCount = frameNr;
  return SetmemRc::ok;
}
