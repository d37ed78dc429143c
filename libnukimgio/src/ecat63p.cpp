// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat63p.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ecat63_print.hpp"
#include "ecat_types.hpp"
#include "nuk/text.hpp"

namespace {

// Turns ECAT 6.3 headers into readable text, one print overload for each kind of header, and turns
// numeric codes into names. The C functions at the end check the pointer and pass the record to
// the overload chosen by its type, with stdout as the target; C++ callers can name another stream.
// The listings take data type and unit names from the same C lookup functions that outside callers
// use, so both show the same words. Nothing here changes a header, and the state consulted is
// ECAT63_TEST, which adds a title line to the main and image listings.
constexpr std::array<const char*, 18> kUnitNames = {"Unknown",
                                                    "Unknown",
                                                    "ECAT counts",
                                                    "uCi/ml",
                                                    "LMRGlu",
                                                    "LMRUGlu umol/min/100g",
                                                    "LMRUGlu mg/min/100g",
                                                    "nCi/mL",
                                                    "Well counts",
                                                    "Becquerels",
                                                    "kBq/mL",
                                                    "1/min",
                                                    "mL/min/100g",
                                                    "sec*kBq/mL",
                                                    "sec*nCi/mL",
                                                    "1/sec",
                                                    "Unitless",
                                                    "Unknown"};

// Codes are taken as unsigned 16-bit numbers, so a negative code lands far past the table
// and gets entry 0 like any other code out of range.
template <std::size_t N>
const char* nameOf(const std::array<const char*, N>& table, short code) noexcept {
  const auto index = static_cast<std::uint16_t>(code);
  // N comes from the table itself, so an added entry widens the valid range without a change here.
  // With the 18 unit names, code 10 gives "kBq/mL" and code 18 falls back to entry 0, "Unknown".
  // An array size raised without a matching string would leave a null pointer at the end, which
  // the "%s" prints cannot take.
  return index < N ? table[index] : table[0];
}

// Looks the code up in the library's shared file type table, not in a table of this file; both the
// main header listing and ecat63Filetype go through here.
const char* fileTypeName(short fileType) noexcept { return nuk::ecat63::fileType(fileType).name; }

// Precision for "%.*s" that keeps a print inside a fixed-width field without a NUL.
template <std::size_t N>
int textWidth(const char (&field)[N]) noexcept {
  // The "*" in a printf format takes an int, so the length is narrowed from its own type here. N
  // is deduced from the array, which is why a field has to be passed as an array and not as a
  // pointer that has lost its size.
  return static_cast<int>(nuk::fieldLength(field, N));
}

// A line and its newline, as puts writes one to stdout.
void putLine(std::FILE* out, const char* text) noexcept {
  // The text is written as it stands and not read as a format, so a percent sign in it would be
  // harmless. fputs adds no newline of its own, hence the second call.
  std::fputs(text, out);
  std::fputc('\n', out);
}

}  // namespace

namespace nuk::ecat63 {

// Each "%.*s" takes two arguments, first the width and then the field; an edit that separates or
// reorders the pair would shift every argument after it.
void print(std::FILE* out, const Ecat63Mainheader& h) noexcept {
  // The title appears only when ECAT63_TEST is non-zero. The image listing does the same, while
  // the scan, attenuation and normalization listings have no title at any level.
  if (ECAT63_TEST) putLine(out, "Main header listing for ECAT 6.3 format:");
  std::fprintf(out, "original_file_name = '%.*s'\n", textWidth(h.original_file_name),
               h.original_file_name);
  std::fprintf(out, "data_type = %d (%s)  system_type=%d\n", h.data_type,
               ecat63Datatype(h.data_type), h.system_type);
  std::fprintf(out, "file_type = %d (%s)\n", h.file_type, fileTypeName(h.file_type));
  std::fprintf(out, "sw_version = %d\n", h.sw_version);
  // Day, month, year, then the time. The widths are minimums with zero padding, and no range is
  // checked: a date of zeros prints as 00.00.0000 00:00:00.
  std::fprintf(out, "scan start = %02d.%02d.%04d %02d:%02d:%02d\n", h.scan_start_day,
               h.scan_start_month, h.scan_start_year, h.scan_start_hour, h.scan_start_minute,
               h.scan_start_second);
  std::fprintf(out, "isotope_code = '%.*s'  isotope_halflife = %g\n", textWidth(h.isotope_code),
               h.isotope_code, static_cast<double>(h.isotope_halflife));
  std::fprintf(out, "radiopharmaceutical = '%.*s'\n", textWidth(h.radiopharmaceutical),
               h.radiopharmaceutical);
  std::fprintf(out, "gantry_tilt = %g  gantry_rotation = %g  bed_elevation = %g\n",
               static_cast<double>(h.gantry_tilt), static_cast<double>(h.gantry_rotation),
               static_cast<double>(h.bed_elevation));
  std::fprintf(out, "axial_fov = %g  transaxial_fov = %g\n", static_cast<double>(h.axial_fov),
               static_cast<double>(h.transaxial_fov));
  // The number stands beside its name because several codes share the name "Unknown" (0, 1, 17 and
  // whatever lies outside the table), and only the number tells them apart.
  std::fprintf(out, "calibration_factor = %g  calibration_units = %d (%s)\n",
               static_cast<double>(h.calibration_factor), h.calibration_units,
               ecat63Unit(h.calibration_units));
  // patient_id holds 16 characters; a wider precision would run on into patient_name.
  std::fprintf(out, "study_name = '%.*s'  patient_id = '%.*s'\n", textWidth(h.study_name),
               h.study_name, textWidth(h.patient_id), h.patient_id);
  std::fprintf(out, "patient_name = '%.*s'\n", textWidth(h.patient_name), h.patient_name);
  // Sex and dexterity are single characters and need no width; age, height and weight are text
  // fields, not numbers, and are printed as the characters they hold.
  std::fprintf(out, "sex=%c  age=%.*s  height=%.*s  weigth=%.*s  dexterity=%c\n", h.patient_sex,
               textWidth(h.patient_age), h.patient_age, textWidth(h.patient_height),
               h.patient_height, textWidth(h.patient_weight), h.patient_weight,
               h.patient_dexterity);
  std::fprintf(out, "physician_name = %.*s  operator_name = %.*s\n", textWidth(h.physician_name),
               h.physician_name, textWidth(h.operator_name), h.operator_name);
  std::fprintf(out, "study_description = %.*s\n", textWidth(h.study_description),
               h.study_description);
  std::fprintf(out, "%d planes  %d frames  %d gates  %d bed_pos\n", h.num_planes, h.num_frames,
               h.num_gates, h.num_bed_pos);
  std::fprintf(out, "init_bed_position = %g\n", static_cast<double>(h.init_bed_position));
  std::fprintf(out, "plane_separation = %g\n", static_cast<double>(h.plane_separation));
  std::fprintf(out, "user_process_code = %.*s\n", textWidth(h.user_process_code),
               h.user_process_code);
}

// Shows the record as it is in memory, which may differ from the file: ecat63ReadImageMatrix
// multiplies a positive calibration factor into quant_scale, so a listing made after that call
// shows the product.
void print(std::FILE* out, const Ecat63Imageheader& h) noexcept {
  if (ECAT63_TEST) putLine(out, "Image subheader listing for ECAT 6.3 format:");
  std::fprintf(out, "data_type = %d (%s) dimension = %dx%d\n", h.data_type,
               ecat63Datatype(h.data_type), h.dimension_1, h.dimension_2);
  std::fprintf(out, "x_origin = %g  y_origin = %g  recon_scale = %g\n",
               static_cast<double>(h.x_origin), static_cast<double>(h.y_origin),
               static_cast<double>(h.recon_scale));
  // image_min and image_max are in units of the stored integers, so they have to be multiplied by
  // the scale to compare with pixel values: with quant_scale 0.5, an image_max of 200 stands for
  // 100.
  std::fprintf(out, "quant_scale = %g  image_min = %d  image_max = %d\n",
               static_cast<double>(h.quant_scale), h.image_min, h.image_max);
  std::fprintf(out, "slice_width = %g  pixel_size = %g\n", static_cast<double>(h.slice_width),
               static_cast<double>(h.pixel_size));
  // Times are held in milliseconds and shown as whole seconds, truncated toward zero.
  std::fprintf(out, "frame_start_time = %d  frame_duration = %d sec\n", h.frame_start_time / 1000,
               h.frame_duration / 1000);
  std::fprintf(out, "reconstruction start = %02d.%02d.%04d %02d:%02d:%02d\n", h.recon_start_day,
               h.recon_start_month, h.recon_start_year, h.recon_start_hour, h.recon_start_minute,
               h.recon_start_second);
  std::fprintf(out, "filter_code = %d  image_rotation = %g  intrinsic_tilt = %g\n", h.filter_code,
               static_cast<double>(h.image_rotation), static_cast<double>(h.intrinsic_tilt));
  std::fprintf(out, "filter_params:");
  // The loop takes its length from the array in the record, so it follows a change of the struct.
  // Each value brings its own leading space, and the newline comes after the last one.
  for (float p : h.filter_params) std::fprintf(out, " %g", static_cast<double>(p));
  std::fprintf(out, "\n");
  std::fprintf(out, "plane_eff_corr_fctr= %g  decay_corr_fctr= %g  loss_corr_fctr= %g\n",
               static_cast<double>(h.plane_eff_corr_fctr), static_cast<double>(h.decay_corr_fctr),
               static_cast<double>(h.loss_corr_fctr));
  // Uses the same unit table as calibration_units in the main header, so code 7 reads "nCi/mL" in
  // both listings.
  std::fprintf(out, "quant_units = %d (%s)\n", h.quant_units, ecat63Unit(h.quant_units));
  std::fprintf(out, "ecat_calibration_fctr = %g  well_counter_cal_fctr = %g\n",
               static_cast<double>(h.ecat_calibration_fctr),
               static_cast<double>(h.well_counter_cal_fctr));
  std::fprintf(out, "annotation = '%.*s'\n", textWidth(h.annotation), h.annotation);
}

// Lists the counts and rates of a scan. The two arrays of singles each get a heading line and then
// one line of values, however many the record holds.
void print(std::FILE* out, const Ecat63Scanheader& h) noexcept {
  std::fprintf(out, "data_type = %d (%s)  dimension = %dx%d\n", h.data_type,
               ecat63Datatype(h.data_type), h.dimension_1, h.dimension_2);
  std::fprintf(out, "sample_distance = %g cm\n", static_cast<double>(h.sample_distance));
  std::fprintf(out, "isotope_halflife = %g sec\n", static_cast<double>(h.isotope_halflife));
  // Both values are printed as held, without the division by 1000 that the frame times below get.
  std::fprintf(out, "gate_duration = %d  r_wave_offset = %d\n", h.gate_duration, h.r_wave_offset);
  std::fprintf(out, "scale_factor = %g  min = %d  max = %d\n", static_cast<double>(h.scale_factor),
               h.scan_min, h.scan_max);
  std::fprintf(out, "prompts = %d  delayed = %d  multiples = %d  net trues = %d\n", h.prompts,
               h.delayed, h.multiples, h.net_trues);
  putLine(out, "cor_singles[]:  (Total singles with loss correction factoring)");
  // Singles are rounded to whole counts and right-aligned in eight columns after a space, so
  // 1234.6 shows as 1235 with padding before it. A longer number widens its column and is not cut.
  for (float s : h.cor_singles) std::fprintf(out, " %8.0f", static_cast<double>(s));
  std::fprintf(out, "\n");
  putLine(out, "uncor_singles[]:  (Total singles without loss correction factoring)");
  for (float s : h.uncor_singles) std::fprintf(out, " %8.0f", static_cast<double>(s));
  std::fprintf(out, "\n");
  std::fprintf(out, "tot_avg_cor=%g  tot_avg_uncor=%g\n", static_cast<double>(h.tot_avg_cor),
               static_cast<double>(h.tot_avg_uncor));
  std::fprintf(out, "total_coin_rate=%d  (measured coincidence rate from IPCP)\n",
               h.total_coin_rate);
  // Milliseconds to whole seconds by integer division, as in the image listing: 90500 shows as 90,
  // and 999 shows as 0.
  std::fprintf(out, "frame_start_time = %d  frame_duration = %d sec\n", h.frame_start_time / 1000,
               h.frame_duration / 1000);
  std::fprintf(out, "loss_correction_fctr = %g\n", static_cast<double>(h.loss_correction_fctr));
}

// Attenuation records carry the geometry of the fitted outline (origin, radii, tilt) beside the
// scale, and no times, so there is no date or duration line.
void print(std::FILE* out, const Ecat63Attnheader& h) noexcept {
  std::fprintf(out, "data_type = %d (%s)  dimension = %dx%d  attenuation_type = %d\n", h.data_type,
               ecat63Datatype(h.data_type), h.dimension_1, h.dimension_2, h.attenuation_type);
  std::fprintf(out, "scale_factor = %g\n", static_cast<double>(h.scale_factor));
  std::fprintf(out, "x_origin = %g  y_origin = %g  x_radius = %g  y_radius = %g\n",
               static_cast<double>(h.x_origin), static_cast<double>(h.y_origin),
               static_cast<double>(h.x_radius), static_cast<double>(h.y_radius));
  std::fprintf(out, "tilt_angle = %g  attenuation_coeff = %g  sample_distance = %g\n",
               static_cast<double>(h.tilt_angle), static_cast<double>(h.attenuation_coeff),
               static_cast<double>(h.sample_distance));
}

void print(std::FILE* out, const Ecat63Normheader& h) noexcept {
  std::fprintf(out, "data_type = %d (%s)  dimension = %dx%d\n", h.data_type,
               ecat63Datatype(h.data_type), h.dimension_1, h.dimension_2);
  std::fprintf(out, "scale_factor = %g\n", static_cast<double>(h.scale_factor));
  // The same day, month, year order and zero padding as the scan start in the main header.
  std::fprintf(out, "norm time = %02d.%02d.%04d %02d:%02d:%02d\n", h.norm_day, h.norm_month,
               h.norm_year, h.norm_hour, h.norm_minute, h.norm_second);
}

}  // namespace nuk::ecat63

// A null pointer prints nothing and reports nothing, as in the four wrappers below. The type of *h
// selects the overload, so the wrappers differ only in their parameter.
extern "C" void ecat63PrintMainheader(const Ecat63Mainheader* h) {
  if (h != nullptr) nuk::ecat63::print(stdout, *h);
}

extern "C" void ecat63PrintImageheader(const Ecat63Imageheader* h) {
  if (h != nullptr) nuk::ecat63::print(stdout, *h);
}

extern "C" void ecat63PrintScanheader(const Ecat63Scanheader* h) {
  if (h != nullptr) nuk::ecat63::print(stdout, *h);
}

extern "C" void ecat63PrintAttnheader(const Ecat63Attnheader* h) {
  if (h != nullptr) nuk::ecat63::print(stdout, *h);
}

extern "C" void ecat63PrintNormheader(const Ecat63Normheader* h) {
  if (h != nullptr) nuk::ecat63::print(stdout, *h);
}

// The print overloads above call this as well, so a change of the returned text also changes the
// listings.
extern "C" const char* ecat63Datatype(short dtype) { return nuk::ecat63::dataType(dtype).name; }

extern "C" const char* ecat63Filetype(short file_type) { return fileTypeName(file_type); }

// The result is never null and points to a string constant of the table: it stays valid for the
// whole run, and the caller must neither free nor modify it.
extern "C" const char* ecat63Unit(short dunit) { return nameOf(kUnitNames, dunit); }

// Prints a float as sign, fraction and exponent, always to stdout and whatever ECAT63_TEST says.
// For -6.5, which is -1.625 * 2^2, the line ends in "- (5242880/8388608 + 1)*2^(129-127)". The
// formula describes normal numbers; for zero, infinities and NaN the line shows the raw bit
// fields.
extern "C" void float2parts(float* f) {
  if (f == nullptr) return;
  // Takes the bit pattern unchanged; a numeric cast would convert the value, and a pointer cast
  // would break the aliasing rules.
  const auto bits = std::bit_cast<std::uint32_t>(*f);
  // The low 23 bits are the fraction, counted in steps of 1/8388608 (2^23). The shift brings the
  // exponent down, and the mask 0xFF then drops the sign bit that came along with it.
  std::printf("%e = %c (%u/8388608 + 1)*2^(%u-127)\n", static_cast<double>(*f),
              (bits & 0x80000000U) != 0 ? '-' : '+', static_cast<unsigned>(bits & 0x7FFFFFU),
              static_cast<unsigned>((bits >> 23) & 0xFFU));
}
