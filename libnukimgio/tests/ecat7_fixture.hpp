// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 7 files built byte by byte for the tests. Offsets and encodings are written out here
// on their own, without the library's layout tables or byte-order code, so that a wrong
// offset or conversion in the library cannot hide behind the same mistake.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ecat_block_fixture.hpp"
#include "libnukimgio/ecat7.h"

namespace ecat7fx {

// Block numbers, padding and directory word offsets in this header are all counted in units of
// this size. A plain subheader takes one block; the 3D scan subheader takes two, 1024 bytes,
// because its uncor_singles start at byte 512 and hold 128 reals of 4 bytes.
inline constexpr std::size_t kBlock = 512;

// Writes the low bytes of v, highest first: v = 0x0102 with bytes = 2 gives 01 02. Higher bytes
// are dropped, which is what lets a negative 16-bit value pass through a uint32: -2 is 0xFFFFFFFE
// and comes out as FF FE. The count must be 1 to 4, since a larger one would shift by 32 bits or
// more, and p must have room for that many bytes.
inline void putBe(std::uint8_t* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * (bytes - 1 - i)));
}
// The mirror of putBe, lowest byte first: 0x0102 with bytes = 2 gives 02 01. The same limits on
// the count and on the room at p apply.
inline void putLe(std::uint8_t* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Header bytes (one block, or two for the 3D scan subheader); numbers big-endian.
class Blk : public ecatfx::BlockBuilder<std::endian::big, Blk> {
 public:
  using BlockBuilder::BlockBuilder;
  // Stores the bit pattern of the float, not its rounded value, so the four bytes are the
  // big-endian IEEE form. It returns the block so that it can stand in a chain with the integer
  // setters, as the subheader helpers below use it.
  Blk& f32(std::size_t off, float v) { return put(off, std::bit_cast<std::uint32_t>(v), 4); }
};

// How the test sees each field of a record: name, place in the record, place in the header
// bytes, encoding and element count (bytes for text).
enum class Enc { i16, i32, f32, text, stored };
// The two offsets are independent: recordOffset comes from the compiler's layout of the struct and
// may include padding, while fileOffset is a literal count of packed bytes. A 32-bit field at file
// byte 62, for instance, is not on a 4-byte boundary, so the struct may well hold it elsewhere.
// For arrays, fileOffset is the first element and the others follow without gaps.
struct GoldenField {
  const char* name;
  std::size_t recordOffset;
  std::size_t fileOffset;
  Enc enc;
  std::size_t count;
};

// The rows are in file order and leave no gaps: each fileOffset is the previous one plus count
// times width. For example, bed_position starts at 364 with 15 reals, 60 bytes, so
// plane_separation is at 424. The last row starts at 500 and takes 6 elements of 2 bytes, ending
// exactly at 512. An inserted or resized row must keep this sum right.
inline const GoldenField kMainGolden[] = {
    {"magic_number", offsetof(Ecat7Mainheader, magic_number), 0, Enc::text, 14},
    {"original_file_name", offsetof(Ecat7Mainheader, original_file_name), 14, Enc::text, 32},
    {"sw_version", offsetof(Ecat7Mainheader, sw_version), 46, Enc::i16, 1},
    {"system_type", offsetof(Ecat7Mainheader, system_type), 48, Enc::i16, 1},
    {"file_type", offsetof(Ecat7Mainheader, file_type), 50, Enc::i16, 1},
    {"serial_number", offsetof(Ecat7Mainheader, serial_number), 52, Enc::text, 10},
    {"scan_start_time", offsetof(Ecat7Mainheader, scan_start_time), 62, Enc::i32, 1},
    {"isotope_name", offsetof(Ecat7Mainheader, isotope_name), 66, Enc::text, 8},
    {"isotope_halflife", offsetof(Ecat7Mainheader, isotope_halflife), 74, Enc::f32, 1},
    {"radiopharmaceutical", offsetof(Ecat7Mainheader, radiopharmaceutical), 78, Enc::text, 32},
    {"gantry_tilt", offsetof(Ecat7Mainheader, gantry_tilt), 110, Enc::f32, 1},
    {"gantry_rotation", offsetof(Ecat7Mainheader, gantry_rotation), 114, Enc::f32, 1},
    {"bed_elevation", offsetof(Ecat7Mainheader, bed_elevation), 118, Enc::f32, 1},
    {"intrinsic_tilt", offsetof(Ecat7Mainheader, intrinsic_tilt), 122, Enc::f32, 1},
    {"wobble_speed", offsetof(Ecat7Mainheader, wobble_speed), 126, Enc::i16, 1},
    {"transm_source_type", offsetof(Ecat7Mainheader, transm_source_type), 128, Enc::i16, 1},
    {"distance_scanned", offsetof(Ecat7Mainheader, distance_scanned), 130, Enc::f32, 1},
    {"transaxial_fov", offsetof(Ecat7Mainheader, transaxial_fov), 134, Enc::f32, 1},
    {"angular_compression", offsetof(Ecat7Mainheader, angular_compression), 138, Enc::i16, 1},
    {"coin_samp_mode", offsetof(Ecat7Mainheader, coin_samp_mode), 140, Enc::i16, 1},
    {"axial_samp_mode", offsetof(Ecat7Mainheader, axial_samp_mode), 142, Enc::i16, 1},
    {"ecat_calibration_factor", offsetof(Ecat7Mainheader, ecat_calibration_factor), 144, Enc::f32,
     1},
    {"calibration_units", offsetof(Ecat7Mainheader, calibration_units), 148, Enc::i16, 1},
    {"calibration_units_label", offsetof(Ecat7Mainheader, calibration_units_label), 150, Enc::i16,
     1},
    {"compression_code", offsetof(Ecat7Mainheader, compression_code), 152, Enc::i16, 1},
    {"study_type", offsetof(Ecat7Mainheader, study_type), 154, Enc::text, 12},
    {"patient_id", offsetof(Ecat7Mainheader, patient_id), 166, Enc::text, 16},
    {"patient_name", offsetof(Ecat7Mainheader, patient_name), 182, Enc::text, 32},
    {"patient_sex", offsetof(Ecat7Mainheader, patient_sex), 214, Enc::text, 1},
    {"patient_dexterity", offsetof(Ecat7Mainheader, patient_dexterity), 215, Enc::text, 1},
    {"patient_age", offsetof(Ecat7Mainheader, patient_age), 216, Enc::f32, 1},
    {"patient_height", offsetof(Ecat7Mainheader, patient_height), 220, Enc::f32, 1},
    {"patient_weight", offsetof(Ecat7Mainheader, patient_weight), 224, Enc::f32, 1},
    {"patient_birth_date", offsetof(Ecat7Mainheader, patient_birth_date), 228, Enc::i32, 1},
    {"physician_name", offsetof(Ecat7Mainheader, physician_name), 232, Enc::text, 32},
    {"operator_name", offsetof(Ecat7Mainheader, operator_name), 264, Enc::text, 32},
    {"study_description", offsetof(Ecat7Mainheader, study_description), 296, Enc::text, 32},
    {"acquisition_type", offsetof(Ecat7Mainheader, acquisition_type), 328, Enc::i16, 1},
    {"patient_orientation", offsetof(Ecat7Mainheader, patient_orientation), 330, Enc::i16, 1},
    {"facility_name", offsetof(Ecat7Mainheader, facility_name), 332, Enc::text, 20},
    {"num_planes", offsetof(Ecat7Mainheader, num_planes), 352, Enc::i16, 1},
    {"num_frames", offsetof(Ecat7Mainheader, num_frames), 354, Enc::i16, 1},
    {"num_gates", offsetof(Ecat7Mainheader, num_gates), 356, Enc::i16, 1},
    {"num_bed_pos", offsetof(Ecat7Mainheader, num_bed_pos), 358, Enc::i16, 1},
    {"init_bed_position", offsetof(Ecat7Mainheader, init_bed_position), 360, Enc::f32, 1},
    {"bed_position", offsetof(Ecat7Mainheader, bed_position), 364, Enc::f32, 15},
    {"plane_separation", offsetof(Ecat7Mainheader, plane_separation), 424, Enc::f32, 1},
    {"lwr_sctr_thres", offsetof(Ecat7Mainheader, lwr_sctr_thres), 428, Enc::i16, 1},
    {"lwr_true_thres", offsetof(Ecat7Mainheader, lwr_true_thres), 430, Enc::i16, 1},
    {"upr_true_thres", offsetof(Ecat7Mainheader, upr_true_thres), 432, Enc::i16, 1},
    {"user_process_code", offsetof(Ecat7Mainheader, user_process_code), 434, Enc::text, 10},
    {"acquisition_mode", offsetof(Ecat7Mainheader, acquisition_mode), 444, Enc::i16, 1},
    {"bin_size", offsetof(Ecat7Mainheader, bin_size), 446, Enc::f32, 1},
    {"branching_fraction", offsetof(Ecat7Mainheader, branching_fraction), 450, Enc::f32, 1},
    {"dose_start_time", offsetof(Ecat7Mainheader, dose_start_time), 454, Enc::i32, 1},
    {"dosage", offsetof(Ecat7Mainheader, dosage), 458, Enc::f32, 1},
    {"well_counter_corr_factor", offsetof(Ecat7Mainheader, well_counter_corr_factor), 462, Enc::f32,
     1},
    {"data_units", offsetof(Ecat7Mainheader, data_units), 466, Enc::text, 32},
    {"septa_state", offsetof(Ecat7Mainheader, septa_state), 498, Enc::i16, 1},
    {"fill_cti", offsetof(Ecat7Mainheader, fill_cti), 500, Enc::stored, 6},
};

// Rows are packed as in the main header table, but they end at byte 510 (414 plus 48 elements of 2
// bytes), so the last two bytes of the block belong to no field. The mt values are not all
// together: nine of them run from 162, while mt_1_4, mt_2_4 and mt_3_4 come later, from 222.
inline const GoldenField kImageGolden[] = {
    {"data_type", offsetof(Ecat7Imageheader, data_type), 0, Enc::i16, 1},
    {"num_dimensions", offsetof(Ecat7Imageheader, num_dimensions), 2, Enc::i16, 1},
    {"x_dimension", offsetof(Ecat7Imageheader, x_dimension), 4, Enc::i16, 1},
    {"y_dimension", offsetof(Ecat7Imageheader, y_dimension), 6, Enc::i16, 1},
    {"z_dimension", offsetof(Ecat7Imageheader, z_dimension), 8, Enc::i16, 1},
    {"x_offset", offsetof(Ecat7Imageheader, x_offset), 10, Enc::f32, 1},
    {"y_offset", offsetof(Ecat7Imageheader, y_offset), 14, Enc::f32, 1},
    {"z_offset", offsetof(Ecat7Imageheader, z_offset), 18, Enc::f32, 1},
    {"recon_zoom", offsetof(Ecat7Imageheader, recon_zoom), 22, Enc::f32, 1},
    {"scale_factor", offsetof(Ecat7Imageheader, scale_factor), 26, Enc::f32, 1},
    {"image_min", offsetof(Ecat7Imageheader, image_min), 30, Enc::i16, 1},
    {"image_max", offsetof(Ecat7Imageheader, image_max), 32, Enc::i16, 1},
    {"x_pixel_size", offsetof(Ecat7Imageheader, x_pixel_size), 34, Enc::f32, 1},
    {"y_pixel_size", offsetof(Ecat7Imageheader, y_pixel_size), 38, Enc::f32, 1},
    {"z_pixel_size", offsetof(Ecat7Imageheader, z_pixel_size), 42, Enc::f32, 1},
    {"frame_duration", offsetof(Ecat7Imageheader, frame_duration), 46, Enc::i32, 1},
    {"frame_start_time", offsetof(Ecat7Imageheader, frame_start_time), 50, Enc::i32, 1},
    {"filter_code", offsetof(Ecat7Imageheader, filter_code), 54, Enc::i16, 1},
    {"x_resolution", offsetof(Ecat7Imageheader, x_resolution), 56, Enc::f32, 1},
    {"y_resolution", offsetof(Ecat7Imageheader, y_resolution), 60, Enc::f32, 1},
    {"z_resolution", offsetof(Ecat7Imageheader, z_resolution), 64, Enc::f32, 1},
    {"num_r_elements", offsetof(Ecat7Imageheader, num_r_elements), 68, Enc::f32, 1},
    {"num_angles", offsetof(Ecat7Imageheader, num_angles), 72, Enc::f32, 1},
    {"z_rotation_angle", offsetof(Ecat7Imageheader, z_rotation_angle), 76, Enc::f32, 1},
    {"decay_corr_fctr", offsetof(Ecat7Imageheader, decay_corr_fctr), 80, Enc::f32, 1},
    {"processing_code", offsetof(Ecat7Imageheader, processing_code), 84, Enc::i32, 1},
    {"gate_duration", offsetof(Ecat7Imageheader, gate_duration), 88, Enc::i32, 1},
    {"r_wave_offset", offsetof(Ecat7Imageheader, r_wave_offset), 92, Enc::i32, 1},
    {"num_accepted_beats", offsetof(Ecat7Imageheader, num_accepted_beats), 96, Enc::i32, 1},
    {"filter_cutoff_frequency", offsetof(Ecat7Imageheader, filter_cutoff_frequency), 100, Enc::f32,
     1},
    {"filter_resolution", offsetof(Ecat7Imageheader, filter_resolution), 104, Enc::f32, 1},
    {"filter_ramp_slope", offsetof(Ecat7Imageheader, filter_ramp_slope), 108, Enc::f32, 1},
    {"filter_order", offsetof(Ecat7Imageheader, filter_order), 112, Enc::i16, 1},
    {"filter_scatter_fraction", offsetof(Ecat7Imageheader, filter_scatter_fraction), 114, Enc::f32,
     1},
    {"filter_scatter_slope", offsetof(Ecat7Imageheader, filter_scatter_slope), 118, Enc::f32, 1},
    {"annotation", offsetof(Ecat7Imageheader, annotation), 122, Enc::text, 40},
    {"mt_1_1", offsetof(Ecat7Imageheader, mt_1_1), 162, Enc::f32, 1},
    {"mt_1_2", offsetof(Ecat7Imageheader, mt_1_2), 166, Enc::f32, 1},
    {"mt_1_3", offsetof(Ecat7Imageheader, mt_1_3), 170, Enc::f32, 1},
    {"mt_2_1", offsetof(Ecat7Imageheader, mt_2_1), 174, Enc::f32, 1},
    {"mt_2_2", offsetof(Ecat7Imageheader, mt_2_2), 178, Enc::f32, 1},
    {"mt_2_3", offsetof(Ecat7Imageheader, mt_2_3), 182, Enc::f32, 1},
    {"mt_3_1", offsetof(Ecat7Imageheader, mt_3_1), 186, Enc::f32, 1},
    {"mt_3_2", offsetof(Ecat7Imageheader, mt_3_2), 190, Enc::f32, 1},
    {"mt_3_3", offsetof(Ecat7Imageheader, mt_3_3), 194, Enc::f32, 1},
    {"rfilter_cutoff", offsetof(Ecat7Imageheader, rfilter_cutoff), 198, Enc::f32, 1},
    {"rfilter_resolution", offsetof(Ecat7Imageheader, rfilter_resolution), 202, Enc::f32, 1},
    {"rfilter_code", offsetof(Ecat7Imageheader, rfilter_code), 206, Enc::i16, 1},
    {"rfilter_order", offsetof(Ecat7Imageheader, rfilter_order), 208, Enc::i16, 1},
    {"zfilter_cutoff", offsetof(Ecat7Imageheader, zfilter_cutoff), 210, Enc::f32, 1},
    {"zfilter_resolution", offsetof(Ecat7Imageheader, zfilter_resolution), 214, Enc::f32, 1},
    {"zfilter_code", offsetof(Ecat7Imageheader, zfilter_code), 218, Enc::i16, 1},
    {"zfilter_order", offsetof(Ecat7Imageheader, zfilter_order), 220, Enc::i16, 1},
    {"mt_1_4", offsetof(Ecat7Imageheader, mt_1_4), 222, Enc::f32, 1},
    {"mt_2_4", offsetof(Ecat7Imageheader, mt_2_4), 226, Enc::f32, 1},
    {"mt_3_4", offsetof(Ecat7Imageheader, mt_3_4), 230, Enc::f32, 1},
    {"scatter_type", offsetof(Ecat7Imageheader, scatter_type), 234, Enc::i16, 1},
    {"recon_type", offsetof(Ecat7Imageheader, recon_type), 236, Enc::i16, 1},
    {"recon_views", offsetof(Ecat7Imageheader, recon_views), 238, Enc::i16, 1},
    {"fill_cti", offsetof(Ecat7Imageheader, fill_cti), 240, Enc::stored, 87},
    {"fill_user", offsetof(Ecat7Imageheader, fill_user), 414, Enc::stored, 48},
};

// The one table that spans two blocks. The fields up to fill_user end at 412 + 50 * 2 = 512, and
// uncor_singles fill the whole second block up to 1024, so a pattern block for this table needs a
// size of at least 1024.
inline const GoldenField kScanGolden[] = {
    {"data_type", offsetof(Ecat7Scanheader, data_type), 0, Enc::i16, 1},
    {"num_dimensions", offsetof(Ecat7Scanheader, num_dimensions), 2, Enc::i16, 1},
    {"num_r_elements", offsetof(Ecat7Scanheader, num_r_elements), 4, Enc::i16, 1},
    {"num_angles", offsetof(Ecat7Scanheader, num_angles), 6, Enc::i16, 1},
    {"corrections_applied", offsetof(Ecat7Scanheader, corrections_applied), 8, Enc::i16, 1},
    {"num_z_elements", offsetof(Ecat7Scanheader, num_z_elements), 10, Enc::i16, 64},
    {"ring_difference", offsetof(Ecat7Scanheader, ring_difference), 138, Enc::i16, 1},
    {"storage_order", offsetof(Ecat7Scanheader, storage_order), 140, Enc::i16, 1},
    {"axial_compression", offsetof(Ecat7Scanheader, axial_compression), 142, Enc::i16, 1},
    {"x_resolution", offsetof(Ecat7Scanheader, x_resolution), 144, Enc::f32, 1},
    {"v_resolution", offsetof(Ecat7Scanheader, v_resolution), 148, Enc::f32, 1},
    {"z_resolution", offsetof(Ecat7Scanheader, z_resolution), 152, Enc::f32, 1},
    {"w_resolution", offsetof(Ecat7Scanheader, w_resolution), 156, Enc::f32, 1},
    {"fill_reserved", offsetof(Ecat7Scanheader, fill_reserved), 160, Enc::i16, 6},
    {"gate_duration", offsetof(Ecat7Scanheader, gate_duration), 172, Enc::i32, 1},
    {"r_wave_offset", offsetof(Ecat7Scanheader, r_wave_offset), 176, Enc::i32, 1},
    {"num_accepted_beats", offsetof(Ecat7Scanheader, num_accepted_beats), 180, Enc::i32, 1},
    {"scale_factor", offsetof(Ecat7Scanheader, scale_factor), 184, Enc::f32, 1},
    {"scan_min", offsetof(Ecat7Scanheader, scan_min), 188, Enc::i16, 1},
    {"scan_max", offsetof(Ecat7Scanheader, scan_max), 190, Enc::i16, 1},
    {"prompts", offsetof(Ecat7Scanheader, prompts), 192, Enc::i32, 1},
    {"delayed", offsetof(Ecat7Scanheader, delayed), 196, Enc::i32, 1},
    {"multiples", offsetof(Ecat7Scanheader, multiples), 200, Enc::i32, 1},
    {"net_trues", offsetof(Ecat7Scanheader, net_trues), 204, Enc::i32, 1},
    {"tot_avg_cor", offsetof(Ecat7Scanheader, tot_avg_cor), 208, Enc::f32, 1},
    {"tot_avg_uncor", offsetof(Ecat7Scanheader, tot_avg_uncor), 212, Enc::f32, 1},
    {"total_coin_rate", offsetof(Ecat7Scanheader, total_coin_rate), 216, Enc::i32, 1},
    {"frame_start_time", offsetof(Ecat7Scanheader, frame_start_time), 220, Enc::i32, 1},
    {"frame_duration", offsetof(Ecat7Scanheader, frame_duration), 224, Enc::i32, 1},
    {"deadtime_correction_factor", offsetof(Ecat7Scanheader, deadtime_correction_factor), 228,
     Enc::f32, 1},
    {"fill_cti", offsetof(Ecat7Scanheader, fill_cti), 232, Enc::i16, 90},
    {"fill_user", offsetof(Ecat7Scanheader, fill_user), 412, Enc::i16, 50},
    {"uncor_singles", offsetof(Ecat7Scanheader, uncor_singles), 512, Enc::f32, 128},
};

// It starts like the 3D scan table, but num_z_elements is a single value here instead of 64, so
// ring_difference is at 12 rather than 138 and everything after it moves too. The 3D offsets must
// not be reused for shared names: scale_factor is at 54 here and at 184 there. The rows end at
// 512.
inline const GoldenField kScan2DGolden[] = {
    {"data_type", offsetof(Ecat7_2DScanheader, data_type), 0, Enc::i16, 1},
    {"num_dimensions", offsetof(Ecat7_2DScanheader, num_dimensions), 2, Enc::i16, 1},
    {"num_r_elements", offsetof(Ecat7_2DScanheader, num_r_elements), 4, Enc::i16, 1},
    {"num_angles", offsetof(Ecat7_2DScanheader, num_angles), 6, Enc::i16, 1},
    {"corrections_applied", offsetof(Ecat7_2DScanheader, corrections_applied), 8, Enc::i16, 1},
    {"num_z_elements", offsetof(Ecat7_2DScanheader, num_z_elements), 10, Enc::i16, 1},
    {"ring_difference", offsetof(Ecat7_2DScanheader, ring_difference), 12, Enc::i16, 1},
    {"x_resolution", offsetof(Ecat7_2DScanheader, x_resolution), 14, Enc::f32, 1},
    {"y_resolution", offsetof(Ecat7_2DScanheader, y_resolution), 18, Enc::f32, 1},
    {"z_resolution", offsetof(Ecat7_2DScanheader, z_resolution), 22, Enc::f32, 1},
    {"w_resolution", offsetof(Ecat7_2DScanheader, w_resolution), 26, Enc::f32, 1},
    {"fill_reserved", offsetof(Ecat7_2DScanheader, fill_reserved), 30, Enc::i16, 6},
    {"gate_duration", offsetof(Ecat7_2DScanheader, gate_duration), 42, Enc::i32, 1},
    {"r_wave_offset", offsetof(Ecat7_2DScanheader, r_wave_offset), 46, Enc::i32, 1},
    {"num_accepted_beats", offsetof(Ecat7_2DScanheader, num_accepted_beats), 50, Enc::i32, 1},
    {"scale_factor", offsetof(Ecat7_2DScanheader, scale_factor), 54, Enc::f32, 1},
    {"scan_min", offsetof(Ecat7_2DScanheader, scan_min), 58, Enc::i16, 1},
    {"scan_max", offsetof(Ecat7_2DScanheader, scan_max), 60, Enc::i16, 1},
    {"prompts", offsetof(Ecat7_2DScanheader, prompts), 62, Enc::i32, 1},
    {"delayed", offsetof(Ecat7_2DScanheader, delayed), 66, Enc::i32, 1},
    {"multiples", offsetof(Ecat7_2DScanheader, multiples), 70, Enc::i32, 1},
    {"net_trues", offsetof(Ecat7_2DScanheader, net_trues), 74, Enc::i32, 1},
    {"cor_singles", offsetof(Ecat7_2DScanheader, cor_singles), 78, Enc::f32, 16},
    {"uncor_singles", offsetof(Ecat7_2DScanheader, uncor_singles), 142, Enc::f32, 16},
    {"tot_avg_cor", offsetof(Ecat7_2DScanheader, tot_avg_cor), 206, Enc::f32, 1},
    {"tot_avg_uncor", offsetof(Ecat7_2DScanheader, tot_avg_uncor), 210, Enc::f32, 1},
    {"total_coin_rate", offsetof(Ecat7_2DScanheader, total_coin_rate), 214, Enc::i32, 1},
    {"frame_start_time", offsetof(Ecat7_2DScanheader, frame_start_time), 218, Enc::i32, 1},
    {"frame_duration", offsetof(Ecat7_2DScanheader, frame_duration), 222, Enc::i32, 1},
    {"deadtime_correction_factor", offsetof(Ecat7_2DScanheader, deadtime_correction_factor), 226,
     Enc::f32, 1},
    {"physical_planes", offsetof(Ecat7_2DScanheader, physical_planes), 230, Enc::i16, 8},
    {"fill_cti", offsetof(Ecat7_2DScanheader, fill_cti), 246, Enc::i16, 83},
    {"fill_user", offsetof(Ecat7_2DScanheader, fill_user), 412, Enc::i16, 50},
};

// The extra attenuation_type at byte 4 pushes num_r_elements and num_angles two bytes further than
// in the scan tables. The minimum and maximum are reals here, not 16-bit integers as in the image
// and scan tables. The rows are packed and end at 512.
inline const GoldenField kAttenGolden[] = {
    {"data_type", offsetof(Ecat7Attenheader, data_type), 0, Enc::i16, 1},
    {"num_dimensions", offsetof(Ecat7Attenheader, num_dimensions), 2, Enc::i16, 1},
    {"attenuation_type", offsetof(Ecat7Attenheader, attenuation_type), 4, Enc::i16, 1},
    {"num_r_elements", offsetof(Ecat7Attenheader, num_r_elements), 6, Enc::i16, 1},
    {"num_angles", offsetof(Ecat7Attenheader, num_angles), 8, Enc::i16, 1},
    {"num_z_elements", offsetof(Ecat7Attenheader, num_z_elements), 10, Enc::i16, 1},
    {"ring_difference", offsetof(Ecat7Attenheader, ring_difference), 12, Enc::i16, 1},
    {"x_resolution", offsetof(Ecat7Attenheader, x_resolution), 14, Enc::f32, 1},
    {"y_resolution", offsetof(Ecat7Attenheader, y_resolution), 18, Enc::f32, 1},
    {"z_resolution", offsetof(Ecat7Attenheader, z_resolution), 22, Enc::f32, 1},
    {"w_resolution", offsetof(Ecat7Attenheader, w_resolution), 26, Enc::f32, 1},
    {"scale_factor", offsetof(Ecat7Attenheader, scale_factor), 30, Enc::f32, 1},
    {"x_offset", offsetof(Ecat7Attenheader, x_offset), 34, Enc::f32, 1},
    {"y_offset", offsetof(Ecat7Attenheader, y_offset), 38, Enc::f32, 1},
    {"x_radius", offsetof(Ecat7Attenheader, x_radius), 42, Enc::f32, 1},
    {"y_radius", offsetof(Ecat7Attenheader, y_radius), 46, Enc::f32, 1},
    {"tilt_angle", offsetof(Ecat7Attenheader, tilt_angle), 50, Enc::f32, 1},
    {"attenuation_coeff", offsetof(Ecat7Attenheader, attenuation_coeff), 54, Enc::f32, 1},
    {"attenuation_min", offsetof(Ecat7Attenheader, attenuation_min), 58, Enc::f32, 1},
    {"attenuation_max", offsetof(Ecat7Attenheader, attenuation_max), 62, Enc::f32, 1},
    {"skull_thickness", offsetof(Ecat7Attenheader, skull_thickness), 66, Enc::f32, 1},
    {"num_additional_atten_coeff", offsetof(Ecat7Attenheader, num_additional_atten_coeff), 70,
     Enc::i16, 1},
    {"additional_atten_coeff", offsetof(Ecat7Attenheader, additional_atten_coeff), 72, Enc::f32, 8},
    {"edge_finding_threshold", offsetof(Ecat7Attenheader, edge_finding_threshold), 104, Enc::f32,
     1},
    {"storage_order", offsetof(Ecat7Attenheader, storage_order), 108, Enc::i16, 1},
    {"span", offsetof(Ecat7Attenheader, span), 110, Enc::i16, 1},
    {"z_elements", offsetof(Ecat7Attenheader, z_elements), 112, Enc::i16, 64},
    {"fill_cti", offsetof(Ecat7Attenheader, fill_cti), 240, Enc::i16, 86},
    {"fill_user", offsetof(Ecat7Attenheader, fill_user), 412, Enc::i16, 50},
};

// The rows end at byte 458 (404 plus 27 elements of 2 bytes), so the last 54 bytes of the block
// belong to no field. Note that processing_code is a 16-bit value here but a 32-bit one in the
// image table.
inline const GoldenField kPolmapGolden[] = {
    {"data_type", offsetof(Ecat7Polmapheader, data_type), 0, Enc::i16, 1},
    {"polar_map_type", offsetof(Ecat7Polmapheader, polar_map_type), 2, Enc::i16, 1},
    {"num_rings", offsetof(Ecat7Polmapheader, num_rings), 4, Enc::i16, 1},
    {"sectors_per_ring", offsetof(Ecat7Polmapheader, sectors_per_ring), 6, Enc::i16, 32},
    {"ring_position", offsetof(Ecat7Polmapheader, ring_position), 70, Enc::f32, 32},
    {"ring_angle", offsetof(Ecat7Polmapheader, ring_angle), 198, Enc::i16, 32},
    {"start_angle", offsetof(Ecat7Polmapheader, start_angle), 262, Enc::i16, 1},
    {"long_axis_left", offsetof(Ecat7Polmapheader, long_axis_left), 264, Enc::i16, 3},
    {"long_axis_right", offsetof(Ecat7Polmapheader, long_axis_right), 270, Enc::i16, 3},
    {"position_data", offsetof(Ecat7Polmapheader, position_data), 276, Enc::i16, 1},
    {"image_min", offsetof(Ecat7Polmapheader, image_min), 278, Enc::i16, 1},
    {"image_max", offsetof(Ecat7Polmapheader, image_max), 280, Enc::i16, 1},
    {"scale_factor", offsetof(Ecat7Polmapheader, scale_factor), 282, Enc::f32, 1},
    {"pixel_size", offsetof(Ecat7Polmapheader, pixel_size), 286, Enc::f32, 1},
    {"frame_duration", offsetof(Ecat7Polmapheader, frame_duration), 290, Enc::i32, 1},
    {"frame_start_time", offsetof(Ecat7Polmapheader, frame_start_time), 294, Enc::i32, 1},
    {"processing_code", offsetof(Ecat7Polmapheader, processing_code), 298, Enc::i16, 1},
    {"quant_units", offsetof(Ecat7Polmapheader, quant_units), 300, Enc::i16, 1},
    {"annotation", offsetof(Ecat7Polmapheader, annotation), 302, Enc::text, 40},
    {"gate_duration", offsetof(Ecat7Polmapheader, gate_duration), 342, Enc::i32, 1},
    {"r_wave_offset", offsetof(Ecat7Polmapheader, r_wave_offset), 346, Enc::i32, 1},
    {"num_accepted_beats", offsetof(Ecat7Polmapheader, num_accepted_beats), 350, Enc::i32, 1},
    {"polar_map_protocol", offsetof(Ecat7Polmapheader, polar_map_protocol), 354, Enc::text, 20},
    {"database_name", offsetof(Ecat7Polmapheader, database_name), 374, Enc::text, 30},
    {"fill_cti", offsetof(Ecat7Polmapheader, fill_cti), 404, Enc::i16, 27},
};

// This layout has no num_dimensions, so num_r_elements follows data_type directly at byte 2. The
// two ring_dtcor arrays take 128 bytes each, from 24 and from 152, which puts crystal_dtcor at
// 280. The rows end at 512.
inline const GoldenField kNormGolden[] = {
    {"data_type", offsetof(Ecat7Normheader, data_type), 0, Enc::i16, 1},
    {"num_r_elements", offsetof(Ecat7Normheader, num_r_elements), 2, Enc::i16, 1},
    {"num_transaxial_crystals", offsetof(Ecat7Normheader, num_transaxial_crystals), 4, Enc::i16, 1},
    {"num_crystal_rings", offsetof(Ecat7Normheader, num_crystal_rings), 6, Enc::i16, 1},
    {"crystals_per_ring", offsetof(Ecat7Normheader, crystals_per_ring), 8, Enc::i16, 1},
    {"num_geo_corr_planes", offsetof(Ecat7Normheader, num_geo_corr_planes), 10, Enc::i16, 1},
    {"uld", offsetof(Ecat7Normheader, uld), 12, Enc::i16, 1},
    {"lld", offsetof(Ecat7Normheader, lld), 14, Enc::i16, 1},
    {"scatter_energy", offsetof(Ecat7Normheader, scatter_energy), 16, Enc::i16, 1},
    {"norm_quality_factor", offsetof(Ecat7Normheader, norm_quality_factor), 18, Enc::f32, 1},
    {"norm_quality_factor_code", offsetof(Ecat7Normheader, norm_quality_factor_code), 22, Enc::i16,
     1},
    {"ring_dtcor1", offsetof(Ecat7Normheader, ring_dtcor1), 24, Enc::f32, 32},
    {"ring_dtcor2", offsetof(Ecat7Normheader, ring_dtcor2), 152, Enc::f32, 32},
    {"crystal_dtcor", offsetof(Ecat7Normheader, crystal_dtcor), 280, Enc::f32, 8},
    {"span", offsetof(Ecat7Normheader, span), 312, Enc::i16, 1},
    {"max_ring_diff", offsetof(Ecat7Normheader, max_ring_diff), 314, Enc::i16, 1},
    {"fill_cti", offsetof(Ecat7Normheader, fill_cti), 316, Enc::i16, 48},
    {"fill_user", offsetof(Ecat7Normheader, fill_user), 412, Enc::i16, 50},
};

// Unlike the other normalization table, this one has num_dimensions at byte 2 and carries 64
// z_elements from byte 38 to 166. The 123 elements of fill_cti then bring fill_user to 412, and
// the rows end at 512.
inline const GoldenField kNorm2DGolden[] = {
    {"data_type", offsetof(Ecat7_2DNormheader, data_type), 0, Enc::i16, 1},
    {"num_dimensions", offsetof(Ecat7_2DNormheader, num_dimensions), 2, Enc::i16, 1},
    {"num_r_elements", offsetof(Ecat7_2DNormheader, num_r_elements), 4, Enc::i16, 1},
    {"num_angles", offsetof(Ecat7_2DNormheader, num_angles), 6, Enc::i16, 1},
    {"num_z_elements", offsetof(Ecat7_2DNormheader, num_z_elements), 8, Enc::i16, 1},
    {"ring_difference", offsetof(Ecat7_2DNormheader, ring_difference), 10, Enc::i16, 1},
    {"scale_factor", offsetof(Ecat7_2DNormheader, scale_factor), 12, Enc::f32, 1},
    {"norm_min", offsetof(Ecat7_2DNormheader, norm_min), 16, Enc::f32, 1},
    {"norm_max", offsetof(Ecat7_2DNormheader, norm_max), 20, Enc::f32, 1},
    {"fov_source_width", offsetof(Ecat7_2DNormheader, fov_source_width), 24, Enc::f32, 1},
    {"norm_quality_factor", offsetof(Ecat7_2DNormheader, norm_quality_factor), 28, Enc::f32, 1},
    {"norm_quality_factor_code", offsetof(Ecat7_2DNormheader, norm_quality_factor_code), 32,
     Enc::i16, 1},
    {"storage_order", offsetof(Ecat7_2DNormheader, storage_order), 34, Enc::i16, 1},
    {"span", offsetof(Ecat7_2DNormheader, span), 36, Enc::i16, 1},
    {"z_elements", offsetof(Ecat7_2DNormheader, z_elements), 38, Enc::i16, 64},
    {"fill_cti", offsetof(Ecat7_2DNormheader, fill_cti), 166, Enc::i16, 123},
    {"fill_user", offsetof(Ecat7_2DNormheader, fill_user), 412, Enc::i16, 50},
};

// Bytes that one element takes in the file, used to step through arrays.
inline std::size_t width(Enc e) {
  // Text counts bytes, so its width is 1; stored elements are 16 bits wide like i16; what remains,
  // i32 and f32, is 4. A new encoding of another width needs its own case here, or it would
  // silently be taken as 4.
  return e == Enc::text ? 1 : (e == Enc::i16 || e == Enc::stored) ? 2 : 4;
}

// Every field filled from its own offset: an int16 element at byte o holds o (negated when
// o is a multiple of 3, for sign), an int32 o * 65537, a real o + 0.25, text 'A' + o % 26.
// A field read from the wrong place, or in the wrong order, shows at once.
inline std::int16_t i16At(std::size_t o) {
  // The offset is turned into an int before the minus sign, because negating an unsigned size_t
  // would wrap instead of giving a negative number. Offset 10 gives 10, offset 6 gives -6, and
  // offset 0 gives 0. The offsets in the tables stay below 1024, so they fit an int16 with either
  // sign.
  return static_cast<std::int16_t>(o % 3 == 0 ? -static_cast<int>(o) : static_cast<int>(o));
}
// Multiplying by 65537 puts the offset into both 16-bit halves: 62 gives 0x003E003E. The result
// stays positive for offsets up to 32767.
inline std::int32_t i32At(std::size_t o) { return static_cast<std::int32_t>(o * 65537); }
// The quarter is exact in a float at these small offsets, so a test can compare for equality. It
// also makes the value one that no whole number can match: offset 74 gives 74.25, stored as 42 94
// 80 00.
inline float f32At(std::size_t o) { return static_cast<float>(o) + 0.25f; }
// Offset 14 gives 'O', so the text field that starts there reads OPQ and so on. The letters never
// include a zero byte, which means a text field filled this way takes its full width and has no
// terminator inside the file bytes.
inline char textAt(std::size_t o) { return static_cast<char>('A' + o % 26); }

// Builds the header bytes that match one of the tables above, taking the values from the offset
// functions; a test can then call the same functions to know what each element must hold. The
// table length is deduced from the array, while size has to be given and must reach the end of the
// last row: 512 in general, 1024 for kScanGolden. Bytes that no row covers are left as the block
// builder made them.
template <std::size_t N>
Blk patternBlock(const GoldenField (&fields)[N], std::size_t size) {
  Blk b(size);
  for (const GoldenField& f : fields)
    for (std::size_t i = 0; i < f.count; ++i) {
      // Each element gets the value of its own offset, not that of the field's start, so a mix-up
      // within an array shows as well. Element 2 of bed_position is at 364 + 2 * 4 = 372 and holds
      // 372.25.
      const std::size_t o = f.fileOffset + i * width(f.enc);
      switch (f.enc) {
        case Enc::i16:
        // Stored elements are written here exactly as i16 ones, big-endian; the separate name
        // matters only to code that reads the table.
        case Enc::stored:
          b.i16(o, i16At(o));
          break;
        case Enc::i32:
          b.i32(o, i32At(o));
          break;
        case Enc::f32:
          b.f32(o, f32At(o));
          break;
        case Enc::text:
          b.byte(o, static_cast<std::uint8_t>(textAt(o)));
          break;
      }
    }
  return b;
}

// Pixels in the stored form of an ECAT 7 data type code, not padded.
inline std::vector<std::uint8_t> pixelBytes(int dataType, const std::vector<double>& values) {
  std::vector<std::uint8_t> out;
  for (double v : values) {
    // Scratch space for one element; the 16-bit cases fill just the first two bytes, and the
    // insert at the end of the loop copies no more than those.
    std::uint8_t t[4];
    switch (dataType) {
      case 1:
        // The step through int8 keeps negative values defined: -1 becomes 0xFF, whereas a direct
        // conversion from a negative double to an unsigned type would be undefined.
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v)));
        // This continues the loop over the values, not just the switch, so the shared insert below
        // is skipped; the byte has already been appended.
        continue;
      case 2:
        // Codes 2 and 6 hold the same 16-bit number and differ only in byte order: -2 is FE FF
        // here and FF FE for code 6.
        putLe(t, static_cast<std::uint32_t>(static_cast<int>(v)), 2);
        break;
      case 6:
        putBe(t, static_cast<std::uint32_t>(static_cast<int>(v)), 2);
        break;
      case 3:
        // Codes 3 and 7 are the 32-bit pair, again little-endian first and big-endian second.
        putLe(t, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), 4);
        break;
      case 7:
        putBe(t, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)), 4);
        break;
      case 5:
        // The double is narrowed to float first, so a value such as 0.1 is stored as the nearest
        // float; expected values have to allow for that.
        putBe(t, std::bit_cast<std::uint32_t>(static_cast<float>(v)), 4);
        break;
      case 4: {  // VAX F: exponent bias 2 above IEEE, two little-endian 16-bit words
        std::uint32_t p = std::bit_cast<std::uint32_t>(static_cast<float>(v));
        // Bit 24 is worth 2 in the exponent field, which starts at bit 23. For 1.0 the pattern
        // 0x3F800000 becomes 0x40800000. Zero has to skip this step, or it would turn into a small
        // nonzero number. Magnitudes must stay below 2^127, since beyond that the addition carries
        // into the sign bit.
        if (p != 0) p += 0x01000000u;
        // The word with sign and exponent goes first, and each word is little-endian in itself, so
        // 1.0 ends up as 80 40 00 00. Writing the 32 bits as one little-endian number would put
        // the words in the wrong order.
        putLe(t, p >> 16, 2);
        putLe(t + 2, p & 0xFFFFu, 2);
        break;
      }
      default:
        // An unknown code adds nothing for this value; going on to the insert would copy bytes of
        // t that were never set.
        continue;
    }
    // Code 1 never gets here, so the choice is only between the 16-bit codes 2 and 6 and the
    // 32-bit ones.
    out.insert(out.end(), t, t + (dataType == 2 || dataType == 6 ? 2 : 4));
  }
  return out;
}
// Fills up with zeros to whole blocks and works on its own copy of the bytes.
inline std::vector<std::uint8_t> padded(std::vector<std::uint8_t> v) {
  // Rounds up: 32 bytes become 512, 512 stay 512, and 513 become 1024. Empty input stays empty and
  // gains no block.
  v.resize((v.size() + kBlock - 1) / kBlock * kBlock, 0);
  return v;
}

// Matrix number as the format packs it: frame bits 0-8, plane bits 8-9 at 9-10, data bit 2
// at 11, bed 12-15, plane bits 0-7 at 16-23, gate 24-29, data bits 0-1 at 30-31.
inline std::int32_t matnum(int frame, int plane, int gate = 0, int data = 0, int bed = 0) {
  // The packing is done unsigned because the data bits reach bit 31. The final conversion can
  // therefore give a negative number, as it does for data = 2.
  const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
  return static_cast<std::int32_t>(u(frame) | ((u(plane) >> 8) << 9) | ((u(data) >> 2) << 11) |
                                   (u(bed) << 12) | ((u(plane) & 0xFFu) << 16) | (u(gate) << 24) |
                                   ((u(data) & 3u) << 30));
}

// One matrix to lay out: its number, subheader bytes (whole blocks) and data (whole blocks,
// or cut short for the last matrix of a file that ends right after its last pixel).
struct Mat {
  // Written to the directory entry as it is; nothing checks that it is unique or agrees with the
  // subheader.
  std::int32_t matnum;
  // Its size must be a whole number of blocks, because layout divides by the block size to find
  // where the data begin and drops any remainder.
  Blk sub;
  std::vector<std::uint8_t> data;
  // Goes into the fourth word of the directory entry. It has a default so that a matrix can be
  // listed with just its first three members.
  std::int32_t status = 1;
};
// Where layout put a matrix, for tests to compare with what the library finds. Block numbers count
// from 1 and endblk is the last block itself, not the one after it.
struct Placed {
  std::int32_t matnum, startblk, endblk;
};

// A whole file: block 1 the main header, directory blocks from block 2, the matrices after
// them. A directory block holds 31 entries; the next one goes right after the last matrix of
// the block before, and the last block of the chain names block 2.
class File {
 public:
  // Starts the file with a copy of the main header. The header should be one block, since the
  // directory goes into block 2 and would overwrite a longer one.
  explicit File(const Blk& main) : bytes(main.bytes()) {}

  std::vector<std::uint8_t> bytes;
  // One entry per matrix, in the order given to layout. Entries written directly with setEntry are
  // not recorded here.
  std::vector<Placed> placed;
  // Block numbers of the directory blocks in chain order, filled by newDir; directory blocks built
  // word by word with setWord do not appear.
  std::vector<int> dirBlocks;

  // Copies n bytes to the start of a block and makes the file longer if needed, filling any gap
  // with zeros. It grows only to the last byte written, not to the end of the block, so a matrix
  // whose data are cut short leaves a file that really ends there. Blocks count from 1, and p must
  // not point into bytes, because the resize can move them.
  void put(int block, const std::uint8_t* p, std::size_t n) {
    const std::size_t off = static_cast<std::size_t>(block - 1) * kBlock;
    if (bytes.size() < off + n) bytes.resize(off + n, 0);
    std::copy(p, p + n, bytes.begin() + static_cast<std::ptrdiff_t>(off));
  }
  // Writes one big-endian 32-bit word of a block, with w from 0 to 127: word 3 of block 2 is at
  // byte 512 + 12 = 524. In contrast to put, it extends the file to the end of the block, so
  // setting a single word leaves a whole block behind it.
  void setWord(int block, int w, std::int32_t v) {
    const std::size_t off = static_cast<std::size_t>(block - 1) * kBlock + 4 * w;
    if (bytes.size() < off + 4) bytes.resize(static_cast<std::size_t>(block) * kBlock, 0);
    putBe(&bytes[off], static_cast<std::uint32_t>(v), 4);
  }
  // Slots run from 0 to 30. The four header words come first, so slot 30 takes words 124 to 127
  // and ends exactly with the block; slot 31 would write into the next one. The counts in the
  // directory header are not touched, so the caller has to set words 0 and 3 itself.
  void setEntry(int block, int slot, std::int32_t num, std::int32_t start, std::int32_t end,
                std::int32_t status = 1) {
    setWord(block, 4 + 4 * slot, num);
    setWord(block, 5 + 4 * slot, start);
    setWord(block, 6 + 4 * slot, end);
    setWord(block, 7 + 4 * slot, status);
  }

  // Lays out the matrices after an empty directory in block 2. A matrix's last block is the
  // last block its data reach (the subheader's last block when it has none).
  void layout(const std::vector<Mat>& mats) {
    // Meant to be called once per file: it always begins at block 2, so a second call would write
    // over the first layout while placed and dirBlocks kept the old entries.
    int dir = 2;
    newDir(dir, 0);
    // next is the first free block and used is the number of entries in the current directory
    // block.
    int next = 3, used = 0;
    for (const Mat& m : mats) {
      // A new directory block is opened only when another matrix is waiting, so exactly 31
      // matrices still leave one block. With matrices of two blocks each, the first 31 take blocks
      // 3 to 64, the second directory is block 65, and matrix 32 starts at 66.
      if (used == 31) {
        // The old block pointed back to block 2 as the end of the chain; this makes it name the
        // new one instead. It must come before dir changes, or the link would go into the new
        // block.
        setWord(dir, 1, next);
        newDir(next, dir);
        dir = next++;
        used = 0;
      }
      const int start = next;
      const int subBlocks = static_cast<int>(m.sub.bytes().size() / kBlock);
      put(start, m.sub.bytes().data(), m.sub.bytes().size());
      if (!m.data.empty()) put(start + subBlocks, m.data.data(), m.data.size());
      // Inclusive, and rounded up for data that do not fill their last block: from start 3 with a
      // one-block subheader, 600 bytes of data give 3 + 1 - 1 + 2 = 5. Without data the result is
      // 3, the subheader's own block.
      const int end =
          start + subBlocks - 1 + static_cast<int>((m.data.size() + kBlock - 1) / kBlock);
      setEntry(dir, used, m.matnum, start, end, m.status);
      ++used;
      // Free and used entries add up to 31. Both are rewritten after each matrix, so the directory
      // is consistent wherever the list ends.
      setWord(dir, 0, 31 - used);
      setWord(dir, 3, used);
      placed.push_back({m.matnum, start, end});
      // Counts on from the whole block even when the data stopped short; if another matrix or
      // directory follows, put fills the gap with zeros.
      next = end + 1;
    }
  }

 private:
  void newDir(int block, int prev) {
    // The block is cleared before its header words are set; the other order would wipe them. The
    // used count in word 3 and all 31 entries stay zero until layout fills them.
    const std::vector<std::uint8_t> zero(kBlock, 0);
    put(block, zero.data(), zero.size());
    setWord(block, 0, 31);
    // Each new block starts as the end of the chain, naming block 2, until layout links another
    // one after it.
    setWord(block, 1, 2);
    // The first directory block gets 0 here, as it has none before it.
    setWord(block, 2, prev);
    dirBlocks.push_back(block);
  }
};

// Subheaders with what the matrix readers look at.
inline Blk imageSub(int dataType, int x, int y, int z, float scale, int dims = 3) {
  Blk b;
  // The offsets are those of the matching names in kImageGolden, with the scale factor at 26.
  // Sizes, type and scale are all that is set, so a reader that starts to depend on another field
  // needs it added here.
  b.i16(0, dataType).i16(2, dims).i16(4, x).i16(6, y).i16(8, z).f32(26, scale);
  return b;
}
inline Blk scan2DSub(int dataType, int r, int angles, int z, float scale, int dims = 3) {
  Blk b;
  // Here the plane count is at 10 and the scale at 54, as in kScan2DGolden; bytes 8 and 9 in
  // between belong to corrections_applied and are not set.
  b.i16(0, dataType).i16(2, dims).i16(4, r).i16(6, angles).i16(10, z).f32(54, scale);
  return b;
}
inline Blk scan3DSub(int dataType, int r, int angles, const std::vector<int>& planes, float scale) {
  // Two blocks, so that layout places the data after both of them.
  Blk b(2 * kBlock);
  b.i16(0, dataType).i16(2, 4).i16(4, r).i16(6, angles).f32(184, scale);
  // Each plane count has its own 16-bit slot from byte 10, so planes[3] goes to 16. The limit of
  // 64 keeps a longer list from running into ring_difference at 138; the extra counts are dropped.
  for (std::size_t i = 0; i < planes.size() && i < 64; ++i) b.i16(10 + 2 * i, planes[i]);
  return b;
}

inline Blk mainHeader(int fileType) {
  Blk b;
  // Sets the file type at 50 and one plane and one frame at 352 and 354. These two counts stay 1
  // whatever matrices are laid out afterwards, so a test that needs them to agree must set them
  // itself.
  b.text(0, "MATRIX72v").i16(50, fileType).i16(352, 1).i16(354, 1);
  return b;
}

// A file that is nearly all directory blocks, each full (31 entries), chained from block 2,
// of the given size (whole blocks); every entry names the one small volume after the chain.
inline std::vector<std::uint8_t> chainedDirectoryFile(std::size_t bytes) {
  // Three blocks are kept back for the main header, the subheader and the data. A request for
  // 10240 bytes is 20 blocks: 17 directory blocks from 2 to 18, the subheader in 19 and the data
  // in 20. The conversion to int comes before the subtraction so that a tiny request goes negative
  // and is raised to 1, which makes 2048 bytes the smallest result.
  const int dirBlocks = std::max(1, static_cast<int>(bytes / kBlock) - 3);
  const int sub = 2 + dirBlocks;  // the volume: its subheader, then one data block
  File f(mainHeader(7));
  // Writing the volume first brings the file to its full length, so the directory loop below never
  // has to grow it. The temporary subheader lives until the call returns, so the pointer into it
  // stays valid.
  f.put(sub, imageSub(6, 4, 4, 1, 0.5f).bytes().data(), kBlock);
  // Every byte is 1, so each 16-bit pixel reads as 0x0101 = 257 in either byte order, before the
  // scale of 0.5. The 4 x 4 x 1 volume needs only 32 of the 512 bytes.
  const std::vector<std::uint8_t> data(kBlock, 1);
  f.put(sub + 1, data.data(), data.size());
  for (int d = 0; d < dirBlocks; ++d) {
    const int block = 2 + d;
    f.setWord(block, 0, 0);
    // With 17 directory blocks, block 2 names 3, block 3 names 4, and the last one, 18, names 2
    // again.
    f.setWord(block, 1, d + 1 < dirBlocks ? block + 1 : 2);
    f.setWord(block, 2, d == 0 ? 0 : block - 1);
    f.setWord(block, 3, 31);
    // Frames run from 1 to 31 within a block and planes from 1 to 8 over the blocks, so the matrix
    // numbers repeat after 8 directory blocks. Together with the four header words the 31 entries
    // set all 128 words of the block.
    for (int slot = 0; slot < 31; ++slot)
      f.setEntry(block, slot, matnum(1 + slot, 1 + d % 8), sub, sub + 1);
  }
  return f.bytes;
}

}  // namespace ecat7fx
