// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk convert. A NIfTI output is streamed from the file a few planes at a time (the study layer's
// stream, no 4D record); ECAT outputs read the study whole with imgRead. Every output (ECAT by
// imgWrite, NIfTI and sidecar by niftiout, SIF by sifWrite) is written into a private staging
// folder and put in place only when all of them are complete (staging.hpp). Batch conversions run
// in child processes (the libraries' message buffers and time conversions are process-wide), their
// messages collected through pipes and printed whole.
#include "convert.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "fileformat.hpp"
#include "gzwriter.hpp"
#include "imagein.hpp"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat63w.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/ecat7w.h"
#include "libnukimgio/halflife.h"
#include "libnukimgio/imgfile.h"
#include "libnukimgio/imggeom.h"
#include "libnukimgio/sifio.h"
#include "libnukmisc/intex.h"
#include "niftiin.hpp"
#include "niftiout.hpp"
#include "staging.hpp"
#include "textout.hpp"
#include "transform.hpp"

namespace nukcmd {
namespace {

using Json = nlohmann::ordered_json;

// Threads that read and convert frames of one .nii output at once. Writes to one file take
// turns in the kernel (most of the time goes to its page cache), so more did not measure
// faster: typical study 41 ms with one, 37 with two, 37 with four, 36 with twelve.
constexpr unsigned kReaders = 2;

// Exit status of a batch child whose output existed under --no-clobber.
constexpr int kSkipped = 3;
// Starts the line through which a batch child tells the parent the sidecar fields it lacked.
constexpr char kMissingMark[] = "\x1fnuk-missing:";

// Reports only; callers set the failing status themselves. Unlike warn it prints under --quiet
// too, and in a batch child stderr is the pipe to the parent, so the line reaches the parent's
// collected text.
void fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "nuk: %s: %s\n", shown(file).c_str(), shown(why).c_str());
}

void warn(const ConvertOptions& opt, const std::string& file, const std::string& what) {
  if (!opt.quiet) std::fprintf(stderr, "nuk: warning: %s: %s\n", shown(file).c_str(), what.c_str());
}

// "" when the folder of name exists, else why not.
std::string checkOutputFolder(const std::string& name) {
  // The part before the last slash: "a.nii" gives ".", "/a.nii" gives "/", "out/a.nii" gives
  // "out". The root needs its own case because cutting at position 0 would leave an empty name.
  const auto slash = name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : name.substr(0, slash);
  // stat follows links, so a link to a folder is accepted as a folder.
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return "output folder " + dir + " does not exist";
    if (errno == ENOTDIR)
      return "output folder " + dir + " is not a folder (a part of it is a file)";
    return "output folder " + dir + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return "output folder " + dir + " is not a folder";
  return "";
}

// A file as the collision check sees it: its name made absolute with the links of its
// existing part resolved, and its device and inode when it exists.
struct Identity {
  std::string name;
  // While this is false, dev and ino hold only their zero defaults; sameFile tests it on both
  // sides before comparing them.
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

// An output usually does not exist yet, so weakly_canonical is used: it resolves the links of the
// part that exists and keeps the rest as written. Two spellings of a future file thus compare
// equal by name. If the path cannot be resolved, the name stays as given.
Identity identify(const std::string& name) {
  Identity id;
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
  id.name = ec ? name : p.lexically_normal().string();
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) id.exists = true, id.dev = st.st_dev, id.ino = st.st_ino;
  return id;
}

// Names settle files that do not exist yet; device and inode also catch one file reached by two
// names, such as hard links.
bool sameFile(const Identity& a, const Identity& b) {
  return a.name == b.name || (a.exists && b.exists && a.dev == b.dev && a.ino == b.ino);
}

// "" or why the outputs of one conversion clash with its input or with each other.
std::string clash(const std::string& in, const std::vector<std::string>& outputs,
                  std::string& culprit) {
  // Tests each output against the input first and then against the outputs before it. culprit is
  // set ahead of the tests so that it names the offending output on return; when the result is ""
  // it merely holds the last output and means nothing.
  const Identity input = identify(in);
  std::vector<Identity> seen;
  for (const auto& o : outputs) {
    const Identity id = identify(o);
    culprit = o;
    if (sameFile(id, input)) return "is the input " + in + "; nothing written";
    for (std::size_t k = 0; k < seen.size(); ++k)
      if (sameFile(id, seen[k]))
        return "is also " + outputs[k] + ", another output of this conversion; nothing written";
    // One entry is added for each output, which keeps seen[k] the identity of outputs[k] for the
    // message above.
    seen.push_back(id);
  }
  return "";
}

}  // namespace

// Expands a frame list and checks it against the frame count. Chosen frames are appended to out in
// the order of the list, so the caller passes an empty vector; after an error out may already hold
// the frames accepted before the bad one.
std::string selectFrames(const std::string& expr, int frames, std::vector<int>& out,
                         const std::string& option) {
  // intExpand gets a writable, zero-terminated copy instead of the caller's string.
  std::vector<char> buf(expr.begin(), expr.end());
  buf.push_back('\0');
  IntList list{0, nullptr};
  const int rc = intExpand(buf.data(), &list);
  // The values are copied out and the C array freed before any return, so none of the error paths
  // below leaks it.
  std::vector<int> values(list.values, list.values + list.count);
  std::free(list.values);
  if (rc == 2 || rc == 3) return "out of memory";
  if (rc != 0) return option + " '" + expr + "' selects no frame";
  // "a-" runs to 65536: an open end stops at the last frame.
  const bool openEnd = !values.empty() && values.back() == 65536 && frames < 65536;
  for (int v : values) {
    // With 5 frames, "3-" takes 3, 4 and 5 and stops at 6, while "4,9" goes on to the check below
    // and fails on 9.
    if (openEnd && v > frames) break;
    if (v < 1 || v > frames)
      return option + ": frame " + std::to_string(v) + " is not in the file (it has " +
             std::to_string(frames) + (frames == 1 ? " frame)" : " frames)");
    out.push_back(v);
  }
  // Reached for an open range that starts past the end: "7-" with 5 frames stops at its first
  // value and leaves nothing chosen.
  if (out.empty()) return option + " '" + expr + "' selects no frame";
  return "";
}

namespace {

// The source of a streamed NIfTI output (nuk never builds the 4D record for it): one stream
// of every frame, or with --frames one stream a chosen frame (each opened on its own, so that
// the complete frames of a file cut short still convert, as imgReadFrame reads them).
struct StreamSource {
  // Owned here and closed by the destructor, which is why copying is deleted: a copy would close
  // the same streams a second time.
  std::vector<IMGSTREAM*> streams;
  // A shallow copy: its array pointers lead into the first stream or into frameInfo, so it is
  // usable only while this object lives and must not be released as a record of its own.
  IMG header{};                  // the first stream's, with the chosen frames' times
  // The header points into this vector, so it must not be resized once openSource has set the
  // pointers.
  std::vector<float> frameInfo;  // their arrays when several streams
  // Indexed by output frame from 0, with file positions from 1; read errors use it to name the
  // frame as the user knows it.
  std::vector<int> positions;    // the file's position of each output frame
  StreamSource() = default;
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;
  ~StreamSource() {
    for (IMGSTREAM* s : streams) imgStreamClose(s);
  }
};

// Opens the source; "" or why not. Runs on the main thread: imgStreamOpen writes the
// libraries' message buffers.
std::string openSource(const std::string& in, const std::string& expr, StreamSource& src) {
  // Frame 0 asks for one stream of all frames. With --frames the list is replaced by the chosen
  // numbers, and the loop below opens one stream for each: "2,5" gives two streams whose data are
  // output frames 0 and 1.
  std::vector<int> frames = {0};
  if (!expr.empty()) {
    // Called without an array, just for the count that selectFrames needs as its limit.
    const int count = imgFrameNumbers(in.c_str(), nullptr, 0);
    frames.clear();
    if (count > 0)
      if (const auto w = selectFrames(expr, count, frames); !w.empty()) return w;
    if (count <= 0) frames.push_back(1);  // the open below tells why
  }
  for (int f : frames) {
    IMGSTREAM* s = nullptr;
    if (const int rc = imgStreamOpen(in.c_str(), f, &s); rc != 0) return readFailure(rc);
    // Stored as soon as it is open, so that a failure on a later frame still leaves the earlier
    // streams to the destructor.
    src.streams.push_back(s);
  }
  const IMG& first = *imgStreamHeader(src.streams.front());
  // Copies the fields but shares the stream's arrays. That is enough for a whole-file stream;
  // chosen frames get arrays of their own below, since writing through these pointers would change
  // the first stream.
  src.header = first;
  if (expr.empty()) {
    for (int t = 1; t <= first.dimT; ++t) src.positions.push_back(t);
    return "";
  }
  const std::size_t n = frames.size();
  src.positions = frames;
  // Six arrays of n floats laid end to end. For n = 3, frameStart takes elements 0-2, frameEnd
  // 3-5, and so on to decayCorrFactor at 15-17. Weights and standard deviations are not filled
  // from the streams and stay 0.
  src.frameInfo.assign(6 * n, 0.0f);
  IMG& h = src.header;
  h.dimT = static_cast<unsigned short>(n);
  float* info = src.frameInfo.data();
  h.frameStart = info, h.frameEnd = info + n, h.frameMid = info + 2 * n;
  h.frameWeight = info + 3 * n, h.frameSd = info + 4 * n, h.decayCorrFactor = info + 5 * n;
  for (std::size_t i = 0; i < n; ++i) {
    const IMG& one = *imgStreamHeader(src.streams[i]);
    // The output has one set of dimensions for all frames, and readers size their plane buffers
    // from the header, so a frame of another size must be refused here.
    if (one.dimX != first.dimX || one.dimY != first.dimY || one.dimZ != first.dimZ)
      return "frame " + std::to_string(frames[i]) + " has other dimensions than frame " +
             std::to_string(frames[0]);
    // Each of these streams holds a single frame, so its times are at index 0, whatever the
    // frame's position in the file.
    h.frameStart[i] = one.frameStart[0];
    h.frameEnd[i] = one.frameEnd[0];
    h.frameMid[i] = one.frameMid[0];
    h.decayCorrFactor[i] = one.decayCorrFactor[0];
    // One corrected frame marks the whole output as decay corrected; otherwise the first frame's
    // flag stands.
    if (one.decayCorrected == 1) h.decayCorrected = 1;
  }
  return "";
}

// Planes z0..z1-1 of output frame t into dest. Touches no process-wide buffer.
std::string readPlanes(const StreamSource& src, int t, int z0, int z1, float* dest) {
  // With several streams, t picks the stream and the frame inside it is 0; with one stream, t is
  // the frame inside it. A single chosen frame fits the second case, as t is then 0.
  const bool each = src.streams.size() > 1;
  IMGSTREAM* s = src.streams[each ? std::size_t(t) : 0];
  if (const int rc = imgStreamReadPlanes(s, each ? 0 : t, z0, z1, dest); rc != 0)
    return std::string(imgStatusText(rc)) + " (frame " +
           std::to_string(src.positions[std::size_t(t)]) + ")";
  return "";
}

// The voxel type of the output (voxeltype.hpp), from the matrices' stored kinds and scales:
// no pass over the voxels, except for forced int16 of stored reals or 32-bit integers, whose
// largest magnitude is found by one read of the planes. "" or why not.
std::string planSource(const StreamSource& src, const ConvertOptions& opt, VoxelPlan& plan) {
  // int16 takes precedence if both options are set.
  const VoxelChoice choice = opt.int16     ? VoxelChoice::int16
                             : opt.float32 ? VoxelChoice::float32
                                           : VoxelChoice::automatic;
  std::vector<MatrixScale> ms;
  bool wide = false;  // reals or 32-bit integers: the type's range says nothing useful
  for (IMGSTREAM* s : src.streams)
    for (int i = 0, n = imgStreamMatrixCount(s); i < n; ++i) {
      IMGMATRIXINFO m{};
      imgStreamMatrix(s, i, &m);
      switch (m.storedKind) {
        case IMG_STORED_INT8:
          // Spans both the signed and the unsigned reading of a byte, so the plan holds for
          // either.
          ms.push_back({-128, 255, m.scale});
          break;
        case IMG_STORED_INT16:
          ms.push_back({-32768, 32767, m.scale});
          break;
        default:
          // Such a matrix adds no entry to ms, so from here the list no longer describes the whole
          // study and is not used to plan int16.
          wide = true;
      }
    }
  // With 8- and 16-bit matrices only, the type ranges and scales are enough for planVoxels. A
  // float32 request goes there too, as it needs no ranges.
  if (!wide || choice == VoxelChoice::float32) return planVoxels(ms, choice, plan);
  plan = VoxelPlan{};
  if (choice != VoxelChoice::int16) return "";  // float32: always exact
  const IMG& h = src.header;
  const std::size_t pp = std::size_t(h.dimX) * h.dimY;
  // One plane is held at a time, so the search for the largest magnitude needs memory for a plane
  // and not for the study.
  std::vector<float> buf(pp);
  double amax = 0.0;
  for (int t = 0; t < h.dimT; ++t)
    for (int z = 0; z < h.dimZ; ++z) {
      if (auto w = readPlanes(src, t, z, z + 1, buf.data()); !w.empty()) return w;
      for (float v : buf) {
        // A NaN or infinity has no int16 code and would spoil the common slope, so the first one
        // found ends the plan.
        if (!std::isfinite(v)) return "voxel values that are not finite cannot be stored as int16";
        amax = std::max(amax, double(std::fabs(v)));
      }
    }
  // Maps the largest magnitude to 32767: 3276.7 gives a slope of 0.1, so -3276.7 becomes -32767.
  // An all-zero study would give slope 0 and a division by it, hence 1.
  const double slope = amax > 0.0 ? amax / 32767.0 : 1.0;
  // The slope is stored as a float, and below the smallest normal one it loses digits. That limit
  // is about 1.18e-38, so a largest magnitude under about 3.9e-34 is refused.
  if (float(slope) < std::numeric_limits<float>::min())
    return "values too small for --int16 (largest magnitude " + std::to_string(amax) +
           "): the scale factor would not be a normal float; convert without --int16";
  plan.int16 = true;
  // Values are rounded to the new step, even where some happen to fall on it; voxelSummary reports
  // this flag to the user.
  plan.exact = false;
  plan.slope = float(slope);
  return "";
}

std::string voxelSummary(const VoxelPlan& plan) {
  if (!plan.int16) return "voxels as float32 (the values as read)";
  char slope[32];
  // Nine significant digits are enough to read the same float back.
  std::snprintf(slope, sizeof slope, "%.9g", double(plan.slope));
  return std::string("voxels as int16 with scl_slope ") + slope +
         (plan.exact ? " (exact: every voxel reads back as the source's value)"
                     : " (requantized: within half a step of the source's value)");
}

// Writes the frame times of the record as a SIF, with weight 1 for each frame. Called with the
// staged name, so a failure here leaves no SIF under its final name.
std::string writeSif(const IMG& img, const std::string& name) {
  SIF sif;
  sifInit(&sif);
  if (sifSetmem(&sif, img.dimT) != 0) return "out of memory";
  sif.scanStart = img.scanStart;
  sif.columnCount = 4;
  sif.version = 1;
  // The precision limits how much of idCode is read as well as what is written.
  std::snprintf(sif.studyNumber, sizeof sif.studyNumber, "%.10s", img.idCode);
  // The cast only satisfies the C signature, which takes a non-const record.
  const std::string iso = imgIsotopeName(const_cast<IMG*>(&img));
  if (iso != "unknown") std::snprintf(sif.isotope, sizeof sif.isotope, "%.7s", iso.c_str());
  for (int t = 0; t < img.dimT; ++t) {
    sif.frameStart[t] = img.frameStart[t];
    sif.frameEnd[t] = img.frameEnd[t];
    sif.weights[t] = 1.0;
  }
  std::string why;
  // Copied into a string at once, so that the text no longer depends on the library's buffer when
  // sifEmpty releases the arrays.
  if (sifWrite(&sif, name.c_str()) != 0) why = siferrmsg;
  sifEmpty(&sif);
  return why;
}

// The separator is put before an element once the result has text: "a" and "b" with ", " give "a,
// b", and an empty list gives "".
std::string join(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (const auto& e : v) s += (s.empty() ? "" : sep) + e;
  return s;
}

// The patient fields that ECAT-to-ECAT conversion carries with --patient: between formats
// the name, ID and sex, within one format every patient field.
struct Patient {
  char id[16] = {}, name[32] = {}, sex = 0;
  // Tells which of the two headers below was read; the other one stays zeroed.
  bool isEcat7 = false;
  Ecat7Mainheader h7{};
  Ecat63Mainheader h63{};
};

// Works across the two header types because the field names agree. The byte counts are those of
// the destination, so the source arrays must be at least as long; bytes are copied as they are,
// with no terminator added.
template <typename To, typename From>
void copyCommon(To& to, const From& from) {
  std::memcpy(to.patient_id, from.patient_id, sizeof to.patient_id);
  std::memcpy(to.patient_name, from.patient_name, sizeof to.patient_name);
  to.patient_sex = from.patient_sex;
}

// Reads the input's main header before the output is written, for writePatient to use afterwards.
// Whatever is not ECAT 7 is read as ECAT 6.3, so the caller must admit just these two formats.
std::string readPatient(const std::string& in, FileFormat format, Patient& p) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(in.c_str(), "rb"), std::fclose);
  if (!fp) return std::string("cannot open file: ") + std::strerror(errno);
  p.isEcat7 = format == FileFormat::ecat7;
  if (p.isEcat7 ? ecat7ReadMainheader(fp.get(), &p.h7) != 0
                : ecat63ReadMainheader(fp.get(), &p.h63) != 0)
    return "cannot read the main header";
  return "";
}

// Changes a file that imgWrite has already completed: the main header is read back, the patient
// fields replaced and the header written again, so the other fields keep what imgWrite put there.
// It works on the staged file, before commit.
std::string writePatient(const std::string& staged, OutFormat of, const Patient& p) {
  // "r+b" updates in place; a mode starting with "w" would empty the finished image.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(staged.c_str(), "r+b"),
                                                     std::fclose);
  if (!fp) return std::string("cannot open file: ") + std::strerror(errno);
  int rc;
  if (of == OutFormat::ecat7) {
    Ecat7Mainheader h{};
    if (ecat7ReadMainheader(fp.get(), &h) != 0) return "cannot read the written main header";
    // Same format on both sides: the remaining patient fields have the same type and unit and are
    // copied directly. From the other format only the common ones are taken.
    if (p.isEcat7) {
      copyCommon(h, p.h7);
      h.patient_dexterity = p.h7.patient_dexterity;
      h.patient_age = p.h7.patient_age;
      h.patient_height = p.h7.patient_height;
      h.patient_weight = p.h7.patient_weight;
      h.patient_birth_date = p.h7.patient_birth_date;
    } else {
      copyCommon(h, p.h63);
    }
    rc = ecat7WriteMainheader(fp.get(), &h);
  } else {
    Ecat63Mainheader h{};
    if (ecat63ReadMainheader(fp.get(), &h) != 0) return "cannot read the written main header";
    if (p.isEcat7) {
      copyCommon(h, p.h7);
    } else {
      copyCommon(h, p.h63);
      std::memcpy(h.patient_age, p.h63.patient_age, sizeof h.patient_age);
      std::memcpy(h.patient_height, p.h63.patient_height, sizeof h.patient_height);
      std::memcpy(h.patient_weight, p.h63.patient_weight, sizeof h.patient_weight);
      h.patient_dexterity = p.h63.patient_dexterity;
    }
    rc = ecat63WriteMainheader(fp.get(), &h);
  }
  // The flush makes a failed write show here; the close done by the unique_ptr discards its
  // result.
  if (rc != 0 || std::fflush(fp.get()) != 0) return "cannot write the patient fields";
  return "";
}

// The volume offsets (mm) into every image subheader of the ECAT 7 file staged, as ECAT 7
// stores them (cm).
std::string writeOffsets(const std::string& staged, const std::array<double, 3>& offsetMm) {
  // Like writePatient, edits the staged file after imgWrite. The matrix list gives the block of
  // each subheader, which is read, changed and written back to the same block.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(staged.c_str(), "r+b"),
                                                     std::fclose);
  if (!fp) return std::string("cannot open file: ") + std::strerror(errno);
  Ecat7Matlist ml;
  ecat7InitMatlist(&ml);
  std::string why;
  if (ecat7ReadMatlist(fp.get(), &ml) != 0) why = "cannot read the written matrix list";
  // Testing why in the condition skips the loop when the list could not be read and ends it after
  // a failed write, so the first error is the one returned.
  for (int i = 0; i < ml.matrix_nr && why.empty(); ++i) {
    Ecat7Imageheader h{};
    if (ecat7ReadImageheader(fp.get(), ml.entries[i].startblk, &h) != 0) {
      why = "cannot read a written image subheader";
      break;
    }
    // Millimetres to centimetres: 25 mm is stored as 2.5.
    h.x_offset = float(offsetMm[0] / 10.0);
    h.y_offset = float(offsetMm[1] / 10.0);
    h.z_offset = float(offsetMm[2] / 10.0);
    if (ecat7WriteImageheader(fp.get(), ml.entries[i].startblk, &h) != 0)
      why = "cannot write the volume offsets";
  }
  // Reached on all paths past the opening, which is why errors above set why and leave the loop
  // instead of returning.
  ecat7EmptyMatlist(&ml);
  if (why.empty() && std::fflush(fp.get()) != 0) why = "cannot write the volume offsets";
  return why;
}

// What the sidecar takes from the main header beyond the record: the injection time.
HeaderFacts headerFacts(const std::string& in, FileFormat format) {
  // Any failure returns the empty facts: the injection time is optional, and its absence does not
  // stop the conversion.
  HeaderFacts f;
  if (format != FileFormat::ecat7) return f;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(in.c_str(), "rb"), std::fclose);
  Ecat7Mainheader h{};
  if (!fp || ecat7ReadMainheader(fp.get(), &h) != 0) return f;
  // Both in seconds since 1970 UTC; a difference of more than a day is not an injection
  // time of this scan.
  const double d = double(h.dose_start_time) - double(h.scan_start_time);
  // The result is relative to the scan start: a dose given 30 minutes before the scan gives -1800.
  // A time of 0 or less counts as not set.
  if (h.dose_start_time > 0 && h.scan_start_time > 0 && std::abs(d) < 86400.0)
    f.hasInjectionStart = true, f.injectionStart = d;
  return f;
}

// The file's sidecar with opt.meta merged over it; the keys whose file value was replaced
// go to overridden, and the missing fields that meta supplies are dropped.
Json mergeMeta(Json sidecar, const Json& meta, std::vector<std::string>& missing,
               std::vector<std::string>& overridden) {
  // sidecar is taken by value, so the caller's object is not changed through it. A key already
  // there keeps its place in the ordered JSON and gets the new value; a new key goes to the end.
  for (auto it = meta.begin(); it != meta.end(); ++it) {
    // Only a real change is reported: supplying the value that the file already gave adds nothing
    // to overridden.
    if (sidecar.contains(it.key()) && sidecar[it.key()] != it.value())
      overridden.push_back(it.key());
    sidecar[it.key()] = it.value();
    missing.erase(std::remove(missing.begin(), missing.end(), it.key()), missing.end());
  }
  return sidecar;
}

struct Outcome {
  // A batch child passes this number on as its exit status, so convertMany depends on the three
  // values staying distinct.
  int status = 0;  // 0 converted, 1 failed, kSkipped
  std::vector<std::string> missing;
};

// Converts one file in stages: check names and folders, open or read the input, write all outputs
// into staging, then commit. The checks come first so that a bad name costs no reading. Errors are
// printed here by fail; the returned status carries only the result, and missing is filled for
// NIfTI outputs.
Outcome convertFile(const std::string& in, const std::string& out, const ConvertOptions& opt) {
  Outcome r;
  // Failure is the default, so the early returns below need only report; the status changes for a
  // skip or after the commit.
  r.status = 1;
  const OutFormat of = outputFormat(out);
  if (of == OutFormat::none) {
    fail(out, "unknown output format (the name must end in .v, .img, .hdr, .nii or .nii.gz)");
    return r;
  }
  std::string why;
  const FileFormat inFormat = detectFormat(in, why);
  if (inFormat == FileFormat::none) {
    fail(in, why);
    return r;
  }
  const bool nifti = of == OutFormat::nii || of == OutFormat::niigz;
  const std::string jsonName = nifti ? niftiSidecarName(out) : "";
  std::vector<std::string> outputs = {out};
  if (nifti) outputs.push_back(jsonName);
  // An Analyze pair: out names the header; the data file and the frame times' SIF beside it.
  const AnalyzeNames pair = analyzeNames(out);
  if (of == OutFormat::analyze) outputs.push_back(pair.img);
  // A SIF is written when the user names one, and for Analyze also without a name, beside the
  // pair. For other formats an empty opt.sif means no SIF.
  const std::string sifName = !opt.sif.empty() || of != OutFormat::analyze ? opt.sif : pair.sif;
  if (!sifName.empty()) outputs.push_back(sifName);
  // The list is complete by now, so all names are checked before anything is read or written. A
  // folder in the place of an output is refused here instead of at the commit.
  for (const auto& name : outputs) {
    if (const auto w = checkOutputFolder(name); !w.empty()) {
      fail(name, w);
      return r;
    }
    struct stat st {};
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      fail(name, "is a folder");
      return r;
    }
  }
  std::string culprit;
  // One input can consist of several files, and an output must not replace any of them.
  for (const auto& file : inputFiles(in, inFormat))
    if (const auto w = clash(file, outputs, culprit); !w.empty()) {
      fail(culprit, w);
      return r;
    }
  if (opt.noClobber) {
    for (const auto& name : outputs) {
      struct stat st {};
      // lstat does not follow links, so a link whose target is gone still counts as existing and
      // is not replaced. One existing output is enough to skip the whole conversion.
      if (lstat(name.c_str(), &st) == 0) {
        warn(opt, out,
             name == out ? "exists; skipped (--no-clobber)"
                         : name + " exists; skipped (--no-clobber)");
        r.status = kSkipped;
        return r;
      }
    }
  }
  // NIfTI outputs of ECAT inputs are streamed; other outputs (imgWrite), other inputs and
  // conversions that change the record first (--decay, --sum, --mean) take the record path.
  const bool streamed =
      nifti && (inFormat == FileFormat::ecat7 || inFormat == FileFormat::ecat63) &&
      opt.transform.decay == "keep" && opt.transform.sum.empty() && opt.transform.mean.empty();
  Image whole;
  StreamSource source;
  ImageInput input;
  // The record that everything below reads: whole.img on the record path, source.header when
  // streaming. Its owners are declared before it in this scope, so they live until the commit.
  IMG* img = &whole.img;
  Image combined;
  Json extra = Json::object();
  if (streamed) {
    input.format = inFormat;
    if (const auto w = openSource(in, opt.frames, source); !w.empty()) {
      fail(in, w);
      return r;
    }
    // The open succeeded, so a message left in the library's buffer is a warning. It is copied now
    // because the buffer is shared by the whole process.
    if (imgfilemsg[0] != '\0') input.warnings.push_back(imgfilemsg);
    if (inFormat == FileFormat::ecat7 && imgReadOffsets(in.c_str(), input.offsetMm.data()) != 0)
      input.warnings.push_back("volume offsets not readable; taken as 0");
    img = &source.header;
  } else if (const auto w = readImage(in, whole.img, input, opt.frames); !w.empty()) {
    fail(in, w);
    return r;
  }
  for (const auto& w : input.warnings) warn(opt, in, w);
  // Streaming was chosen only where the transform options ask for no change of the record, so the
  // step can be skipped there. extra collects sidecar fields for the changes made and is merged
  // further down.
  if (const auto w = streamed ? "" : transformForWrite(img, opt.transform, combined.img, extra);
      !w.empty()) {
    fail(in, w);
    return r;
  }
  if (inFormat == FileFormat::ecat7 && (img->patientOrientation < 0 || img->patientOrientation > 8))
    warn(opt, in,
         "patient_orientation " + std::to_string(img->patientOrientation) +
             " is not a code of 0-8; the axes are taken as stored (code 8, unknown)");

  // From here on outputs are written under staged names. A return before commit leaves the final
  // names as they were.
  Staging staging(opt.sync);
  const std::string staged = staging.add(out, !nifti, why);
  if (staged.empty()) {
    fail(out, why);
    return r;
  }
  const bool offsets = input.offsetMm != std::array<double, 3>{};
  // imgWrite is given only the header's staged name; the data file is added here so that commit
  // moves both halves of the pair.
  if (of == OutFormat::analyze && staging.add(pair.img, true, why).empty()) {
    fail(pair.img, why);
    return r;
  }
  if (!nifti) {
    const bool ecatIn = inFormat == FileFormat::ecat7 || inFormat == FileFormat::ecat63;
    const bool patientFields = opt.patient && ecatIn && of != OutFormat::analyze;
    Patient patient;
    if (patientFields) {
      // Read before the image is written, so that an unreadable header fails early.
      if (const auto w = readPatient(in, inFormat, patient); !w.empty()) {
        fail(in, w);
        return r;
      }
    }
    if (imgWrite(staged.c_str(), img) != 0) {
      fail(out, img->statusMessage);
      return r;
    }
    // These edits need a complete file with its header and matrix list, so they follow imgWrite.
    if (patientFields) {
      if (const auto e = writePatient(staged, of, patient); !e.empty()) {
        fail(out, e);
        return r;
      }
    }
    if (offsets && of == OutFormat::ecat7)
      if (const auto e = writeOffsets(staged, input.offsetMm); !e.empty()) {
        fail(out, e);
        return r;
      }
  } else {
    const std::string stagedJson = staging.add(jsonName, false, why);
    if (stagedJson.empty()) {
      fail(jsonName, why);
      return r;
    }
    std::vector<std::string> overridden, warnings;
    // Later sources win: first the fields from the file, then those of the transform, last the
    // user's --meta and --set. bidsSidecar fills r.missing, and mergeMeta removes from it what the
    // user supplied.
    Json own = bidsSidecar(*img, headerFacts(in, inFormat), r.missing);
    for (auto it = extra.begin(); it != extra.end(); ++it) own[it.key()] = it.value();
    const Json sidecar = mergeMeta(std::move(own), opt.meta, r.missing, overridden);
    // Header text may hold bytes that are not UTF-8; with the replace handler they are
    // substituted, where the default handler would throw.
    const std::string json =
        sidecar.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::string failedName;
    VoxelPlan plan;
    if (streamed) {
      if (const auto w = planSource(source, opt, plan); !w.empty()) {
        fail(in, w);
        return r;
      }
      // With gzInline no compressor threads are used, because convertMany already runs several
      // conversions side by side.
      const NiftiStreamOptions how{opt.level, opt.gzInline ? 0u : GzWriter::defaultThreads()};
      // .nii: more readers, each its own source (opened here, on this thread), share the frames.
      std::vector<std::unique_ptr<StreamSource>> more;
      // The source opened above is one reader, so this counts the others: with kReaders 2, one
      // frame gives 0 more and five frames give 1 more. Compressed output gets a single reader.
      const unsigned moreReaders =
          of == OutFormat::nii && !opt.gzInline ? std::min(kReaders, unsigned(img->dimT)) - 1 : 0;
      for (unsigned k = 0; k < moreReaders; ++k) {
        // Each reader needs a stream set of its own, since two threads must not share one. Held by
        // pointer, so the addresses taken below stay valid while the vector grows.
        auto s = std::make_unique<StreamSource>();
        if (!openSource(in, opt.frames, *s).empty()) break;  // the file changed: fewer readers
        more.push_back(std::move(s));
      }
      // The readers refer to source and to the objects in more without owning them; both must
      // outlive the write call.
      std::vector<PlaneReader> readers = {[&source](int t, int z0, int z1, float* dest) {
        return readPlanes(source, t, z0, z1, dest);
      }};
      for (const auto& s : more)
        readers.push_back([src = s.get()](int t, int z0, int z1, float* dest) {
          return readPlanes(*src, t, z0, z1, dest);
        });
      why = writeNiftiStream(*img, {staged, stagedJson, out, jsonName},
                             niftiAffine(*img, input.offsetMm.data()), plan, how, readers, warnings,
                             json, failedName);
    } else {  // the record path: the record changed, or an input of another format
      why = writeNifti(*img, {staged, stagedJson, out, jsonName},
                       niftiAffine(*img, input.offsetMm.data()), opt.int16, warnings, json,
                       failedName);
    }
    if (!why.empty()) {
      fail(failedName, why);
      return r;
    }
    // The chosen voxel type is reported only for streams, as the plan is made only on that path.
    if (streamed && !opt.quiet)
      std::fprintf(stderr, "nuk: %s: %s\n", shown(out).c_str(), voxelSummary(plan).c_str());
    for (const auto& w : warnings) warn(opt, out, w);
    if (!overridden.empty())
      warn(opt, jsonName,
           "values the file gave replaced by --meta/--set: " + join(overridden, ", "));
  }
  if (offsets && (of == OutFormat::ecat63 || of == OutFormat::analyze))
    warn(opt, out,
         "the volume offsets of the input are not carried (the format has none); the volume's "
         "centre is at the origin");
  // Written from img, so it carries the frame times of the output: after --frames only those of
  // the chosen frames.
  if (!sifName.empty()) {
    const std::string stagedSif = staging.add(sifName, false, why);
    if (stagedSif.empty()) {
      fail(sifName, why);
      return r;
    }
    if (const auto w = writeSif(*img, stagedSif); !w.empty()) {
      fail(sifName, w);
      return r;
    }
  }
  std::string failedName;
  // Must stay the last step that can fail: up to here no output has its final name.
  if (const auto w = staging.commit(failedName); !w.empty()) {
    fail(failedName, w);
    return r;
  }
  r.status = 0;
  return r;
}

// Turns exceptions, such as a failed allocation, into a message and status 1. A batch child relies
// on this to reach its own _exit, and convertOne to return a status.
Outcome convertGuarded(const std::string& in, const std::string& out, const ConvertOptions& opt) {
  try {
    return convertFile(in, out, opt);
  } catch (const std::exception& e) {
    fail(in, e.what());
  } catch (...) {
    fail(in, "conversion failed");
  }
  return {1, {}};
}

void missingLine(const ConvertOptions& opt, const std::vector<std::string>& fields,
                 std::size_t files) {
  // files is the number of conversions that lacked some field, not the size of the batch: 1 prints
  // "the file", 4 prints "4 files".
  if (opt.quiet || fields.empty() || files == 0) return;
  std::fprintf(stderr,
               "nuk: warning: required BIDS fields not known from %s (give them with --meta or "
               "--set): %s\n",
               files == 1 ? "the file" : (std::to_string(files) + " files").c_str(),
               join(fields, ", ").c_str());
}

}  // namespace

// Builds opt.meta from the file first and the --set pairs after it, so a pair replaces the file's
// value and a later pair an earlier one. opt.meta is assigned only at the end and is unchanged
// after an error.
std::string prepareMeta(ConvertOptions& opt) {
  Json meta = Json::object();
  if (!opt.metaFile.empty()) {
    std::ifstream f(opt.metaFile, std::ios::binary);
    if (!f) return opt.metaFile + ": cannot open file: " + std::strerror(errno);
    std::stringstream text;
    text << f.rdbuf();
    // Parsing without exceptions: bad text gives a discarded value, which is tested next.
    meta = Json::parse(text.str(), nullptr, false);
    if (meta.is_discarded()) return opt.metaFile + ": not valid JSON";
    if (!meta.is_object()) return opt.metaFile + ": not a JSON object";
  }
  for (const auto& kv : opt.sets) {
    // Split at the first sign, so a value may contain more of them: A=b=c sets A to "b=c". An
    // empty key is refused, an empty value is not.
    const auto eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) return "--set " + kv + ": not KEY=VALUE";
    const std::string value = kv.substr(eq + 1);
    // A value that parses as JSON keeps its type: 5 is a number, true a boolean, [1,2] an array.
    // Anything else, such as FDG, becomes a string; to store the string 5, the quotes must be part
    // of the value.
    Json v = Json::parse(value, nullptr, false);
    meta[toUtf8(kv.substr(0, eq))] = v.is_discarded() ? Json(toUtf8(value)) : v;
  }
  opt.meta = meta;
  return "";
}

// Only collects the texts; the conversion itself ignores these options. A name with an unknown
// ending gives an empty list, as convertFile refuses it anyway.
std::vector<std::string> optionsWithoutEffect(const std::string& name, const ConvertOptions& opt) {
  const OutFormat of = outputFormat(name);
  std::vector<std::string> w;
  if (of == OutFormat::ecat7 || of == OutFormat::ecat63) {
    if (opt.int16) w.push_back("--int16 has no effect on ECAT output (always 16-bit)");
    if (opt.float32) w.push_back("--float32 has no effect on ECAT output (always 16-bit)");
    if (opt.level >= 0) w.push_back("--level has no effect on ECAT output (not compressed)");
    if (!opt.metaFile.empty() || !opt.sets.empty())
      w.push_back("--meta and --set have no effect on ECAT output (no sidecar)");
  } else if (of == OutFormat::analyze) {
    if (opt.int16)
      w.push_back("--int16 has no effect on Analyze output (16-bit when exact, else float32)");
    if (!opt.metaFile.empty() || !opt.sets.empty())
      w.push_back("--meta and --set have no effect on Analyze output (no sidecar)");
    if (opt.patient) w.push_back("--patient has no effect on Analyze output (no patient fields)");
    if (opt.float32)
      w.push_back("--float32 has no effect on Analyze output (16-bit when exact, else float32)");
    if (opt.level >= 0) w.push_back("--level has no effect on Analyze output (not compressed)");
  } else if (of != OutFormat::none) {
    if (opt.patient)
      w.push_back("--patient has no effect on NIfTI output (patient data never go into it)");
    if (of == OutFormat::nii && opt.level >= 0)
      w.push_back("--level has no effect on .nii output (not compressed)");
  }
  return w;
}

// A skip under --no-clobber returns 0 like a success, but only a success lists missing fields.
int convertOne(const std::string& in, const std::string& out, const ConvertOptions& opt) {
  const Outcome r = convertGuarded(in, out, opt);
  if (r.status == 0) missingLine(opt, r.missing, 1);
  return r.status == 1 ? 1 : 0;
}

// "/data/p1.v" with folder "out/" and format "nii.gz" gives "out/p1.nii.gz". Inputs of the same
// base name in different folders get the same output name; convertMany detects that and converts
// only the first.
std::string batchOutputName(const std::string& input, const std::string& outdir,
                            const std::string& format) {
  const auto slash = input.find_last_of('/');
  std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
  // Removes just the last ending, and not a dot in first place, which would leave the name empty.
  if (const auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.erase(dot);
  std::string dir = outdir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/" + base + "." + format;
}

// Builds one .nii.gz job for each input. With sub 01, ses a and trc FDG a single input becomes
// sub-01/ses-a/pet/sub-01_ses-a_trc-FDG_pet.nii.gz under the --bids folder.
std::vector<Job> bidsJobs(const std::vector<std::string>& inputs, const ConvertOptions& opt) {
  std::string dir = opt.bids;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string folder = dir + "/sub-" + opt.sub + "/";
  std::string stem = "sub-" + opt.sub;
  if (!opt.ses.empty()) folder += "ses-" + opt.ses + "/", stem += "_ses-" + opt.ses;
  if (!opt.trc.empty()) stem += "_trc-" + opt.trc;
  if (!opt.rec.empty()) stem += "_rec-" + opt.rec;
  folder += "pet/";
  // Several inputs share the stem, so they need a run number to stay distinct. Numbers count up
  // from --run, or from 1: --run 3 with two inputs gives run-3 and run-4.
  const bool numbered = opt.run > 0 || inputs.size() > 1;
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string name = stem;
    if (numbered) name += "_run-" + std::to_string((opt.run > 0 ? opt.run : 1) + int(i));
    jobs.push_back({inputs[i], folder + name + "_pet.nii.gz"});
  }
  return jobs;
}

std::string prepareFolders(const std::vector<Job>& jobs, const ConvertOptions& opt) {
  // A set, so that a folder shared by many jobs is made once.
  std::set<std::string> dirs;
  if (!opt.outdir.empty()) dirs.insert(opt.outdir);
  for (const auto& j : jobs) dirs.insert(std::filesystem::path(j.out).parent_path().string());
  if (!opt.bids.empty()) dirs.insert(opt.bids);
  for (const auto& d : dirs) {
    // The parent of a plain file name is empty and means the current folder, which needs no
    // creating.
    if (d.empty()) continue;
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    struct stat st {};
    // stat decides, not the result of create_directories; ec only supplies the reason when the
    // folder is not there.
    if (stat(d.c_str(), &st) != 0)
      return d + ": cannot create the output folder: " + (ec ? ec.message() : std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return d + ": not a folder";
  }
  if (opt.bids.empty()) return "";
  const std::string name = opt.bids + "/dataset_description.json";
  // The extra pair of braces makes GeneratedBy an array that holds one object.
  const Json desc = {{"Name", "PET studies converted by nuk"},
                     {"BIDSVersion", "1.8.0"},
                     {"DatasetType", "raw"},
                     {"GeneratedBy", {{{"Name", "nuk"}, {"Version", NUK_VERSION}}}}};
  const std::string text = desc.dump(2) + "\n";
  // Created exclusively: a description already there (or one another run writes meanwhile)
  // is left alone.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? "" : name + ": cannot create file: " + std::strerror(errno);
  const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
  if (close(fd) != 0 || !ok) {
    const int e = errno;
    // A partial file has to go: the next run would find it, take it as a finished description and
    // leave it.
    unlink(name.c_str());
    return name + ": cannot write file: " + std::strerror(e);
  }
  return "";
}

// Works in three phases: name clashes are settled for the whole batch, the remaining jobs run in
// child processes, and the results are summed up. Each child's stderr goes through a pipe and is
// printed once the child has ended, so messages of parallel jobs do not mix.
int convertMany(const std::vector<Job>& jobs, const ConvertOptions& opt) {
  const std::size_t n = jobs.size();
  // Only entries still at -1 are started, so a job rejected by the checks below is passed over.
  std::vector<int> result(n, -1);  // -1 pending, 0 converted, 1 failed, kSkipped
  std::map<std::string, std::size_t> taken;
  std::map<std::string, std::size_t> inputNames;
  std::vector<Identity> inputs;
  // Identified once up front, because each output is compared with all inputs, not just its own: a
  // job must not overwrite a file that another job still has to read.
  for (std::size_t i = 0; i < n; ++i) inputs.push_back(identify(jobs[i].in));
  for (std::size_t i = 0; i < n; ++i) {
    const Identity out = identify(jobs[i].out);
    // emplace keeps the first job that claims a name and fails for later ones, so the first is
    // converted and the others are rejected.
    if (auto [it, fresh] = taken.emplace(out.name, i); !fresh) {
      fail(jobs[i].in, "output name " + jobs[i].out + " is that of " + jobs[it->second].in +
                           " too; not converted");
      result[i] = 1;
      continue;
    }
    const OutFormat of = outputFormat(jobs[i].out);
    const bool nifti = of == OutFormat::nii || of == OutFormat::niigz;
    const Identity sidecar = nifti ? identify(niftiSidecarName(jobs[i].out)) : Identity{};
    for (std::size_t k = 0; k < n && result[i] == -1; ++k)
      if (sameFile(out, inputs[k]) || (nifti && sameFile(sidecar, inputs[k]))) {
        fail(jobs[i].in, "output name " + jobs[i].out + " (or its sidecar) is the input " +
                             jobs[k].in + "; not converted");
        result[i] = 1;
      }
  }
  // hardware_concurrency may return 0 when the count is unknown; the maximum keeps at least one
  // job running.
  unsigned jobsAtOnce =
      opt.jobs != 0 ? opt.jobs : std::max(1u, std::thread::hardware_concurrency());
  const bool progress = isatty(STDERR_FILENO) != 0;
  std::size_t done = 0, failed = 0;
  for (int r : result) failed += r == 1;
  // Jobs rejected by the checks count as done, so the progress line can reach n.
  done = failed;
  auto showProgress = [&] {
    if (progress) std::fprintf(stderr, "\r%zu/%zu done, %zu failed\033[K", done, n, failed);
  };
  auto clearProgress = [&] {
    if (progress) std::fprintf(stderr, "\r\033[K");
  };
  std::map<std::string, std::size_t> missingCount;
  std::size_t filesMissing = 0;
  // Takes the child's report of missing sidecar fields out of its messages.
  auto takeMissing = [&](std::string& text) {
    // Cuts out each marked line, so the user does not see it, and counts its fields: a line with
    // A,B adds one to A, to B and to filesMissing. sizeof includes the terminating zero, hence the
    // - 1.
    for (auto p = text.find(kMissingMark); p != std::string::npos; p = text.find(kMissingMark)) {
      const auto end = text.find('\n', p);
      const std::string list =
          text.substr(p + sizeof kMissingMark - 1, end - p - (sizeof kMissingMark - 1));
      text.erase(p, end == std::string::npos ? std::string::npos : end - p + 1);
      ++filesMissing;
      std::stringstream ss(list);
      for (std::string f; std::getline(ss, f, ',');)
        if (!f.empty()) ++missingCount[f];
    }
  };

  struct Child {
    pid_t pid;
    // The read end of the pipe. End of file on it means that the child has finished, so no signal
    // handler is needed to notice that.
    int fd;
    std::size_t index;
    std::string text;
  };
  std::vector<Child> running;
  std::size_t next = 0;
  // fork copies unwritten stdio buffers, and each child flushes its own copies, so pending text
  // would otherwise appear once more for each child.
  std::fflush(nullptr);
  showProgress();
  while (next < n || !running.empty()) {
    while (next < n && running.size() < jobsAtOnce) {
      const std::size_t i = next++;
      if (result[i] != -1) continue;
      int p[2];
      if (pipe(p) != 0) {
        fail(jobs[i].in, std::string("cannot start a conversion: ") + std::strerror(errno));
        result[i] = 1;
        ++failed, ++done;
        continue;
      }
      const pid_t pid = fork();
      if (pid == 0) {
        // The fork copied the parent's list, which names the siblings; they are not children of
        // this process.
        forgetAllChildren();
        close(p[0]);
        // From here all that the conversion prints goes to the parent. The original descriptor is
        // closed next, as stderr now holds the pipe open.
        dup2(p[1], STDERR_FILENO);
        close(p[1]);
        ConvertOptions one = opt;
        // One SIF name cannot serve several outputs.
        one.sif.clear();
        one.gzInline = jobsAtOnce > 1;  // the other conversions have the cores
        const Outcome r = convertGuarded(jobs[i].in, jobs[i].out, one);
        // Sent as a marked line through stderr, since the exit status has room only for the
        // result; takeMissing removes it in the parent.
        if (r.status == 0 && !r.missing.empty())
          std::fprintf(stderr, "%s%s\n", kMissingMark, join(r.missing, ",").c_str());
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the parent, and does
        // not flush stdio, which is why the flush comes first.
        _exit(r.status);
      }
      // The parent must drop the write end, or read would never report end of file. Doing it
      // before the next fork also keeps later children from inheriting it and holding the pipe
      // open.
      close(p[1]);
      if (pid < 0) {
        close(p[0]);
        fail(jobs[i].in, std::string("cannot start a conversion: ") + std::strerror(errno));
        result[i] = 1;
        ++failed, ++done;
        continue;
      }
      registerChild(pid);
      running.push_back({pid, p[0], i, {}});
    }
    // Happens when the last jobs were all rejected or could not start: nothing is left to wait
    // for, and poll without descriptors would block forever.
    if (running.empty()) break;
    std::vector<pollfd> fds;
    // Same order as running, so fds[k] belongs to running[k] throughout the loop below.
    for (const auto& c : running) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    // Goes backwards because a finished child is erased: that shifts only entries already visited.
    for (std::size_t k = running.size(); k-- > 0;) {
      if (fds[k].revents == 0) continue;
      Child& c = running[k];
      char buf[4096];
      // One read for each wakeup; longer output is picked up in further rounds of poll, so one
      // talkative child does not hold up the others.
      const ssize_t got = read(c.fd, buf, sizeof buf);
      if (got > 0) {
        c.text.append(buf, std::size_t(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      close(c.fd);
      int ws = 0;
      // The pipe is closed at the child's end, so it is exiting and the wait is short. The process
      // id is forgotten only after this, when the system may give it to another process.
      waitpid(c.pid, &ws, 0);
      forgetChild(c.pid);
      // A child ended by a signal has no exit status and counts as failed.
      const int code = WIFEXITED(ws) ? WEXITSTATUS(ws) : 1;
      const bool ok = code == 0 || code == kSkipped;
      result[c.index] = code == kSkipped ? kSkipped : ok ? 0 : 1;
      ++done;
      if (!ok) ++failed;
      // Runs before the text is printed or tested for being empty, since the marked line is not a
      // message for the user.
      takeMissing(c.text);
      // A child that was killed or crashed may have said nothing; the summary should not be the
      // only sign of it.
      if (!ok && c.text.empty())
        c.text = "nuk: " + shown(jobs[c.index].in) + ": conversion ended abnormally\n";
      if (!c.text.empty()) {
        clearProgress();
        std::fputs(c.text.c_str(), stderr);
      }
      showProgress();
      // Ends the life of the reference c, so nothing after this may use it.
      running.erase(running.begin() + long(k));
    }
  }
  clearProgress();
  std::vector<std::string> failures, skipped;
  for (std::size_t i = 0; i < n; ++i) {
    if (result[i] == kSkipped)
      skipped.push_back(shown(jobs[i].out));
    else if (result[i] != 0)
      failures.push_back(shown(jobs[i].in));
  }
  std::vector<std::string> missing;
  for (const auto& [field, count] : missingCount) missing.push_back(field);
  // In the order the sidecars name them, not alphabetical.
  std::vector<std::string> order;
  {
    std::vector<std::string> all;
    // An empty record makes bidsSidecar list the fields that such a record lacks, in its own
    // order. Only the order is used; fields it does not list follow alphabetically, as the map
    // holds them.
    IMG probe;
    imgInit(&probe);
    bidsSidecar(probe, {}, all);
    for (const auto& f : all)
      if (missingCount.count(f) != 0) order.push_back(f);
    for (const auto& f : missing)
      if (std::find(order.begin(), order.end(), f) == order.end()) order.push_back(f);
  }
  missingLine(opt, order, filesMissing);
  // Of 10 files with 2 failed and 1 skipped, 7 are reported as converted.
  std::fprintf(stderr, "nuk: converted %zu of %zu %s\n", n - failures.size() - skipped.size(), n,
               n == 1 ? "file" : "files");
  if (!skipped.empty())
    std::fprintf(stderr, "nuk: skipped (exist, --no-clobber): %s\n", join(skipped, ", ").c_str());
  if (!failures.empty()) std::fprintf(stderr, "nuk: failed: %s\n", join(failures, ", ").c_str());
  // Skipped files do not make the batch fail, in line with convertOne.
  return failures.empty() ? 0 : 1;
}

}  // namespace nukcmd
