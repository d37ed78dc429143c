// SPDX-License-Identifier: LGPL-2.1-or-later
// ECAT 6.3 header layouts: where each field of the records lies in its 512-byte block.
// The readers and the writers both go through these tables with the codec, so an offset
// fixed here is fixed for reading and writing at once.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "ecat_codec.hpp"
#include "ecat_subheader.hpp"
#include "ecat_types.hpp"
#include "libnukimgio/ecat63.h"
#include "nuk/byteorder.hpp"

namespace nuk::ecat63 {

using ecat::Field;
using ecat::Layout;
using ecat::NumberForm;

// Decoding needs this offset before the table can be used: the two bytes here choose the form in
// which the reals are decoded. The number repeats the offset of data_type in kMainFields, so the
// two must change together.
inline constexpr std::size_t kMainDataTypeOffset = 50;  // data_type in block 1
// The four subheader tables below all put data_type at 126, which lets one constant serve the
// image, scan, attenuation and normalization records.
inline constexpr std::size_t kSubDataTypeOffset = 126;  // data_type in every subheader

// The form of a header's reals follows its own data_type: readForm and writeForm of the data
// type table (ecat_types.hpp).

#define F63(Rec, m, off, enc) NUK_ECAT_FIELD(Rec, m, off, enc)

// Entries stand in file order and leave no hole, so moving or resizing one field breaks the
// coversBlock check further down. Offsets need not be aligned: patient_sex takes the single byte
// 222, and patient_age starts at the odd offset 223. An array member is one entry: bed_offset runs
// from 388 up to plane_separation at 448, which is 60 bytes or 15 reals.
inline constexpr Field kMainFields[] = {
    F63(Ecat63Mainheader, ecat_format, 0, text),
    F63(Ecat63Mainheader, fill1, 14, text),
    F63(Ecat63Mainheader, original_file_name, 28, text),
    F63(Ecat63Mainheader, sw_version, 48, int16),
    F63(Ecat63Mainheader, data_type, 50, int16),
    F63(Ecat63Mainheader, system_type, 52, int16),
    F63(Ecat63Mainheader, file_type, 54, int16),
    F63(Ecat63Mainheader, node_id, 56, text),
    F63(Ecat63Mainheader, scan_start_day, 66, int16),
    F63(Ecat63Mainheader, scan_start_month, 68, int16),
    F63(Ecat63Mainheader, scan_start_year, 70, int16),
    F63(Ecat63Mainheader, scan_start_hour, 72, int16),
    F63(Ecat63Mainheader, scan_start_minute, 74, int16),
    F63(Ecat63Mainheader, scan_start_second, 76, int16),
    F63(Ecat63Mainheader, isotope_code, 78, text),
    F63(Ecat63Mainheader, isotope_halflife, 86, real32),
    F63(Ecat63Mainheader, radiopharmaceutical, 90, text),
    F63(Ecat63Mainheader, gantry_tilt, 122, real32),
    F63(Ecat63Mainheader, gantry_rotation, 126, real32),
    F63(Ecat63Mainheader, bed_elevation, 130, real32),
    F63(Ecat63Mainheader, rot_source_speed, 134, int16),
    F63(Ecat63Mainheader, wobble_speed, 136, int16),
    F63(Ecat63Mainheader, transm_source_type, 138, int16),
    F63(Ecat63Mainheader, axial_fov, 140, real32),
    F63(Ecat63Mainheader, transaxial_fov, 144, real32),
    F63(Ecat63Mainheader, transaxial_samp_mode, 148, int16),
    F63(Ecat63Mainheader, coin_samp_mode, 150, int16),
    F63(Ecat63Mainheader, axial_samp_mode, 152, int16),
    F63(Ecat63Mainheader, calibration_factor, 154, real32),
    F63(Ecat63Mainheader, calibration_units, 158, int16),
    F63(Ecat63Mainheader, compression_code, 160, int16),
    F63(Ecat63Mainheader, study_name, 162, text),
    F63(Ecat63Mainheader, patient_id, 174, text),
    F63(Ecat63Mainheader, patient_name, 190, text),
    F63(Ecat63Mainheader, patient_sex, 222, text),
    F63(Ecat63Mainheader, patient_age, 223, text),
    F63(Ecat63Mainheader, patient_height, 233, text),
    F63(Ecat63Mainheader, patient_weight, 243, text),
    F63(Ecat63Mainheader, patient_dexterity, 253, text),
    F63(Ecat63Mainheader, physician_name, 254, text),
    F63(Ecat63Mainheader, operator_name, 286, text),
    F63(Ecat63Mainheader, study_description, 318, text),
    F63(Ecat63Mainheader, acquisition_type, 350, int16),
    F63(Ecat63Mainheader, bed_type, 352, int16),
    F63(Ecat63Mainheader, septa_type, 354, int16),
    F63(Ecat63Mainheader, facility_name, 356, text),
    F63(Ecat63Mainheader, num_planes, 376, int16),
    F63(Ecat63Mainheader, num_frames, 378, int16),
    F63(Ecat63Mainheader, num_gates, 380, int16),
    F63(Ecat63Mainheader, num_bed_pos, 382, int16),
    F63(Ecat63Mainheader, init_bed_position, 384, real32),
    F63(Ecat63Mainheader, bed_offset, 388, real32),
    F63(Ecat63Mainheader, plane_separation, 448, real32),
    F63(Ecat63Mainheader, lwr_sctr_thres, 452, int16),
    F63(Ecat63Mainheader, lwr_true_thres, 454, int16),
    F63(Ecat63Mainheader, upr_true_thres, 456, int16),
    F63(Ecat63Mainheader, collimator, 458, real32),
    F63(Ecat63Mainheader, user_process_code, 462, text),
    F63(Ecat63Mainheader, fill2, 472, int16),
};

// Unlike the main table this one leaves bytes without a field, for example between image_max at
// 178 and pixel_size at 184. Such bytes never reach the record, so a header that is decoded and
// encoded again has zeros there. The 32-bit numbers from scan_matrix_num on lie at 238, 242 and
// 246, which are not multiples of four.
inline constexpr Field kImageFields[] = {
    F63(Ecat63Imageheader, fill1, 0, text),
    F63(Ecat63Imageheader, data_type, 126, int16),
    F63(Ecat63Imageheader, num_dimensions, 128, int16),
    F63(Ecat63Imageheader, dimension_1, 132, int16),
    F63(Ecat63Imageheader, dimension_2, 134, int16),
    F63(Ecat63Imageheader, x_origin, 160, real32),
    F63(Ecat63Imageheader, y_origin, 164, real32),
    F63(Ecat63Imageheader, recon_scale, 168, real32),
    F63(Ecat63Imageheader, quant_scale, 172, real32),
    F63(Ecat63Imageheader, image_min, 176, int16),
    F63(Ecat63Imageheader, image_max, 178, int16),
    F63(Ecat63Imageheader, pixel_size, 184, real32),
    F63(Ecat63Imageheader, slice_width, 188, real32),
    F63(Ecat63Imageheader, frame_duration, 192, int32),
    F63(Ecat63Imageheader, frame_start_time, 196, int32),
    F63(Ecat63Imageheader, slice_location, 200, int16),
    F63(Ecat63Imageheader, recon_start_hour, 202, int16),
    F63(Ecat63Imageheader, recon_start_minute, 204, int16),
    F63(Ecat63Imageheader, recon_start_second, 206, int16),
    F63(Ecat63Imageheader, recon_duration, 208, int32),
    F63(Ecat63Imageheader, filter_code, 236, int16),
    F63(Ecat63Imageheader, scan_matrix_num, 238, int32),
    F63(Ecat63Imageheader, norm_matrix_num, 242, int32),
    F63(Ecat63Imageheader, atten_cor_matrix_num, 246, int32),
    F63(Ecat63Imageheader, image_rotation, 296, real32),
    F63(Ecat63Imageheader, plane_eff_corr_fctr, 300, real32),
    F63(Ecat63Imageheader, decay_corr_fctr, 304, real32),
    F63(Ecat63Imageheader, loss_corr_fctr, 308, real32),
    F63(Ecat63Imageheader, intrinsic_tilt, 312, real32),
    F63(Ecat63Imageheader, processing_code, 376, int16),
    F63(Ecat63Imageheader, quant_units, 380, int16),
    F63(Ecat63Imageheader, recon_start_day, 382, int16),
    F63(Ecat63Imageheader, recon_start_month, 384, int16),
    F63(Ecat63Imageheader, recon_start_year, 386, int16),
    F63(Ecat63Imageheader, ecat_calibration_fctr, 388, real32),
    F63(Ecat63Imageheader, well_counter_cal_fctr, 392, real32),
    F63(Ecat63Imageheader, filter_params, 396, real32),
    F63(Ecat63Imageheader, annotation, 420, text),
    F63(Ecat63Imageheader, fill2, 460, int16),
};

// Two fields hold a frame duration, a 16-bit one at 170 and a 32-bit one at 460, and the table
// carries them separately without reconciling them. The singles are arrays under one entry each:
// cor_singles starts at 316 and uncor_singles at 380, which leaves 64 bytes for the first.
inline constexpr Field kScanFields[] = {
    F63(Ecat63Scanheader, fill1, 0, text),
    F63(Ecat63Scanheader, data_type, 126, int16),
    F63(Ecat63Scanheader, dimension_1, 132, int16),
    F63(Ecat63Scanheader, dimension_2, 134, int16),
    F63(Ecat63Scanheader, smoothing, 136, int16),
    F63(Ecat63Scanheader, processing_code, 138, int16),
    F63(Ecat63Scanheader, sample_distance, 146, real32),
    F63(Ecat63Scanheader, isotope_halflife, 166, real32),
    F63(Ecat63Scanheader, frame_duration_sec, 170, int16),
    F63(Ecat63Scanheader, gate_duration, 172, int32),
    F63(Ecat63Scanheader, r_wave_offset, 176, int32),
    F63(Ecat63Scanheader, scale_factor, 182, real32),
    F63(Ecat63Scanheader, scan_min, 192, int16),
    F63(Ecat63Scanheader, scan_max, 194, int16),
    F63(Ecat63Scanheader, prompts, 196, int32),
    F63(Ecat63Scanheader, delayed, 200, int32),
    F63(Ecat63Scanheader, multiples, 204, int32),
    F63(Ecat63Scanheader, net_trues, 208, int32),
    F63(Ecat63Scanheader, cor_singles, 316, real32),
    F63(Ecat63Scanheader, uncor_singles, 380, real32),
    F63(Ecat63Scanheader, tot_avg_cor, 444, real32),
    F63(Ecat63Scanheader, tot_avg_uncor, 448, real32),
    F63(Ecat63Scanheader, total_coin_rate, 452, int32),
    F63(Ecat63Scanheader, frame_start_time, 456, int32),
    F63(Ecat63Scanheader, frame_duration, 460, int32),
    F63(Ecat63Scanheader, loss_correction_fctr, 464, real32),
    F63(Ecat63Scanheader, fill2, 468, int16),
};

// There is no fill field here, so the bytes before data_type at 126 are not kept in the record and
// come out as zeros when it is encoded. The scale factor lies at 182 as in the scan and
// normalization tables, but sample_distance is at 210, where the scan table has it at 146.
inline constexpr Field kAttnFields[] = {
    F63(Ecat63Attnheader, data_type, 126, int16),
    F63(Ecat63Attnheader, attenuation_type, 128, int16),
    F63(Ecat63Attnheader, dimension_1, 132, int16),
    F63(Ecat63Attnheader, dimension_2, 134, int16),
    F63(Ecat63Attnheader, scale_factor, 182, real32),
    F63(Ecat63Attnheader, x_origin, 186, real32),
    F63(Ecat63Attnheader, y_origin, 190, real32),
    F63(Ecat63Attnheader, x_radius, 194, real32),
    F63(Ecat63Attnheader, y_radius, 198, real32),
    F63(Ecat63Attnheader, tilt_angle, 202, real32),
    F63(Ecat63Attnheader, attenuation_coeff, 206, real32),
    F63(Ecat63Attnheader, sample_distance, 210, real32),
};

// From 186 on, this table and the attenuation table read the same bytes differently: here 186 is
// the 16-bit norm_hour, there the real x_origin. A block decoded through the wrong table therefore
// gives plausible but meaningless numbers, and the caller must know the kind of matrix beforehand.
inline constexpr Field kNormFields[] = {
    F63(Ecat63Normheader, data_type, 126, int16),
    F63(Ecat63Normheader, dimension_1, 132, int16),
    F63(Ecat63Normheader, dimension_2, 134, int16),
    F63(Ecat63Normheader, scale_factor, 182, real32),
    F63(Ecat63Normheader, norm_hour, 186, int16),
    F63(Ecat63Normheader, norm_minute, 188, int16),
    F63(Ecat63Normheader, norm_second, 190, int16),
    F63(Ecat63Normheader, norm_day, 192, int16),
    F63(Ecat63Normheader, norm_month, 194, int16),
    F63(Ecat63Normheader, norm_year, 196, int16),
    F63(Ecat63Normheader, fov_source_width, 198, real32),
};

#undef F63

// These checks run at compile time, so a table that does not suit its record or the 512-byte block
// stops the build instead of corrupting headers at run time.
static_assert(ecat::validLayout<Ecat63Mainheader>(kMainFields, 512));
static_assert(ecat::validLayout<Ecat63Imageheader>(kImageFields, 512));
static_assert(ecat::validLayout<Ecat63Scanheader>(kScanFields, 512));
static_assert(ecat::validLayout<Ecat63Attnheader>(kAttnFields, 512));
static_assert(ecat::validLayout<Ecat63Normheader>(kNormFields, 512));

// The main header covers its block without a gap.
constexpr bool coversBlock(std::span<const Field> fields, std::size_t blockSize) noexcept {
  // The first byte not yet covered by the fields seen so far.
  std::size_t end = 0;
  for (const Field& f : fields) {
    // Each field must start exactly where the previous one ended, so a gap, an overlap and an
    // entry out of order are all refused here.
    if (f.fileOffset != end) return false;
    // The size is that of the whole member, not of one element: 15 reals of 4 bytes at 388 move
    // the end to 448.
    end = f.fileOffset + f.count * ecat::encodedSize(f.enc);
  }
  // The last field must also reach the block's end; in the main table fill2 starts at 472 and has
  // to fill the remaining 40 bytes.
  return end == blockSize;
}
// The check is made for the main table alone. The attenuation table, for one, would fail at its
// first field, which starts at 126 and not at 0.
static_assert(coversBlock(kMainFields, 512));

// Each layout pairs a table with its record type, so the codec cannot be handed the fields of one
// record together with an object of another.
inline constexpr Layout<Ecat63Mainheader> kMainLayout{kMainFields};
inline constexpr Layout<Ecat63Imageheader> kImageLayout{kImageFields};
inline constexpr Layout<Ecat63Scanheader> kScanLayout{kScanFields};
inline constexpr Layout<Ecat63Attnheader> kAttnLayout{kAttnFields};
inline constexpr Layout<Ecat63Normheader> kNormLayout{kNormFields};

// The layout of each record kind, for code written once over all of them.
template <class Rec>
struct LayoutOf;
// The primary template has no definition, so using a type without a specialization fails to
// compile. A new record kind needs its own one here before the header functions below accept it.
template <>
struct LayoutOf<Ecat63Mainheader> {
  // A reference to the shared constant, so no table is copied.
  static constexpr const Layout<Ecat63Mainheader>& value = kMainLayout;
};
template <>
struct LayoutOf<Ecat63Imageheader> {
  static constexpr const Layout<Ecat63Imageheader>& value = kImageLayout;
};
template <>
struct LayoutOf<Ecat63Scanheader> {
  static constexpr const Layout<Ecat63Scanheader>& value = kScanLayout;
};
template <>
struct LayoutOf<Ecat63Attnheader> {
  static constexpr const Layout<Ecat63Attnheader>& value = kAttnLayout;
};
template <>
struct LayoutOf<Ecat63Normheader> {
  static constexpr const Layout<Ecat63Normheader>& value = kNormLayout;
};

// The whole read or write of one header block. The form of the reals follows the header's
// own data_type: taken from the raw block when reading, from the record when writing.
template <class Rec>
constexpr std::size_t dataTypeOffset() noexcept {
  // The choice is between the main header and everything else: any other type gets 126 without a
  // check, so a new subheader kind must keep its data_type there.
  return std::is_same_v<Rec, Ecat63Mainheader> ? kMainDataTypeOffset : kSubDataTypeOffset;
}

template <class Rec>
ecat::NumberForm readFormOf(std::span<const std::byte, 512> block) noexcept {
  // The code is taken from the raw bytes because rec is not filled yet, and its reals cannot be
  // decoded before their form is known. It is a little-endian 16-bit integer whatever that form
  // is: bytes 50 and 51 of a main header, 126 and 127 of a subheader. Both pairs lie inside the
  // fixed 512-byte span.
  return readForm(le16(block.data() + dataTypeOffset<Rec>()));
}

template <class Rec>
void decodeHeader(std::span<const std::byte, 512> block, Rec& rec) noexcept {
  // For a block already in memory; the same bytes supply both the form and the fields, so the two
  // cannot disagree.
  ecat::decode(LayoutOf<Rec>::value, block, rec, readFormOf<Rec>(block));
}

// The header block at block into rec; rec is left as it was when the block is not read whole.
template <class Rec>
Io readHeader(std::FILE* fp, std::int64_t block, Rec& rec) noexcept {
  // The function itself is passed, not its result: the form can be worked out only from the
  // block's bytes, which are not there until ecat::readHeader has fetched them.
  return ecat::readHeader(fp, block, LayoutOf<Rec>::value, rec, readFormOf<Rec>);
}

// 512 bytes: zero except for the record's fields.
template <class Rec>
std::array<std::byte, 512> encodeHeader(const Rec& rec) noexcept {
  // The record's data_type decides how the reals are written and is itself stored through the
  // table, so it must have its final value before this call. Changing it between reading and
  // writing can change the form of every real in the block.
  return ecat::encodeBlock(LayoutOf<Rec>::value, rec, writeForm(rec.data_type));
}

// The subheader views (ecat_subheader.hpp): one plane per matrix. An image's scale is
// quant_scale times ecat_calibration_fctr when that is above 0, as ecat63ReadImageMatrix
// scales.
constexpr ecat::SubheaderView view(const Ecat63Imageheader& h) noexcept {
  // Fills the parts taken alike from image and scan headers; the scale and decay are set after it,
  // since their sources differ.
  ecat::SubheaderView v = ecat::commonView(h, h.dimension_1, h.dimension_2, 1);
  v.scale = h.quant_scale;
  // With quant_scale 0.5 and a calibration factor of 4 the scale is 2; with a factor of 0 it stays
  // 0.5. A negative factor or a NaN also fails the comparison and is ignored.
  if (static_cast<double>(h.ecat_calibration_fctr) > 0.0)
    v.scale = v.scale * h.ecat_calibration_fctr;
  // A factor that is zero, negative or NaN becomes 1, so multiplying or dividing by the view's
  // decay changes nothing for such a header.
  v.decay = h.decay_corr_fctr > 0.0f ? h.decay_corr_fctr : 1.0f;
  return v;
}
constexpr ecat::SubheaderView view(const Ecat63Scanheader& h) noexcept {
  // The scan record has no decay factor, so the view keeps the decay that commonView gives it.
  ecat::SubheaderView v = ecat::commonView(h, h.dimension_1, h.dimension_2, 1);
  // Passed on as stored, with no test for zero and no calibration factor applied.
  v.scale = h.scale_factor;
  return v;
}

}  // namespace nuk::ecat63
