// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat63p.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "nuk/text.hpp"

namespace {

constexpr std::array<const char*, 10> kDatatypeNames = {"Unknown", "BYTE_TYPE", "VAX_I2", "VAX_I4",
                                                        "VAX_R4",  "IEEE_R4",   "SUN_I2", "SUN_I4",
                                                        "Unknown", "Unknown"};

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
  return index < N ? table[index] : table[0];
}

const char* fileTypeName(short fileType) noexcept {
  switch (fileType) {
    case 1:
      return "sinogram";
    case 2:
      return "image";
    case 3:
      return "attenuation";
    case 4:
      return "normalization";
    default:
      return "unknown";
  }
}

// Precision for "%.*s" that keeps a print inside a fixed-width field without a NUL.
template <std::size_t N>
int textWidth(const char (&field)[N]) noexcept {
  return static_cast<int>(nuk::fieldLength(field, N));
}

void printMainheader(const Ecat63Mainheader& h) {
  if (ECAT63_TEST) std::puts("Main header listing for ECAT 6.3 format:");
  std::printf("original_file_name = '%.*s'\n", textWidth(h.original_file_name),
              h.original_file_name);
  std::printf("data_type = %d (%s)  system_type=%d\n", h.data_type, ecat63Datatype(h.data_type),
              h.system_type);
  std::printf("file_type = %d (%s)\n", h.file_type, fileTypeName(h.file_type));
  std::printf("sw_version = %d\n", h.sw_version);
  std::printf("scan start = %02d.%02d.%04d %02d:%02d:%02d\n", h.scan_start_day, h.scan_start_month,
              h.scan_start_year, h.scan_start_hour, h.scan_start_minute, h.scan_start_second);
  std::printf("isotope_code = '%.*s'  isotope_halflife = %g\n", textWidth(h.isotope_code),
              h.isotope_code, static_cast<double>(h.isotope_halflife));
  std::printf("radiopharmaceutical = '%.*s'\n", textWidth(h.radiopharmaceutical),
              h.radiopharmaceutical);
  std::printf("gantry_tilt = %g  gantry_rotation = %g  bed_elevation = %g\n",
              static_cast<double>(h.gantry_tilt), static_cast<double>(h.gantry_rotation),
              static_cast<double>(h.bed_elevation));
  std::printf("axial_fov = %g  transaxial_fov = %g\n", static_cast<double>(h.axial_fov),
              static_cast<double>(h.transaxial_fov));
  std::printf("calibration_factor = %g  calibration_units = %d (%s)\n",
              static_cast<double>(h.calibration_factor), h.calibration_units,
              ecat63Unit(h.calibration_units));
  // patient_id holds 16 characters; a wider precision would run on into patient_name.
  std::printf("study_name = '%.*s'  patient_id = '%.*s'\n", textWidth(h.study_name), h.study_name,
              textWidth(h.patient_id), h.patient_id);
  std::printf("patient_name = '%.*s'\n", textWidth(h.patient_name), h.patient_name);
  std::printf("sex=%c  age=%.*s  height=%.*s  weigth=%.*s  dexterity=%c\n", h.patient_sex,
              textWidth(h.patient_age), h.patient_age, textWidth(h.patient_height),
              h.patient_height, textWidth(h.patient_weight), h.patient_weight, h.patient_dexterity);
  std::printf("physician_name = %.*s  operator_name = %.*s\n", textWidth(h.physician_name),
              h.physician_name, textWidth(h.operator_name), h.operator_name);
  std::printf("study_description = %.*s\n", textWidth(h.study_description), h.study_description);
  std::printf("%d planes  %d frames  %d gates  %d bed_pos\n", h.num_planes, h.num_frames,
              h.num_gates, h.num_bed_pos);
  std::printf("init_bed_position = %g\n", static_cast<double>(h.init_bed_position));
  std::printf("plane_separation = %g\n", static_cast<double>(h.plane_separation));
  std::printf("user_process_code = %.*s\n", textWidth(h.user_process_code), h.user_process_code);
}

void printImageheader(const Ecat63Imageheader& h) {
  if (ECAT63_TEST) std::puts("Image subheader listing for ECAT 6.3 format:");
  std::printf("data_type = %d (%s) dimension = %dx%d\n", h.data_type, ecat63Datatype(h.data_type),
              h.dimension_1, h.dimension_2);
  std::printf("x_origin = %g  y_origin = %g  recon_scale = %g\n", static_cast<double>(h.x_origin),
              static_cast<double>(h.y_origin), static_cast<double>(h.recon_scale));
  std::printf("quant_scale = %g  image_min = %d  image_max = %d\n",
              static_cast<double>(h.quant_scale), h.image_min, h.image_max);
  std::printf("slice_width = %g  pixel_size = %g\n", static_cast<double>(h.slice_width),
              static_cast<double>(h.pixel_size));
  // Times are held in milliseconds and shown as whole seconds, truncated toward zero.
  std::printf("frame_start_time = %d  frame_duration = %d sec\n", h.frame_start_time / 1000,
              h.frame_duration / 1000);
  std::printf("reconstruction start = %02d.%02d.%04d %02d:%02d:%02d\n", h.recon_start_day,
              h.recon_start_month, h.recon_start_year, h.recon_start_hour, h.recon_start_minute,
              h.recon_start_second);
  std::printf("filter_code = %d  image_rotation = %g  intrinsic_tilt = %g\n", h.filter_code,
              static_cast<double>(h.image_rotation), static_cast<double>(h.intrinsic_tilt));
  std::printf("filter_params:");
  for (float p : h.filter_params) std::printf(" %g", static_cast<double>(p));
  std::printf("\n");
  std::printf("plane_eff_corr_fctr= %g  decay_corr_fctr= %g  loss_corr_fctr= %g\n",
              static_cast<double>(h.plane_eff_corr_fctr), static_cast<double>(h.decay_corr_fctr),
              static_cast<double>(h.loss_corr_fctr));
  std::printf("quant_units = %d (%s)\n", h.quant_units, ecat63Unit(h.quant_units));
  std::printf("ecat_calibration_fctr = %g  well_counter_cal_fctr = %g\n",
              static_cast<double>(h.ecat_calibration_fctr),
              static_cast<double>(h.well_counter_cal_fctr));
  std::printf("annotation = '%.*s'\n", textWidth(h.annotation), h.annotation);
}

void printScanheader(const Ecat63Scanheader& h) {
  std::printf("data_type = %d (%s)  dimension = %dx%d\n", h.data_type, ecat63Datatype(h.data_type),
              h.dimension_1, h.dimension_2);
  std::printf("sample_distance = %g cm\n", static_cast<double>(h.sample_distance));
  std::printf("isotope_halflife = %g sec\n", static_cast<double>(h.isotope_halflife));
  std::printf("gate_duration = %d  r_wave_offset = %d\n", h.gate_duration, h.r_wave_offset);
  std::printf("scale_factor = %g  min = %d  max = %d\n", static_cast<double>(h.scale_factor),
              h.scan_min, h.scan_max);
  std::printf("prompts = %d  delayed = %d  multiples = %d  net trues = %d\n", h.prompts, h.delayed,
              h.multiples, h.net_trues);
  std::puts("cor_singles[]:  (Total singles with loss correction factoring)");
  for (float s : h.cor_singles) std::printf(" %8.0f", static_cast<double>(s));
  std::printf("\n");
  std::puts("uncor_singles[]:  (Total singles without loss correction factoring)");
  for (float s : h.uncor_singles) std::printf(" %8.0f", static_cast<double>(s));
  std::printf("\n");
  std::printf("tot_avg_cor=%g  tot_avg_uncor=%g\n", static_cast<double>(h.tot_avg_cor),
              static_cast<double>(h.tot_avg_uncor));
  std::printf("total_coin_rate=%d  (measured coincidence rate from IPCP)\n", h.total_coin_rate);
  std::printf("frame_start_time = %d  frame_duration = %d sec\n", h.frame_start_time / 1000,
              h.frame_duration / 1000);
  std::printf("loss_correction_fctr = %g\n", static_cast<double>(h.loss_correction_fctr));
}

void printAttnheader(const Ecat63Attnheader& h) {
  std::printf("data_type = %d (%s)  dimension = %dx%d  attenuation_type = %d\n", h.data_type,
              ecat63Datatype(h.data_type), h.dimension_1, h.dimension_2, h.attenuation_type);
  std::printf("scale_factor = %g\n", static_cast<double>(h.scale_factor));
  std::printf("x_origin = %g  y_origin = %g  x_radius = %g  y_radius = %g\n",
              static_cast<double>(h.x_origin), static_cast<double>(h.y_origin),
              static_cast<double>(h.x_radius), static_cast<double>(h.y_radius));
  std::printf("tilt_angle = %g  attenuation_coeff = %g  sample_distance = %g\n",
              static_cast<double>(h.tilt_angle), static_cast<double>(h.attenuation_coeff),
              static_cast<double>(h.sample_distance));
}

void printNormheader(const Ecat63Normheader& h) {
  std::printf("data_type = %d (%s)  dimension = %dx%d\n", h.data_type, ecat63Datatype(h.data_type),
              h.dimension_1, h.dimension_2);
  std::printf("scale_factor = %g\n", static_cast<double>(h.scale_factor));
  std::printf("norm time = %02d.%02d.%04d %02d:%02d:%02d\n", h.norm_day, h.norm_month, h.norm_year,
              h.norm_hour, h.norm_minute, h.norm_second);
}

}  // namespace

extern "C" void ecat63PrintMainheader(const Ecat63Mainheader* h) {
  if (h != nullptr) printMainheader(*h);
}

extern "C" void ecat63PrintImageheader(const Ecat63Imageheader* h) {
  if (h != nullptr) printImageheader(*h);
}

extern "C" void ecat63PrintScanheader(const Ecat63Scanheader* h) {
  if (h != nullptr) printScanheader(*h);
}

extern "C" void ecat63PrintAttnheader(const Ecat63Attnheader* h) {
  if (h != nullptr) printAttnheader(*h);
}

extern "C" void ecat63PrintNormheader(const Ecat63Normheader* h) {
  if (h != nullptr) printNormheader(*h);
}

extern "C" const char* ecat63Datatype(short dtype) { return nameOf(kDatatypeNames, dtype); }

extern "C" const char* ecat63Unit(short dunit) { return nameOf(kUnitNames, dunit); }

extern "C" void float2parts(float* f) {
  if (f == nullptr) return;
  const auto bits = std::bit_cast<std::uint32_t>(*f);
  std::printf("%e = %c (%u/8388608 + 1)*2^(%u-127)\n", static_cast<double>(*f),
              (bits & 0x80000000U) != 0 ? '-' : '+', static_cast<unsigned>(bits & 0x7FFFFFU),
              static_cast<unsigned>((bits >> 23) & 0xFFU));
}
