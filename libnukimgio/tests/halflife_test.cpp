// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/halflife.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nuk/testutil.hpp"

namespace {

using nuk::test::CaptureStdout;

// Owns an IMG for the length of a scope. The address operator is overloaded, so &img yields the
// IMG* the C functions take and not the address of the wrapper. Copying is deleted because two
// wrappers would empty the same blocks.
struct Img {
  IMG i;
  Img() { imgInit(&i); }
  ~Img() { imgEmpty(&i); }
  Img(const Img&) = delete;
  Img& operator=(const Img&) = delete;
  IMG* operator&() { return &i; }
  IMG* operator->() { return &i; }
};

// The match is relative to the isotope's half-life: 7000 s is about 6.3 percent above the 6588 s
// of F-18 and so has no name. Zero and negative half-lives have none either.
TEST(ImgIsotopeName, MatchesWithinFivePercent) {
  const struct {
    float halflifeSec;
    const char* name;
  } kCases[] = {
      {6588.0f, "F-18"},
      {7000.0f, "unknown"},
      {0.5f, "unknown"},
      {582.0f, "N-13"},
      {555.0f, "Cu-62"},
      {75.0f, "Rb-82"},
      {123.0f, "O-15"},
      {1224.0f, "C-11"},
      {4080.0f, "Ga-68"},
      {58699.8f, "Br-76"},
      {2.376e7f, "Ge-68"},
      {0.0f, "unknown"},
      {-600.0f, "unknown"},
      {0.6f, "unknown"},
      {600.0f, "N-13"},
      // The windows of N-13 and Cu-62 overlap; the lower code wins above 9.5 min only.
      {9.5f * 60, "Cu-62"},
      {9.51f * 60, "N-13"},
      {9.22f * 60, "Cu-62"},
      {9.21f * 60, "unknown"},
      {10.49f * 60, "N-13"},
      {10.5f * 60, "unknown"},
  };
  for (const auto& c : kCases) {
    Img img;
    img->isotopeHalflife = c.halflifeSec;
    EXPECT_STREQ(imgIsotopeName(&img), c.name) << c.halflifeSec;
  }
  EXPECT_STREQ(imgIsotopeName(nullptr), "unknown");
}

// The factor written out independently of the library, in long double.
double closedForm(double halflife, double t0, double t1) {
  // With l = ln 2 / halflife, the factor is exp(l t0) for the decay up to the frame start, times l
  // dt / (1 - exp(-l dt)) for the decay within the frame. For 122.6 s and a frame of 0 to 60 s, l
  // dt is 0.3392 and the result 0.3392 / 0.2877 = 1.179. Each part is left out at 0.001 s or less;
  // for dt this avoids a quotient near 0 / 0.
  const long double l = std::log(2.0L) / halflife;
  const long double dt = t1 - t0;
  long double f = 1.0L;
  if (t0 > 0.001) f *= std::exp(l * t0);
  if (dt > 0.001) f *= l * dt / (1.0L - std::exp(-l * dt));
  return static_cast<double>(f);
}

struct Frame {
  float start, end;
};

// One plane of 2 x 3 voxels over the given frames; voxel v of frame t holds 100 + 7v + t.
void makeImage(Img& img, float halflife, const std::vector<Frame>& frames) {
  // An ASSERT in a helper returns only from the helper, so after a failed allocation the calling
  // test still goes on.
  ASSERT_EQ(imgAllocate(&img, 1, 2, 3, static_cast<int>(frames.size())), 0);
  img->isotopeHalflife = halflife;
  for (std::size_t t = 0; t < frames.size(); ++t) {
    img->frameStart[t] = frames[t].start;
    img->frameEnd[t] = frames[t].end;
  }
  for (int v = 0; v < 6; ++v)
    for (std::size_t t = 0; t < frames.size(); ++t)
      img->column[v][t] = 100.0f + 7.0f * static_cast<float>(v) + static_cast<float>(t);
}

// Must stay the same formula as in makeImage, since the tests compare against it after correction.
float original(int v, std::size_t t) {
  return 100.0f + 7.0f * static_cast<float>(v) + static_cast<float>(t);
}

// Names as headers and BIDS sidecars write them; the name of every isotope gives its own
// half-life back (Cu-62 excepted: its half-life lies in the window of N-13, which wins).
TEST(ImgIsotopeHalflife, NamesInTheCommonForms) {
  // Case does not matter and the mass number may come first, but a space or the full element name
  // is not understood. A name without a match gives 0.
  const struct {
    const char* name;
    double seconds;
  } kCases[] = {
      {"F-18", 6588.0},   {"F18", 6588.0}, {"18F", 6588.0},      {"f-18", 6588.0}, {"C11", 1224.0},
      {"Ge-68", 2.376e7}, {"O15", 123.0},  {"F-19", 0.0},        {"F", 0.0},       {"18", 0.0},
      {"F 18", 0.0},      {"", 0.0},       {"Fluorine-18", 0.0},
  };
  for (const auto& c : kCases) EXPECT_NEAR(imgIsotopeHalflife(c.name), c.seconds, 1e-6) << c.name;
  EXPECT_EQ(imgIsotopeHalflife(nullptr), 0.0);
  Img img;
  for (const char* n : {"O-15", "N-13", "C-11", "F-18", "Ge-68", "Ga-68", "Br-76", "Rb-82"}) {
    img->isotopeHalflife = float(imgIsotopeHalflife(n));
    EXPECT_STREQ(imgIsotopeName(&img), n);
  }
}

TEST(ImgDecayCorrect, FactorsMatchTheClosedForm) {
  // The last frame lasts 0.5 ms, below the limit in closedForm, so only the decay up to its start
  // at 10 s is expected in its factor.
  const std::vector<Frame> frames = {{0, 60}, {60, 120}, {300, 600}, {3600, 7200}, {10, 10.0005f}};
  for (float halflife : {122.24f, 1223.4f, 6588.0f, 4080.0f}) {
    SCOPED_TRACE(halflife);
    Img img;
    makeImage(img, halflife, frames);
    ASSERT_EQ(imgDecayCorrect(&img, 1), 0);
    EXPECT_EQ(img->decayCorrected, 1);
    for (std::size_t t = 0; t < frames.size(); ++t) {
      const double want = closedForm(halflife, frames[t].start, frames[t].end);
      // The ratio makes the tolerance relative, which the range needs: for 122.24 s the frame from
      // 3600 to 7200 s has a factor of about 1.5e10, while the first frame with 6588 s stays near
      // 1.
      EXPECT_NEAR(img->decayCorrFactor[t] / want, 1.0, 2e-6) << t;
      for (int v = 0; v < 6; ++v)
        EXPECT_NEAR(img->column[v][t] / (original(v, t) * want), 1.0, 3e-6) << t << " " << v;
    }
  }
}

TEST(ImgDecayCorrect, FrameFromZeroWithShortHalflife) {
  Img img;
  makeImage(img, 122.6f, {{0, 60}});
  ASSERT_EQ(imgDecayCorrect(&img, 1), 0);
  EXPECT_NEAR(img->decayCorrFactor[0], 1.179, 0.0005);
  EXPECT_FLOAT_EQ(img->column[0][0], 100.0f * img->decayCorrFactor[0]);
  std::vector<float> after(img->pixel, img->pixel + 6);
  // A second correction is answered with 2 and must leave each pixel as the first one made it.
  EXPECT_EQ(imgDecayCorrect(&img, 1), 2);
  EXPECT_EQ(std::vector<float>(img->pixel, img->pixel + 6), after);
}

TEST(ImgDecayCorrect, ApplyThenRemoveGivesTheValuesBack) {
  const std::vector<Frame> frames = {{0, 30}, {30, 60}, {60, 180}, {600, 1800}, {5400, 9000}};
  for (float halflife : {122.24f, 1223.4f, 6588.0f}) {
    SCOPED_TRACE(halflife);
    Img img;
    makeImage(img, halflife, frames);
    ASSERT_EQ(imgDecayCorrect(&img, 1), 0);
    ASSERT_EQ(imgDecayCorrect(&img, 0), 0);
    EXPECT_EQ(img->decayCorrected, 0);
    for (std::size_t t = 0; t < frames.size(); ++t) {
      EXPECT_EQ(img->decayCorrFactor[t], 1.0f);
      // The limit is a little over three float epsilons, so a round trip may lose only the last
      // bits of a value.
      for (int v = 0; v < 6; ++v)
        EXPECT_NEAR(img->column[v][t] / original(v, t), 1.0, 4e-7) << t << " " << v;
    }
    EXPECT_EQ(imgDecayCorrect(&img, 0), 2);
  }
}

TEST(ImgDecayCorrect, RemovalWithoutStoredFactorsUsesTheHalflife) {
  // Data that came corrected from a file: factors of 1 stored.
  Img img;
  makeImage(img, 1223.4f, {{0, 60}, {120, 300}});
  // The flag is set by hand, without a correction having run. With factors of 1, dividing by them
  // would change nothing, so the expected values can only come from the half-life and the frame
  // times.
  img->decayCorrected = 1;
  img->decayCorrFactor[0] = img->decayCorrFactor[1] = 1.0f;
  ASSERT_EQ(imgDecayCorrect(&img, 0), 0);
  for (std::size_t t = 0; t < 2; ++t) {
    const double f = closedForm(1223.4, t ? 120 : 0, t ? 300 : 60);
    EXPECT_NEAR(img->column[5][t] * f / original(5, t), 1.0, 3e-6);
    EXPECT_EQ(img->decayCorrFactor[t], 1.0f);
  }
}

TEST(ImgDecayCorrect, AnyNonzeroModeMeansCorrected) {
  // The stored flag is 1 whatever nonzero mode was given, and a repeat with the same mode returns
  // 2 like a repeat with 1.
  for (int mode : {2, -1, 255}) {
    Img img;
    makeImage(img, 1223.4f, {{0, 60}});
    ASSERT_EQ(imgDecayCorrect(&img, mode), 0);
    EXPECT_EQ(img->decayCorrected, 1) << mode;
    CaptureStdout out;
    imgInfo(&img);
    const std::string text = out.finish();
    EXPECT_NE(text.find("Decay correction factors for each frame:\n"), std::string::npos);
    EXPECT_EQ(text.find("not decay corrected"), std::string::npos);
    EXPECT_EQ(imgDecayCorrect(&img, mode), 2);
  }
}

TEST(ImgDecayCorrect, FramesEndingAtZeroAreSkipped) {
  Img img;
  makeImage(img, 1223.4f, {{-60, 0}, {0, 60}});
  // The 3 is a marker: it must survive both the correction and the removal, which shows that
  // neither touches a frame ending at 0.
  img->decayCorrFactor[0] = 3.0f;
  ASSERT_EQ(imgDecayCorrect(&img, 1), 0);
  EXPECT_EQ(img->decayCorrFactor[0], 3.0f);
  EXPECT_EQ(img->column[2][0], original(2, 0));
  EXPECT_GT(img->column[2][1], original(2, 1));
  ASSERT_EQ(imgDecayCorrect(&img, 0), 0);
  EXPECT_EQ(img->decayCorrFactor[0], 3.0f);
  EXPECT_EQ(img->column[2][0], original(2, 0));

  // With no frame left to correct the call still returns 0, but the record must not be marked as
  // corrected.
  Img none;
  makeImage(none, 1223.4f, {{-60, 0}, {-10, -5}});
  ASSERT_EQ(imgDecayCorrect(&none, 1), 0);
  EXPECT_EQ(none->decayCorrected, 0);
  EXPECT_EQ(none->column[0][1], original(0, 1));
}

TEST(ImgDecayCorrect, RefusesAndChangesNothing) {
  Img img;
  makeImage(img, 0.0f, {{0, 60}});
  EXPECT_EQ(imgDecayCorrect(&img, 1), 1);
  img->isotopeHalflife = -5.0f;
  EXPECT_EQ(imgDecayCorrect(&img, 1), 1);
  EXPECT_EQ(img->decayCorrected, 0);
  EXPECT_EQ(img->column[0][0], original(0, 0));
  Img empty;
  empty->isotopeHalflife = 1223.4f;
  EXPECT_EQ(imgDecayCorrect(&empty, 1), 1);
  EXPECT_EQ(imgDecayCorrect(nullptr, 1), 1);
  // The half-life is made valid again first, so that the refusal below can only come from the
  // status.
  img->isotopeHalflife = 1223.4f;
  img->status = IMG_STATUS_ERROR;
  EXPECT_EQ(imgDecayCorrect(&img, 1), 1);
}

TEST(ImgDecayCorrect, TraceLinePerFrameInBothModes) {
  Img img;
  // The middle frame ends at 0 and is skipped, so the expected text goes from Frame 001 to Frame
  // 003.
  makeImage(img, 122.6f, {{0, 60}, {-5, 0}, {60, 180}});
  // IMG_TEST is global and switches the trace on, so it is put back as soon as the text is
  // captured, before it can affect other tests.
  const int saved = IMG_TEST;
  IMG_TEST = 1;
  std::string text;
  {
    CaptureStdout out;
    imgDecayCorrect(&img, 1);
    imgDecayCorrect(&img, 0);
    text = out.finish();
  }
  IMG_TEST = saved;
  char f1[32], f3[32];
  // Rounded to float before printing, because decayCorrFactor holds floats and the trace is
  // compared character by character.
  std::snprintf(f1, sizeof f1, "%g",
                static_cast<double>(static_cast<float>(closedForm(122.6, 0, 60))));
  std::snprintf(f3, sizeof f3, "%g",
                static_cast<double>(static_cast<float>(closedForm(122.6, 60, 180))));
  const std::string once = std::string("Frame 001 0-60 Decay correction: ") + f1 +
                           "\nFrame 003 60-180 Decay correction: " + f3 + "\n";
  // Removal prints the same factors as the correction, not their inverses, hence the same two
  // lines twice.
  EXPECT_EQ(text, once + once);
}

}  // namespace
