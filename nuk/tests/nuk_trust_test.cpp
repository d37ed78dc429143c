// SPDX-License-Identifier: LGPL-2.1-or-later
// The nuk program on files that show what a lab must be able to trust: the geometry of every
// patient orientation against nibabel, complete BIDS sidecars and datasets, and outputs that
// are never lost, mixed up or left half-written.
#include <signal.h>

#include <chrono>
#include <thread>

#include "nuk_fixture.hpp"

namespace {

using namespace nuktest;

// Checks conversions against parties other than nuk itself: nibabel for geometry, the BIDS
// validator for datasets, and the shell and the kernel for pipes, full devices and signals. The
// tests run the program through this wrapper, through a shell line built by sh and quoted, or by
// fork and execv where a signal must reach the process. The outputs are then read back with Nifti,
// readJson or affineOf, and folder listings taken before and after show whether anything stray was
// left. Tests whose outside tool or ECAT 7 support is absent skip themselves, and for the tools a
// CI setting turns that skip into a failure.
Result nuk(const std::vector<std::string>& args) { return runNuk(args); }

bool haveNibabel() {
  // Imports numpy as well as nibabel, since the check scripts are of no use if either is absent.
  return nuk::test::run(NUK_PYTHON3, {"-c", "import nibabel, numpy"}).status == 0;
}

// A shell command line of the built program (for redirections).
std::string sh(const std::string& args) {
  // exec makes the program replace the shell, so the status that comes back is the program's own.
  return std::string("exec '") + NUK_PROGRAM_NUK + "' " + args;
}

// Keeps spaces and shell signs in a path literal. The text must not hold a single quote itself, as
// that would end the quoting.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::size_t count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  // Moves on by one character after each find, so overlapping matches count too: "aa" occurs twice
  // in "aaa".
  for (auto p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
  return n;
}

std::array<float, 16> affineOf(const std::string& name) {
  Nifti n(name);
  std::array<float, 16> a{};
  // A file that cannot be opened gives sixteen zeros, which no real affine equals, as its last
  // element is 1.
  if (n.nim == nullptr) return a;
  // Row by row: element (r, c) is at 4r + c, so the translations of x, y and z are at 3, 7 and 11.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) a[std::size_t(r * 4 + c)] = n.nim->sto_xyz.m[r][c];
  return a;
}

// Every orientation code, and codes outside 0-8, against nibabel; offsets move the volume by
// 10 x the stored centimetres.
TEST(NukGeometry, EveryOrientationCodeMatchesNibabel) {
  if (!ecat7Readable()) GTEST_SKIP() << "ECAT 7 reading not in this build";
  if (!haveNibabel()) {
    if (std::getenv("CI") != nullptr) FAIL() << "CI needs python3 with nibabel";
    GTEST_SKIP() << "python3 with nibabel not found: the geometry is not checked against it";
  }
  TempDir d;
  struct Case {
    int code;
    std::array<float, 3> offsetCm;
  };
  // The index in this list names the files, o0 to o12. Code 3 without an offset is therefore o3,
  // which is opened again at the end; a row put in front would shift it.
  std::vector<Case> cases;
  for (int code = 0; code <= 9; ++code) cases.push_back({code, {0, 0, 0}});
  cases.push_back({-2, {0, 0, 0}});
  cases.push_back({3, {1.5f, -2.0f, 0.5f}});
  cases.push_back({0, {-0.7f, 0.25f, 3.0f}});
  // Collects five arguments per file, so that one run of Python checks every case instead of
  // starting the interpreter thirteen times.
  std::vector<std::string> check = {NUK_NIBABEL_GEOMETRY};
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const auto& c = cases[n];
    const std::string v = d / ("o" + std::to_string(n) + ".v");
    const std::string out = d / ("o" + std::to_string(n) + ".nii.gz");
    writeEcat7Study(v, 6, 5, 4, 2, c.code, c.offsetCm);
    const Result r = nuk({"convert", v, out});
    ASSERT_EQ(r.status, 0) << c.code << ": " << r.err;
    // Codes outside 0-8 are named once per file.
    EXPECT_EQ(count(r.err, "is not a code of 0-8"), c.code >= 0 && c.code <= 8 ? 0u : 1u)
        << c.code << ": " << r.err;
    check.insert(check.end(), {out, v, std::to_string(c.offsetCm[0]), std::to_string(c.offsetCm[1]),
                               std::to_string(c.offsetCm[2])});
    // The offsets in mm in the affine: the centre voxel's position is their sum.
    const auto a = affineOf(out);
    for (int axis = 0; axis < 3; ++axis) {
      // The centre of n voxels is at index (n - 1) / 2, hence 5, 4 and 3 for the 6 x 5 x 4 volume.
      // Along x it is at 2.5, or 5 mm from the first voxel at 2 mm each, and an offset of 1.5 cm
      // must put that point at 15 mm. Only the diagonal and the translation are used, which
      // suffices for an affine without rotation.
      const double centre =
          a[std::size_t(axis * 4 + 3)] +
          a[std::size_t(axis * 4 + axis)] * (std::array{5, 4, 3}[std::size_t(axis)]) / 2.0;
      EXPECT_NEAR(centre, 10.0 * c.offsetCm[std::size_t(axis)], 1e-4) << c.code << " axis " << axis;
    }
  }
  const Result n = nuk::test::run(NUK_PYTHON3, check);
  EXPECT_EQ(n.status, 0) << n.out << n.err;

  // qform and sform code 1; descrip names the program, its version and the voxel type chosen
  // (the fixture's stored integers, unscaled: exact as int16).
  Nifti one(d / "o3.nii.gz");
  ASSERT_NE(one.nim, nullptr);
  EXPECT_EQ(one.nim->qform_code, NIFTI_XFORM_SCANNER_ANAT);
  EXPECT_EQ(one.nim->sform_code, NIFTI_XFORM_SCANNER_ANAT);
  // Compares the whole field, so extra text in descrip fails as well as missing text.
  EXPECT_EQ(std::string(one.nim->descrip), std::string("nuk ") + NUK_VERSION + " int16 exact");
}

// ECAT 6.3 stores no orientation: code 0, directly and through ECAT 7 one geometry.
TEST(NukGeometry, Ecat63IsTakenAsFeetFirstProne) {
  TempDir d;
  writeStudy(d / "s.img");
  const Result info = nuk({"info", d / "s.img"});
  // The summary says openly that the orientation is an assumption, so a user does not take it for
  // a value read from the file.
  EXPECT_TRUE(contains(info.out, "Orientation: not stored; taken as 0 (feet first prone)\n"))
      << info.out;
  ASSERT_EQ(nuk({"convert", d / "s.img", d / "direct.nii"}).status, 0);
  if (ecat7Supported() && ecat7Readable()) {
    ASSERT_EQ(nuk({"convert", d / "s.img", d / "s.v"}).status, 0);
    ASSERT_EQ(nuk({"convert", d / "s.v", d / "via7.nii"}).status, 0);
    // Exact equality of all sixteen floats: the detour through ECAT 7 must not cost even a
    // rounding.
    EXPECT_EQ(affineOf(d / "direct.nii"), affineOf(d / "via7.nii"));
    // A file that does store an orientation gives its code and name without the remark "not
    // stored".
    writeEcat7Study(d / "h.v", 5, 4, 3, 1, 3);
    EXPECT_TRUE(contains(nuk({"info", d / "h.v"}).out, "Orientation: 3 (head first supine)\n"));
  }
  expectNiftiStudy(d / "direct.nii", {1, 2, 3, 4}, 0.0f);
}

nlohmann::json sidecarOf(const Result& r, const std::string& name) {
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  EXPECT_EQ(r.status, 0) << r.err;
  return readJson(name);
}

TEST(NukBids, MetaAndSetPrecedence) {
  TempDir d;
  writeStudy(d / "s.img");
  ASSERT_TRUE(nuk::test::put(d / "meta.json",
                             R"({"Units": "Bq/mL", "Manufacturer": "Example Maker",
                                 "InjectedRadioactivity": 100, "TracerName": "Example tracer"})"));
  // Three layers meet here: the file's values, then --meta over them, then --set over both, with
  // the later of two equal keys winning. InjectedRadioactivity goes 100, 200, 300, and Units
  // changes from the file's kBq/mL to Bq/mL.
  const Result r =
      nuk({"convert", "--meta", d / "meta.json", "--set", "Manufacturer=Other Maker", "--set",
           "InjectedRadioactivity=200", "--set", "InjectedRadioactivity=300", "--set", "Flag=true",
           "--set", "Text=hello world", "--set", "List=[1, 2]", d / "s.img", d / "s.nii"});
  const auto j = sidecarOf(r, d / "s.json");
  EXPECT_EQ(j["Units"], "Bq/mL");
  EXPECT_EQ(j["Manufacturer"], "Other Maker");
  EXPECT_EQ(j["InjectedRadioactivity"], 300);
  // A --set value is taken as JSON when it is JSON, so true is a boolean and [1, 2] an array.
  // "hello world" is not, and stays text.
  EXPECT_EQ(j["Flag"], true);
  EXPECT_EQ(j["Text"], "hello world");
  EXPECT_EQ(j["List"], nlohmann::json::array({1, 2}));
  EXPECT_EQ(j["ConversionSoftware"], "nuk");
  EXPECT_EQ(j["ConversionSoftwareVersion"], NUK_VERSION);
  // Only Units replaced a value of the file (TracerName was given equal): one line naming it.
  EXPECT_EQ(count(r.err, "replaced by --meta/--set"), 1u) << r.err;
  EXPECT_TRUE(contains(r.err, "values the file gave replaced by --meta/--set: Units\n")) << r.err;
  EXPECT_FALSE(contains(r.err, ": Manufacturer, ")) << r.err;  // supplied: no longer missing
  EXPECT_FALSE(contains(r.err, "InjectedRadioactivity,")) << r.err;

  ASSERT_TRUE(nuk::test::put(d / "list.json", "[1, 2]"));
  ASSERT_TRUE(nuk::test::put(d / "bad.json", "{oops"));
  struct Bad {
    std::vector<std::string> args;
    std::string message;
  };
  // The first three are faults of the --meta file, the last one of the argument. All of them end
  // with status 1.
  const Bad bad[] = {
      {{"--meta", d / "none.json"}, "nuk: " + (d / "none.json") + ": cannot open file"},
      {{"--meta", d / "list.json"}, "nuk: " + (d / "list.json") + ": not a JSON object"},
      {{"--meta", d / "bad.json"}, "nuk: " + (d / "bad.json") + ": not valid JSON"},
      {{"--set", "=1"}, "nuk: --set =1: not KEY=VALUE"},
  };
  for (const auto& b : bad) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), b.args.begin(), b.args.end());
    args.insert(args.end(), {d / "s.img", d / "t.nii"});
    const Result e = nuk(args);
    EXPECT_EQ(e.status, 1) << b.message;
    // Only the beginning is compared, as a reason may follow it, and nothing may be printed before
    // it.
    EXPECT_EQ(e.err.rfind(b.message, 0), 0u) << e.err;
    EXPECT_EQ(nuk::test::fileKind(d / "t.nii"), 0u);
  }
}

TEST(NukBids, DatasetLayoutRunNumbersAndOneMissingLine) {
  TempDir d;
  writeStudy(d / "a.img");
  writeStudy(d / "b.img");
  const std::string ds = d / "ds";
  // Two inputs for one subject and no --run: they are numbered 1 and 2 in the order given, since
  // otherwise both would get the same name.
  const Result two = nuk({"convert", "--bids", ds, "--sub", "01", "--ses", "base", "--trc", "FDG",
                          "--rec", "OSEM", d / "a.img", d / "b.img"});
  ASSERT_EQ(two.status, 0) << two.err;
  for (const char* run : {"1", "2"}) {
    const std::string stem =
        ds + "/sub-01/ses-base/pet/sub-01_ses-base_trc-FDG_rec-OSEM_run-" + run + "_pet";
    EXPECT_EQ(nuk::test::fileKind(stem + ".nii.gz"), unsigned(S_IFREG)) << stem;
    EXPECT_EQ(nuk::test::fileKind(stem + ".json"), unsigned(S_IFREG)) << stem;
  }
  // One missing-field line for the run, counting the files.
  EXPECT_EQ(count(two.err, "required BIDS fields"), 1u) << two.err;
  EXPECT_TRUE(contains(two.err, "required BIDS fields not known from 2 files")) << two.err;
  const auto desc = readJson(ds + "/dataset_description.json");
  EXPECT_TRUE(desc["Name"].is_string());
  EXPECT_TRUE(desc["BIDSVersion"].is_string());

  // A description already there is left alone; one input takes no run; --run numbers it.
  ASSERT_TRUE(nuk::test::put(ds + "/dataset_description.json",
                             R"({"Name": "Mine", "BIDSVersion": "1.8.0"})"));
  // Without --ses there is neither a session folder nor a "ses-" part in the name, and with one
  // input no "run-" part either.
  const Result one = nuk({"convert", "--quiet", "--bids", ds, "--sub", "02", d / "a.img"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.err, "nuk: converted 1 of 1 file\n");  // --quiet: no warnings
  EXPECT_EQ(nuk::test::fileKind(ds + "/sub-02/pet/sub-02_pet.nii.gz"), unsigned(S_IFREG));
  EXPECT_EQ(readJson(ds + "/dataset_description.json")["Name"], "Mine");
  // --run gives the first number and later inputs count on from it, so the second input becomes
  // run 4.
  ASSERT_EQ(
      nuk({"convert", "-q", "--bids", ds, "--sub", "02", "--run", "3", d / "a.img", d / "b.img"})
          .status,
      0);
  EXPECT_EQ(nuk::test::fileKind(ds + "/sub-02/pet/sub-02_run-4_pet.nii.gz"), unsigned(S_IFREG));

  // Four refusals with status 2: no --sub, a label with a dash (the dash separates key and label
  // in BIDS names), --sub without --bids, and --bids together with --outdir.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"convert", "--bids", ds, d / "a.img"},
           {"convert", "--bids", ds, "--sub", "0-1", d / "a.img"},
           {"convert", "--sub", "01", d / "a.img", d / "x.nii"},
           {"convert", "--bids", ds, "--sub", "01", "--outdir", ds, d / "a.img"}}) {
    const Result r = nuk(args);
    EXPECT_EQ(r.status, 2) << r.err;
  }
}

// The official validator: 0 errors with --meta; without it, only the missing fields.
TEST(NukBids, ValidatorAcceptsTheDataset) {
  const char* validator = std::getenv("NUK_BIDS_VALIDATOR");
  if (validator == nullptr || *validator == '\0') {
    // Here only CI=1 makes the validator compulsory; any other value of CI lets the test skip.
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "1")
      FAIL() << "CI=1 needs NUK_BIDS_VALIDATOR (scripts/bids-validator.sh installs it)";
    GTEST_SKIP() << "NUK_BIDS_VALIDATOR not set: the BIDS validator is not run";
  }
  TempDir d;
  writeStudy(d / "a.img", 16, 16, 8, 4);  // a tiny image is itself an error (NIFTI_TOO_SMALL)
  ASSERT_TRUE(nuk::test::put(d / "meta.json", R"({
    "Manufacturer": "Example Manufacturer", "ManufacturersModelName": "Example Scanner",
    "InjectedRadioactivity": 370, "InjectedRadioactivityUnits": "MBq",
    "InjectedMass": 5, "InjectedMassUnits": "ug",
    "SpecificRadioactivity": 74, "SpecificRadioactivityUnits": "MBq/ug",
    "ModeOfAdministration": "bolus", "InjectionStart": 0, "AcquisitionMode": "list mode",
    "ImageDecayCorrectionTime": 0, "ReconMethodName": "OSEM",
    "ReconMethodParameterLabels": ["subsets", "iterations"], "ReconMethodParameterUnits": ["none", "none"],
    "ReconMethodParameterValues": [21, 3], "ReconFilterType": "none", "ReconFilterSize": 0,
    "AttenuationCorrection": "CT-based"})"));
  auto validate = [&](const std::string& ds) {
    // The exit status is not consulted, because the second dataset is expected to have errors; the
    // JSON report decides. Output that is not JSON becomes a discarded value, caught by the
    // assertions below.
    const Result v = nuk::test::run(validator, {ds, "--json"});
    return nlohmann::json::parse(v.out, nullptr, false);
  };
  ASSERT_EQ(nuk({"convert", "-q", "--bids", d / "full", "--sub", "01", "--meta", d / "meta.json",
                 d / "a.img"})
                .status,
            0);
  const auto full = validate(d / "full");
  ASSERT_FALSE(full.is_discarded());
  EXPECT_EQ(full["issues"]["errors"].size(), 0u) << full["issues"]["errors"].dump(2);
  ASSERT_EQ(nuk({"convert", "-q", "--bids", d / "bare", "--sub", "01", d / "a.img"}).status, 0);
  const auto bare = validate(d / "bare");
  ASSERT_FALSE(bare.is_discarded());
  // Without this the loop over the errors would pass on an empty list and prove nothing.
  ASSERT_GT(bare["issues"]["errors"].size(), 0u);
  // Codes 55 (schema: a required property) and 237 (a required sidecar field) only.
  for (const auto& e : bare["issues"]["errors"]) {
    // An error without a code counts as 0, which is neither of the two allowed numbers, so it
    // fails.
    EXPECT_TRUE(e.value("code", 0) == 55 || e.value("code", 0) == 237) << e.dump(2);
    for (const auto& f : e["files"])
      if (f.contains("evidence") && f["evidence"].is_string())
        EXPECT_TRUE(contains(f["evidence"].get<std::string>(), "required")) << f.dump(2);
  }
}

TEST(NukInfo, JsonHasTheDocumentedKeys) {
  TempDir d;
  writeStudy(d / "s.img");
  patch(d / "s.img", 190, std::string("Test Patient") + std::string(20, '\0'));
  // A good and a missing file together: the output must still be one valid array with an entry for
  // each, while the status is 1.
  const Result r = nuk({"info", "--json", d / "s.img", d / "missing.img"});
  EXPECT_EQ(r.status, 1);
  const auto j = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(j.is_array()) << r.out;
  ASSERT_EQ(j.size(), 2u);
  std::set<std::string> keys;
  for (auto it = j[0].begin(); it != j[0].end(); ++it) keys.insert(it.key());
  const std::set<std::string> want = {
      "file",        "format",          "file_type",     "software_version", "scanner", "study",
      "scan_start",  "dimensions",      "voxel_size_mm", "data_type",        "units",   "isotope",
      "half_life_s", "decay_corrected", "orientation",   "frames",           "warnings"};
  // The set is compared whole, so a new key fails like a lost one. It also shows that there is no
  // patient entry without --patient.
  EXPECT_EQ(keys, want);
  EXPECT_EQ(j[0]["format"], "ECAT 6.3");
  EXPECT_EQ(j[0]["dimensions"], nlohmann::json::array({5, 4, 3, 4}));
  EXPECT_EQ(j[0]["voxel_size_mm"], nlohmann::json::array({2, 2, 3}));
  EXPECT_EQ(j[0]["isotope"], "F-18");
  EXPECT_EQ(j[0]["half_life_s"], 6588);
  EXPECT_EQ(j[0]["decay_corrected"], false);
  EXPECT_EQ(j[0]["orientation"],
            (nlohmann::json{{"code", 0}, {"name", "feet first prone"}, {"stored", false}}));
  ASSERT_EQ(j[0]["frames"].size(), 4u);
  EXPECT_EQ(j[0]["frames"][3], (nlohmann::json{{"number", 4},
                                               {"number_in_file", 4},
                                               {"start_s", 180},
                                               {"duration_s", 60},
                                               {"decay_factor", 1}}));
  EXPECT_TRUE(j[0]["scan_start"].is_string());
  EXPECT_FALSE(contains(r.out, "Test Patient"));
  // The failed file's entry holds its name and the reason and nothing else; the reason goes to
  // standard error too, for those who do not read the JSON.
  EXPECT_EQ(j[1], (nlohmann::json{{"file", d / "missing.img"}, {"error", "no such file"}}));
  EXPECT_EQ(r.err, "nuk: " + (d / "missing.img") + ": no such file\n");

  const auto p = nlohmann::json::parse(nuk({"info", "--json", "--patient", d / "s.img"}).out);
  EXPECT_EQ(p[0]["patient"]["name"], "Test Patient");
  // A birth date that is not known is given as null instead of leaving the key out, so a reader
  // can rely on the key.
  EXPECT_TRUE(p[0]["patient"]["birth_date"].is_null());
}

// Header texts are bytes: Latin-1 becomes UTF-8, control characters never reach the terminal.
TEST(NukSafety, HeaderTextsAreUtf8AndEscaped) {
  TempDir d;
  const std::string s = d / "s.img";
  writeStudy(s);
  // Latin-1 e9 is "é" and has to become the two bytes c3 a9. Taken over as it stands, it would
  // make the sidecar invalid UTF-8. The padding fills the field: 10 + 22 = 32 bytes.
  patch(s, 90, std::string("Racloprid\xe9") + std::string(22, '\0'));         // radiopharmaceutical
  // The bytes form a terminal sequence that sets the window title, so printing them raw would act
  // on the user's terminal instead of showing text.
  patch(s, 162, std::string("\x1b]0;owned\x07", 10) + std::string(2, '\0'));  // study_name
  const Result c = nuk({"convert", s, d / "s.nii"});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(readJson(d / "s.json")["TracerName"], "Raclopridé");
  ASSERT_EQ(mkdir((d / "out").c_str(), 0700), 0);
  // The same check through --outdir, since a batch converts in child processes and must treat
  // header texts no differently.
  const Result b = nuk({"convert", "-q", "--outdir", d / "out", "--format", "nii", s});
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(readJson(d / "out/s.json")["TracerName"], "Raclopridé");

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"info", s}, {"info", "--headers", "--matrices", s}, {"info", "--json", s}}) {
    const Result r = nuk(args);
    EXPECT_EQ(r.status, 0) << r.err;
    if (args[1] == "--json") {
      // Parsing undoes the JSON escape, so the original characters come back here, while the raw
      // output tested below holds no escape byte.
      EXPECT_EQ(nlohmann::json::parse(r.out)[0]["study"], "\x1b]0;owned\x07");  // JSON escapes it
    } else {
      EXPECT_TRUE(contains(r.out, "Radiopharmaceutical: Raclopridé\n")) << r.out;
    }
    EXPECT_FALSE(contains(r.out, "\x1b")) << args[1];
    EXPECT_EQ(r.out.find('\0'), std::string::npos) << args[1];  // the empty sex field
    // The plain listing shows the control bytes as visible text, so the maintainer of a damaged
    // header can still see what it holds.
    if (args[1] != "--json") EXPECT_TRUE(contains(r.out, "\\x1b]0;owned\\x07")) << r.out;
  }
  // Hidden patient fields are named, shown with --patient.
  patch(s, 190, std::string("Test Patient") + std::string(20, '\0'));
  const Result hidden = nuk({"info", "--headers", s});
  EXPECT_TRUE(contains(hidden.out, "(hidden; --patient shows them)")) << hidden.out;
  EXPECT_FALSE(contains(hidden.out, "Test Patient"));
  EXPECT_TRUE(contains(nuk({"info", "--headers", "--patient", s}).out, "Test Patient"));
  // The whole summary comes before the listings.
  EXPECT_LT(hidden.out.find("Frames: 4"), hidden.out.find("Main header:"));
}

// No output may be the input or another output; nothing is written then.
TEST(NukSafety, OutputNamesThatClashAreRefused) {
  TempDir d;
  const std::string in = d / "s.img";
  writeStudy(in);
  const std::string before = nuk::test::get(in);
  // A hard link is a second name for the same file. Comparing path texts would not notice it, so
  // the clash has to be found by the file's identity.
  ASSERT_EQ(link(in.c_str(), (d / "alias.img").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string culprit;
  };
  // The --sif name clashes in turn with the input, the NIfTI and its sidecar, the last also
  // spelled with "./". Then the output is the input itself, by its link and by a way through the
  // parent folder.
  const Case cases[] = {
      {{"--sif", in, in, d / "x.nii"}, in},
      {{"--sif", d / "x.nii", in, d / "x.nii"}, d / "x.nii"},
      {{"--sif", d / "x.json", in, d / "x.nii"}, d / "x.json"},
      {{"--sif", d / "./x.json", in, d / "x.nii"}, d / "./x.json"},
      {{in, d / "alias.img"}, d / "alias.img"},  // another name of the input
      {{in, d / "../" + d.str().substr(d.str().rfind('/') + 1) + "/s.img"}, ""},
  };
  const auto names = d.names();
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = nuk(args);
    EXPECT_EQ(r.status, 1) << r.err;
    // The row through the parent folder has no culprit, so only the shared text "nothing written"
    // is looked for there.
    if (!c.culprit.empty()) EXPECT_EQ(r.err.rfind("nuk: " + c.culprit + ": ", 0), 0u) << r.err;
    EXPECT_TRUE(contains(r.err, "nothing written")) << r.err;
    EXPECT_EQ(d.names(), names);
    EXPECT_EQ(nuk::test::get(in), before);
  }
  // A batch output that is an input.
  const Result b = nuk({"convert", "--outdir", d.str(), "--format", "img", in});
  EXPECT_EQ(b.status, 1);
  EXPECT_TRUE(contains(b.err, "is the input")) << b.err;
  EXPECT_EQ(nuk::test::get(in), before);
  // A batch output whose sidecar is an input.
  const std::string side = d / "t.json";
  // The study gets the name t.json, so the NIfTI t.nii.gz would be free but its sidecar would land
  // on the input.
  ASSERT_EQ(link(in.c_str(), side.c_str()), 0);
  const Result bs = nuk({"convert", "--outdir", d.str(), "--format", "nii.gz", side});
  EXPECT_EQ(bs.status, 1);
  EXPECT_TRUE(contains(bs.err, "(or its sidecar) is the input " + side + "; not converted\n"))
      << bs.err;
  EXPECT_EQ(nuk::test::fileKind(d / "t.nii.gz"), 0u);
  EXPECT_EQ(nuk::test::get(side), before);
}

// Two runs converting to one name at once: the NIfTI and its sidecar always of one run.
TEST(NukSafety, ConcurrentRunsNeverMixAPair) {
  TempDir d;
  Image a, b;
  fillStudy(a.img, 16, 16, 8, 2);
  fillStudy(b.img, 16, 16, 8, 2);
  std::snprintf(b.img.radiopharmaceutical, sizeof b.img.radiopharmaceutical, "Other tracer");
  // Shifts every voxel of b so that one value tells the runs apart: the first voxel is 1 in a and
  // 5001 in b, and 4000 lies between them.
  for (int i = 0; i < 16 * 16 * 8 * 2; ++i) b.img.pixel[i] += 5000.0f;
  ASSERT_EQ(imgWrite((d / "a.img").c_str(), &a.img), 0);
  ASSERT_EQ(imgWrite((d / "b.img").c_str(), &b.img), 0);
  const std::string out = d / "same.nii";
  for (int round = 0; round < 12; ++round) {
    // The "&" puts each exec into a subshell of its own; without it the first exec would replace
    // the shell and the second run would never start. wait holds the shell until both are done.
    const std::string cmd = sh("convert -q " + quoted(d / "a.img") + " " + quoted(out)) + " & " +
                            sh("convert -q " + quoted(d / "b.img") + " " + quoted(out)) + " & wait";
    ASSERT_EQ(nuk::test::run("/bin/sh", {"-c", cmd}).status, 0);
    Nifti n(out);
    ASSERT_NE(n.nim, nullptr);
    const bool fromB = n.at(0, 0, 0, 0) > 4000.0f;
    // The voxel says which run won, and the sidecar must name that run's tracer. Who wins is left
    // open; twelve rounds give the timing a chance to vary.
    EXPECT_EQ(readJson(d / "same.json")["TracerName"], fromB ? "Other tracer" : "Example tracer")
        << "round " << round;
  }
  // No staging folder is left.
  for (const auto& name : d.names()) EXPECT_EQ(name.find(".nuk-"), std::string::npos) << name;
}

// SIGTERM or SIGINT in the middle of writing removes the temporaries and ends nuk by that
// signal, in a single conversion and in a batch (whose conversions run in child processes).
TEST(NukSafety, SignalsRemoveTheTemporaries) {
  TempDir d;
  // 128 x 128 x 48 x 12 voxels are 36 MB as floats, so that compressing them is still going on
  // when the signal comes.
  writeStudy(d / "big.img", 128, 128, 48, 12);
  ASSERT_EQ(mkdir((d / "out").c_str(), 0700), 0);
  struct Case {
    int sig;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {SIGTERM, {"convert", d / "big.img", d / "out/big.nii.gz"}},
      {SIGINT, {"convert", d / "big.img", d / "out/big.nii.gz"}},
      {SIGTERM, {"convert", "--outdir", d / "out", "--format", "nii.gz", d / "big.img"}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {NUK_PROGRAM_NUK};
    // c_str pointers into c.args stay valid, because cases outlives the child's execv.
    for (const auto& a : c.args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execv(argv[0], const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Lists the output folder without "." and "..", so an empty result means that nothing at all
    // is left in it.
    auto outNames = [&] {
      std::vector<std::string> names;
      if (DIR* dir = opendir((d / "out").c_str())) {
        while (const dirent* e = readdir(dir))
          if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
        closedir(dir);
      }
      return names;
    };
    bool staging = false;
    // Waits for the staging folder to appear, at most 20000 x 0.5 ms, so at least 10 s. A signal
    // sent before that would find nothing to remove and the test would prove nothing.
    for (int i = 0; i < 20000 && !staging; ++i) {
      for (const auto& name : outNames()) staging = staging || name.rfind(".nuk-", 0) == 0;
      if (!staging) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, c.sig);
    int ws = 0;
    ASSERT_EQ(waitpid(pid, &ws, 0), pid);
    // Checked only after kill and waitpid, so the child is ended and collected even when no
    // staging folder was seen.
    EXPECT_TRUE(staging);
    // The process must really die by the signal, not exit with a number, so that a calling shell
    // sees that it was interrupted.
    if (WIFSIGNALED(ws)) {
      EXPECT_EQ(WTERMSIG(ws), c.sig);
    } else {
      ADD_FAILURE() << "nuk ended before the signal (status " << ws << "): make the study larger";
    }
    // The batch's conversion ends by the passed-on signal a moment after the parent.
    for (int i = 0; i < 2000 && !outNames().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(outNames(), std::vector<std::string>{}) << c.args[1];
  }
}

TEST(NukSafety, StandardOutputFailuresAndClosedPipes) {
  TempDir d;
  writeStudy(d / "s.img");
  const Result full =
      nuk::test::run("/bin/sh", {"-c", sh("info " + quoted(d / "s.img") + " >/dev/full")});
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(contains(full.err, "nuk: standard output: cannot write: No space left on device"))
      << full.err;
  std::string many;
  // A hundred header listings are far more than a pipe holds, so the program is still writing when
  // head leaves after 10 bytes.
  for (int i = 0; i < 100; ++i) many += " " + quoted(d / "s.img");
  // Needs bash, as PIPESTATUS is not in plain sh; it gives the status of nuk instead of that of
  // head.
  const Result pipe = nuk::test::run(
      "/bin/bash", {"-c", "'" + std::string(NUK_PROGRAM_NUK) + "' info --headers" + many +
                              " | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}"});
  EXPECT_EQ(pipe.out, "141\n");  // 128 + SIGPIPE, quietly
  EXPECT_EQ(pipe.err, "");
}

TEST(NukSafety, Int16RefusesASlopeThatIsNotANormalFloat) {
  TempDir d;
  Image s;
  fillStudy(s.img, 3, 2, 2, 1);
  // The largest value is 1.2e-35, so the slope would be about 1.2e-35 / 32767 = 3.7e-40. That is
  // below the smallest normal float, about 1.2e-38, where precision is lost.
  for (int i = 0; i < 12; ++i) s.img.pixel[i] = 1e-36f * float(i + 1);
  ASSERT_EQ(imgWrite((d / "tiny.v").c_str(), &s.img), 0);
  const Result r = nuk({"convert", "--int16", d / "tiny.v", d / "tiny.nii"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "the scale factor would not be a normal float")) << r.err;
  EXPECT_EQ(nuk::test::fileKind(d / "tiny.nii"), 0u);
  EXPECT_EQ(nuk::test::fileKind(d / "tiny.json"), 0u);
  // float32 keeps them.
  EXPECT_EQ(nuk({"convert", d / "tiny.v", d / "tiny.nii"}).status, 0);
}

// ECAT to ECAT carries the patient only with --patient.
TEST(NukSafety, PatientFieldsOnlyWithPatient) {
  if (!ecat7Readable() || !ecat7Supported()) GTEST_SKIP() << "ECAT 7 not in this build";
  TempDir d;
  const std::string v = d / "p.v";
  writeEcat7Study(v);
  patch(v, 166, std::string("TP-0001") + std::string(9, '\0'));
  patch(v, 182, std::string("Test Patient") + std::string(20, '\0'));
  // The sex field is the single byte right after the name: 182 + 32 = 214.
  patch(v, 214, "F");
  patch(v, 228, std::string("\x13\x83\x43\x80", 4));  // 1980-05-17
  ASSERT_EQ(nuk({"convert", v, d / "plain.v"}).status, 0);
  // Asked for with --patient, so the name's absence comes from the conversion and not from info
  // hiding it.
  EXPECT_FALSE(contains(nuk({"info", "--patient", d / "plain.v"}).out, "Test Patient"));
  ASSERT_EQ(nuk({"convert", "--patient", v, d / "kept.v"}).status, 0);
  EXPECT_TRUE(contains(nuk({"info", "--patient", d / "kept.v"}).out,
                       "Patient name: Test Patient\nPatient ID: TP-0001\n"
                       "Patient birth date: 1980-05-17\n"));
  ASSERT_EQ(nuk({"convert", "--patient", v, d / "kept.img"}).status, 0);
  // In ECAT 6.3 the fields sit at other offsets, so finding them there shows that they were
  // carried over by meaning and not as a block of bytes.
  const std::string i63 = nuk({"info", "--headers", "--patient", d / "kept.img"}).out;
  EXPECT_TRUE(contains(i63, "Patient name: Test Patient\nPatient ID: TP-0001\n")) << i63;
  EXPECT_TRUE(contains(i63, "sex=F")) << i63;
  // No effect on NIfTI: said once.
  const Result n = nuk({"convert", "--patient", v, d / "p.nii"});
  EXPECT_EQ(count(n.err, "--patient has no effect"), 1u) << n.err;
  // An option that cannot apply is named in a warning, so the user does not believe that it took
  // effect.
  const Result e = nuk({"convert", "--int16", v, d / "e.v"});
  EXPECT_TRUE(contains(e.err, "nuk: warning: --int16 has no effect on ECAT output")) << e.err;
}

TEST(NukSafety, NoClobberSkipsWhatExists) {
  TempDir d;
  writeStudy(d / "a.img");
  writeStudy(d / "b.img");
  // The content is no NIfTI at all, so even a conversion that gave a correct result would be
  // noticed as an overwrite.
  ASSERT_TRUE(nuk::test::put(d / "a.nii", "mine"));
  const Result one = nuk({"convert", "--no-clobber", d / "a.img", d / "a.nii"});
  // A skipped file counts as wanted and not as failed, so the status is 0, alone and in a batch.
  EXPECT_EQ(one.status, 0);
  EXPECT_TRUE(contains(one.err, "exists; skipped (--no-clobber)")) << one.err;
  EXPECT_EQ(nuk::test::get(d / "a.nii"), "mine");
  const Result batch = nuk({"convert", "-q", "--no-clobber", "--outdir", d.str(), "--format", "nii",
                            d / "a.img", d / "b.img"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  // The summary counts only what was written, 1 of 2, and lists the skipped output separately, so
  // the difference is explained. It appears even with -q.
  EXPECT_TRUE(contains(
      batch.err,
      "nuk: converted 1 of 2 files\nnuk: skipped (exist, --no-clobber): " + (d / "a.nii") + "\n"))
      << batch.err;
  EXPECT_EQ(nuk::test::get(d / "a.nii"), "mine");
  expectNiftiStudy(d / "b.nii", {1, 2, 3, 4}, 0.0f);
}

}  // namespace
