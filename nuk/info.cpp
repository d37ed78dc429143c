// SPDX-License-Identifier: LGPL-2.1-or-later
// nuk info. The format comes from the contents (as imgRead decides it): "MATRIX7" at the
// start of block 1 is ECAT 7, a main header that ecat63ReadMainheader accepts is ECAT 6.3.
// The main header gives what the file is; imgRead gives the study as the converter sees it
// (dimensions, frames, units after calibration, decay correction).
#include "info.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "fileformat.hpp"
#include "libnukimgio/ecat63ml.h"
#include "libnukimgio/ecat63p.h"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat7ml.h"
#include "libnukimgio/ecat7p.h"
#include "libnukimgio/ecat7r.h"
#include "libnukimgio/halflife.h"
#include "libnukimgio/imgfile.h"

namespace nukcmd {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string text(const char* s, std::size_t width) {
  std::string t(s, strnlen(s, width));
  while (!t.empty() && (t.back() == ' ')) t.pop_back();
  return t;
}

[[maybe_unused]] std::string localTime(std::time_t t) {
  std::tm tm{};
  char buf[64];
  if (t == 0 || localtime_r(&t, &tm) == nullptr ||
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0)
    return "not known";
  return buf;
}

// "1-63" or "1, 3, 5-9": consecutive plane numbers as ranges.
std::string planeList(const IMG& img) {
  std::string out;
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

void hideEcat63Patient(Ecat63Mainheader& h) {
  std::memset(h.patient_id, 0, sizeof h.patient_id);
  std::memset(h.patient_name, 0, sizeof h.patient_name);
}

void hideEcat7Patient(Ecat7Mainheader& h) {
  std::memset(h.patient_id, 0, sizeof h.patient_id);
  std::memset(h.patient_name, 0, sizeof h.patient_name);
  h.patient_birth_date = 0;
}

// numbers: the file's frame numbers by position, shown beside the positions where they
// differ from them.
void printStudy(const IMG& img, FileFormat format, const std::vector<int>& numbers) {
  std::printf("Dimensions (x, y, z, frames): %d %d %d %d\n", img.dimX, img.dimY, img.dimZ,
              img.dimT);
  std::printf("Voxel size (x, y, z): %g %g %g mm\n", double(img.sizeX), double(img.sizeY),
              double(img.sizeZ));
  std::printf("Planes: %s\n", planeList(img).c_str());
  const short dt = short(img.savedDataType);
  std::printf("Data type: %d (%s)\n", img.savedDataType,
              format == FileFormat::ecat7 ? ecat7datatype(dt) : ecat63Datatype(dt));
  std::printf("Units: %s\n", imgUnitName(img.unit));
  const char* iso = imgIsotopeName(const_cast<IMG*>(&img));
  if (img.isotopeHalflife > 0.0f)
    std::printf("Isotope: %s (half-life %g s)\n", iso, double(img.isotopeHalflife));
  else
    std::printf("Isotope: not known\n");
  std::printf("Radiopharmaceutical: %s\n",
              text(img.radiopharmaceutical, sizeof img.radiopharmaceutical).c_str());
  std::printf("Decay correction: %s\n", img.decayCorrected == 1 ? "applied" : "not applied");
  std::printf("Frames: %d\n", img.dimT);
  bool renumbered = false;
  for (std::size_t t = 0; t < numbers.size(); ++t)
    renumbered = renumbered || numbers[t] != int(t) + 1;
  std::printf("  frame     start (s)  duration (s)  decay factor%s\n",
              renumbered ? "  in the file" : "");
  for (int t = 0; t < img.dimT; ++t) {
    std::printf("  %5d  %12g  %12g  %12g", t + 1, double(img.frameStart[t]),
                double(img.frameEnd[t] - img.frameStart[t]), double(img.decayCorrFactor[t]));
    if (renumbered && std::size_t(t) < numbers.size())
      std::printf("  %11d", numbers[std::size_t(t)]);
    std::printf("\n");
  }
}

// Subheader listings of every matrix, by the file type's kind of subheader.
void printEcat7Subheaders(std::FILE* fp, const Ecat7Mainheader& mh, const Ecat7Matlist& ml) {
  for (int i = 0; i < ml.matrix_nr; ++i) {
    const Ecat7Matentry& e = ml.entries[i];
    Ecat7Matval v{};
    ecat7_mat_numdoc(e.matnum, &v);
    std::printf("\nMatrix %d (frame %d, plane %d, gate %d, data %d, bed %d):\n", e.matnum, v.frame,
                v.plane, v.gate, v.data, v.bed);
    int rc = 0;
    switch (mh.file_type) {
      case ECAT7_IMAGE16:
      case ECAT7_VOLUME8:
      case ECAT7_VOLUME16:
      case ECAT7_IMAGE8: {
        Ecat7Imageheader h{};
        if ((rc = ecat7ReadImageheader(fp, e.startblk, &h)) == 0) ecat7PrintImageheader(&h, stdout);
        break;
      }
      case ECAT7_3DSCAN:
      case ECAT7_3DSCAN8:
      case ECAT7_3DSCANFIT: {
        Ecat7Scanheader h{};
        if ((rc = ecat7ReadScanheader(fp, e.startblk, &h)) == 0) ecat7PrintScanheader(&h, stdout);
        break;
      }
      case ECAT7_2DSCAN: {
        Ecat7_2DScanheader h{};
        if ((rc = ecat7Read2DScanheader(fp, e.startblk, &h)) == 0)
          ecat7Print2DScanheader(&h, stdout);
        break;
      }
      case ECAT7_ATTEN: {
        Ecat7Attenheader h{};
        if ((rc = ecat7ReadAttenheader(fp, e.startblk, &h)) == 0) ecat7PrintAttenheader(&h, stdout);
        break;
      }
      case ECAT7_POLARMAP: {
        Ecat7Polmapheader h{};
        if ((rc = ecat7ReadPolmapheader(fp, e.startblk, &h)) == 0)
          ecat7PrintPolmapheader(&h, stdout);
        break;
      }
      case ECAT7_3DNORM: {
        Ecat7Normheader h{};
        if ((rc = ecat7ReadNormheader(fp, e.startblk, &h)) == 0) ecat7PrintNormheader(&h, stdout);
        break;
      }
      case ECAT7_2DNORM: {
        Ecat7_2DNormheader h{};
        if ((rc = ecat7Read2DNormheader(fp, e.startblk, &h)) == 0)
          ecat7Print2DNormheader(&h, stdout);
        break;
      }
      default:
        std::printf("(no subheader listing for this file type)\n");
    }
    if (rc != 0) std::printf("(subheader not readable)\n");
  }
}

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

// The reason imgRead gives for the file: the words nuk convert uses too.
std::string readReason(const std::string& name) {
  IMG img;
  imgInit(&img);
  imgRead(name.c_str(), &img);
  std::string why = readFailure(img);
  imgEmpty(&img);
  return why;
}

// Returns "" or the reason the file could not be described.
std::string describe(const std::string& name, const InfoOptions& opt) {
  std::string why;
  const FileFormat format = detectFormat(name, why);
  if (format == FileFormat::none) return why;
  File fp(std::fopen(name.c_str(), "rb"));
  if (!fp) return std::string("cannot open file: ") + std::strerror(errno);

  std::printf("File: %s\n", name.c_str());
  if (format == FileFormat::ecat7) {
    Ecat7Mainheader h{};
    if (ecat7ReadMainheader(fp.get(), &h) != 0) return readReason(name);
    std::printf("Format: ECAT 7 (%s)\n", text(h.magic_number, sizeof h.magic_number).c_str());
    std::printf("File type: %d (%s)\n", h.file_type, ecat7filetype(h.file_type));
    std::printf("Software version: %d\n", h.sw_version);
    std::printf("Scanner: system type %d\n", h.system_type);
    std::printf("Study code: %s\n", text(h.study_type, sizeof h.study_type).c_str());
    std::printf("Scan start: %s\n", localTime(h.scan_start_time).c_str());
    if (opt.patient) {
      std::printf("Patient name: %s\n", text(h.patient_name, sizeof h.patient_name).c_str());
      std::printf("Patient ID: %s\n", text(h.patient_id, sizeof h.patient_id).c_str());
      std::tm tm{};
      const std::time_t b = h.patient_birth_date;
      char buf[32] = "not known";
      if (b != 0 && gmtime_r(&b, &tm) != nullptr) std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
      std::printf("Patient birth date: %s\n", buf);
    } else {
      hideEcat7Patient(h);
    }
    if (opt.headers) {
      std::printf("\nMain header:\n");
      ecat7PrintMainheader(&h, stdout);
    }
    if (opt.matrices || opt.headers) {
      Ecat7Matlist ml;
      ecat7InitMatlist(&ml);
      if (ecat7ReadMatlist(fp.get(), &ml) != 0) {
        ecat7EmptyMatlist(&ml);
        return "cannot read the matrix list";
      }
      if (opt.matrices) {
        std::printf("\nMatrix list:\n");
        ecat7PrintMatlist(&ml);
      }
      if (opt.headers) printEcat7Subheaders(fp.get(), h, ml);
      ecat7EmptyMatlist(&ml);
    }
  } else {
    Ecat63Mainheader h{};
    if (ecat63ReadMainheader(fp.get(), &h) != 0) return readReason(name);
    std::printf("Format: ECAT 6.3\n");
    std::printf("File type: %d (%s)\n", h.file_type, ecat63Filetype(h.file_type));
    std::printf("Software version: %d\n", h.sw_version);
    std::printf("Scanner: system type %d\n", h.system_type);
    std::printf("Study code: %s\n", text(h.study_name, sizeof h.study_name).c_str());
    std::printf("Scan start: %04d-%02d-%02d %02d:%02d:%02d\n", h.scan_start_year,
                h.scan_start_month, h.scan_start_day, h.scan_start_hour, h.scan_start_minute,
                h.scan_start_second);
    if (opt.patient) {
      std::printf("Patient name: %s\n", text(h.patient_name, sizeof h.patient_name).c_str());
      std::printf("Patient ID: %s\n", text(h.patient_id, sizeof h.patient_id).c_str());
      std::printf("Patient birth date: not in the ECAT 6.3 format\n");
    } else {
      hideEcat63Patient(h);
    }
    if (opt.headers) {
      std::printf("\nMain header:\n");
      ecat63PrintMainheader(&h);
    }
    if (opt.matrices || opt.headers) {
      Ecat63Matlist ml;
      ecat63InitMatlist(&ml);
      if (ecat63ReadMatlist(fp.get(), &ml) != 0) {
        ecat63EmptyMatlist(&ml);
        return "cannot read the matrix list";
      }
      if (opt.matrices) {
        std::printf("\nMatrix list:\n");
        ecat63PrintMatlist(&ml);
      }
      if (opt.headers) printEcat63Subheaders(fp.get(), h, ml);
      ecat63EmptyMatlist(&ml);
    }
  }
  fp.reset();
  if (opt.headers || opt.matrices) std::printf("\n");

  IMG img;
  imgInit(&img);
  const int rc = imgRead(name.c_str(), &img);
  if (rc == IMGFILE_UNSUPPORTED) {
    // Attenuation, normalization, polar map and projection files: described by their headers.
    std::printf("Image data: none that converts (%s)\n", img.statusMessage);
    imgEmpty(&img);
    return "";
  }
  if (rc != 0) {
    const std::string message = readFailure(img);
    std::printf("Image data: not readable (%s)\n", message.c_str());
    imgEmpty(&img);
    return message;
  }
  const std::string warning = imgfilemsg;
  std::vector<int> numbers(std::size_t(img.dimT));
  if (imgFrameNumbers(name.c_str(), numbers.data(), img.dimT) != img.dimT) numbers.clear();
  printStudy(img, format, numbers);
  imgEmpty(&img);
  if (!warning.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "nuk: warning: %s: %s\n", name.c_str(), warning.c_str());
  }
  return "";
}

}  // namespace

int runInfo(const std::vector<std::string>& files, const InfoOptions& opt) {
  int status = 0;
  bool first = true;
  for (const auto& f : files) {
    if (!first) std::printf("\n");
    first = false;
    const std::string why = describe(f, opt);
    std::fflush(stdout);
    if (!why.empty()) {
      std::fprintf(stderr, "nuk: %s: %s\n", f.c_str(), why.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace nukcmd
