// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk_study_gen FILE X Y Z FRAMES [noisy]: the invented example study of nuk's demo at any
// size, written by the library's imgWrite (ECAT 7 for .v, ECAT 6.3 for .img), for the
// conversion benchmark. With "noisy", every voxel gets pseudo-random noise of about 20 % of
// the study's mean value, as a short frame of a real scan has: the smooth demo compresses
// far better than such data.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "example.hpp"
#include "libnukimgio/imgfile.h"

int main(int argc, char** argv) {
  if (argc != 6 && !(argc == 7 && std::strcmp(argv[6], "noisy") == 0)) {
    std::fprintf(stderr, "usage: nuk_study_gen FILE X Y Z FRAMES [noisy]\n");
    return 2;
  }
  IMG img;
  imgInit(&img);
  if (nukcmd::makeExampleStudy(img, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                               std::atoi(argv[5])) != 0) {
    std::fprintf(stderr, "nuk_study_gen: cannot make a study of that size\n");
    return 1;
  }
  if (argc == 7) {
    const std::size_t n = std::size_t(img.dimX) * img.dimY * img.dimZ * img.dimT;
    double mean = 0;
    for (std::size_t i = 0; i < n; ++i) mean += img.pixel[i];
    mean /= double(n);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < n; ++i) {
      // The sum of four uniform numbers: roughly normal, mean 0, standard deviation 1.
      double u = -2.0;
      for (int k = 0; k < 4; ++k) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        u += double(x >> 11) * 0x1p-53;
      }
      img.pixel[i] += float(0.2 * mean * u * std::sqrt(3.0));
    }
  }
  const int rc = imgWrite(argv[1], &img);
  if (rc != 0) std::fprintf(stderr, "nuk_study_gen: %s: %s\n", argv[1], img.statusMessage);
  imgEmpty(&img);
  return rc == 0 ? 0 : 1;
}
