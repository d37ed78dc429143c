// SPDX-License-Identifier: LGPL-2.1-or-later
#include "libnukimgio/ecat7p.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "ecat_types.hpp"

namespace {

// The code is the index: 3 gives "static emission". Entry 0 also answers for codes beyond the
// table, so it must stay first.
constexpr std::array<const char*, 8> kAcquisitionTypes = {"undefined",
                                                          "blank",
                                                          "transmission",
                                                          "static emission",
                                                          "dynamic emission",
                                                          "gated emission",
                                                          "transmission rectilinear",
                                                          "emission rectilinear"};

// Codes are taken as unsigned 16-bit numbers, so a negative code lands past the table.
template <std::size_t N>
const char* nameOf(const std::array<const char*, N>& table, short code) noexcept {
  // -1 becomes 65535 here, so the one comparison below catches negative codes as well.
  const auto index = static_cast<std::uint16_t>(code);
  return index < N ? table[index] : table[0];
}

}  // namespace

// Codes are taken as unsigned 16-bit numbers, so a negative code is past the tables.
extern "C" const char* ecat7filetype(short int file_type) {
  return nuk::ecat7::fileType(static_cast<std::uint16_t>(file_type)).name;
}
extern "C" const char* ecat7acquisitiontype(short int acquisition_type) {
  return nameOf(kAcquisitionTypes, acquisition_type);
}
extern "C" const char* ecat7datatype(short int data_type) {
  return nuk::ecat7::dataType(static_cast<std::uint16_t>(data_type)).name;
}

namespace {

// How the bytes of a field are read and printed. The three number kinds serve single values and
// arrays alike; text is a char array and character a lone char.
enum class Kind : unsigned char { i16, i32, f32, text, character };

// One line of a listing: a field of the record, printed "name := value" (an array as
// "name :=" and its elements), in the record's field order.
struct Line {
  const char* name;
  std::uint32_t offset;  // of the member in the record
  std::uint16_t count;   // elements of an array, bytes of a text, else 1
  Kind kind;
  // Set for number arrays only; a char array is Kind::text and prints as one value.
  bool array = false;
  bool scientific = false;                // "%E" instead of "%g"
  // Needs an int member that is not an array: printLine reads the bytes as an int and handles
  // arrays earlier.
  bool clock = false;                     // seconds since 1970 printed as local time
  // Not printed for arrays, whose branch in printLine returns before it. The pointer is kept as it
  // is, so the text must outlive the table.
  const char* suffix = "";                // after the value, as " cm"
  // Gets the member read as a short, whatever its kind, so it belongs on short fields;
  // ecat7filetype and its two siblings fit this type.
  const char* (*namer)(short) = nullptr;  // " (%s)" after the value

  // The four modifiers return a changed copy, which keeps them usable in constant tables and lets
  // them be chained: .sci().unit(" sec") on 6586.2 prints 6.586200E+03 sec.
  constexpr Line sci() const noexcept {
    Line l = *this;
    l.scientific = true;
    return l;
  }
  constexpr Line unit(const char* s) const noexcept {
    Line l = *this;
    l.suffix = s;
    return l;
  }
  // With ecat7acquisitiontype, a stored 4 is listed as "4 (dynamic emission)".
  constexpr Line named(const char* (*f)(short)) const noexcept {
    Line l = *this;
    l.namer = f;
    return l;
  }
  // Replaces the plain number by a date; a suffix would still follow it, while a namer would be
  // ignored.
  constexpr Line time() const noexcept {
    Line l = *this;
    l.clock = true;
    return l;
  }
};

// Works out kind, count and array flag from the member's declared type at compile time, so a
// changed declaration in the record changes the listing with it. M is the type with its extent:
// short[16] gives i16, count 16, array; float gives f32, count 1, no array; char[32] gives text,
// count 32.
template <class M>
constexpr Line makeLine(const char* name, std::size_t offset) noexcept {
  using Elem = std::remove_all_extents_t<M>;
  // printLine steps through one index only, so a member of two dimensions must not compile.
  static_assert(std::rank_v<M> <= 1);
  constexpr bool isArray = std::rank_v<M> == 1;
  const auto count = static_cast<std::uint16_t>(std::rank_v<M> == 1 ? std::extent_v<M> : 1);
  const auto off = static_cast<std::uint32_t>(offset);
  if constexpr (std::is_same_v<Elem, char>) {
    return {name, off, count, isArray ? Kind::text : Kind::character};
  } else {
    // f32 is what remains after short and int; the assertion below keeps that from taking in a
    // double or an unsigned member.
    constexpr Kind kind = std::is_same_v<Elem, short> ? Kind::i16
                          : std::is_same_v<Elem, int> ? Kind::i32
                                                      : Kind::f32;
    static_assert(std::is_same_v<Elem, short> || std::is_same_v<Elem, int> ||
                  std::is_same_v<Elem, float>);
    Line l{name, off, count, kind};
    l.array = isArray;
    return l;
  }
}

// Takes name, offset and type from one spelling of the member, so the three cannot disagree. It
// exists only for the tables below and is undefined after them.
#define L(Rec, m) makeLine<decltype(Rec::m)>(#m, offsetof(Rec, m))

// Printing follows the order of the table, from magic_number to fill_cti. An entry without a
// modifier prints its plain value; isotope_halflife, for one, adds exponent form and a unit, and
// the two start times print as dates.
constexpr Line kMainLines[] = {
    L(Ecat7Mainheader, magic_number),
    L(Ecat7Mainheader, original_file_name),
    L(Ecat7Mainheader, sw_version),
    L(Ecat7Mainheader, system_type),
    L(Ecat7Mainheader, file_type).named(ecat7filetype),
    L(Ecat7Mainheader, serial_number),
    L(Ecat7Mainheader, scan_start_time).time(),
    L(Ecat7Mainheader, isotope_name),
    L(Ecat7Mainheader, isotope_halflife).sci().unit(" sec"),
    L(Ecat7Mainheader, radiopharmaceutical),
    L(Ecat7Mainheader, gantry_tilt),
    L(Ecat7Mainheader, gantry_rotation),
    L(Ecat7Mainheader, bed_elevation),
    L(Ecat7Mainheader, intrinsic_tilt),
    L(Ecat7Mainheader, wobble_speed),
    L(Ecat7Mainheader, transm_source_type),
    L(Ecat7Mainheader, distance_scanned),
    L(Ecat7Mainheader, transaxial_fov),
    L(Ecat7Mainheader, angular_compression),
    L(Ecat7Mainheader, coin_samp_mode),
    L(Ecat7Mainheader, axial_samp_mode),
    L(Ecat7Mainheader, ecat_calibration_factor).sci(),
    L(Ecat7Mainheader, calibration_units),
    L(Ecat7Mainheader, calibration_units_label),
    L(Ecat7Mainheader, compression_code),
    L(Ecat7Mainheader, study_type),
    L(Ecat7Mainheader, patient_id),
    L(Ecat7Mainheader, patient_name),
    L(Ecat7Mainheader, patient_sex),
    L(Ecat7Mainheader, patient_dexterity),
    L(Ecat7Mainheader, patient_age),
    L(Ecat7Mainheader, patient_height),
    L(Ecat7Mainheader, patient_weight),
    L(Ecat7Mainheader, patient_birth_date),
    L(Ecat7Mainheader, physician_name),
    L(Ecat7Mainheader, operator_name),
    L(Ecat7Mainheader, study_description),
    L(Ecat7Mainheader, acquisition_type).named(ecat7acquisitiontype),
    L(Ecat7Mainheader, patient_orientation),
    L(Ecat7Mainheader, facility_name),
    L(Ecat7Mainheader, num_planes),
    L(Ecat7Mainheader, num_frames),
    L(Ecat7Mainheader, num_gates),
    L(Ecat7Mainheader, num_bed_pos),
    L(Ecat7Mainheader, init_bed_position),
    L(Ecat7Mainheader, bed_position),
    L(Ecat7Mainheader, plane_separation).unit(" cm"),
    L(Ecat7Mainheader, lwr_sctr_thres),
    L(Ecat7Mainheader, lwr_true_thres),
    L(Ecat7Mainheader, upr_true_thres),
    L(Ecat7Mainheader, user_process_code),
    L(Ecat7Mainheader, acquisition_mode),
    L(Ecat7Mainheader, bin_size).unit(" cm"),
    L(Ecat7Mainheader, branching_fraction),
    L(Ecat7Mainheader, dose_start_time).time(),
    L(Ecat7Mainheader, dosage),
    L(Ecat7Mainheader, well_counter_corr_factor).sci(),
    L(Ecat7Mainheader, data_units),
    L(Ecat7Mainheader, septa_state),
    L(Ecat7Mainheader, fill_cti),
};

// mt_1_4, mt_2_4 and mt_3_4 stand apart from the other nine mt_ fields since the listing keeps the
// record's order; sorting them together would change the output.
constexpr Line kImageLines[] = {
    L(Ecat7Imageheader, data_type).named(ecat7datatype),
    L(Ecat7Imageheader, num_dimensions),
    L(Ecat7Imageheader, x_dimension),
    L(Ecat7Imageheader, y_dimension),
    L(Ecat7Imageheader, z_dimension),
    L(Ecat7Imageheader, x_offset),
    L(Ecat7Imageheader, y_offset),
    L(Ecat7Imageheader, z_offset),
    L(Ecat7Imageheader, recon_zoom),
    L(Ecat7Imageheader, scale_factor).sci(),
    L(Ecat7Imageheader, image_min),
    L(Ecat7Imageheader, image_max),
    L(Ecat7Imageheader, x_pixel_size),
    L(Ecat7Imageheader, y_pixel_size),
    L(Ecat7Imageheader, z_pixel_size),
    L(Ecat7Imageheader, frame_duration),
    L(Ecat7Imageheader, frame_start_time),
    L(Ecat7Imageheader, filter_code),
    L(Ecat7Imageheader, x_resolution),
    L(Ecat7Imageheader, y_resolution),
    L(Ecat7Imageheader, z_resolution),
    L(Ecat7Imageheader, num_r_elements),
    L(Ecat7Imageheader, num_angles),
    L(Ecat7Imageheader, z_rotation_angle),
    L(Ecat7Imageheader, decay_corr_fctr),
    L(Ecat7Imageheader, processing_code),
    L(Ecat7Imageheader, gate_duration),
    L(Ecat7Imageheader, r_wave_offset),
    L(Ecat7Imageheader, num_accepted_beats),
    L(Ecat7Imageheader, filter_cutoff_frequency).sci(),
    L(Ecat7Imageheader, filter_resolution).sci(),
    L(Ecat7Imageheader, filter_ramp_slope).sci(),
    L(Ecat7Imageheader, filter_order),
    L(Ecat7Imageheader, filter_scatter_fraction).sci(),
    L(Ecat7Imageheader, filter_scatter_slope).sci(),
    L(Ecat7Imageheader, annotation),
    L(Ecat7Imageheader, mt_1_1),
    L(Ecat7Imageheader, mt_1_2),
    L(Ecat7Imageheader, mt_1_3),
    L(Ecat7Imageheader, mt_2_1),
    L(Ecat7Imageheader, mt_2_2),
    L(Ecat7Imageheader, mt_2_3),
    L(Ecat7Imageheader, mt_3_1),
    L(Ecat7Imageheader, mt_3_2),
    L(Ecat7Imageheader, mt_3_3),
    L(Ecat7Imageheader, rfilter_cutoff),
    L(Ecat7Imageheader, rfilter_resolution),
    L(Ecat7Imageheader, rfilter_code),
    L(Ecat7Imageheader, rfilter_order),
    L(Ecat7Imageheader, zfilter_cutoff),
    L(Ecat7Imageheader, zfilter_resolution),
    L(Ecat7Imageheader, zfilter_code),
    L(Ecat7Imageheader, zfilter_order),
    L(Ecat7Imageheader, mt_1_4),
    L(Ecat7Imageheader, mt_2_4),
    L(Ecat7Imageheader, mt_3_4),
    L(Ecat7Imageheader, scatter_type),
    L(Ecat7Imageheader, recon_type),
    L(Ecat7Imageheader, recon_views),
    L(Ecat7Imageheader, fill_cti),
    L(Ecat7Imageheader, fill_user),
};

// Units here are literal text after the value and convert nothing: an axial_compression of 9 is
// listed as "axial_compression := 9 (span)".
constexpr Line kScanLines[] = {
    L(Ecat7Scanheader, data_type).named(ecat7datatype),
    L(Ecat7Scanheader, num_dimensions),
    L(Ecat7Scanheader, num_r_elements),
    L(Ecat7Scanheader, num_angles),
    L(Ecat7Scanheader, corrections_applied),
    L(Ecat7Scanheader, num_z_elements),
    L(Ecat7Scanheader, ring_difference),
    L(Ecat7Scanheader, storage_order),
    L(Ecat7Scanheader, axial_compression).unit(" (span)"),
    L(Ecat7Scanheader, x_resolution).unit(" cm"),
    L(Ecat7Scanheader, v_resolution).unit(" rad"),
    L(Ecat7Scanheader, z_resolution).unit(" cm"),
    L(Ecat7Scanheader, w_resolution),
    L(Ecat7Scanheader, gate_duration),
    L(Ecat7Scanheader, r_wave_offset),
    L(Ecat7Scanheader, num_accepted_beats),
    L(Ecat7Scanheader, scale_factor).sci(),
    L(Ecat7Scanheader, scan_min),
    L(Ecat7Scanheader, scan_max),
    L(Ecat7Scanheader, prompts),
    L(Ecat7Scanheader, delayed),
    L(Ecat7Scanheader, multiples),
    L(Ecat7Scanheader, net_trues),
    L(Ecat7Scanheader, tot_avg_cor),
    L(Ecat7Scanheader, tot_avg_uncor),
    L(Ecat7Scanheader, total_coin_rate),
    L(Ecat7Scanheader, frame_start_time),
    L(Ecat7Scanheader, frame_duration),
    L(Ecat7Scanheader, deadtime_correction_factor),
    L(Ecat7Scanheader, uncor_singles),
};

// Formats are chosen per table: deadtime_correction_factor has .sci() here but not in kScanLines,
// so 1.25 prints as 1.250000E+00 here and as 1.25 there. The resolutions carry no unit either.
constexpr Line kScan2DLines[] = {
    L(Ecat7_2DScanheader, data_type).named(ecat7datatype),
    L(Ecat7_2DScanheader, num_dimensions),
    L(Ecat7_2DScanheader, num_r_elements),
    L(Ecat7_2DScanheader, num_angles),
    L(Ecat7_2DScanheader, corrections_applied),
    L(Ecat7_2DScanheader, num_z_elements),
    L(Ecat7_2DScanheader, ring_difference),
    L(Ecat7_2DScanheader, x_resolution),
    L(Ecat7_2DScanheader, y_resolution),
    L(Ecat7_2DScanheader, z_resolution),
    L(Ecat7_2DScanheader, w_resolution),
    L(Ecat7_2DScanheader, gate_duration),
    L(Ecat7_2DScanheader, r_wave_offset),
    L(Ecat7_2DScanheader, num_accepted_beats),
    L(Ecat7_2DScanheader, scale_factor).sci(),
    L(Ecat7_2DScanheader, scan_min),
    L(Ecat7_2DScanheader, scan_max),
    L(Ecat7_2DScanheader, prompts),
    L(Ecat7_2DScanheader, delayed),
    L(Ecat7_2DScanheader, multiples),
    L(Ecat7_2DScanheader, net_trues),
    L(Ecat7_2DScanheader, cor_singles),
    L(Ecat7_2DScanheader, uncor_singles),
    L(Ecat7_2DScanheader, tot_avg_cor),
    L(Ecat7_2DScanheader, tot_avg_uncor),
    L(Ecat7_2DScanheader, total_coin_rate),
    L(Ecat7_2DScanheader, frame_start_time),
    L(Ecat7_2DScanheader, frame_duration),
    L(Ecat7_2DScanheader, deadtime_correction_factor).sci(),
    L(Ecat7_2DScanheader, physical_planes),
};

// A modifier keeps the array flag set by makeLine, so .sci() on an array field formats each of its
// elements.
constexpr Line kAttenLines[] = {
    L(Ecat7Attenheader, data_type).named(ecat7datatype),
    L(Ecat7Attenheader, num_dimensions),
    L(Ecat7Attenheader, attenuation_type),
    L(Ecat7Attenheader, num_r_elements),
    L(Ecat7Attenheader, num_angles),
    L(Ecat7Attenheader, num_z_elements),
    L(Ecat7Attenheader, ring_difference),
    L(Ecat7Attenheader, x_resolution),
    L(Ecat7Attenheader, y_resolution),
    L(Ecat7Attenheader, z_resolution),
    L(Ecat7Attenheader, w_resolution),
    L(Ecat7Attenheader, scale_factor).sci(),
    L(Ecat7Attenheader, x_offset),
    L(Ecat7Attenheader, y_offset),
    L(Ecat7Attenheader, x_radius),
    L(Ecat7Attenheader, y_radius),
    L(Ecat7Attenheader, tilt_angle),
    L(Ecat7Attenheader, attenuation_coeff).sci(),
    L(Ecat7Attenheader, attenuation_min).sci(),
    L(Ecat7Attenheader, attenuation_max).sci(),
    L(Ecat7Attenheader, skull_thickness),
    L(Ecat7Attenheader, num_additional_atten_coeff),
    L(Ecat7Attenheader, additional_atten_coeff).sci(),
    L(Ecat7Attenheader, edge_finding_threshold),
    L(Ecat7Attenheader, storage_order),
    L(Ecat7Attenheader, span),
    L(Ecat7Attenheader, z_elements),
};

// Whether a field is listed as one value or as a row is not visible here; the record's declaration
// decides it through makeLine.
constexpr Line kPolmapLines[] = {
    L(Ecat7Polmapheader, data_type).named(ecat7datatype),
    L(Ecat7Polmapheader, polar_map_type),
    L(Ecat7Polmapheader, num_rings),
    L(Ecat7Polmapheader, sectors_per_ring),
    L(Ecat7Polmapheader, ring_position),
    L(Ecat7Polmapheader, ring_angle),
    L(Ecat7Polmapheader, start_angle),
    L(Ecat7Polmapheader, long_axis_left),
    L(Ecat7Polmapheader, long_axis_right),
    L(Ecat7Polmapheader, position_data),
    L(Ecat7Polmapheader, image_min),
    L(Ecat7Polmapheader, image_max),
    L(Ecat7Polmapheader, scale_factor).sci(),
    L(Ecat7Polmapheader, pixel_size),
    L(Ecat7Polmapheader, frame_duration),
    L(Ecat7Polmapheader, frame_start_time),
    L(Ecat7Polmapheader, processing_code),
    L(Ecat7Polmapheader, quant_units),
    L(Ecat7Polmapheader, annotation),
    L(Ecat7Polmapheader, gate_duration),
    L(Ecat7Polmapheader, r_wave_offset),
    L(Ecat7Polmapheader, num_accepted_beats),
    L(Ecat7Polmapheader, polar_map_protocol),
    L(Ecat7Polmapheader, database_name),
};

// Leaving a member out of a table only drops it from the listing, because each line carries its
// own offset.
constexpr Line kNormLines[] = {
    L(Ecat7Normheader, data_type).named(ecat7datatype),
    L(Ecat7Normheader, num_r_elements),
    L(Ecat7Normheader, num_transaxial_crystals),
    L(Ecat7Normheader, num_crystal_rings),
    L(Ecat7Normheader, crystals_per_ring),
    L(Ecat7Normheader, num_geo_corr_planes),
    L(Ecat7Normheader, uld),
    L(Ecat7Normheader, lld),
    L(Ecat7Normheader, scatter_energy),
    L(Ecat7Normheader, norm_quality_factor),
    L(Ecat7Normheader, norm_quality_factor_code),
    L(Ecat7Normheader, ring_dtcor1).sci(),
    L(Ecat7Normheader, ring_dtcor2).sci(),
    L(Ecat7Normheader, crystal_dtcor).sci(),
    L(Ecat7Normheader, span),
    L(Ecat7Normheader, max_ring_diff),
};

constexpr Line kNorm2DLines[] = {
    L(Ecat7_2DNormheader, data_type).named(ecat7datatype),
    L(Ecat7_2DNormheader, num_dimensions),
    L(Ecat7_2DNormheader, num_r_elements),
    L(Ecat7_2DNormheader, num_angles),
    L(Ecat7_2DNormheader, num_z_elements),
    L(Ecat7_2DNormheader, ring_difference),
    L(Ecat7_2DNormheader, scale_factor).sci(),
    L(Ecat7_2DNormheader, norm_min),
    L(Ecat7_2DNormheader, norm_max),
    L(Ecat7_2DNormheader, fov_source_width),
    L(Ecat7_2DNormheader, norm_quality_factor),
    L(Ecat7_2DNormheader, norm_quality_factor_code),
    L(Ecat7_2DNormheader, storage_order),
    L(Ecat7_2DNormheader, span),
    L(Ecat7_2DNormheader, z_elements),
};

#undef L

// Copies the bytes out instead of casting the pointer, which avoids trouble with alignment and
// aliasing. No byte is swapped, so the record must already be in the host's order.
template <class T>
T member(const unsigned char* rec, std::size_t offset) noexcept {
  T v;
  std::memcpy(&v, rec + offset, sizeof v);
  return v;
}

// Prints one number with lead in front of it: a space between array elements, nothing for a single
// value. p points at the element itself, hence the offset 0 in the calls.
void printValue(std::FILE* fp, const Line& l, const unsigned char* p, const char* lead) {
  switch (l.kind) {
    case Kind::i16:
      std::fprintf(fp, "%s%d", lead, member<short>(p, 0));
      break;
    case Kind::i32:
      std::fprintf(fp, "%s%d", lead, member<int>(p, 0));
      break;
    case Kind::f32:
      // Both formats take a string and a double, so only the look changes: 0.00012 gives
      // 1.200000E-04 with %E and 0.00012 with %g.
      std::fprintf(fp, l.scientific ? "%s%E" : "%s%g", lead,
                   static_cast<double>(member<float>(p, 0)));
      break;
    default:
      break;
  }
}

// Sizes for the element loop, which sees number kinds only: 2 for i16, 4 for i32 and f32. A new
// number kind of another size needs its own case here.
std::size_t elementBytes(Kind k) noexcept { return k == Kind::i16 ? 2 : 4; }

// Writes one field as one line. The order of the tests matters: arrays leave first, then chars,
// then dates, and what remains is a single number with an optional name.
void printLine(std::FILE* fp, const Line& l, const unsigned char* rec) {
  const unsigned char* p = rec + l.offset;
  if (l.array) {
    std::fprintf(fp, "%s :=", l.name);
    // Element 2 of an i32 array starts 8 bytes past p. Each value brings its own leading space, so
    // the elements 1, 2, 3 give "name := 1 2 3".
    for (std::size_t i = 0; i < l.count; ++i) printValue(fp, l, p + i * elementBytes(l.kind), " ");
    std::fputc('\n', fp);
    return;
  }
  std::fprintf(fp, "%s := ", l.name);
  if (l.kind == Kind::text) {
    // The precision stops the print at the end of the field, since a text that fills it has no
    // closing null; an earlier null ends it sooner.
    std::fprintf(fp, "%.*s", static_cast<int>(l.count), reinterpret_cast<const char*>(p));
  } else if (l.kind == Kind::character) {
    // A null char would put a zero byte into the listing, so it is shown as a space.
    const char c = static_cast<char>(*p);
    std::fputc(c == '\0' ? ' ' : c, fp);
  } else if (l.clock) {
    // Local time, as people read a scan's date; the reentrant form leaves the standard
    // library's shared buffer alone.
    const std::time_t t = member<int>(p, 0);
    // Starts empty, so that a time that cannot be converted leaves the value blank while the line
    // is still completed.
    char text[32] = "";
    std::tm tm{};
    // The text takes 19 characters plus the null, well within the 32, as in 1970-01-01 00:00:00
    // for 0 where local time is UTC.
    if (localtime_r(&t, &tm) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %T", &tm);
    std::fputs(text, fp);
  } else {
    printValue(fp, l, p, "");
    // The number stays in front of the name, so a code unknown to the lookup can still be read: an
    // acquisition_type of 9 gives "9 (undefined)".
    if (l.namer != nullptr) std::fprintf(fp, " (%s)", l.namer(member<short>(p, 0)));
  }
  std::fprintf(fp, "%s\n", l.suffix);
}

// Walks the table over the raw bytes of h. The table must be the one made for Rec, as its offsets
// are used without a check, and h and fp must not be null. N comes from the array argument, so no
// count has to be kept in step.
template <class Rec, std::size_t N>
void printRecord(const char* title, const Line (&lines)[N], const Rec* h, std::FILE* fp) {
  if (ECAT7_TEST) std::printf("%s()\n", title);
  const auto* rec = reinterpret_cast<const unsigned char*>(h);
  for (const Line& l : lines) printLine(fp, l, rec);
}

}  // namespace

// This and the seven functions after it pair a record type with its table; the string is for the
// trace only. Nothing is returned, so a caller that cares about write errors has to ask fp.
extern "C" void ecat7PrintMainheader(const Ecat7Mainheader* h, FILE* fp) {
  printRecord("ecat7PrintMainheader", kMainLines, h, fp);
}
extern "C" void ecat7PrintImageheader(const Ecat7Imageheader* h, FILE* fp) {
  printRecord("ecat7PrintImageheader", kImageLines, h, fp);
}
extern "C" void ecat7PrintScanheader(const Ecat7Scanheader* h, FILE* fp) {
  printRecord("ecat7PrintScanheader", kScanLines, h, fp);
}
extern "C" void ecat7Print2DScanheader(const Ecat7_2DScanheader* h, FILE* fp) {
  printRecord("ecat7Print2DScanheader", kScan2DLines, h, fp);
}
extern "C" void ecat7PrintAttenheader(const Ecat7Attenheader* h, FILE* fp) {
  printRecord("ecat7PrintAttenheader", kAttenLines, h, fp);
}
extern "C" void ecat7PrintPolmapheader(const Ecat7Polmapheader* h, FILE* fp) {
  printRecord("ecat7PrintPolmapheader", kPolmapLines, h, fp);
}
extern "C" void ecat7PrintNormheader(const Ecat7Normheader* h, FILE* fp) {
  printRecord("ecat7PrintNormheader", kNormLines, h, fp);
}
// The 2D record is a type of its own: its table lists norm_min and norm_max, which kNormLines
// lacks.
extern "C" void ecat7Print2DNormheader(const Ecat7_2DNormheader* h, FILE* fp) {
  printRecord("ecat7Print2DNormheader", kNorm2DLines, h, fp);
}
