// SPDX-License-Identifier: LGPL-2.1-or-later
// Test and information program of libnukimgp: prints the library's readme, history and build
// information and runs its self-tests: -f 1 the image arithmetic, -f 2 the image scaling by
// the zoom factor of -z (2 when not given).
#include <libnukimgio/img.h>
#include <libnukimgp/libnukimgpv.h>

#include <cstdio>

#include "imgp_selftest.hpp"
#include "infoprog.hpp"

namespace {

const nuk::prog::Library kLibrary{"libnukimgp",
                                  libnukimgp_print_readme,
                                  libnukimgp_print_dreadme,
                                  libnukimgp_print_history,
                                  libnukimgp_print_dhistory,
                                  libnukimgp_print_build,
                                  true};

constexpr int kSide = 32;  // rows and columns of the first test image

// The test images live as long as the program: test_imgproc ends it without returning.
IMG g_first, g_second;

int runTest(const nuk::prog::Options& opt) {
  imgInit(&g_first);
  imgInit(&g_second);
  if (imgAllocate(&g_first, 1, kSide, kSide, 1) != 0) {
    std::printf("    \nError in image allocation: imgAllocate() @ img\n");
    return 1;
  }
  // A zoom whose scaled side does not fit the record's 16-bit sizes (32 x zoom may not even
  // fit an int) cannot be allocated; it fails like a zoom of 0 or below.
  const long long side = static_cast<long long>(kSide) * opt.zoom;
  if (side < 1 || side > IMG_MAX_DIMENSION ||
      imgAllocate(&g_second, 1, static_cast<int>(side), static_cast<int>(side), 1) != 0) {
    std::printf("\n    Error in image allocation: imgAllocate() @ img\n");
    imgEmpty(&g_first);
    return 1;
  }
  for (IMG* img : {&g_first, &g_second}) {
    for (int j = 0; j < g_first.dimZ; ++j) img->planeNumber[j] = j;
    img->sizeX = img->sizeY = img->sizeZ = 1.0f;
    img->type = IMG_TYPE_IMAGE;
  }
  int rc = 0;
  if (opt.functionNr == 1) {
    rc = test_imgproc(&g_first, &g_first);
  } else if (opt.functionNr == 2) {
    rc = test_imgtransform(&g_first, &g_second, opt.zoom);
  }
  imgEmpty(&g_first);
  imgEmpty(&g_second);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  nuk::prog::Options opt;
  if (int rc = nuk::prog::parseOptions(kLibrary, argc, argv, opt); rc != nuk::prog::kRunTest) {
    return rc;
  }
  kLibrary.build(stdout);
  return runTest(opt);
}
