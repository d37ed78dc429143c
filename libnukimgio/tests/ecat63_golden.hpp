// SPDX-License-Identifier: LGPL-2.1-or-later
// One golden table per ECAT 6.3 header kind, shared by the reader, writer and codec tests:
// each fill function sets every field of a record and puts the same value at its offset into
// the expected block. The block is built with the fixture's own byte code (ecat63fx::Blk),
// never with the library's layout tables or byte-order helpers, so an offset or encoding that
// reader and writer got wrong alike still shows.
//
// Reals are in the form the header's data_type gives: VAX for codes 1 to 4 (as read and as
// written), IEEE for 5 to 7. The values are held exactly by both forms.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ecat63_fixture.hpp"
#include "libnukimgio/ecat63.h"
#include "libnukimgio/ecat63r.h"
#include "libnukimgio/ecat63w.h"

namespace ecat63golden {

// Sets a record field and puts the same value at its offset into the expected block.
struct Golden {
  // Starts as 512 zero bytes and is not cleared between fills, so each header needs a fresh
  // Golden. Bytes that no field covers are expected to be zero.
  ecat63fx::Blk block;
  // Picks the form f32 writes. It must be set before the first real goes in, because a later
  // change does not convert reals already placed.
  bool vax = false;

  // The block gets the low byte first whatever the host order: -321 is 0xFEBF and is stored as BF
  // FE.
  void i16(short& field, std::size_t off, short v) {
    field = v;
    block.i16(off, v);
  }
  // N comes from the record's own array, so the count follows its declaration. The step of 3 makes
  // neighbours differ: a first value of -20 at 472 gives -17 at 474 and -14 at 476.
  template <std::size_t N>
  void i16s(short (&field)[N], std::size_t off, short first) {
    for (std::size_t i = 0; i < N; ++i)
      i16(field[i], off + 2 * i, static_cast<short>(first + 3 * i));
  }
  // Four bytes, lowest first: 300000 is 0x000493E0 and is stored as E0 93 04 00.
  void i32(int& field, std::size_t off, int v) {
    field = v;
    block.i32(off, v);
  }
  // With vax set, 1.0f (0x3F800000) becomes 0x40800000 and is stored as 80 40 00 00; without it
  // the bytes are 00 00 80 3F. Only the exponent changes, so a value such as 10.8f keeps its
  // rounded fraction in both forms.
  void f32(float& field, std::size_t off, float v) {
    field = v;
    block.real(off, v, vax);
  }
  // Steps of 0.25 are exact in binary at the sizes used here, so the elements stay distinct: from
  // 1.5 at 388 come 1.75 at 392 and 2.0 at 396.
  template <std::size_t N>
  void f32s(float (&field)[N], std::size_t off, float first) {
    for (std::size_t i = 0; i < N; ++i)
      f32(field[i], off + 4 * i, first + 0.25f * static_cast<float>(i));
  }
  template <std::size_t N>
  void text(char (&field)[N], std::size_t off, const char* s) {
    // Clears the tail first, so a text shorter than the field is followed by zeros in the record
    // and, through the copy below, in the block.
    std::memset(field, 0, N);
    std::memcpy(field, s, std::min(std::strlen(s), N));  // full width: no terminator
    // Copies from the field, not from s, so cutting to N bytes and zero padding come out the same
    // on both sides.
    std::memcpy(block.raw() + off, field, N);
  }
  void ch(char& field, std::size_t off, char c) {
    field = c;
    block.byte(off, static_cast<std::uint8_t>(c));
  }
};

// Main header, by default with data_type 2 (VAX reals).
inline Ecat63Mainheader mainHeader(Golden& g, short dataType = ECAT63_VAX_I2) {
  Ecat63Mainheader h;
  std::memset(&h, 0, sizeof h);
  // Derived from the same dataType that is stored at offset 50, so the code in the header and the
  // form of its reals agree.
  g.vax = ecat63fx::readsVax(dataType);
  // Goes around g.text, so the record holds these 14 bytes (13 characters and the terminator)
  // while the block keeps zeros. Everywhere else in this header the two agree.
  std::memcpy(h.ecat_format, "NOT-STORED-XY", 14);  // the writer leaves bytes 0-13 zero
  g.text(h.fill1, 14, "fill-one-bytes");
  g.text(h.original_file_name, 28, "orig_file_name.img");
  g.i16(h.sw_version, 48, 6);
  g.i16(h.data_type, 50, dataType);
  g.i16(h.system_type, 52, 931);
  g.i16(h.file_type, 54, ECAT63_IMAGE_DATA);
  g.text(h.node_id, 56, "node-7");
  g.i16(h.scan_start_day, 66, 28);
  g.i16(h.scan_start_month, 68, 2);
  g.i16(h.scan_start_year, 70, 1996);
  g.i16(h.scan_start_hour, 72, 13);
  g.i16(h.scan_start_minute, 74, 47);
  g.i16(h.scan_start_second, 76, 59);
  g.text(h.isotope_code, 78, "C-11");
  g.f32(h.isotope_halflife, 86, 1.0f);
  g.text(h.radiopharmaceutical, 90, "raclopride");
  // A negative real keeps its sign bit through the VAX conversion: -2.5f is 0xC0200000, becomes
  // 0xC1200000 and is stored as 20 C1 00 00.
  g.f32(h.gantry_tilt, 122, -2.5f);
  g.f32(h.gantry_rotation, 126, 0.125f);
  g.f32(h.bed_elevation, 130, 117.75f);
  g.i16(h.rot_source_speed, 134, -3);
  g.i16(h.wobble_speed, 136, 4);
  g.i16(h.transm_source_type, 138, 5);
  g.f32(h.axial_fov, 140, 10.8f);
  g.f32(h.transaxial_fov, 144, 55.5f);
  g.i16(h.transaxial_samp_mode, 148, 7);
  g.i16(h.coin_samp_mode, 150, 8);
  g.i16(h.axial_samp_mode, 152, 9);
  g.f32(h.calibration_factor, 154, 12345.678f);
  g.i16(h.calibration_units, 158, 10);
  g.i16(h.compression_code, 160, 11);
  // Twelve characters from 162 run right up to patient_id at 174, which leaves no room for a
  // terminator.
  g.text(h.study_name, 162, "study123456X");
  g.text(h.patient_id, 174, "pid-0042");
  g.text(h.patient_name, 190, "Test Patient");
  // One byte only, so the text fields after it start at odd offsets, from 223 on. The file layout
  // has no alignment padding.
  g.ch(h.patient_sex, 222, 'M');
  g.text(h.patient_age, 223, "54");
  g.text(h.patient_height, 233, "180");
  g.text(h.patient_weight, 243, "81.5");
  g.ch(h.patient_dexterity, 253, 'R');
  g.text(h.physician_name, 254, "Test Physician");
  g.text(h.operator_name, 286, "op");
  g.text(h.study_description, 318, "baseline scan");
  g.i16(h.acquisition_type, 350, 12);
  g.i16(h.bed_type, 352, 13);
  g.i16(h.septa_type, 354, 14);
  g.text(h.facility_name, 356, "Example Hospital");
  g.i16(h.num_planes, 376, 63);
  g.i16(h.num_frames, 378, 24);
  g.i16(h.num_gates, 380, 1);
  g.i16(h.num_bed_pos, 382, 2);
  g.f32(h.init_bed_position, 384, -7.0f);
  g.f32s(h.bed_offset, 388, 1.5f);
  g.f32(h.plane_separation, 448, 0.3375f);
  g.i16(h.lwr_sctr_thres, 452, 15);
  g.i16(h.lwr_true_thres, 454, 350);
  g.i16(h.upr_true_thres, 456, 650);
  g.f32(h.collimator, 458, 3.0e-5f);
  g.text(h.user_process_code, 462, "upc");
  // The last field: from 472 there is room for 20 values before the block ends at 512.
  g.i16s(h.fill2, 472, -20);
  return h;
}

// The four subheader kinds: how to fill one (record and expected block) and their writers.
struct ImageKind {
  using Rec = Ecat63Imageheader;
  static constexpr int defaultType = ECAT63_SUN_I2;  // IEEE reals
  static void fill(Golden& g, Rec& h, short dataType) {
    g.text(h.fill1, 0, "image fill1 text, carried as is");
    g.i16(h.data_type, 126, dataType);
    // Nothing is set at 130 and 131, so the expected block has zeros between this field and
    // dimension_1.
    g.i16(h.num_dimensions, 128, 2);
    g.i16(h.dimension_1, 132, 10);
    g.i16(h.dimension_2, 134, 13);
    g.f32(h.x_origin, 160, -1.25f);
    g.f32(h.y_origin, 164, 2.5f);
    g.f32(h.recon_scale, 168, 1.75f);
    g.f32(h.quant_scale, 172, 1.0f);
    g.i16(h.image_min, 176, -321);
    g.i16(h.image_max, 178, 32000);
    g.f32(h.pixel_size, 184, 0.2086f);
    g.f32(h.slice_width, 188, 0.3375f);
    g.i32(h.frame_duration, 192, 300000);
    g.i32(h.frame_start_time, 196, 1800000);
    g.i16(h.slice_location, 200, 5);
    g.i16(h.recon_start_hour, 202, 14);
    g.i16(h.recon_start_minute, 204, 30);
    g.i16(h.recon_start_second, 206, 1);
    g.i32(h.recon_duration, 208, 4321);
    g.i16(h.filter_code, 236, -2);
    // 16842753 is 0x01010001, the number for frame 1, plane 1, gate 1. It sits at an offset that
    // is not a multiple of 4.
    g.i32(h.scan_matrix_num, 238, 16842753);
    g.i32(h.norm_matrix_num, 242, -7);
    g.i32(h.atten_cor_matrix_num, 246, 65537);
    g.f32(h.image_rotation, 296, 90.0f);
    g.f32(h.plane_eff_corr_fctr, 300, 0.98f);
    g.f32(h.decay_corr_fctr, 304, 1.0375f);
    g.f32(h.loss_corr_fctr, 308, 1.002f);
    g.f32(h.intrinsic_tilt, 312, -0.5f);
    g.i16(h.processing_code, 376, 3);
    g.i16(h.quant_units, 380, 9);
    g.i16(h.recon_start_day, 382, 29);
    g.i16(h.recon_start_month, 384, 2);
    g.i16(h.recon_start_year, 386, 1996);
    // Zero is stored as four zero bytes in both forms; realBytes returns before adjusting the
    // exponent, which would otherwise make it nonzero.
    g.f32(h.ecat_calibration_fctr, 388, 0.0f);
    g.f32(h.well_counter_cal_fctr, 392, 1.23f);
    g.f32s(h.filter_params, 396, 0.5f);
    // Forty characters from 420 end exactly where fill2 starts at 460.
    g.text(h.annotation, 420, "annotation of forty characters exactly!!");
    g.i16s(h.fill2, 460, 100);
  }
  // This and the two functions below pass their arguments straight on and return the library's
  // result unchanged. Every kind uses the same three names, so templated code can work with any of
  // them.
  static int writeHeader(FILE* fp, int blk, const Rec* h) {
    return ecat63WriteImageheader(fp, blk, h);
  }
  static int readHeader(FILE* fp, int blk, Rec* h) { return ecat63ReadImageheader(fp, blk, h); }
  static int writeRaw(FILE* fp, int m, const Rec* h, const void* d) {
    return ecat63WriteImage(fp, m, h, d);
  }
};

struct ScanKind {
  using Rec = Ecat63Scanheader;
  static constexpr int defaultType = ECAT63_VAX_I2;  // VAX reals
  static void fill(Golden& g, Rec& h, short dataType) {
    g.text(h.fill1, 0, "scan fill1");
    g.i16(h.data_type, 126, dataType);
    g.i16(h.dimension_1, 132, 10);
    g.i16(h.dimension_2, 134, 13);
    g.i16(h.smoothing, 136, 1);
    g.i16(h.processing_code, 138, 2);
    g.f32(h.sample_distance, 146, 0.3129f);
    g.f32(h.isotope_halflife, 166, 1223.0f);
    // Values need not make sense together: 300 here and 120000 in frame_duration only have to be
    // recognisable at their offsets.
    g.i16(h.frame_duration_sec, 170, 300);
    g.i32(h.gate_duration, 172, 777);
    g.i32(h.r_wave_offset, 176, -55);
    g.f32(h.scale_factor, 182, 0.5f);
    g.i16(h.scan_min, 192, -4);
    g.i16(h.scan_max, 194, 2047);
    g.i32(h.prompts, 196, 123456789);
    g.i32(h.delayed, 200, 2345678);
    g.i32(h.multiples, 204, 345);
    g.i32(h.net_trues, 208, 120000000);
    // The corrected and uncorrected arrays start 1000 apart, so reading one in place of the other
    // shows. Each has room for 16 values, 316 to 380 and 380 to 444.
    g.f32s(h.cor_singles, 316, 1000.0f);
    g.f32s(h.uncor_singles, 380, 2000.0f);
    g.f32(h.tot_avg_cor, 444, 1001.5f);
    g.f32(h.tot_avg_uncor, 448, 2001.5f);
    g.i32(h.total_coin_rate, 452, 56789);
    g.i32(h.frame_start_time, 456, 60000);
    g.i32(h.frame_duration, 460, 120000);
    g.f32(h.loss_correction_fctr, 464, 1.04f);
    g.i16s(h.fill2, 468, -300);
  }
  static int writeHeader(FILE* fp, int blk, const Rec* h) {
    return ecat63WriteScanheader(fp, blk, h);
  }
  static int readHeader(FILE* fp, int blk, Rec* h) { return ecat63ReadScanheader(fp, blk, h); }
  static int writeRaw(FILE* fp, int m, const Rec* h, const void* d) {
    return ecat63WriteScan(fp, m, h, d);
  }
};

struct AttnKind {
  using Rec = Ecat63Attnheader;
  static constexpr int defaultType = ECAT63_BYTE_TYPE;  // read as VAX, so written as VAX
  // Nothing is set before 126 or from 214 on, so those parts of the block are expected to be zero.
  static void fill(Golden& g, Rec& h, short dataType) {
    g.i16(h.data_type, 126, dataType);
    g.i16(h.attenuation_type, 128, 1);
    g.i16(h.dimension_1, 132, 10);
    g.i16(h.dimension_2, 134, 13);
    g.f32(h.scale_factor, 182, 1.0f);
    g.f32(h.x_origin, 186, 0.75f);
    g.f32(h.y_origin, 190, -0.75f);
    g.f32(h.x_radius, 194, 12.5f);
    g.f32(h.y_radius, 198, 10.25f);
    g.f32(h.tilt_angle, 202, 3.5f);
    g.f32(h.attenuation_coeff, 206, 0.096f);
    g.f32(h.sample_distance, 210, 0.3129f);
  }
  static int writeHeader(FILE* fp, int blk, const Rec* h) {
    return ecat63WriteAttnheader(fp, blk, h);
  }
  static int readHeader(FILE* fp, int blk, Rec* h) { return ecat63ReadAttnheader(fp, blk, h); }
  static int writeRaw(FILE* fp, int m, const Rec* h, const void* d) {
    return ecat63WriteAttn(fp, m, h, d);
  }
};

struct NormKind {
  using Rec = Ecat63Normheader;
  static constexpr int defaultType = ECAT63_IEEE_R4;
  static void fill(Golden& g, Rec& h, short dataType) {
    g.i16(h.data_type, 126, dataType);
    g.i16(h.dimension_1, 132, 10);
    g.i16(h.dimension_2, 134, 13);
    g.f32(h.scale_factor, 182, 2.0f);
    // The time and date fields take 8 to 12 in turn, so two swapped neighbours give a mismatch.
    g.i16(h.norm_hour, 186, 8);
    g.i16(h.norm_minute, 188, 9);
    g.i16(h.norm_second, 190, 10);
    g.i16(h.norm_day, 192, 11);
    g.i16(h.norm_month, 194, 12);
    g.i16(h.norm_year, 196, 1995);
    g.f32(h.fov_source_width, 198, 17.5f);
  }
  static int writeHeader(FILE* fp, int blk, const Rec* h) {
    return ecat63WriteNormheader(fp, blk, h);
  }
  static int readHeader(FILE* fp, int blk, Rec* h) { return ecat63ReadNormheader(fp, blk, h); }
  static int writeRaw(FILE* fp, int m, const Rec* h, const void* d) {
    return ecat63WriteNorm(fp, m, h, d);
  }
};

// Returns the record and leaves the matching block in g. Reusing g for another kind would keep old
// bytes, such as the image fill1 text at offset 0, which a norm header never overwrites.
template <class Kind>
typename Kind::Rec subheader(Golden& g, short dataType) {
  typename Kind::Rec h;
  std::memset(&h, 0, sizeof h);  // padding too, so that records compare with memcmp
  // Has to precede fill, whose reals depend on it: type 2 gives VAX, type 6 gives IEEE.
  g.vax = ecat63fx::readsVax(dataType);
  Kind::fill(g, h, dataType);
  return h;
}

}  // namespace ecat63golden
