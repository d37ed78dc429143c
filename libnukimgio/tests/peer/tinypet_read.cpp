// SPDX-License-Identifier: LGPL-2.1-or-later
// Reads a scanner's ECAT 7 file with imgRead (nibabel's own sample tinypet.v, from the
// installed package, never shipped) and writes what it found for tinypet_nibabel_check.py:
// a text line of dimX dimY dimZ dimT, the main header's calibration_units and
// ecat_calibration_factor, then every voxel m[z][y][x][t], one a line.
// Usage: tinypet_read <file.v> <output>. Exit 77 (skipped) when the file is absent, unless
// the environment variable CI is set: then the check must run.
#include <cstdio>
#include <cstdlib>

#include "libnukimgio/ecat7r.h"
#include "libnukimgio/imgfile.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && ci[0] != '\0') {
      std::fprintf(stderr, "%s: absent; the peer check of a scanner file must run in CI\n",
                   argv[1]);
      return 1;
    }
    std::printf("SKIPPED: %s absent (install python3-nibabel)\n", argv[1]);
    return 77;
  }
  Ecat7Mainheader mh;
  const int hrc = ecat7ReadMainheader(in, &mh);
  std::fclose(in);
  if (hrc != 0) return 1;
  IMG img;
  imgInit(&img);
  if (imgRead(argv[1], &img) != 0) {
    std::fprintf(stderr, "imgRead: %s (%s)\n", img.statusMessage, imgfilemsg);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%d %d %d %d %d %.9g\n", img.dimX, img.dimY, img.dimZ, img.dimT,
               mh.calibration_units, static_cast<double>(mh.ecat_calibration_factor));
  for (int z = 0; z < img.dimZ; ++z)
    for (int y = 0; y < img.dimY; ++y)
      for (int x = 0; x < img.dimX; ++x)
        for (int t = 0; t < img.dimT; ++t)
          std::fprintf(out, "%.9g\n", static_cast<double>(img.m[z][y][x][t]));
  imgEmpty(&img);
  return std::fclose(out) == 0 ? 0 : 1;
}
