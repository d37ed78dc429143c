// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk info. The format comes from the contents (as imgRead decides it): "MATRIX7" at the
// start of block 1 is ECAT 7, a main header that ecat63ReadMainheader accepts is ECAT 6.3.
// The main header gives what the file is; imgRead gives the study as the converter sees it
// (dimensions, frames, units after calibration, decay correction). A file is first read
// into a Summary, which is then printed as text or JSON; the header listings (captured from
// the libraries' print functions, patient fields marked hidden, control characters escaped)
// follow the whole summary.
#include "info.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fileformat.hpp"
#include "imagein.hpp"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63p.h"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7p.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/halflife.h"
#include "libnukimgio/imgfile.h"
#include "libnukimgio/imggeom.h"
#include "niftiout.hpp"
#include "textout.hpp"

namespace nukcmd {
namespace {

// Describes image files as text or JSON. For each name, summarize fills a Summary: NIfTI and
// Analyze files go through readImage, ECAT files through their main header and then readStudy. The
// Summary goes to printSummary or summaryJson, and in text mode listings reopens the file for the
// optional header dumps. A failure travels as a non-empty reason string up to runInfo, which
// prints it on stderr and turns the exit status to 1.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Stands for a hidden patient text in a listing until the listing is captured; control
// bytes never survive the escaping, so no header text can look like it.
constexpr char kHiddenMark[] = "\x01nukhid\x01";
// Must contain neither of the two marks it replaces, because cleanListing searches again from the
// start of the inserted text and would otherwise loop without end.
constexpr char kHiddenText[] = "(hidden; --patient shows them)";
// The birth date is a number and cannot hold the text mark, so this value stands in for it and
// cleanListing finds it by its decimal digits.
constexpr int kHiddenBirthDate = -2147483647;

// Times are in seconds, and the duration is the frame's end minus its start.
struct Frame {
  int number;  // the position, 1..N in frame-number order
  int inFile;  // the frame number the file gives it
  double start, duration, factor;
};

// What nuk info says about one file.
struct Summary {
  // Can be set beside a filled header part: when the main header reads but the image does not, the
  // text output still shows the header before the reason is reported.
  std::string why;  // not empty: the file could not be described
  FileFormat format = FileFormat::none;
  // An empty formatText means that no header or record was reached; describe then prints no
  // summary.
  std::string formatText, fileTypeName;
  int fileType = 0, swVersion = 0, scanner = 0;
  std::string study;
  // Unset becomes "not known" in the text and null in the JSON.
  std::optional<std::string> scanStart;  // ISO 8601 local time
  std::string patientName, patientId;
  // Filled from ECAT 7 headers alone; the other readers leave it unset.
  std::optional<std::string> birthDate;
  // Stays false for ECAT 6.3, Analyze and NIfTI files, where orientation 0 is shown as an
  // assumption.
  bool orientationStored = false;
  int orientation = 0;
  double offsetMm[3] = {0, 0, 0};
  // The study as imgRead gives it; imageNote says why there is none.
  bool hasImage = false;
  std::string imageNote;
  int dims[4] = {0, 0, 0, 0};
  double voxel[3] = {0, 0, 0};
  std::string planes, dataTypeName, units, isotope, tracer;
  int dataType = 0;
  double halfLife = 0;
  bool decayCorrected = false;
  std::vector<Frame> frames;
  std::vector<std::string> warnings;
};

// Returns "" for time 0, which counts as not known, and also when the conversion or the formatting
// fails, so callers test for an empty string before storing the result.
std::string isoLocal(std::time_t t, const char* format) {
  std::tm tm{};
  char buf[64];
  if (t == 0 || localtime_r(&t, &tm) == nullptr || std::strftime(buf, sizeof buf, format, &tm) == 0)
    return "";
  return buf;
}

// "1-63" or "1, 3, 5-9": consecutive plane numbers as ranges.
std::string planeList(const IMG& img) {
  std::string out;
  // Each pass turns one run into "a" or "a-b". For planes 1, 3, 5, 6, 7, 8, 9 the passes start at
  // z = 0, 1 and 2, and the last one moves e to 6 and adds "5-9". A step other than +1, such as a
  // repeated number, starts a new range.
  for (int z = 0; z < img.dimZ;) {
    int e = z;
    while (e + 1 < img.dimZ && img.planeNumber[e + 1] == img.planeNumber[e] + 1) ++e;
    if (!out.empty()) out += ", ";
    out += std::to_string(img.planeNumber[z]);
    if (e > z) {
      out += '-';
      out += std::to_string(img.planeNumber[e]);
    }
    z = e + 1;
  }
  return out;
}

// Text fields are passed with their size, so reading them does not depend on a terminating zero.
void readEcat7Header(const Ecat7Mainheader& h, Summary& s) {
  s.formatText = "ECAT 7 (" + fieldText(h.magic_number, sizeof h.magic_number) + ")";
  s.fileType = h.file_type;
  s.fileTypeName = ecat7filetype(h.file_type);
  s.swVersion = h.sw_version;
  s.scanner = h.system_type;
  s.study = fieldText(h.study_type, sizeof h.study_type);
  if (const auto t = isoLocal(h.scan_start_time, "%Y-%m-%dT%H:%M:%S"); !t.empty()) s.scanStart = t;
  s.patientName = fieldText(h.patient_name, sizeof h.patient_name);
  s.patientId = fieldText(h.patient_id, sizeof h.patient_id);
  std::tm tm{};
  // Converted as UTC, unlike the scan start: local time west of Greenwich would move a date stored
  // as midnight UTC to the day before. 0 counts as no date, and negative values give dates before
  // 1970.
  const std::time_t b = h.patient_birth_date;
  char buf[32];
  if (b != 0 && gmtime_r(&b, &tm) != nullptr && std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm) > 0)
    s.birthDate = buf;
  s.orientationStored = true;
  s.orientation = h.patient_orientation;
  // This adds a warning but leaves the stored code in the summary, so the output shows the number
  // that the file holds.
  if (h.patient_orientation < 0 || h.patient_orientation > 8)
    s.warnings.push_back("patient_orientation " + std::to_string(h.patient_orientation) +
                         " is not a code of 0-8; taken as unknown (no axis reversed)");
}

void readEcat63Header(const Ecat63Mainheader& h, Summary& s) {
  s.formatText = "ECAT 6.3";
  s.fileType = h.file_type;
  s.fileTypeName = ecat63Filetype(h.file_type);
  s.swVersion = h.sw_version;
  s.scanner = h.system_type;
  s.study = fieldText(h.study_name, sizeof h.study_name);
  // Year 0 counts as no scan start. The fields are printed as stored, with no time zone
  // conversion, in the same layout that isoLocal gives for ECAT 7.
  if (h.scan_start_year != 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", h.scan_start_year,
                  h.scan_start_month, h.scan_start_day, h.scan_start_hour, h.scan_start_minute,
                  h.scan_start_second);
    s.scanStart = buf;
  }
  s.patientName = fieldText(h.patient_name, sizeof h.patient_name);
  s.patientId = fieldText(h.patient_id, sizeof h.patient_id);
  s.orientationStored = false;
  s.orientation = 0;
}

// The reason imgRead gives for the file: the words nuk convert uses too.
std::string readReason(const std::string& name) {
  // The read is done for its message alone. The reason is returned as a string of its own, so it
  // outlives the record, which is emptied on return.
  Image image;
  imgRead(name.c_str(), &image.img);
  return readFailure(image.img);
}

// The study's part of the summary, from the record; numbers the frame numbers in the file
// by position (empty: the positions).
void describeRecord(const IMG& img, const std::vector<int>& numbers, Summary& s) {
  s.hasImage = true;
  s.dims[0] = img.dimX, s.dims[1] = img.dimY, s.dims[2] = img.dimZ, s.dims[3] = img.dimT;
  s.voxel[0] = asDouble(img.sizeX), s.voxel[1] = asDouble(img.sizeY),
  s.voxel[2] = asDouble(img.sizeZ);
  s.planes = planeList(img);
  s.dataType = img.savedDataType;
  s.dataTypeName = dataTypeName(s.format, img.savedDataType);
  s.units = imgUnitName(img.unit);
  s.isotope = imgIsotopeName(const_cast<IMG*>(&img));
  s.halfLife = asDouble(img.isotopeHalflife);
  s.tracer = fieldText(img.radiopharmaceutical, sizeof img.radiopharmaceutical);
  s.decayCorrected = img.decayCorrected == 1;
  // numbers must be empty or hold dimT entries. With {3, 5}, the first frame gets position 1 and
  // file number 3, the second position 2 and file number 5.
  for (int t = 0; t < img.dimT; ++t)
    s.frames.push_back({t + 1, numbers.empty() ? t + 1 : numbers[std::size_t(t)],
                        asDouble(img.frameStart[t]), asDouble(img.frameEnd[t] - img.frameStart[t]),
                        asDouble(img.decayCorrFactor[t])});
}

// Adds the image part after the main header has been described. There are three outcomes: a
// record, an unsupported kind of file, which is no error, and a failed read, which is one.
void readStudy(const std::string& name, Summary& s) {
  Image image;
  IMG& img = image.img;
  const int rc = imgRead(name.c_str(), &img);
  // The words nuk convert gives for the same file.
  const std::string message = readFailure(img);
  // why stays empty here, so the file counts as described and the exit status is not raised; the
  // note takes the place of the image data.
  if (rc == IMGFILE_UNSUPPORTED) {
    // Attenuation, normalization, polar map and projection files: described by their headers.
    s.imageNote = "none that converts (" + message + ")";
  } else if (rc != 0) {
    // Both are set: the note goes into the printed summary, while why makes runInfo report the
    // file and return 1.
    s.imageNote = "not readable (" + message + ")";
    s.why = message;
  } else {
    // After a successful read, a remaining detail is a warning. It is copied before the library
    // calls below, as it lives in a global buffer.
    if (imgfilemsg[0] != '\0') s.warnings.emplace_back(imgfilemsg);
    std::vector<int> numbers(std::size_t(img.dimT));
    // If the count differs from the record's, the numbers cannot be matched to frames, so they are
    // dropped and the positions are used.
    if (imgFrameNumbers(name.c_str(), numbers.data(), img.dimT) != img.dimT) numbers.clear();
    describeRecord(img, numbers, s);
    if (imgReadOffsets(name.c_str(), s.offsetMm) != 0)
      s.warnings.push_back("volume offsets not readable; taken as 0");
  }
}

// Analyze and NIfTI files: no main header; what there is comes with the record.
void readImageFile(const std::string& name, Summary& s) {
  Image image;
  IMG& img = image.img;
  ImageInput input;
  // Set before the read, so that describe still prints a summary with the image note when the read
  // fails.
  s.formatText = formatName(s.format);
  s.fileTypeName = "image";
  if (const auto why = readImage(name, img, input); !why.empty()) {
    s.imageNote = "not readable (" + why + ")";
    s.why = why;
  } else {
    s.study = fieldText(img.idCode, sizeof img.idCode);
    if (const auto t = isoLocal(img.scanStart, "%Y-%m-%dT%H:%M:%S"); !t.empty()) s.scanStart = t;
    // No frame numbers are passed, so the number in the file equals the position and the extra
    // column is not printed.
    describeRecord(img, {}, s);
    for (int a = 0; a < 3; ++a) s.offsetMm[a] = input.offsetMm[std::size_t(a)];
    s.warnings.insert(s.warnings.end(), input.warnings.begin(), input.warnings.end());
  }
}

Summary summarize(const std::string& name) {
  Summary s;
  // The reason goes straight into s.why; when a format is found it stays empty until a later step
  // fails.
  s.format = detectFormat(name, s.why);
  if (s.format == FileFormat::none) return s;
  if (s.format == FileFormat::nifti || s.format == FileFormat::analyze) {
    readImageFile(name, s);
    return s;
  }
  File fp(std::fopen(name.c_str(), "rb"));
  if (!fp) {
    s.why = std::string("cannot open file: ") + std::strerror(errno);
    return s;
  }
  if (s.format == FileFormat::ecat7) {
    Ecat7Mainheader h{};
    if (ecat7ReadMainheader(fp.get(), &h) != 0) {
      // The main header reader gives just a code, so the file is read again through imgRead to get
      // the wording. formatText is still empty here, and describe prints no summary.
      s.why = readReason(name);
      return s;
    }
    readEcat7Header(h, s);
  } else {
    Ecat63Mainheader h{};
    if (ecat63ReadMainheader(fp.get(), &h) != 0) {
      s.why = readReason(name);
      return s;
    }
    readEcat63Header(h, s);
  }
  // Closed first, because readStudy opens the file again by name.
  fp.reset();
  readStudy(name, s);
  return s;
}

std::string orientationText(const Summary& s) {
  const std::string named =
      std::to_string(s.orientation) + " (" + imgOrientationName(s.orientation) + ")";
  return s.orientationStored ? named : "not stored; taken as " + named;
}

void printSummary(const std::string& name, const Summary& s, const InfoOptions& opt) {
  std::printf("File: %s\n", shown(name).c_str());
  std::printf("Format: %s\n", shown(s.formatText).c_str());
  std::printf("File type: %d (%s)\n", s.fileType, s.fileTypeName.c_str());
  std::printf("Software version: %d\n", s.swVersion);
  std::printf("Scanner: system type %d\n", s.scanner);
  std::printf("Study code: %s\n", escapeControls(s.study).c_str());
  std::string start = s.scanStart.value_or("not known");
  // Turns "2026-01-15T10:30:00" into "2026-01-15 10:30:00". "not known" has nine characters, so
  // the size test keeps index 10 from being read there.
  if (start.size() > 10 && start[10] == 'T') start[10] = ' ';
  std::printf("Scan start: %s\n", start.c_str());
  if (opt.patient) {
    std::printf("Patient name: %s\n", escapeControls(s.patientName).c_str());
    std::printf("Patient ID: %s\n", escapeControls(s.patientId).c_str());
    // The strings behind these c_str() pointers are temporaries that live until the printf call
    // ends; moving the expression into a pointer variable would leave it dangling.
    std::printf("Patient birth date: %s\n",
                s.format == FileFormat::ecat7
                    ? s.birthDate.value_or("not known").c_str()
                    : ("not in the " + std::string(formatName(s.format)) + " format").c_str());
  }
  std::printf("Orientation: %s\n", orientationText(s).c_str());
  // Without a record, the fields below hold just their defaults, so the summary ends here.
  if (!s.hasImage) {
    std::printf("Image data: %s\n", s.imageNote.c_str());
    return;
  }
  // ECAT 6.3 and Analyze files store no offsets, so the line is left out instead of showing zeros.
  if (s.format == FileFormat::ecat7 || s.format == FileFormat::nifti)
    std::printf("Volume offsets (x, y, z): %g %g %g mm\n", s.offsetMm[0], s.offsetMm[1],
                s.offsetMm[2]);
  std::printf("Dimensions (x, y, z, frames): %d %d %d %d\n", s.dims[0], s.dims[1], s.dims[2],
              s.dims[3]);
  std::printf("Voxel size (x, y, z): %g %g %g mm\n", s.voxel[0], s.voxel[1], s.voxel[2]);
  std::printf("Planes: %s\n", s.planes.c_str());
  std::printf("Data type: %d (%s)\n", s.dataType, s.dataTypeName.c_str());
  std::printf("Units: %s\n", s.units.c_str());
  if (s.halfLife > 0.0)
    std::printf("Isotope: %s (half-life %g s)\n", s.isotope.c_str(), s.halfLife);
  else
    std::printf("Isotope: not known\n");
  std::printf("Radiopharmaceutical: %s\n", escapeControls(s.tracer).c_str());
  std::printf("Decay correction: %s\n", s.decayCorrected ? "applied" : "not applied");
  std::printf("Frames: %zu\n", s.frames.size());
  // The file's own frame numbers beside the positions where they differ from them.
  bool renumbered = false;
  // One differing frame is enough to add the column for the whole table, which keeps header and
  // rows aligned.
  for (const auto& f : s.frames) renumbered = renumbered || f.inFile != f.number;
  std::printf("  frame     start (s)  duration (s)  decay factor%s\n",
              renumbered ? "  in the file" : "");
  for (const auto& f : s.frames) {
    std::printf("  %5d  %12g  %12g  %12g", f.number, f.start, f.duration, f.factor);
    if (renumbered) std::printf("  %11d", f.inFile);
    std::printf("\n");
  }
}

nlohmann::ordered_json summaryJson(const std::string& name, const Summary& s,
                                   const InfoOptions& opt) {
  using J = nlohmann::ordered_json;
  J j;
  // JSON text must be UTF-8, while a file name may hold other bytes.
  j["file"] = toUtf8(name);
  // With a reason set, the object holds just the name and the error, even if the main header was
  // read; the text output shows that header part.
  if (!s.why.empty()) {
    j["error"] = s.why;
    return j;
  }
  auto orNull = [](const std::optional<std::string>& v) { return v ? J(*v) : J(nullptr); };
  j["format"] = formatName(s.format);
  j["file_type"] = s.fileTypeName;
  j["software_version"] = s.swVersion;
  j["scanner"] = s.scanner;
  j["study"] = s.study;
  j["scan_start"] = orNull(s.scanStart);
  if (s.hasImage) {
    j["dimensions"] = {s.dims[0], s.dims[1], s.dims[2], s.dims[3]};
    j["voxel_size_mm"] = {s.voxel[0], s.voxel[1], s.voxel[2]};
    j["data_type"] = s.dataTypeName;
    // The library's word "unknown" becomes null, so a program reading the JSON need not compare
    // strings.
    j["units"] = s.units == "unknown" ? J(nullptr) : J(s.units);
    j["isotope"] = s.isotope == "unknown" ? J(nullptr) : J(s.isotope);
    j["half_life_s"] = s.halfLife > 0.0 ? J(s.halfLife) : J(nullptr);
    j["decay_corrected"] = s.decayCorrected;
  } else {
    // The same keys are written with null, so the shape of the object does not depend on whether
    // there is an image.
    for (const char* k : {"dimensions", "voxel_size_mm", "data_type", "units", "isotope",
                          "half_life_s", "decay_corrected"})
      j[k] = nullptr;
  }
  j["orientation"] = {{"code", s.orientation},
                      {"name", imgOrientationName(s.orientation)},
                      {"stored", s.orientationStored}};
  J frames = J::array();
  for (const auto& f : s.frames)
    frames.push_back({{"number", f.number},
                      {"number_in_file", f.inFile},
                      {"start_s", f.start},
                      {"duration_s", f.duration},
                      {"decay_factor", f.factor}});
  j["frames"] = frames;
  // Copied because the Summary is const. The image note joins the warnings here, whereas the text
  // output gives it a line of its own.
  std::vector<std::string> warnings = s.warnings;
  if (!s.hasImage) warnings.push_back("image data: " + s.imageNote);
  j["warnings"] = warnings;
  // The key is missing altogether without the patient option, so the output does not even hint at
  // hidden values.
  if (opt.patient)
    j["patient"] = {
        {"name", s.patientName}, {"id", s.patientId}, {"birth_date", orNull(s.birthDate)}};
  return j;
}

// Subheader listings of every matrix, by the file type's kind of subheader.
void printEcat7Subheaders(std::FILE* fp, const Ecat7Mainheader& mh, const Ecat7Matlist& ml,
                          std::FILE* out) {
  // The matrix number packs frame, plane, gate, data and bed into one integer, which is unpacked
  // into v for the heading. The subheader itself is found through the entry's start block.
  for (int i = 0; i < ml.matrix_nr; ++i) {
    const Ecat7Matentry& e = ml.entries[i];
    Ecat7Matval v{};
    ecat7_mat_numdoc(e.matnum, &v);
    std::fprintf(out, "\nMatrix %d (frame %d, plane %d, gate %d, data %d, bed %d):\n", e.matnum,
                 v.frame, v.plane, v.gate, v.data, v.bed);
    int rc = 0;
    // The main header's file type applies to the whole file, so each matrix takes the same case.
    switch (mh.file_type) {
      case ECAT7_IMAGE16:
      case ECAT7_VOLUME8:
      case ECAT7_VOLUME16:
      case ECAT7_IMAGE8: {
        Ecat7Imageheader h{};
        // The header is printed only if it was read. A failure stays in rc for the message after
        // the switch, and the loop goes on with the next matrix.
        if ((rc = ecat7ReadImageheader(fp, e.startblk, &h)) == 0) ecat7PrintImageheader(&h, out);
        break;
      }
      case ECAT7_3DSCAN:
      case ECAT7_3DSCAN8:
      case ECAT7_3DSCANFIT: {
        Ecat7Scanheader h{};
        if ((rc = ecat7ReadScanheader(fp, e.startblk, &h)) == 0) ecat7PrintScanheader(&h, out);
        break;
      }
      case ECAT7_2DSCAN: {
        Ecat7_2DScanheader h{};
        if ((rc = ecat7Read2DScanheader(fp, e.startblk, &h)) == 0) ecat7Print2DScanheader(&h, out);
        break;
      }
      case ECAT7_ATTEN: {
        Ecat7Attenheader h{};
        if ((rc = ecat7ReadAttenheader(fp, e.startblk, &h)) == 0) ecat7PrintAttenheader(&h, out);
        break;
      }
      case ECAT7_POLARMAP: {
        Ecat7Polmapheader h{};
        if ((rc = ecat7ReadPolmapheader(fp, e.startblk, &h)) == 0) ecat7PrintPolmapheader(&h, out);
        break;
      }
      case ECAT7_3DNORM: {
        Ecat7Normheader h{};
        if ((rc = ecat7ReadNormheader(fp, e.startblk, &h)) == 0) ecat7PrintNormheader(&h, out);
        break;
      }
      case ECAT7_2DNORM: {
        Ecat7_2DNormheader h{};
        if ((rc = ecat7Read2DNormheader(fp, e.startblk, &h)) == 0) ecat7Print2DNormheader(&h, out);
        break;
      }
      default:
        // rc is still 0 here, so the "not readable" line does not follow this one.
        std::fprintf(out, "(no subheader listing for this file type)\n");
    }
    if (rc != 0) std::fprintf(out, "(subheader not readable)\n");
  }
}

// Works as printEcat7Subheaders does but writes to stdout, because the ECAT 6.3 print functions
// used here take no stream; the caller captures that output.
void printEcat63Subheaders(std::FILE* fp, const Ecat63Mainheader& mh, const Ecat63Matlist& ml) {
  for (int i = 0; i < ml.matrix_nr; ++i) {
    const Ecat63Matentry& e = ml.entries[i];
    Ecat63Matval v{};
    mat_numdoc(e.matnum, &v);
    std::printf("\nMatrix %d (frame %d, plane %d, gate %d, data %d, bed %d):\n", e.matnum, v.frame,
                v.plane, v.gate, v.data, v.bed);
    int rc = 0;
    switch (mh.file_type) {
      case ECAT63_RAW_DATA: {
        Ecat63Scanheader h{};
        if ((rc = ecat63ReadScanheader(fp, e.startblk, &h)) == 0) ecat63PrintScanheader(&h);
        break;
      }
      case ECAT63_IMAGE_DATA: {
        Ecat63Imageheader h{};
        if ((rc = ecat63ReadImageheader(fp, e.startblk, &h)) == 0) ecat63PrintImageheader(&h);
        break;
      }
      case ECAT63_ATTN_DATA: {
        Ecat63Attnheader h{};
        if ((rc = ecat63ReadAttnheader(fp, e.startblk, &h)) == 0) ecat63PrintAttnheader(&h);
        break;
      }
      case ECAT63_NORM_DATA: {
        Ecat63Normheader h{};
        if ((rc = ecat63ReadNormheader(fp, e.startblk, &h)) == 0) ecat63PrintNormheader(&h);
        break;
      }
      default:
        std::printf("(no subheader listing for this file type)\n");
    }
    if (rc != 0) std::printf("(subheader not readable)\n");
  }
}

// Clearing comes before the mark, so that the rest of a longer name does not remain behind it. The
// mark is copied without its terminating zero and takes 8 bytes, which each field must have room
// for.
void hideEcat63Patient(Ecat63Mainheader& h) {
  std::memset(h.patient_id, 0, sizeof h.patient_id);
  std::memset(h.patient_name, 0, sizeof h.patient_name);
  std::memcpy(h.patient_id, kHiddenMark, sizeof kHiddenMark - 1);
  std::memcpy(h.patient_name, kHiddenMark, sizeof kHiddenMark - 1);
}

void hideEcat7Patient(Ecat7Mainheader& h) {
  std::memset(h.patient_id, 0, sizeof h.patient_id);
  std::memset(h.patient_name, 0, sizeof h.patient_name);
  std::memcpy(h.patient_id, kHiddenMark, sizeof kHiddenMark - 1);
  std::memcpy(h.patient_name, kHiddenMark, sizeof kHiddenMark - 1);
  // Replaced on this copy of the header alone; the file is not changed.
  h.patient_birth_date = kHiddenBirthDate;
}

// A captured listing as nuk prints it: hidden fields named, control characters escaped.
std::string cleanListing(std::string text) {
  // Marks are replaced before shown escapes the control characters, since an escaped mark would no
  // longer match.
  for (const std::string& mark : {std::string(kHiddenMark), std::to_string(kHiddenBirthDate)})
    for (auto p = text.find(mark); p != std::string::npos; p = text.find(mark, p))
      text.replace(p, mark.size(), kHiddenText);
  return shown(text);
}

// The header listings of --headers and --matrices; "" or why they could not be made.
std::string listings(const std::string& name, FileFormat format, const InfoOptions& opt,
                     std::string& out) {
  // Asking for headers of these formats is not an error: the listing is a short note and the
  // returned reason is empty.
  if (format == FileFormat::nifti || format == FileFormat::analyze) {
    out = std::string("\n(no header listing for ") + formatName(format) + " files)\n";
    return "";
  }
  File fp(std::fopen(name.c_str(), "rb"));
  if (!fp) return std::string("cannot open file: ") + std::strerror(errno);
  std::string raw;
  if (format == FileFormat::ecat7) {
    Ecat7Mainheader h{};
    if (ecat7ReadMainheader(fp.get(), &h) != 0) return "cannot read the ECAT 7 main header";
    // Must come before the first listing is captured, because the print functions take the patient
    // fields from h.
    if (!opt.patient) hideEcat7Patient(h);
    if (opt.headers)
      raw +=
          "\nMain header:\n" + captureListing([&](std::FILE* o) { ecat7PrintMainheader(&h, o); });
    Ecat7Matlist ml;
    ecat7InitMatlist(&ml);
    if (ecat7ReadMatlist(fp.get(), &ml) != 0) {
      // The list has no owner that frees it on leaving the scope, so both the failure path and the
      // normal end empty it.
      ecat7EmptyMatlist(&ml);
      return "cannot read the matrix list";
    }
    // The true goes with callbacks that ignore the stream they are given and print to stdout, as
    // the matrix list printer does.
    if (opt.matrices)
      raw += "\nMatrix list:\n" + captureListing([&](std::FILE*) { ecat7PrintMatlist(&ml); }, true);
    // Reads the subheaders through the same open file, so fp has to stay open until the captures
    // are done.
    if (opt.headers)
      raw += captureListing([&](std::FILE* o) { printEcat7Subheaders(fp.get(), h, ml, o); });
    ecat7EmptyMatlist(&ml);
  } else {
    Ecat63Mainheader h{};
    if (ecat63ReadMainheader(fp.get(), &h) != 0) return "cannot read the ECAT 6.3 main header";
    if (!opt.patient) hideEcat63Patient(h);
    if (opt.headers)
      raw +=
          "\nMain header:\n" + captureListing([&](std::FILE*) { ecat63PrintMainheader(&h); }, true);
    Ecat63Matlist ml;
    ecat63InitMatlist(&ml);
    if (ecat63ReadMatlist(fp.get(), &ml) != 0) {
      ecat63EmptyMatlist(&ml);
      return "cannot read the matrix list";
    }
    if (opt.matrices)
      raw +=
          "\nMatrix list:\n" + captureListing([&](std::FILE*) { ecat63PrintMatlist(&ml); }, true);
    if (opt.headers)
      raw += captureListing([&](std::FILE*) { printEcat63Subheaders(fp.get(), h, ml); }, true);
    ecat63EmptyMatlist(&ml);
  }
  // out is set once the raw text is complete, so a failure above leaves the caller's string
  // untouched.
  out = cleanListing(raw);
  return "";
}

// Describes one file as text; returns "" or the reason it could not be described.
std::string describe(const std::string& name, const InfoOptions& opt) {
  const Summary s = summarize(name);
  // Stops when there is nothing to show. If a format text was set, the summary is printed first
  // and the reason is returned at the end.
  if (s.format == FileFormat::none || s.formatText.empty()) return s.why;
  printSummary(name, s, opt);
  if (!s.warnings.empty()) {
    // stdout may be buffered and stderr is not, so without the flush a warning could appear ahead
    // of the summary it belongs to.
    flushStdout();
    for (const auto& w : s.warnings)
      std::fprintf(stderr, "nuk: warning: %s: %s\n", shown(name).c_str(), shown(w).c_str());
  }
  if (opt.headers || opt.matrices) {
    std::string text;
    if (const auto why = listings(name, s.format, opt, text); !why.empty()) return why;
    std::fputs(text.c_str(), stdout);
  }
  return s.why;
}

}  // namespace

int runInfo(const std::vector<std::string>& files, const InfoOptions& opt) {
  int status = 0;
  // Called for reasons and exceptions alike. The status stays 1 once set, even if later files
  // succeed.
  auto report = [&](const std::string& f, const std::string& why) {
    flushStdout();
    std::fprintf(stderr, "nuk: %s: %s\n", shown(f).c_str(), shown(why).c_str());
    status = 1;
  };
  if (opt.json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const auto& f : files) {
      // Caught per file, so an exception costs that file its description while the remaining files
      // are still handled.
      try {
        const Summary s = summarize(f);
        all.push_back(summaryJson(f, s, opt));
        if (!s.why.empty()) report(f, s.why);
      } catch (const std::exception& e) {
        all.push_back({{"file", toUtf8(f)}, {"error", e.what()}});
        report(f, e.what());
      }
    }
    // The array is printed once at the end, so it remains a single valid document; error messages
    // reach stderr before it. The replace handler substitutes invalid UTF-8 from header texts,
    // where the default would throw.
    std::fputs((all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n").c_str(),
               stdout);
    return status;
  }
  bool first = true;
  for (const auto& f : files) {
    if (!first) std::printf("\n");
    first = false;
    try {
      if (const std::string why = describe(f, opt); !why.empty()) report(f, why);
    } catch (const std::exception& e) {
      report(f, e.what());
    }
    // Sends out this file's text before the next file starts, which keeps it ahead of later
    // messages on stderr.
    flushStdout();
  }
  return status;
}

}  // namespace nukcmd
