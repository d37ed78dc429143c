// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk_example FILE [X Y Z FRAMES]: writes the invented example study (see example.hpp) as
// an ECAT 7 (.v) or ECAT 6.3 (.img) file; 32 x 32 x 8 planes x 10 frames by default.
#include <cstdio>
#include <cstdlib>

#include "example.hpp"
#include "libnukimgio/imgfile.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: nuk_example FILE [X Y Z FRAMES]\n");
    return 2;
  }
  int d[4] = {32, 32, 8, 10};
  for (int i = 0; i < 4 && argc == 6; ++i) d[i] = std::atoi(argv[i + 2]);
  IMG img;
  imgInit(&img);
  if (nukcmd::makeExampleStudy(img, d[0], d[1], d[2], d[3]) != 0) {
    std::fprintf(stderr, "nuk_example: cannot make a study of that size\n");
    return 1;
  }
  const int rc = imgWrite(argv[1], &img);
  if (rc != 0) std::fprintf(stderr, "nuk_example: %s: %s\n", argv[1], img.statusMessage);
  imgEmpty(&img);
  return rc == 0 ? 0 : 1;
}
