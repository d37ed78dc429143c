// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 7 header layouts: where each field of the records lies in its block. Every number is
// big-endian and every real IEEE single, on disk; the tables serve reading and writing alike,
// so an offset fixed here is fixed for both.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <type_traits>

#include "ecat_codec.hpp"
#include "ecat_directory.hpp"
#include "ecat_subheader.hpp"
#include "ecat_types.hpp"
#include "libnukimgio/ecat7.h"
#include "nuk/blockio.hpp"

namespace nuk::ecat7 {

using ecat::Field;
using ecat::Layout;
using ecat::NumberForm;

// Headers of every ECAT 7 file: big-endian, IEEE reals whatever their data type.
inline constexpr NumberForm kHeaderForm{kDataTypes.headerOrder, ecat::RealForm::ieee};

// Block size of the record file and also the header size of seven of the eight records here. It
// bounds the tables in the checks below, while the Layout types further down repeat the number as
// a literal, so the two must be changed together.
inline constexpr std::size_t kSubheaderBlock = 512;
// Two blocks of 512, needed because the uncor_singles array of kScanFields starts at byte 512 and
// runs on to byte 1024.
inline constexpr std::size_t kScanSubheaderBytes = 1024;  // the 3D scan subheader's two blocks

// A row names the record, the member, its byte offset and its encoding, but no element count. For
// an array the count shows only as the distance to the next offset, which contiguousEnd compares
// with Field::count. The short names last until the #undef after the tables, so they do not leak
// into files that include this header.
#define F7(Rec, m, off, enc) NUK_ECAT_FIELD(Rec, m, off, enc)
// Same as F7 but with the encoding fixed to stored16. Only the fill areas of the main and image
// headers use it; the fill areas of the other records are plain int16, so the two are not
// interchangeable when a row is copied between tables.
#define F7S(Rec, m, off) NUK_ECAT_FIELD(Rec, m, off, stored16)

// Rows must stay in file order, since contiguousEnd walks them once from byte 0. Offsets follow
// the packed disk form: scan_start_time sits at 62, which is no multiple of four, so the block
// cannot be overlaid with a naturally aligned struct and goes field by field. Arrays take their
// span: bed_position runs from 364 to 424, which is 15 reals of 4 bytes, and fill_cti from 500 to
// 512, which is 6 words.
inline constexpr Field kMainFields[] = {
    F7(Ecat7Mainheader, magic_number, 0, text),
    F7(Ecat7Mainheader, original_file_name, 14, text),
    F7(Ecat7Mainheader, sw_version, 46, int16),
    F7(Ecat7Mainheader, system_type, 48, int16),
    F7(Ecat7Mainheader, file_type, 50, int16),
    F7(Ecat7Mainheader, serial_number, 52, text),
    F7(Ecat7Mainheader, scan_start_time, 62, int32),
    F7(Ecat7Mainheader, isotope_name, 66, text),
    F7(Ecat7Mainheader, isotope_halflife, 74, real32),
    F7(Ecat7Mainheader, radiopharmaceutical, 78, text),
    F7(Ecat7Mainheader, gantry_tilt, 110, real32),
    F7(Ecat7Mainheader, gantry_rotation, 114, real32),
    F7(Ecat7Mainheader, bed_elevation, 118, real32),
    F7(Ecat7Mainheader, intrinsic_tilt, 122, real32),
    F7(Ecat7Mainheader, wobble_speed, 126, int16),
    F7(Ecat7Mainheader, transm_source_type, 128, int16),
    F7(Ecat7Mainheader, distance_scanned, 130, real32),
    F7(Ecat7Mainheader, transaxial_fov, 134, real32),
    F7(Ecat7Mainheader, angular_compression, 138, int16),
    F7(Ecat7Mainheader, coin_samp_mode, 140, int16),
    F7(Ecat7Mainheader, axial_samp_mode, 142, int16),
    F7(Ecat7Mainheader, ecat_calibration_factor, 144, real32),
    F7(Ecat7Mainheader, calibration_units, 148, int16),
    F7(Ecat7Mainheader, calibration_units_label, 150, int16),
    F7(Ecat7Mainheader, compression_code, 152, int16),
    F7(Ecat7Mainheader, study_type, 154, text),
    F7(Ecat7Mainheader, patient_id, 166, text),
    F7(Ecat7Mainheader, patient_name, 182, text),
    F7(Ecat7Mainheader, patient_sex, 214, text),
    F7(Ecat7Mainheader, patient_dexterity, 215, text),
    F7(Ecat7Mainheader, patient_age, 216, real32),
    F7(Ecat7Mainheader, patient_height, 220, real32),
    F7(Ecat7Mainheader, patient_weight, 224, real32),
    F7(Ecat7Mainheader, patient_birth_date, 228, int32),
    F7(Ecat7Mainheader, physician_name, 232, text),
    F7(Ecat7Mainheader, operator_name, 264, text),
    F7(Ecat7Mainheader, study_description, 296, text),
    F7(Ecat7Mainheader, acquisition_type, 328, int16),
    F7(Ecat7Mainheader, patient_orientation, 330, int16),
    F7(Ecat7Mainheader, facility_name, 332, text),
    F7(Ecat7Mainheader, num_planes, 352, int16),
    F7(Ecat7Mainheader, num_frames, 354, int16),
    F7(Ecat7Mainheader, num_gates, 356, int16),
    F7(Ecat7Mainheader, num_bed_pos, 358, int16),
    F7(Ecat7Mainheader, init_bed_position, 360, real32),
    F7(Ecat7Mainheader, bed_position, 364, real32),
    F7(Ecat7Mainheader, plane_separation, 424, real32),
    F7(Ecat7Mainheader, lwr_sctr_thres, 428, int16),
    F7(Ecat7Mainheader, lwr_true_thres, 430, int16),
    F7(Ecat7Mainheader, upr_true_thres, 432, int16),
    F7(Ecat7Mainheader, user_process_code, 434, text),
    F7(Ecat7Mainheader, acquisition_mode, 444, int16),
    F7(Ecat7Mainheader, bin_size, 446, real32),
    F7(Ecat7Mainheader, branching_fraction, 450, real32),
    F7(Ecat7Mainheader, dose_start_time, 454, int32),
    F7(Ecat7Mainheader, dosage, 458, real32),
    F7(Ecat7Mainheader, well_counter_corr_factor, 462, real32),
    F7(Ecat7Mainheader, data_units, 466, text),
    F7(Ecat7Mainheader, septa_state, 498, int16),
    F7S(Ecat7Mainheader, fill_cti, 500),
};

// The mt_ elements are not in one run: mt_1_1 to mt_3_3 lie at 162 to 198, while mt_1_4, mt_2_4
// and mt_3_4 follow only at 222, after the rfilter and zfilter fields. The fill areas are 87 words
// from 240 and 48 words from 414, so the record ends at byte 510.
inline constexpr Field kImageFields[] = {
    F7(Ecat7Imageheader, data_type, 0, int16),
    F7(Ecat7Imageheader, num_dimensions, 2, int16),
    F7(Ecat7Imageheader, x_dimension, 4, int16),
    F7(Ecat7Imageheader, y_dimension, 6, int16),
    F7(Ecat7Imageheader, z_dimension, 8, int16),
    F7(Ecat7Imageheader, x_offset, 10, real32),
    F7(Ecat7Imageheader, y_offset, 14, real32),
    F7(Ecat7Imageheader, z_offset, 18, real32),
    F7(Ecat7Imageheader, recon_zoom, 22, real32),
    F7(Ecat7Imageheader, scale_factor, 26, real32),
    F7(Ecat7Imageheader, image_min, 30, int16),
    F7(Ecat7Imageheader, image_max, 32, int16),
    F7(Ecat7Imageheader, x_pixel_size, 34, real32),
    F7(Ecat7Imageheader, y_pixel_size, 38, real32),
    F7(Ecat7Imageheader, z_pixel_size, 42, real32),
    F7(Ecat7Imageheader, frame_duration, 46, int32),
    F7(Ecat7Imageheader, frame_start_time, 50, int32),
    F7(Ecat7Imageheader, filter_code, 54, int16),
    F7(Ecat7Imageheader, x_resolution, 56, real32),
    F7(Ecat7Imageheader, y_resolution, 60, real32),
    F7(Ecat7Imageheader, z_resolution, 64, real32),
    F7(Ecat7Imageheader, num_r_elements, 68, real32),
    F7(Ecat7Imageheader, num_angles, 72, real32),
    F7(Ecat7Imageheader, z_rotation_angle, 76, real32),
    F7(Ecat7Imageheader, decay_corr_fctr, 80, real32),
    F7(Ecat7Imageheader, processing_code, 84, int32),
    F7(Ecat7Imageheader, gate_duration, 88, int32),
    F7(Ecat7Imageheader, r_wave_offset, 92, int32),
    F7(Ecat7Imageheader, num_accepted_beats, 96, int32),
    F7(Ecat7Imageheader, filter_cutoff_frequency, 100, real32),
    F7(Ecat7Imageheader, filter_resolution, 104, real32),
    F7(Ecat7Imageheader, filter_ramp_slope, 108, real32),
    F7(Ecat7Imageheader, filter_order, 112, int16),
    F7(Ecat7Imageheader, filter_scatter_fraction, 114, real32),
    F7(Ecat7Imageheader, filter_scatter_slope, 118, real32),
    F7(Ecat7Imageheader, annotation, 122, text),
    F7(Ecat7Imageheader, mt_1_1, 162, real32),
    F7(Ecat7Imageheader, mt_1_2, 166, real32),
    F7(Ecat7Imageheader, mt_1_3, 170, real32),
    F7(Ecat7Imageheader, mt_2_1, 174, real32),
    F7(Ecat7Imageheader, mt_2_2, 178, real32),
    F7(Ecat7Imageheader, mt_2_3, 182, real32),
    F7(Ecat7Imageheader, mt_3_1, 186, real32),
    F7(Ecat7Imageheader, mt_3_2, 190, real32),
    F7(Ecat7Imageheader, mt_3_3, 194, real32),
    F7(Ecat7Imageheader, rfilter_cutoff, 198, real32),
    F7(Ecat7Imageheader, rfilter_resolution, 202, real32),
    F7(Ecat7Imageheader, rfilter_code, 206, int16),
    F7(Ecat7Imageheader, rfilter_order, 208, int16),
    F7(Ecat7Imageheader, zfilter_cutoff, 210, real32),
    F7(Ecat7Imageheader, zfilter_resolution, 214, real32),
    F7(Ecat7Imageheader, zfilter_code, 218, int16),
    F7(Ecat7Imageheader, zfilter_order, 220, int16),
    F7(Ecat7Imageheader, mt_1_4, 222, real32),
    F7(Ecat7Imageheader, mt_2_4, 226, real32),
    F7(Ecat7Imageheader, mt_3_4, 230, real32),
    F7(Ecat7Imageheader, scatter_type, 234, int16),
    F7(Ecat7Imageheader, recon_type, 236, int16),
    F7(Ecat7Imageheader, recon_views, 238, int16),
    F7S(Ecat7Imageheader, fill_cti, 240),
    F7S(Ecat7Imageheader, fill_user, 414),
};

// Here num_z_elements is an array of 64 int16 from 10 to 138, one per segment, which pushes
// ring_difference out to 138. The first block ends with fill_user, 50 words from 412 to 512, and
// the second block holds nothing but uncor_singles, 128 reals of 4 bytes.
inline constexpr Field kScanFields[] = {
    F7(Ecat7Scanheader, data_type, 0, int16),
    F7(Ecat7Scanheader, num_dimensions, 2, int16),
    F7(Ecat7Scanheader, num_r_elements, 4, int16),
    F7(Ecat7Scanheader, num_angles, 6, int16),
    F7(Ecat7Scanheader, corrections_applied, 8, int16),
    F7(Ecat7Scanheader, num_z_elements, 10, int16),
    F7(Ecat7Scanheader, ring_difference, 138, int16),
    F7(Ecat7Scanheader, storage_order, 140, int16),
    F7(Ecat7Scanheader, axial_compression, 142, int16),
    F7(Ecat7Scanheader, x_resolution, 144, real32),
    F7(Ecat7Scanheader, v_resolution, 148, real32),
    F7(Ecat7Scanheader, z_resolution, 152, real32),
    F7(Ecat7Scanheader, w_resolution, 156, real32),
    F7(Ecat7Scanheader, fill_reserved, 160, int16),
    F7(Ecat7Scanheader, gate_duration, 172, int32),
    F7(Ecat7Scanheader, r_wave_offset, 176, int32),
    F7(Ecat7Scanheader, num_accepted_beats, 180, int32),
    F7(Ecat7Scanheader, scale_factor, 184, real32),
    F7(Ecat7Scanheader, scan_min, 188, int16),
    F7(Ecat7Scanheader, scan_max, 190, int16),
    F7(Ecat7Scanheader, prompts, 192, int32),
    F7(Ecat7Scanheader, delayed, 196, int32),
    F7(Ecat7Scanheader, multiples, 200, int32),
    F7(Ecat7Scanheader, net_trues, 204, int32),
    F7(Ecat7Scanheader, tot_avg_cor, 208, real32),
    F7(Ecat7Scanheader, tot_avg_uncor, 212, real32),
    F7(Ecat7Scanheader, total_coin_rate, 216, int32),
    F7(Ecat7Scanheader, frame_start_time, 220, int32),
    F7(Ecat7Scanheader, frame_duration, 224, int32),
    F7(Ecat7Scanheader, deadtime_correction_factor, 228, real32),
    F7(Ecat7Scanheader, fill_cti, 232, int16),
    F7(Ecat7Scanheader, fill_user, 412, int16),
    F7(Ecat7Scanheader, uncor_singles, 512, real32),
};

// Close to kScanFields in its names but not in its offsets: num_z_elements is a single int16 here,
// so ring_difference already follows at 12. The singles are two arrays of 16 reals, cor_singles
// from 78 to 142 and uncor_singles from 142 to 206, and physical_planes takes 8 words from 230.
// Rows must not be copied from one scan table to the other without new offsets.
inline constexpr Field kScan2DFields[] = {
    F7(Ecat7_2DScanheader, data_type, 0, int16),
    F7(Ecat7_2DScanheader, num_dimensions, 2, int16),
    F7(Ecat7_2DScanheader, num_r_elements, 4, int16),
    F7(Ecat7_2DScanheader, num_angles, 6, int16),
    F7(Ecat7_2DScanheader, corrections_applied, 8, int16),
    F7(Ecat7_2DScanheader, num_z_elements, 10, int16),
    F7(Ecat7_2DScanheader, ring_difference, 12, int16),
    F7(Ecat7_2DScanheader, x_resolution, 14, real32),
    F7(Ecat7_2DScanheader, y_resolution, 18, real32),
    F7(Ecat7_2DScanheader, z_resolution, 22, real32),
    F7(Ecat7_2DScanheader, w_resolution, 26, real32),
    F7(Ecat7_2DScanheader, fill_reserved, 30, int16),
    F7(Ecat7_2DScanheader, gate_duration, 42, int32),
    F7(Ecat7_2DScanheader, r_wave_offset, 46, int32),
    F7(Ecat7_2DScanheader, num_accepted_beats, 50, int32),
    F7(Ecat7_2DScanheader, scale_factor, 54, real32),
    F7(Ecat7_2DScanheader, scan_min, 58, int16),
    F7(Ecat7_2DScanheader, scan_max, 60, int16),
    F7(Ecat7_2DScanheader, prompts, 62, int32),
    F7(Ecat7_2DScanheader, delayed, 66, int32),
    F7(Ecat7_2DScanheader, multiples, 70, int32),
    F7(Ecat7_2DScanheader, net_trues, 74, int32),
    F7(Ecat7_2DScanheader, cor_singles, 78, real32),
    F7(Ecat7_2DScanheader, uncor_singles, 142, real32),
    F7(Ecat7_2DScanheader, tot_avg_cor, 206, real32),
    F7(Ecat7_2DScanheader, tot_avg_uncor, 210, real32),
    F7(Ecat7_2DScanheader, total_coin_rate, 214, int32),
    F7(Ecat7_2DScanheader, frame_start_time, 218, int32),
    F7(Ecat7_2DScanheader, frame_duration, 222, int32),
    F7(Ecat7_2DScanheader, deadtime_correction_factor, 226, real32),
    F7(Ecat7_2DScanheader, physical_planes, 230, int16),
    F7(Ecat7_2DScanheader, fill_cti, 246, int16),
    F7(Ecat7_2DScanheader, fill_user, 412, int16),
};

// Two members with similar names differ in shape: num_z_elements at 10 is one int16, while
// z_elements at 112 is an array of 64 that ends at 240. The additional_atten_coeff array holds 8
// reals, from 72 to 104. The attenuation_min and attenuation_max fields are reals, unlike the
// int16 limits of the image and scan tables.
inline constexpr Field kAttenFields[] = {
    F7(Ecat7Attenheader, data_type, 0, int16),
    F7(Ecat7Attenheader, num_dimensions, 2, int16),
    F7(Ecat7Attenheader, attenuation_type, 4, int16),
    F7(Ecat7Attenheader, num_r_elements, 6, int16),
    F7(Ecat7Attenheader, num_angles, 8, int16),
    F7(Ecat7Attenheader, num_z_elements, 10, int16),
    F7(Ecat7Attenheader, ring_difference, 12, int16),
    F7(Ecat7Attenheader, x_resolution, 14, real32),
    F7(Ecat7Attenheader, y_resolution, 18, real32),
    F7(Ecat7Attenheader, z_resolution, 22, real32),
    F7(Ecat7Attenheader, w_resolution, 26, real32),
    F7(Ecat7Attenheader, scale_factor, 30, real32),
    F7(Ecat7Attenheader, x_offset, 34, real32),
    F7(Ecat7Attenheader, y_offset, 38, real32),
    F7(Ecat7Attenheader, x_radius, 42, real32),
    F7(Ecat7Attenheader, y_radius, 46, real32),
    F7(Ecat7Attenheader, tilt_angle, 50, real32),
    F7(Ecat7Attenheader, attenuation_coeff, 54, real32),
    F7(Ecat7Attenheader, attenuation_min, 58, real32),
    F7(Ecat7Attenheader, attenuation_max, 62, real32),
    F7(Ecat7Attenheader, skull_thickness, 66, real32),
    F7(Ecat7Attenheader, num_additional_atten_coeff, 70, int16),
    F7(Ecat7Attenheader, additional_atten_coeff, 72, real32),
    F7(Ecat7Attenheader, edge_finding_threshold, 104, real32),
    F7(Ecat7Attenheader, storage_order, 108, int16),
    F7(Ecat7Attenheader, span, 110, int16),
    F7(Ecat7Attenheader, z_elements, 112, int16),
    F7(Ecat7Attenheader, fill_cti, 240, int16),
    F7(Ecat7Attenheader, fill_user, 412, int16),
};

// The per-ring arrays have 32 entries each: sectors_per_ring from 6 to 70 and ring_angle from 198
// to 262 as int16, ring_position from 70 to 198 as reals. The long_axis_left and long_axis_right
// arrays take 3 words each. The last field, fill_cti, is 27 words from 404 and ends at 458, short
// of the block.
inline constexpr Field kPolmapFields[] = {
    F7(Ecat7Polmapheader, data_type, 0, int16),
    F7(Ecat7Polmapheader, polar_map_type, 2, int16),
    F7(Ecat7Polmapheader, num_rings, 4, int16),
    F7(Ecat7Polmapheader, sectors_per_ring, 6, int16),
    F7(Ecat7Polmapheader, ring_position, 70, real32),
    F7(Ecat7Polmapheader, ring_angle, 198, int16),
    F7(Ecat7Polmapheader, start_angle, 262, int16),
    F7(Ecat7Polmapheader, long_axis_left, 264, int16),
    F7(Ecat7Polmapheader, long_axis_right, 270, int16),
    F7(Ecat7Polmapheader, position_data, 276, int16),
    F7(Ecat7Polmapheader, image_min, 278, int16),
    F7(Ecat7Polmapheader, image_max, 280, int16),
    F7(Ecat7Polmapheader, scale_factor, 282, real32),
    F7(Ecat7Polmapheader, pixel_size, 286, real32),
    F7(Ecat7Polmapheader, frame_duration, 290, int32),
    F7(Ecat7Polmapheader, frame_start_time, 294, int32),
    F7(Ecat7Polmapheader, processing_code, 298, int16),
    F7(Ecat7Polmapheader, quant_units, 300, int16),
    F7(Ecat7Polmapheader, annotation, 302, text),
    F7(Ecat7Polmapheader, gate_duration, 342, int32),
    F7(Ecat7Polmapheader, r_wave_offset, 346, int32),
    F7(Ecat7Polmapheader, num_accepted_beats, 350, int32),
    F7(Ecat7Polmapheader, polar_map_protocol, 354, text),
    F7(Ecat7Polmapheader, database_name, 374, text),
    F7(Ecat7Polmapheader, fill_cti, 404, int16),
};

// Both ring_dtcor arrays hold 32 reals (24 to 152 and 152 to 280) and crystal_dtcor holds 8 (280
// to 312). A change in the length of one of these arrays in the record moves each later offset,
// and the checks below stop the build until the rows agree again.
inline constexpr Field kNormFields[] = {
    F7(Ecat7Normheader, data_type, 0, int16),
    F7(Ecat7Normheader, num_r_elements, 2, int16),
    F7(Ecat7Normheader, num_transaxial_crystals, 4, int16),
    F7(Ecat7Normheader, num_crystal_rings, 6, int16),
    F7(Ecat7Normheader, crystals_per_ring, 8, int16),
    F7(Ecat7Normheader, num_geo_corr_planes, 10, int16),
    F7(Ecat7Normheader, uld, 12, int16),
    F7(Ecat7Normheader, lld, 14, int16),
    F7(Ecat7Normheader, scatter_energy, 16, int16),
    F7(Ecat7Normheader, norm_quality_factor, 18, real32),
    F7(Ecat7Normheader, norm_quality_factor_code, 22, int16),
    F7(Ecat7Normheader, ring_dtcor1, 24, real32),
    F7(Ecat7Normheader, ring_dtcor2, 152, real32),
    F7(Ecat7Normheader, crystal_dtcor, 280, real32),
    F7(Ecat7Normheader, span, 312, int16),
    F7(Ecat7Normheader, max_ring_diff, 314, int16),
    F7(Ecat7Normheader, fill_cti, 316, int16),
    F7(Ecat7Normheader, fill_user, 412, int16),
};

// This record carries both num_z_elements, one int16 at 8, and z_elements, an array of 64 from 38
// to 166. Its norm_min and norm_max are reals. The first fill area is the longest of the tables,
// 123 words from 166 to 412.
inline constexpr Field kNorm2DFields[] = {
    F7(Ecat7_2DNormheader, data_type, 0, int16),
    F7(Ecat7_2DNormheader, num_dimensions, 2, int16),
    F7(Ecat7_2DNormheader, num_r_elements, 4, int16),
    F7(Ecat7_2DNormheader, num_angles, 6, int16),
    F7(Ecat7_2DNormheader, num_z_elements, 8, int16),
    F7(Ecat7_2DNormheader, ring_difference, 10, int16),
    F7(Ecat7_2DNormheader, scale_factor, 12, real32),
    F7(Ecat7_2DNormheader, norm_min, 16, real32),
    F7(Ecat7_2DNormheader, norm_max, 20, real32),
    F7(Ecat7_2DNormheader, fov_source_width, 24, real32),
    F7(Ecat7_2DNormheader, norm_quality_factor, 28, real32),
    F7(Ecat7_2DNormheader, norm_quality_factor_code, 32, int16),
    F7(Ecat7_2DNormheader, storage_order, 34, int16),
    F7(Ecat7_2DNormheader, span, 36, int16),
    F7(Ecat7_2DNormheader, z_elements, 38, int16),
    F7(Ecat7_2DNormheader, fill_cti, 166, int16),
    F7(Ecat7_2DNormheader, fill_user, 412, int16),
};

#undef F7S
#undef F7

// Each table is checked at compile time against its record type and the size of its header, so a
// bad edit fails the build rather than a read or a write at run time.
static_assert(ecat::validLayout<Ecat7Mainheader>(kMainFields, kSubheaderBlock));
static_assert(ecat::validLayout<Ecat7Imageheader>(kImageFields, kSubheaderBlock));
// The only table checked against 1024 bytes; with the one-block size, uncor_singles at byte 512
// would lie wholly outside.
static_assert(ecat::validLayout<Ecat7Scanheader>(kScanFields, kScanSubheaderBytes));
static_assert(ecat::validLayout<Ecat7_2DScanheader>(kScan2DFields, kSubheaderBlock));
static_assert(ecat::validLayout<Ecat7Attenheader>(kAttenFields, kSubheaderBlock));
static_assert(ecat::validLayout<Ecat7Polmapheader>(kPolmapFields, kSubheaderBlock));
static_assert(ecat::validLayout<Ecat7Normheader>(kNormFields, kSubheaderBlock));
static_assert(ecat::validLayout<Ecat7_2DNormheader>(kNorm2DFields, kSubheaderBlock));

// Bytes from the first field without a gap, up to the end of the last one.
constexpr std::size_t contiguousEnd(std::span<const Field> fields) noexcept {
  // The byte at which the next field has to start. An empty table leaves it at 0, the same result
  // as a broken one.
  std::size_t end = 0;
  for (const Field& f : fields) {
    // Unequal covers a gap, an overlap and rows out of order alike. The result 0 matches none of
    // the sizes asserted below, so the build stops. In kImageFields, for example, end is 10 after
    // z_dimension and x_offset at 10 passes; at 12 it would return 0.
    if (f.fileOffset != end) return 0;
    // The element count matters for arrays: num_z_elements in kScanFields starts at 10 and has 64
    // entries of 2 bytes, so end becomes 10 + 128 = 138, the offset of ring_difference.
    end = f.fileOffset + f.count * ecat::encodedSize(f.enc);
  }
  return end;
}
// Every header is one run of fields from byte 0; where it stops short of its block, the rest
// is not part of the record (image: 2 bytes, polar map: 54 bytes).
static_assert(contiguousEnd(kMainFields) == 512);
// fill_user starts at 414 and has 48 words: 414 + 96 = 510.
static_assert(contiguousEnd(kImageFields) == 510);
// The last array starts the second block and fills it: 512 + 128 * 4 = 1024.
static_assert(contiguousEnd(kScanFields) == 1024);
static_assert(contiguousEnd(kScan2DFields) == 512);
static_assert(contiguousEnd(kAttenFields) == 512);
// fill_cti starts at 404 and has 27 words: 404 + 54 = 458.
static_assert(contiguousEnd(kPolmapFields) == 458);
static_assert(contiguousEnd(kNormFields) == 512);
static_assert(contiguousEnd(kNorm2DFields) == 512);

// The size is part of the type and is that of the whole header on disk, not the end of the last
// field: the image layout says 512 although its fields stop at 510.
inline constexpr Layout<Ecat7Mainheader, 512> kMainLayout{kMainFields};
inline constexpr Layout<Ecat7Imageheader, 512> kImageLayout{kImageFields};
// The only layout of two blocks. Its 1024 must agree with kScanSubheaderBytes, with the entry in
// LayoutOf below and with the block count set in the scan view.
inline constexpr Layout<Ecat7Scanheader, 1024> kScanLayout{kScanFields};
inline constexpr Layout<Ecat7_2DScanheader, 512> kScan2DLayout{kScan2DFields};
inline constexpr Layout<Ecat7Attenheader, 512> kAttenLayout{kAttenFields};
inline constexpr Layout<Ecat7Polmapheader, 512> kPolmapLayout{kPolmapFields};
inline constexpr Layout<Ecat7Normheader, 512> kNormLayout{kNormFields};
inline constexpr Layout<Ecat7_2DNormheader, 512> kNorm2DLayout{kNorm2DFields};

// The layout of each record kind, and the bytes its header takes on disk, for code written
// once over all of them (readers now, the writer later).
template <class Rec>
struct LayoutOf;
// Makes one explicit specialization of LayoutOf. The primary template is declared but never
// defined, so using a record without an entry here is a compile error, not a wrong size. The value
// member is a reference to the named layout, whose type includes the byte count, so the count
// given here has to be the one the layout was declared with. The closing semicolon comes from the
// place of use.
#define NUK_ECAT7_LAYOUT(Rec, name, bytes)                       \
  template <>                                                    \
  struct LayoutOf<Rec> {                                         \
    static constexpr std::size_t size = (bytes);                 \
    static constexpr const Layout<Rec, (bytes)>& value = (name); \
  }
NUK_ECAT7_LAYOUT(Ecat7Mainheader, kMainLayout, 512);
NUK_ECAT7_LAYOUT(Ecat7Imageheader, kImageLayout, 512);
NUK_ECAT7_LAYOUT(Ecat7Scanheader, kScanLayout, 1024);
NUK_ECAT7_LAYOUT(Ecat7_2DScanheader, kScan2DLayout, 512);
NUK_ECAT7_LAYOUT(Ecat7Attenheader, kAttenLayout, 512);
NUK_ECAT7_LAYOUT(Ecat7Polmapheader, kPolmapLayout, 512);
NUK_ECAT7_LAYOUT(Ecat7Normheader, kNormLayout, 512);
NUK_ECAT7_LAYOUT(Ecat7_2DNormheader, kNorm2DLayout, 512);
#undef NUK_ECAT7_LAYOUT

// Also gives the array length in encodeHeader and the span length in readHeader, so both follow
// from the one entry in LayoutOf.
template <class Rec>
inline constexpr std::size_t kHeaderBytes = LayoutOf<Rec>::size;

// Reads the header of Rec from block blk on into rec; rec is untouched unless it was read
// whole.
template <class Rec>
Io readHeader(std::FILE* fp, std::int64_t blk, Rec& rec) noexcept {
  // The shared reader asks a callback for the number form and offers it the raw header bytes. ECAT
  // 7 has a single form for its headers, so the callback ignores the bytes and returns the
  // constant; the data_type of the record has no say in it. The Io result is passed on as it
  // comes, and the caller has to look at it before using rec.
  return ecat::readHeader(
      fp, blk, LayoutOf<Rec>::value, rec,
      [](std::span<const std::byte, kHeaderBytes<Rec>>) { return kHeaderForm; });
}

// The header bytes of rec: zero except for the record's fields.
template <class Rec>
std::array<std::byte, kHeaderBytes<Rec>> encodeHeader(const Rec& rec) noexcept {
  // Uses the same layout and the same number form as readHeader, so an offset or encoding cannot
  // differ between the two directions. For an image header the result is 512 bytes, of which the
  // last two belong to no field and stay zero.
  return ecat::encodeBlock(LayoutOf<Rec>::value, rec, kHeaderForm);
}

// Directory blocks: 128 big-endian int32 words, walked by the shared directory code.
// Matrix numbers: frame in bits 0-8, plane bits 8-9 in bits 9-10, data bit 2 in bit 11, bed
// in bits 12-15, plane bits 0-7 in bits 16-23, gate in bits 24-29, data bits 0-1 in 30-31.
constexpr std::uint32_t encodeMatnum(std::uint32_t frame, std::uint32_t plane, std::uint32_t gate,
                                     std::uint32_t data, std::uint32_t bed) noexcept {
  // Parts too large for their bits are cut by the masks without notice: frame 513 is encoded as
  // frame 1, so callers must check ranges first. Unsigned arithmetic is needed because the low
  // data bits reach bit 31. Example: frame 1, plane 300 (0x12C), gate 1, data 5, bed 2 give 0x1,
  // 0x200 and 0x2C0000, 0x1000000, 0x800 and 0x40000000, 0x2000, together 0x412C2A01.
  return (frame & 0x1FFu) | ((plane & 0x300u) << 1) | ((data & 0x4u) << 9) | ((bed & 0xFu) << 12) |
         ((plane & 0xFFu) << 16) | ((gate & 0x3Fu) << 24) | ((data & 0x3u) << 30);
}
constexpr ecat::Matval decodeMatnum(std::int32_t matnum) noexcept {
  // The number is negative when data has its bit 1 set, since that bit lands in bit 31. The cast
  // keeps the bit pattern, and the right shifts then bring in zeros instead of copies of the sign.
  const auto m = static_cast<std::uint32_t>(matnum);
  // Plane and data are each joined from two places. For 0x412C2A01 the plane is 0x2C from bits
  // 16-23 and 0x100 from bits 9-10, which is 300; data is 1 from bits 30-31 and 4 from bit 11,
  // which is 5. The values are given by position, in the order frame, plane, gate, data, bed, so
  // they depend on the member order of Matval.
  return {static_cast<int>(m & 0x1FFu), static_cast<int>(((m >> 16) & 0xFFu) | ((m >> 1) & 0x300u)),
          static_cast<int>((m >> 24) & 0x3Fu),
          static_cast<int>(((m >> 30) & 0x3u) | ((m >> 9) & 0x4u)),
          static_cast<int>((m >> 12) & 0xFu)};
}
// With the five parts at their largest values, all 32 bits are set and the number passes through
// int32 as -1. The plane must still come back whole: 0xFF from the low part and 0x300 from the
// high part.
static_assert(decodeMatnum(static_cast<std::int32_t>(encodeMatnum(511, 1023, 63, 7, 15))).plane ==
              1023);
// The same for the other split part: 3 from bits 30-31 and 4 from bit 11.
static_assert(decodeMatnum(static_cast<std::int32_t>(encodeMatnum(511, 1023, 63, 7, 15))).data ==
              7);
// Fixes actual bit positions, which the round trips above cannot do: if encoder and decoder both
// moved a part in the same way, they would still agree with each other. Frame 1 is bit 0 and plane
// 1 is bit 16.
static_assert(encodeMatnum(1, 1, 0, 0, 0) == 0x00010001u);

// The directory of ECAT 7 files for the shared walker and matrix placement; an entry whose
// matrix moved elsewhere gets the number -1, as in ECAT 6.3.
inline constexpr ecat::DirFormat kDirFormat{std::endian::big, decodeMatnum, -1};

// The subheader views (ecat_subheader.hpp). A 3D scan counts the planes of all 64 segments
// as the matrix readers do; the writer's refusal of a negative segment is its own check.
constexpr ecat::SubheaderView view(const Ecat7Imageheader& h) noexcept {
  // With two dimensions or fewer, z_dimension is not looked at and the matrix counts as one plane,
  // so a zero or stray value there does no harm.
  ecat::SubheaderView v =
      ecat::commonView(h, h.x_dimension, h.y_dimension, h.num_dimensions > 2 ? h.z_dimension : 1);
  v.scale = h.scale_factor;
  // A factor of zero or below becomes 1, which leaves values unchanged when multiplied. A NaN also
  // ends up as 1, because its comparison with 0 is false. The test must keep this direction for
  // that to hold.
  v.decay = h.decay_corr_fctr > 0.0f ? h.decay_corr_fctr : 1.0f;
  return v;
}
constexpr ecat::SubheaderView view(const Ecat7_2DScanheader& h) noexcept {
  // The same plane rule as for images, with r elements and angles as the two sides of a plane.
  ecat::SubheaderView v = ecat::commonView(h, h.num_r_elements, h.num_angles,
                                           h.num_dimensions > 2 ? h.num_z_elements : 1);
  // Neither scan view sets decay; it stays as commonView left it.
  v.scale = h.scale_factor;
  return v;
}
constexpr ecat::SubheaderView view(const Ecat7Scanheader& h) noexcept {
  std::int64_t planes = 0;
  // The sum does not depend on num_dimensions. Entries of 63 and 106 with the rest zero give 169
  // planes. A negative entry lowers the total, since nothing is filtered out here. The total is 64
  // bits wide, and 64 shorts can reach at most 2097088.
  for (short n : h.num_z_elements) planes += n;
  ecat::SubheaderView v = ecat::commonView(h, h.num_r_elements, h.num_angles, planes);
  // The 3D scan subheader takes 1024 bytes, two blocks of 512, and this is the one view that sets
  // the count itself. It must stay in step with the size of kScanLayout, or the place of the data
  // after the subheader would be off by a block.
  v.blocks = 2;
  v.scale = h.scale_factor;
  return v;
}

}  // namespace nuk::ecat7
