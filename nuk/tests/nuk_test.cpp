// SPDX-License-Identifier: LGPL-2.1-or-later
// Runs the built nuk program on studies the tests write (through the library's imgWrite) and
// checks its exit status, standard output and standard error, and the files it leaves.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "convert.hpp"
#include "libnukimgio/sifio.h"
#include "nuk_fixture.hpp"

namespace {

using namespace nuktest;

// Drives the command line end to end: arguments go in through this wrapper, and the Result that
// comes back is held against exact or partial texts. The usage test needs no files; the others
// build their inputs in a TempDir of their own, so no state passes between tests. Exit status
// follows one scheme throughout: 0 for done, 1 when a file could not be handled, 2 when the
// command line itself is refused. Converted images are then reopened through Nifti, imgRead or
// sifRead and compared with the values the study was filled with. The terminal test forks by
// itself, because it needs a pseudo-terminal as standard error.
Result nuk(const std::vector<std::string>& args) { return runNuk(args); }

TEST(NukCommand, UsageHelpAndVersion) {
  const Result none = nuk({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(contains(none.err, "nuk: A subcommand is required")) << none.err;

  const Result version = nuk({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match only at the start of the text, so a result of 0 means "begins
  // with". The library version after the opening bracket is left free, so a new library does not
  // break the test.
  EXPECT_EQ(version.out.rfind(std::string("nuk ") + NUK_VERSION + " (libnukimgio ", 0), 0u)
      << version.out;
  EXPECT_EQ(version.err, "");

  for (const char* sub : {"info", "convert"}) {
    const Result help = nuk({sub, "--help"});
    EXPECT_EQ(help.status, 0) << sub;
    EXPECT_TRUE(contains(help.out, std::string("Usage: nuk ") + sub)) << help.out;
    EXPECT_EQ(help.err, "");
  }
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each row breaks one rule of the command line, and message is just a fragment of the expected
  // error. None of the named files exists, so status 2 also shows that the arguments are judged
  // before a file is opened; a missing file would give 1.
  const Case bad[] = {
      {{"info"}, "FILE is required"},
      {{"convert", "a.img"}, "convert takes IN and OUT"},
      {{"convert", "a.img", "b.nii", "c.nii"}, "convert takes IN and OUT"},
      {{"convert", "--outdir", ".", "a.img"}, "--outdir needs --format"},
      {{"convert", "--format", "nii", "a.img", "b.nii"}, "--format and -j go with --outdir"},
      {{"convert", "--outdir", ".", "--format", "png", "a.img"}, "--format"},
      {{"convert", "--outdir", ".", "--format", "nii", "--sif", "x.sif", "a.img"}, "--sif"},
      {{"convert", "--outdir", ".", "--format", "nii", "-j", "0", "a.img"}, "-j"},
      {{"frobnicate"}, "A subcommand is required"},
  };
  for (const auto& c : bad) {
    const Result r = nuk(c.args);
    EXPECT_EQ(r.status, 2) << c.args.back();
    // Usage errors go to standard error alone, so a script that captures standard output never
    // takes an error text for a result.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  }
}

TEST(NukCommand, InfoDescribesAStudyAndHidesThePatient) {
  TempDir d;
  const std::string f = d / "study.img";
  writeStudy(f);
  // The text is padded to the full width of the field, 7 + 9 = 16 bytes here and 12 + 20 = 32 for
  // the name, so that nothing of the old content is left behind it. The two fields adjoin: 174 +
  // 16 = 190.
  patch(f, 174, std::string("TP-0001") + std::string(9, '\0'));        // patient_id
  patch(f, 190, std::string("Test Patient") + std::string(20, '\0'));  // patient_name

  // The run without options gives the summary, whose lines are compared with their column spacing.
  // A change of layout in the frame table therefore fails here too.
  const Result r = nuk({"info", f});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* line :
       {"Format: ECAT 6.3\n", "File type: 2 (image)\n", "Study code: TEST01\n",
        "Dimensions (x, y, z, frames): 5 4 3 4\n", "Voxel size (x, y, z): 2 2 3 mm\n",
        "Planes: 1-3\n", "Units: kBq/mL\n", "Isotope: F-18 (half-life 6588 s)\n",
        "Radiopharmaceutical: Example tracer\n", "Decay correction: not applied\n", "Frames: 4\n",
        "      1             0            30             1\n",
        "      4           180            60             1\n"})
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
  EXPECT_EQ(r.out.rfind("File: " + f + "\n", 0), 0u);

  // The patient must stay hidden in the short summary and also in the full header listing, which
  // prints fields by another route. Both are tried before --patient is given.
  for (const auto& extra :
       std::vector<std::vector<std::string>>{{"info", f}, {"info", "--headers", "--matrices", f}}) {
    const Result hidden = nuk(extra);
    EXPECT_EQ(hidden.status, 0);
    EXPECT_FALSE(contains(hidden.out, "Test Patient")) << hidden.out;
    EXPECT_FALSE(contains(hidden.out, "TP-0001"));
  }
  const Result full = nuk({"info", "--headers", "--matrices", "--patient", f});
  EXPECT_EQ(full.status, 0);
  EXPECT_TRUE(contains(full.out, "Patient name: Test Patient\n")) << full.out;
  EXPECT_TRUE(contains(full.out, "Patient ID: TP-0001\n"));
  EXPECT_TRUE(contains(full.out, "Main header:\n"));
  EXPECT_TRUE(contains(full.out, "Matrix list:\n"));
  // The subheader of every plane of every frame.
  std::size_t matrices = 0;
  for (auto p = full.out.find("(frame "); p != std::string::npos;
       p = full.out.find("(frame ", p + 1))
    ++matrices;
  // 3 planes x 4 frames = 12 matrices, each introduced by one "(frame ".
  EXPECT_EQ(matrices, 12u);

  if (ecat7Readable()) {
    const std::string v = d / "study.v";
    // The ECAT 7 copy repeats the checks because its header has other offsets: the identity is at
    // 166 and the name at 182, 16 bytes later, against 174 and 190 in ECAT 6.3.
    writeEcat7Study(v);
    patch(v, 166, std::string("TP-0001") + std::string(9, '\0'));        // patient_id
    patch(v, 182, std::string("Test Patient") + std::string(20, '\0'));  // patient_name
    // The four bytes are a big-endian count of seconds since 1970: 0x13834380 = 327369600 = 3789
    // days of 86400 s, which ends on 1980-05-17.
    patch(v, 228, std::string("\x13\x83\x43\x80", 4));  // patient_birth_date 1980-05-17
    const Result r7 = nuk({"info", "--headers", "--matrices", v});
    EXPECT_EQ(r7.status, 0) << r7.err;
    EXPECT_EQ(r7.err, "");
    for (const char* line :
         {"Format: ECAT 7 (MATRIX72v)\n", "Study code: TEST01\n",
          "Dimensions (x, y, z, frames): 5 4 3 4\n", "Units: kBq/mL\n",
          "Isotope: F-18 (half-life 6588 s)\n", "Main header:\n", "Matrix list:\n",
          "      4           180            60             1\n"})
      EXPECT_TRUE(contains(r7.out, line)) << line << "\n" << r7.out;
    EXPECT_FALSE(contains(r7.out, "Test Patient"));
    EXPECT_FALSE(contains(r7.out, "TP-0001"));
    // The date is looked for in its printed form, since the header holds it as a number and a
    // search for the raw bytes would prove nothing about the listing.
    EXPECT_FALSE(contains(r7.out, "1980-05-17"));
    const Result p7 = nuk({"info", "--patient", v});
    EXPECT_TRUE(contains(p7.out,
                         "Patient name: Test Patient\nPatient ID: TP-0001\n"
                         "Patient birth date: 1980-05-17\n"))
        << p7.out;
    // An attenuation file: described by its headers; no image to convert.
    const std::string a = d / "atten.v";
    writeEcat7Study(a);
    // The explicit length 2 is needed: the first byte is NUL, and a string built from the bare
    // literal would be empty and patch nothing. The order is big-endian, high byte first.
    patch(a, 50, std::string("\0\3", 2));  // file_type 3
    const Result ra = nuk({"info", a});
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_TRUE(contains(ra.out, "File type: 3 (")) << ra.out;
    EXPECT_TRUE(contains(ra.out, "Image data: none that converts (unsupported file type)\n"));
    // info succeeds on this file while convert fails with status 1, and the refusal must come
    // without an output file. fileKind gives 0 for a name that does not exist.
    const Result ca = nuk({"convert", a, d / "atten.nii"});
    EXPECT_EQ(ca.status, 1);
    EXPECT_EQ(ca.err, "nuk: " + a + ": unsupported file type\n");
    EXPECT_EQ(nuk::test::fileKind(d / "atten.nii"), 0u);
  } else {
    std::printf("ECAT 7 reading or writing not in this build: ECAT 7 info not checked\n");
  }

  // Two files, one missing: the good one is described, the other named on stderr.
  const Result two = nuk({"info", f, d / "missing.img"});
  EXPECT_EQ(two.status, 1);
  EXPECT_TRUE(contains(two.out, "Format: ECAT 6.3\n"));
  EXPECT_EQ(two.err, "nuk: " + (d / "missing.img") + ": no such file\n");
}

TEST(NukCommand, ConvertsToNiftiWithSidecar) {
  TempDir d;
  const std::string src = d / "study.img";
  writeStudy(src);
  patch(src, 190, std::string("Test Patient") + std::string(20, '\0'));
  // frames lists the 1-based source frames that the output must hold, in order. It serves both the
  // voxel comparison and the times expected in the sidecar.
  struct Case {
    const char* out;
    std::vector<std::string> options;
    std::vector<int> frames;
    float tolerance;
  };
  // The rows cover the forms of --frames: a closed range, a list, an open range ("3-" gives 3 and
  // 4) and a single number. The first two rows share all.json as their sidecar, so the second run
  // also has to replace a file that is already there.
  const Case cases[] = {
      {"all.nii", {}, {1, 2, 3, 4}, 0.0f},
      {"all.nii.gz", {}, {1, 2, 3, 4}, 0.0f},
      {"part.nii", {"--frames", "2-3"}, {2, 3}, 0.0f},
      {"pick.nii.gz", {"--frames", "1,4"}, {1, 4}, 0.0f},
      {"tail.nii", {"--frames", "3-"}, {3, 4}, 0.0f},
      {"one.nii", {"--frames", "2"}, {2}, 0.0f},
      {"short.nii", {"--int16"}, {1, 2, 3, 4}, 0.0f},  // whole numbers that fit: slope 1
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(src);
    args.push_back(d / c.out);
    const Result r = nuk(args);
    // ASSERT rather than EXPECT, since the reads below would only report follow-on errors if the
    // conversion had failed.
    ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err,
                         "required BIDS fields not known from the file (give them with --meta or "
                         "--set): Manufacturer, "))
        << r.err;
    expectNiftiStudy(d / c.out, c.frames, c.tolerance);

    std::string json = c.out;
    // Cuts at the first dot so that both suffixes go: "all.nii.gz" and "all.nii" each give
    // "all.json". It works on the bare name, so a dot in the folder's path cannot cut too early.
    json = json.substr(0, json.find('.')) + ".json";
    const std::string text = nuk::test::get(d / json);
    EXPECT_FALSE(contains(text, "Test Patient"));
    EXPECT_FALSE(contains(nuk::test::get(d / c.out), "Test Patient"));
    // With exceptions switched off, broken JSON comes back as a discarded value, which the next
    // line turns into a failure that shows the text.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << text;
    std::vector<double> start, duration;
    for (int f : c.frames) {
      // Study frames start every 60 s, and the first lasts only 30 s. Times keep the scan's own
      // zero after a selection: frames 1 and 4 give starts 0 and 180 and durations 30 and 60.
      start.push_back((f - 1) * 60.0);
      duration.push_back(f == 1 ? 30.0 : 60.0);
    }
    EXPECT_EQ(j["FrameTimesStart"].get<std::vector<double>>(), start) << json;
    EXPECT_EQ(j["FrameDuration"].get<std::vector<double>>(), duration);
    EXPECT_EQ(j["Units"], "kBq/mL");
    EXPECT_EQ(j["TracerRadionuclide"], "F18");
    EXPECT_EQ(j["TracerName"], "Example tracer");
    EXPECT_EQ(j["ImageDecayCorrected"], false);
    // The correction factors are one per written frame, so a selection has to shorten this list
    // too.
    EXPECT_EQ(j["DecayCorrectionFactor"].size(), c.frames.size());
    EXPECT_EQ(j["ScanStart"], 0);
    EXPECT_TRUE(j["TimeZero"].is_string());
    EXPECT_FALSE(j.contains("ManufacturersModelName"));  // system type 0: not known
  }
  // pixdim[4] is the typical (median) frame length.
  Nifti n(d / "all.nii");
  ASSERT_NE(n.nim, nullptr);
  EXPECT_FLOAT_EQ(n.nim->dt, 60.0f);
}

TEST(NukCommand, Int16ScalesValuesThatDoNotFit) {
  TempDir d;
  Image s;
  fillStudy(s.img, 3, 2, 2, 2);
  // One value lies far above 32767 and one is a negative fraction, so the volume cannot be stored
  // as plain int16 and a slope has to be worked out.
  s.img.m[1][1][2][1] = 100000.5f;
  s.img.m[0][0][0][0] = -0.25f;
  ASSERT_EQ(imgWrite((d / "big.img").c_str(), &s.img), 0);
  Image back;
  // The reference is what big.img gives when read back, not the values set in memory. Any rounding
  // made while writing that file is then not blamed on the conversion.
  ASSERT_EQ(imgRead((d / "big.img").c_str(), &back.img), 0);
  const Result r = nuk({"convert", "--int16", d / "big.img", d / "big.nii"});
  ASSERT_EQ(r.status, 0) << r.err;
  Nifti n(d / "big.nii");
  ASSERT_NE(n.nim, nullptr);
  EXPECT_EQ(n.nim->datatype, DT_INT16);
  float amax = 0;
  for (int i = 0; i < 24; ++i) amax = std::max(amax, std::fabs(back.img.pixel[i]));
  // The slope maps the largest magnitude to the end of the int16 range: about 100000.5 / 32767 =
  // 3.05 per step.
  EXPECT_NEAR(n.nim->scl_slope, amax / 32767.0f, 1e-6 * amax);
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int t = 0; t < 2; ++t)
          EXPECT_NEAR(n.at(x, y, z, t), back.img.m[z][y][x][t], n.nim->scl_slope / 2 + 1e-3);
}

TEST(NukCommand, ConvertsBetweenEcatFormatsAndWritesSif) {
  // Reading and writing ECAT 7 are asked for separately, because a build may be able to do one
  // without the other and each step names what it needs.
  const bool read7 = ecat7Readable(), write7 = ecat7Supported();
  TempDir d;
  writeStudy(d / "a.img");
  if (read7) writeEcat7Study(d / "h.v");
  struct Step {
    const char* in;
    const char* out;
    bool needsRead7, needsWrite7;
  };
  // The order matters: c.v is made from a.img and is then the input of the last two steps. Those
  // need the same abilities as the step that makes it, so they are skipped together with it.
  const Step steps[] = {{"a.img", "b.img", false, false}, {"h.v", "d.img", true, false},
                        {"h.v", "f.nii", true, false},    {"h.v", "g.nii.gz", true, false},
                        {"a.img", "c.v", true, true},     {"c.v", "e.v", true, true},
                        {"c.v", "i.img", true, true}};
  for (const auto& s : steps) {
    if ((s.needsRead7 && !read7) || (s.needsWrite7 && !write7)) continue;
    const Result r = nuk({"convert", d / s.in, d / s.out});
    ASSERT_EQ(r.status, 0) << s.out << ": " << r.err;
    EXPECT_EQ(r.out, "");
    if (std::string(s.out).find(".nii") != std::string::npos) {
      // NIfTI steps leave the loop body early. Their standard error is not empty, since it names
      // the BIDS fields still missing, and imgRead below is meant for the ECAT outputs.
      expectNiftiStudy(d / s.out, {1, 2, 3, 4}, 0.0f);
      continue;
    }
    EXPECT_EQ(r.err, "");
    Image back;
    ASSERT_EQ(imgRead((d / s.out).c_str(), &back.img), 0) << s.out;
    Image want;
    fillStudy(want.img, 5, 4, 3, 4);
    // The frame count is settled before the loop, which walks 5 x 4 x 3 x 4 = 240 values by flat
    // index.
    ASSERT_EQ(back.img.dimT, 4);
    for (int i = 0; i < 5 * 4 * 3 * 4; ++i)
      ASSERT_EQ(back.img.pixel[i], want.img.pixel[i]) << s.out;
    EXPECT_EQ(back.img.frameEnd[3], 240.0f);
    EXPECT_EQ(back.img.unit, 3);
  }
  if (!read7 || !write7)
    std::printf("ECAT 7 reading or writing not in this build: those steps not run\n");

  const Result r =
      nuk({"convert", "--frames", "2-4", "--sif", d / "a.sif", d / "a.img", d / "p.img"});
  ASSERT_EQ(r.status, 0) << r.err;
  SIF sif;
  // The structure has to be initialised before sifRead fills it, and sifEmpty releases what was
  // read.
  sifInit(&sif);
  ASSERT_EQ(sifRead((d / "a.sif").c_str(), &sif), 0) << siferrmsg;
  EXPECT_EQ(sif.frameCount, 3);
  // Frames 2-4 start at 60 s and end at 240 s. As in the JSON sidecar, the times are not shifted
  // to begin at 0.
  EXPECT_EQ(sif.frameStart[0], 60.0);
  EXPECT_EQ(sif.frameEnd[2], 240.0);
  EXPECT_STREQ(sif.isotope, "F-18");
  EXPECT_STREQ(sif.studyNumber, "TEST01");
  sifEmpty(&sif);
  Image p;
  ASSERT_EQ(imgRead((d / "p.img").c_str(), &p.img), 0);
  EXPECT_EQ(p.img.dimT, 3);
  // Voxels are filled as x + 10y + 100z + 1000t + 1. At x 4, y 3, z 2 the first frame kept is
  // source frame 2 (t = 1), which gives 1235; a selection off by one would show 235 or 2235.
  EXPECT_EQ(p.img.m[2][3][4][0], float(4 + 30 + 200 + 1000 + 1));
}

TEST(NukCommand, FailuresNameTheFileAndLeaveNothingBehind) {
  TempDir d;
  const std::string src = d / "s.img";
  writeStudy(src);
  ASSERT_TRUE(nuk::test::put(d / "notes.txt", "not a PET file\n"));
  ASSERT_TRUE(nuk::test::put(d / "old.nii", "old contents"));
  ASSERT_TRUE(nuk::test::put(d / "old.json", "old sidecar"));
  ASSERT_EQ(mkdir((d / "folder").c_str(), 0700), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the whole of stderr
  };
  // Rows with a bad --frames aim at old.nii, which exists, so a run that opened its output before
  // checking the frames would destroy it. The others aim at names that must not appear.
  const Case cases[] = {
      {{"convert", d / "none.img", d / "x.nii"}, "nuk: " + (d / "none.img") + ": no such file\n"},
      {{"convert", d / "notes.txt", d / "x.nii"},
       "nuk: " + (d / "notes.txt") +
           ": not a PET image file (neither ECAT 7, ECAT 6.3 nor Analyze 7.5)\n"},
      {{"convert", d / "folder", d / "x.nii"},
       "nuk: " + (d / "folder") + ": is a folder, not a file\n"},
      {{"convert", src, d / "nowhere/x.nii"},
       "nuk: " + (d / "nowhere/x.nii") + ": output folder " + (d / "nowhere") +
           " does not exist\n"},
      {{"convert", src, d / "notes.txt/x.nii"},
       "nuk: " + (d / "notes.txt/x.nii") + ": output folder " + (d / "notes.txt") +
           " is not a folder\n"},
      {{"convert", src, d / "notes.txt/sub/x.v"},
       "nuk: " + (d / "notes.txt/sub/x.v") + ": output folder " + (d / "notes.txt/sub") +
           " is not a folder (a part of it is a file)\n"},
      {{"convert", src, d / "x.png"},
       "nuk: " + (d / "x.png") +
           ": unknown output format (the name must end in .v, .img, .hdr, .nii or .nii.gz)\n"},
      {{"convert", "--frames", "5", src, d / "old.nii"},
       "nuk: " + src + ": --frames: frame 5 is not in the file (it has 4 frames)\n"},
      {{"convert", "--frames", "0-2", src, d / "old.nii"},
       "nuk: " + src + ": --frames: frame 0 is not in the file (it has 4 frames)\n"},
      {{"convert", "--frames", ",", src, d / "old.nii"},
       "nuk: " + src + ": --frames ',' selects no frame\n"},
      {{"convert", src, d / "folder.nii"}, ""},  // replaced below by a folder of that name
      {{"info", d / "notes.txt"},
       "nuk: " + (d / "notes.txt") +
           ": not a PET image file (neither ECAT 7, ECAT 6.3 nor Analyze 7.5)\n"},
  };
  ASSERT_EQ(mkdir((d / "folder.nii").c_str(), 0700), 0);
  // Taken after the last folder is made and before the first run, so that any stray or temporary
  // file makes the listing differ.
  const auto before = d.names();
  for (const auto& c : cases) {
    const Result r = nuk(c.args);
    EXPECT_EQ(r.status, 1) << c.args.back();
    if (c.args[0] == "convert") EXPECT_EQ(r.out, "");
    if (!c.message.empty())
      EXPECT_EQ(r.err, c.message);
    else
      EXPECT_EQ(r.err, "nuk: " + (d / "folder.nii") + ": is a folder\n");
    EXPECT_EQ(d.names(), before) << c.args.back();
  }
  // The listing compares names only, so an overwritten file would pass there; the contents have to
  // be compared as well.
  EXPECT_EQ(nuk::test::get(d / "old.nii"), "old contents");
  EXPECT_EQ(nuk::test::get(d / "old.json"), "old sidecar");
}

// A file cut short: info and convert give the same reason, naming the frame and the bytes;
// --frames still converts the complete frames. A header frame count that disagrees with the
// file is a warning.
TEST(NukCommand, CutFilesAndDisagreeingHeadersAreTold) {
  TempDir d;
  const std::string src = d / "s.img", cut = d / "cut.img", stub = d / "stub.img";
  writeStudy(src);
  // Holds the intact study. The cut, short and renumbered files are all made from this copy, so
  // the patch of src further down does not reach them.
  std::string bytes = nuk::test::get(src);
  ASSERT_TRUE(nuk::test::put(cut, bytes.substr(0, bytes.size() - 500)));  // into frame 4
  // 100 bytes end inside the first 512-byte block, so this file stops within its main header,
  // unlike cut, which loses only voxel data at its end.
  ASSERT_TRUE(nuk::test::put(stub, bytes.substr(0, 100)));
  for (const std::string& f : {cut, stub}) {
    const Result info = nuk({"info", f});
    const Result conv = nuk({"convert", f, d / "x.nii"});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(conv.status, 1);
    // Equal texts mean that a user who checks a file with info first learns the same reason that
    // convert would give.
    EXPECT_EQ(info.err, conv.err);
    if (f == cut)
      EXPECT_TRUE(contains(conv.err, "cannot read matrix: frame 4 (plane ")) << conv.err;
  }
  // The selection leaves out the damaged frame, so the conversion must succeed although the file
  // as a whole is refused.
  const Result part = nuk({"convert", "--frames", "1-3", cut, d / "part.nii"});
  EXPECT_EQ(part.status, 0) << part.err;
  expectNiftiStudy(d / "part.nii", {1, 2, 3}, 0.01f);
  // Frames 1..4 renumbered 2..5 (the low byte of each little-endian matrix number in the
  // directory block): info shows the numbers beside the positions.
  std::string renumbered = bytes;
  // The directory starts at byte 512 with a 16-byte head, followed by entries of 16 bytes, one per
  // matrix (3 planes x 4 frames). The bytes raised by one are thus at 528, 544 and so on up to
  // 704.
  for (int slot = 0; slot < 12; ++slot) ++renumbered[std::size_t(512 + 16 + 16 * slot)];
  ASSERT_TRUE(nuk::test::put(d / "renumbered.img", renumbered));
  const Result numbers = nuk({"info", d / "renumbered.img"});
  EXPECT_EQ(numbers.status, 0) << numbers.err;
  EXPECT_TRUE(contains(numbers.out, "decay factor  in the file\n")) << numbers.out;
  EXPECT_TRUE(contains(numbers.out, "            5\n")) << numbers.out;
  // ECAT 6.3 fields are little-endian, so 10 is 0a 00; the explicit length keeps the second byte,
  // which is NUL.
  patch(src, 378, std::string("\x0a\x00", 2));  // num_frames 10, 4 present
  const Result warned = nuk({"info", src});
  // A disagreement in the header is only a warning: the status stays 0 and the summary goes by the
  // 4 frames that are present.
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err,
            "nuk: warning: " + src + ": the main header claims 10 frames, the file holds 4\n");
  EXPECT_TRUE(contains(warned.out, "Frames: 4\n"));
}

TEST(NukCommand, FullDiskKeepsTheOldFiles) {
  TempDir d;
  const std::string src = d / "s.img";
  // 32 x 32 x 8 x 4 = 32768 voxels of 4 bytes, well above the 4096-byte limit set below, so the
  // write has to break off partway.
  writeStudy(src, 32, 32, 8, 4);  // 128 KB of float voxels
  for (const char* name : {"old.nii", "old.json", "old.sif", "old.img"})
    ASSERT_TRUE(nuk::test::put(d / name, std::string("old ") + name));
  const auto before = d.names();
  struct Case {
    std::vector<std::string> args;
    const char* failing;
  };
  // The rows pair old and new outputs. old.nii.gz does not exist beforehand, but its sidecar would
  // be old.json, which does and must survive.
  const Case cases[] = {
      {{"convert", src, d / "old.nii"}, "old.nii"},
      {{"convert", src, d / "old.nii.gz"}, "old.nii.gz"},
      {{"convert", src, d / "old.img"}, "old.img"},
      {{"convert", src, d / "new.nii"}, "new.nii"},
  };
  for (const auto& c : cases) {
    // Declared outside the inner block, so the result outlives the limit and the checks after the
    // block do not run under it.
    Result r;
    {
      nuk::test::FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.ok());
      r = nuk(c.args);
    }
    EXPECT_EQ(r.status, 1) << c.failing;
    EXPECT_TRUE(contains(r.err, "nuk: " + (d / c.failing) + ": ")) << r.err;
    EXPECT_EQ(d.names(), before) << c.failing;
    for (const char* name : {"old.nii", "old.json", "old.sif", "old.img"})
      EXPECT_EQ(nuk::test::get(d / name), std::string("old ") + name);
  }
  // The sidecar cannot be written (a folder of its name): the NIfTI is not left either.
  ASSERT_EQ(mkdir((d / "side.json").c_str(), 0700), 0);
  const Result r = nuk({"convert", src, d / "side.nii"});
  EXPECT_EQ(r.status, 1);
  // The message names the sidecar, the file that really failed, rather than the NIfTI asked for.
  EXPECT_EQ(r.err, "nuk: " + (d / "side.json") + ": is a folder\n");
  EXPECT_EQ(nuk::test::fileKind(d / "side.nii"), 0u);
}

TEST(NukCommand, BatchConvertsInParallelWithASummary) {
  TempDir d;
  ASSERT_EQ(mkdir((d / "in").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((d / "out").c_str(), 0700), 0);
  std::vector<std::string> inputs;
  for (const char* name : {"s1.img", "s2.img", "s3.img", "s4.img"}) {
    writeStudy(d / ("in/" + std::string(name)));
    inputs.push_back(d / ("in/" + std::string(name)));
  }
  ASSERT_TRUE(nuk::test::put(d / "in/bad.img", "garbage"));
  // The two bad inputs come last, so the summary's list of failures can be compared as one text in
  // the order of the arguments.
  inputs.push_back(d / "in/bad.img");
  inputs.push_back(d / "in/missing.img");

  // Three jobs for six files: some inputs have to wait for a free place. Lines of single files may
  // come in any order, so they are looked for one by one.
  std::vector<std::string> args = {"convert", "--outdir", d / "out", "--format",
                                   "nii.gz",  "-j",       "3"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const Result r = nuk(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(contains(r.err, "\r"));  // no progress display when stderr is not a terminal
  EXPECT_TRUE(
      contains(r.err, "nuk: " + (d / "in/bad.img") +
                          ": not a PET image file (neither ECAT 7, ECAT 6.3 nor Analyze 7.5)\n"));
  EXPECT_TRUE(contains(r.err, "nuk: " + (d / "in/missing.img") + ": no such file\n"));
  EXPECT_TRUE(contains(r.err, "nuk: converted 4 of 6 files\nnuk: failed: " + (d / "in/bad.img") +
                                  ", " + (d / "in/missing.img") + "\n"))
      << r.err;
  // Only "in" and "out" may stand at the top level; a file written beside them would raise the
  // count.
  EXPECT_EQ(d.names().size(), 2u);
  const std::set<std::string> want = {"s1.nii.gz", "s1.json", "s2.nii.gz", "s2.json",
                                      "s3.nii.gz", "s3.json", "s4.nii.gz", "s4.json"};
  TempDir probe;  // names of the output folder
  std::set<std::string> got;
  // The list also holds three names that must not exist, the outputs of the failed inputs, so a
  // leftover from them would make the sets differ.
  for (const char* n : {"s1.nii.gz", "s1.json", "s2.nii.gz", "s2.json", "s3.nii.gz", "s3.json",
                        "s4.nii.gz", "s4.json", "bad.nii.gz", "bad.json", "missing.nii.gz"})
    if (nuk::test::fileKind(d / ("out/" + std::string(n))) != 0) got.insert(n);
  EXPECT_EQ(got, want);
  expectNiftiStudy(d / "out/s3.nii.gz", {1, 2, 3, 4}, 0.0f);

  // All good, to ECAT 6.3, one at a time, two inputs of one name refused.
  const Result ok =
      nuk({"convert", "--outdir", d / "out", "--format", "img", "-j", "1", inputs[0], inputs[1]});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "nuk: converted 2 of 2 files\n");
  // The same input twice gives the output name s1.nii twice. The repeat is refused instead of
  // letting one result replace the other.
  const Result same =
      nuk({"convert", "--outdir", d / "out", "--format", "nii", inputs[0], inputs[0]});
  EXPECT_EQ(same.status, 1);
  EXPECT_TRUE(contains(same.err, "is that of " + inputs[0] + " too; not converted\n")) << same.err;
  // A missing output folder is created, with the folders above it.
  const Result nodir =
      nuk({"convert", "--quiet", "--outdir", d / "new/sub", "--format", "nii", inputs[0]});
  EXPECT_EQ(nodir.status, 0) << nodir.err;
  EXPECT_EQ(nodir.err, "nuk: converted 1 of 1 file\n");
  EXPECT_EQ(nuk::test::fileKind(d / "new/sub/s1.nii"), unsigned(S_IFREG));
  const Result file = nuk({"convert", "--outdir", inputs[0], "--format", "nii", inputs[1]});
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "nuk: " + inputs[0] + ": not a folder\n");
  // Only the last extension is replaced ("b.study.v" keeps "b.study"), a folder's closing slash is
  // not doubled, and a name without an extension just gains one.
  EXPECT_EQ(nukcmd::batchOutputName("/a/b.study.v", "/o/", "nii.gz"), "/o/b.study.nii.gz");
  EXPECT_EQ(nukcmd::batchOutputName("plain", "o", "v"), "o/plain.v");
}

// Standard error on a terminal: the batch shows its progress there.
TEST(NukCommand, BatchShowsProgressOnATerminal) {
  TempDir d;
  writeStudy(d / "a.img");
  writeStudy(d / "b.img");
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // grantpt and unlockpt have to come before anyone opens the slave side, which the child does
  // below.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns a pointer into storage that a later call may overwrite, so the name is copied
  // at once.
  const std::string slave = ptsname(master);
  const std::string args[] = {"convert", "--outdir",  d.str(),    "--format",
                              "nii",     d / "a.img", d / "b.img"};
  // The pointers refer into args, which therefore has to live until execv, and the list must end
  // with a null pointer.
  std::vector<const char*> argv = {NUK_PROGRAM_NUK};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // Empties the stdio buffers first, so the child does not start with a copy of output the parent
  // has yet to print.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int s = open(slave.c_str(), O_RDWR);
    const int null = open("/dev/null", O_RDWR);
    if (s < 0 || null < 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    // Only standard error goes to the terminal. With input and output on /dev/null, the progress
    // display can depend on descriptor 2 alone.
    dup2(s, 2);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    // Reached only when execv fails. _exit skips the parent's exit handlers and buffers, and 127
    // then shows up in the status check.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string err;
  char buf[512];
  // Reads to the end before waiting: a child with more output than the terminal buffers would
  // otherwise block while the parent waits for it. The parent holds no slave descriptor, so read
  // stops giving data once the child has gone.
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) err.append(buf, std::size_t(n));
  close(master);
  int ws = 0;
  ASSERT_EQ(waitpid(pid, &ws, 0), pid);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << err;
  EXPECT_TRUE(contains(err, "\r2/2 done, 0 failed")) << err;
  // Matched without the newline, because a terminal by default turns "\n" into "\r\n".
  EXPECT_TRUE(contains(err, "nuk: converted 2 of 2 files")) << err;
}

// nibabel as an independent reader of what nuk writes.
TEST(NukCommand, NibabelReadsTheNiftiOutputs) {
  const Result probe = nuk::test::run(NUK_PYTHON3, {"-c", "import nibabel, numpy"});
  if (probe.status != 0) {
    // On a machine marked CI a missing nibabel is a failure, so the check cannot drop out
    // unnoticed; elsewhere the test is skipped.
    if (std::getenv("CI") != nullptr) FAIL() << "CI needs python3 with nibabel: " << probe.err;
    GTEST_SKIP() << "python3 with nibabel not found: the NIfTI outputs are not checked by nibabel";
  }
  const bool ecat7 = ecat7Readable();
  TempDir d;
  const int nx = 6, ny = 5, nz = 4, nt = 3;
  writeStudy(d / "s.img", nx, ny, nz, nt);
  if (ecat7) writeEcat7Study(d / "s.v", nx, ny, nz, nt);
  Image want;
  fillStudy(want.img, nx, ny, nz, nt);
  std::vector<float> raw;
  // NIfTI stores x fastest and time slowest, whereas m is indexed [z][y][x][t]. The nested loops
  // put the values into file order for a plain comparison.
  for (int t = 0; t < nt; ++t)
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) raw.push_back(want.img.m[z][y][x][t]);
  // One frame has 6 x 5 x 4 = 120 values, so the second frame is elements 120 to 239.
  std::vector<float> one(raw.begin() + nx * ny * nz, raw.begin() + 2 * nx * ny * nz);
  // The stream is a temporary and closes at the end of the statement, so the data is on disk
  // before the Python script reads it.
  std::ofstream(d / "all.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size() * 4));
  std::ofstream(d / "second.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(one.data()), std::streamsize(one.size() * 4));
  struct Case {
    std::string in;
    std::vector<std::string> options;
    const char* out;
    const char* raw;
    int frames;
  };
  std::vector<Case> cases = {{"s.img", {}, "a.nii", "all.raw", nt},
                             {"s.img", {}, "b.nii.gz", "all.raw", nt},
                             {"s.img", {"--int16"}, "c.nii", "all.raw", nt},
                             {"s.img", {"--frames", "2"}, "d.nii", "second.raw", 1}};
  if (ecat7) cases.push_back({"s.v", {}, "e.nii.gz", "all.raw", nt});
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(d / c.in);
    args.push_back(d / c.out);
    const Result r = nuk(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The script gets the output, the raw values, the expected shape and the voxel size 2 x 2 x 3
    // mm. The frame count is that of the output: 1 for the row that selects one frame.
    std::vector<std::string> check = {NUK_NIBABEL_CHECK,
                                      d / c.out,
                                      d / c.raw,
                                      std::to_string(nx),
                                      std::to_string(ny),
                                      std::to_string(nz),
                                      std::to_string(c.frames),
                                      "2",
                                      "2",
                                      "3",
                                      "0"};
    // For ECAT 7 the source file goes along as well, so that nibabel's own reading of it can be
    // part of the check.
    if (std::string(c.in).ends_with(".v")) check.push_back(d / c.in);
    const Result n = nuk::test::run(NUK_PYTHON3, check);
    EXPECT_EQ(n.status, 0) << c.out << ":\n" << n.out << n.err;
  }
  if (!ecat7)
    std::printf("ECAT 7 reading or writing not in this build: nibabel's ECAT 7 check not run\n");
}

}  // namespace
