// SPDX-License-Identifier: LGPL-2.1-or-later
// Drives the image processing functions that take sizes, ranges and factors from their
// arguments on small images: the input chooses the sizes of an image, a second image, a mask
// and a scaling target (0 leaves a record unallocated), mirrors, operation characters,
// constants, limits, zoom factors, frame ranges, the scanner code, the frame times and the
// voxel values (any float bit pattern, NaN and infinities included).
#include <libnukimgp/imgproc.h>
#include <libnukimgp/imgtransform.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int small(int n) { return byte() % n; }
  float real() {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u = (u << 8) | byte();
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  }
  // Small values most of the time, any bit pattern sometimes.
  float value() {
    const std::uint8_t k = byte();
    if (k < 200) return static_cast<float>(static_cast<int>(k) - 100) * 0.25f;
    return real();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

struct Image {
  IMG img;
  Image() { imgInit(&img); }
  ~Image() { imgEmpty(&img); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  // Sizes 0 leave the record empty (status 1).
  void allocate(int z, int y, int x, int t) {
    if (z > 0 && y > 0 && x > 0 && t > 0) imgAllocate(&img, z, y, x, t);
  }
  void fill(Input& in) {
    if (img.status != 2) return;
    const std::size_t n = static_cast<std::size_t>(img.dimZ) * img.dimY * img.dimX * img.dimT;
    for (std::size_t i = 0; i < n; ++i) img.pixel[i] = in.value();
    float t = 0;
    for (int f = 0; f < img.dimT; ++f) {
      // Frames mostly in order, sometimes overlapping, empty, reversed or with gaps.
      img.frameStart[f] = t + static_cast<float>(in.small(5) - 1) * 5.0f;
      img.frameEnd[f] = img.frameStart[f] + static_cast<float>(in.small(6) - 1) * 10.0f;
      img.frameMid[f] =
          in.small(8) == 0 ? img.frameStart[f] : 0.5f * (img.frameStart[f] + img.frameEnd[f]);
      t = img.frameEnd[f];
    }
    for (int z = 0; z < img.dimZ; ++z) img.planeNumber[z] = in.small(2);
    img.type = static_cast<signed char>(in.small(3));
    img.unit = static_cast<signed char>(in.small(5));
  }
  void mirror(Input& in) {
    const int k = in.small(8);
    if (k & 1) imgMirrorX(&img);
    if (k & 2) imgMirrorY(&img);
    if (k & 4) imgMirrorZ(&img);
  }
};

const char kOps[] = {'+', '-', '*', '.', 'x', '/', ':', '?', '\0'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Image a, b, mask;
  a.allocate(1 + in.small(3), 1 + in.small(4), 1 + in.small(4), 1 + in.small(4));
  b.allocate(in.small(4), in.small(5), in.small(5), in.small(5));
  mask.allocate(in.small(4), in.small(5), in.small(5), in.small(3));
  a.mirror(in);
  b.mirror(in);
  mask.mirror(in);
  a.fill(in);
  b.fill(in);
  mask.fill(in);
  if (in.small(6) == 0) a.img.status = 3;  // read with errors: some functions accept it

  const char op = kOps[in.small(static_cast<int>(sizeof kOps))];
  const float operand = in.value(), ulimit = in.value();
  imgArithm(&a.img, &b.img, op, ulimit);
  imgArithm(&a.img, &a.img, op, ulimit);
  imgArithmOneFrame(&a.img, &b.img, op, ulimit);
  imgArithmOneFrame(&a.img, &a.img, op, ulimit);
  imgArithmConst(&a.img, operand, op, ulimit);
  imgFillOutsideMask(&a.img, &mask.img, in.value());

  std::vector<float> curve(a.img.dimT + 1u);
  float r1 = 0, r2 = 0;
  imgMaskMeanCurve(&a.img, &mask.img, curve.data());
  imgMaskMeanCurve(&a.img, &b.img, curve.data());
  imgMeanCurve(&a.img, curve.data());
  imgMeanCurveIntegral(&a.img, &r1);
  imgMaxValue(&a.img, &r1);
  imgAbsMaxValue(&a.img, &r1);
  imgValueRange(&a.img, &r1, &r2);
  imgFrameValueRange(&a.img, in.small(8) - 2, &r1, &r2);

  Image templ, integral, target;
  const float low = in.value(), high = in.value();
  imgRangeTemplate(&a.img, low, high, &templ.img);
  imgRangeTemplate(&a.img, low, high, &templ.img);  // into an occupied record
  const int first = in.small(8) - 2, last = in.small(8) - 2;
  imgIntegrateFrames(&a.img, first, last, &integral.img);
  imgIntegrateFrames(&templ.img, 0, 0, &integral.img);

  // Scaling: a zoom near a small factor or any bit pattern, and a target near the right size.
  const float zoom = in.small(4) == 0 ? in.real() : static_cast<float>(in.small(16)) * 0.25f;
  const int n = zoom >= 1 && zoom < 8 ? static_cast<int>(zoom) : 1 + in.small(3);
  target.allocate(a.img.dimZ + in.small(3) - 1, n * a.img.dimY + in.small(3) - 1,
                  n * a.img.dimX + in.small(3) - 1, a.img.dimT + in.small(3) - 1);
  target.mirror(in);
  imgScale(&a.img, &target.img, zoom);
  imgScale(&a.img, &a.img, zoom);

  static const int kScanners[] = {0, 3, 4, 7, 12, 12096, -1};
  a.img.zoom = in.value();
  imgScannerGeometry(&a.img, kScanners[in.small(7)]);
  imgLog10Values(&a.img);
  imgRawRateConvert(&a.img, in.small(3));
  imgMirrorX(&a.img);
  imgMirrorY(&a.img);
  imgMirrorZ(&a.img);
  imgMaxValue(&a.img, &r1);
  return 0;
}
