// SPDX-License-Identifier: LGPL-2.1-or-later
// Writes the ECAT 7 files that an independent reader checks (ecat7_nibabel_check.py), with
// what that reader must find beside them:
//   frames.v   an image volume file of 3 frames of 4 planes of 5 x 6 pixels, 16-bit scaled;
//   moved.v    2 frames, then frame 1 written again larger (one more plane): its one entry
//              moves to the new blocks;
//   *.expect   per file: main header values, shape, then every pixel as this library reads
//              it back and as it was written (text, one value a line).
// Usage: ecat7_peer_write <output folder>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libnukimgio/ecat7.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/ecat7w.h"

namespace {

constexpr int kX = 5, kY = 6;

float value(int frame, int z, int y, int x) {
  return static_cast<float>(100.0 * frame + 10.0 * z + y + 0.1 * x +
                            std::sin(frame * 7.0 + z * 3.0 + y * 1.3 + x * 0.7));
}

Ecat7Mainheader mainHeader(int frames, int planes) {
  Ecat7Mainheader h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.magic_number, "MATRIX72v", 9);
  std::memcpy(h.original_file_name, "peer.v", 6);
  std::memcpy(h.patient_name, "Test Patient", 12);
  std::memcpy(h.facility_name, "Example Hospital", 16);
  std::memcpy(h.isotope_name, "C-11", 4);
  h.sw_version = 72;
  h.file_type = ECAT7_VOLUME16;
  h.num_planes = static_cast<short>(planes);
  h.num_frames = static_cast<short>(frames);
  h.num_gates = 1;
  h.num_bed_pos = 0;
  h.isotope_halflife = 1223.4f;
  h.ecat_calibration_factor = 1.0f;  // readers multiply by it
  h.plane_separation = 0.2425f;
  h.scan_start_time = 1000000000;
  return h;
}

Ecat7Imageheader imageHeader(int planes, int frame) {
  Ecat7Imageheader h;
  std::memset(&h, 0, sizeof h);
  h.data_type = ECAT7_SUN_I2;
  h.num_dimensions = 3;
  h.x_dimension = kX;
  h.y_dimension = kY;
  h.z_dimension = static_cast<short>(planes);
  h.x_pixel_size = 0.2f;
  h.y_pixel_size = 0.2f;
  h.z_pixel_size = 0.2425f;
  h.frame_start_time = 60000 * (frame - 1);
  h.frame_duration = 60000;
  h.decay_corr_fctr = 1.0f;
  return h;
}

std::vector<float> volume(int frame, int planes, float shift) {
  std::vector<float> v;
  for (int z = 0; z < planes; ++z)
    for (int y = 0; y < kY; ++y)
      for (int x = 0; x < kX; ++x) v.push_back(value(frame, z, y, x) + shift);
  return v;
}

bool writeMatrix(std::FILE* fp, int frame, int planes, float shift) {
  Ecat7Imageheader h = imageHeader(planes, frame);
  std::vector<float> v = volume(frame, planes, shift);
  const int rc = ecat7WriteImageMatrix(fp, ecat7_mat_numcod(frame, 1, 1, 0, 0), &h, v.data());
  if (rc != 0) std::fprintf(stderr, "ecat7WriteImageMatrix: %d %s", rc, ecat7errmsg);
  return rc == 0;
}

// What the other reader must see: main header fields, then per frame (in directory order)
// its frame number, planes and every pixel (x fastest) read back and written.
bool expect(const std::string& name, std::FILE* fp, const Ecat7Mainheader& mh,
            const std::vector<float>& shifts) {
  std::FILE* out = std::fopen((name + ".expect").c_str(), "w");
  if (out == nullptr) return false;
  std::fprintf(out, "num_frames %d\nnum_planes %d\nfile_type %d\nsw_version %d\n", mh.num_frames,
               mh.num_planes, mh.file_type, mh.sw_version);
  std::fprintf(out, "isotope_halflife %.9g\nplane_separation %.9g\nscan_start_time %d\n",
               static_cast<double>(mh.isotope_halflife), static_cast<double>(mh.plane_separation),
               mh.scan_start_time);
  std::fprintf(out, "patient_name %.32s\nfacility_name %.20s\n", mh.patient_name, mh.facility_name);
  Ecat7Matlist list;
  ecat7InitMatlist(&list);
  bool ok = ecat7ReadMatlist(fp, &list) == 0;
  std::fprintf(out, "matrices %d\n", list.matrix_nr);
  for (int i = 0; ok && i < list.matrix_nr; ++i) {
    Ecat7Matval mv;
    ecat7_mat_numdoc(list.entries[i].matnum, &mv);
    Ecat7Imageheader h;
    float* f = nullptr;
    if (ecat7ReadImageMatrix(fp, list.entries[i].startblk, list.entries[i].endblk, &h, &f) != 0 ||
        f == nullptr) {
      ok = false;
      break;
    }
    std::fprintf(out, "frame %d %d %d %d %.9g\n", mv.frame, h.z_dimension, h.y_dimension,
                 h.x_dimension, static_cast<double>(h.scale_factor));
    const std::vector<float> v = volume(mv.frame, h.z_dimension, shifts[mv.frame - 1]);
    for (std::size_t k = 0; k < v.size(); ++k)
      std::fprintf(out, "%.9g %.9g\n", static_cast<double>(f[k]), static_cast<double>(v[k]));
    std::free(f);
  }
  ecat7EmptyMatlist(&list);
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ecat7_peer_write <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  {
    const std::string name = dir + "/frames.v";
    const Ecat7Mainheader mh = mainHeader(3, 4);
    std::FILE* fp = ecat7Create(name.c_str(), &mh);
    if (fp == nullptr) return 1;
    for (int frame = 1; frame <= 3; ++frame)
      if (!writeMatrix(fp, frame, 4, 0.0f)) return 1;
    if (!expect(name, fp, mh, {0.0f, 0.0f, 0.0f}) || std::fclose(fp) != 0) return 1;
  }
  {
    const std::string name = dir + "/moved.v";
    const Ecat7Mainheader mh = mainHeader(2, 4);
    std::FILE* fp = ecat7Create(name.c_str(), &mh);
    if (fp == nullptr) return 1;
    if (!writeMatrix(fp, 1, 3, 0.0f) || !writeMatrix(fp, 2, 4, 0.0f)) return 1;
    // Frame 1 again, one plane more and new values: it no longer fits its blocks.
    if (!writeMatrix(fp, 1, 4, 1000.0f)) return 1;
    if (!expect(name, fp, mh, {1000.0f, 0.0f}) || std::fclose(fp) != 0) return 1;
  }
  std::puts("written");
  return 0;
}
