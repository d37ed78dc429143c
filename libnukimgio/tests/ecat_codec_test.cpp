// SPDX-License-Identifier: LGPL-2.1-or-later
// The header codec and the pixel runs: encoding against hand-built blocks, decode(encode(x))
// for every ECAT 6.3 header kind, and the big-endian form that ECAT 7 uses.
#include "ecat_codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "ecat63_fixture.hpp"
#include "ecat63_golden.hpp"
#include "ecat63_layout.hpp"
#include "ecat_pixels.hpp"
#include "ecat_types.hpp"
#include "nuk/testutil.hpp"

namespace {

using ecat63fx::Blk;
using nuk::ecat::NumberForm;
using nuk::ecat::RealForm;

// Both overloads end in the same vector type, so EXPECT_EQ can set an encoded block beside a
// hand-built Blk directly.
std::vector<std::uint8_t> bytesOf(const std::array<std::byte, 512>& b) {
  std::vector<std::uint8_t> out(512);
  std::memcpy(out.data(), b.data(), 512);
  return out;
}
// begin and end come from two separate calls, so bytes() has to hand out the same storage both
// times.
std::vector<std::uint8_t> bytesOf(const Blk& b) { return {b.bytes().begin(), b.bytes().end()}; }

// VAX reals are stored as two little-endian 16-bit words, the one with sign and exponent first,
// and the exponent is biased by 128 over a fraction in [0.5, 1). So 1.0 = 0.5 * 2^1 has exponent
// 129, word 0x4080, bytes 80 40; -2.5 = -0.625 * 2^2 gives word 0xC120, bytes 20 C1. A set sign
// over exponent 0 is a reserved operand on the VAX, so -0.0 is expected as word 0x8100, with 2 in
// the exponent field.
TEST(EcatCodec, RealsAgainstGoldenBytes) {
  struct {
    float v;
    RealForm form;
    std::array<std::uint8_t, 4> bytes;
  } cases[] = {
      {1.0f, RealForm::vax, {0x80, 0x40, 0x00, 0x00}},
      {1.0f, RealForm::ieee, {0x00, 0x00, 0x80, 0x3F}},
      {0.0f, RealForm::vax, {0, 0, 0, 0}},
      {-0.0f, RealForm::vax, {0x00, 0x81, 0x00, 0x00}},
      {-2.5f, RealForm::vax, {0x20, 0xC1, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    const NumberForm form{std::endian::little, c.form};
    std::array<std::byte, 4> out{};
    nuk::ecat::encodeReal(c.v, out.data(), form);
    EXPECT_EQ(std::memcmp(out.data(), c.bytes.data(), 4), 0);
    const float back = nuk::ecat::decodeReal(out.data(), form);
    // Compared as bits because -0.0f == 0.0f holds for floats, and a lost sign would go unnoticed.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.v));
  }
}

// A main header record with known values, and the same block built by hand.
TEST(EcatCodec, EncodeMainheaderAgainstHandBuiltBlock) {
  // Codes 1 and 2 take the VAX branch and 5 the IEEE one, so both real forms pass through the same
  // field offsets.
  for (int dataType : {1, 2, 5}) {
    SCOPED_TRACE(dataType);
    Ecat63Mainheader h{};
    // Nine characters without a terminator: the zeros from h{} fill the rest of the field, as they
    // do in the block.
    std::memcpy(h.original_file_name, "study.img", 9);
    h.sw_version = 6;
    h.data_type = static_cast<short>(dataType);
    h.file_type = 2;
    std::memcpy(h.isotope_code, "C-11    ", 8);
    h.isotope_halflife = 1223.1f;
    h.calibration_factor = 0.5f;
    h.patient_sex = 'F';
    h.num_planes = 63;
    // Array elements far from index 0 check the stride as well as the start. bed_offset begins at
    // byte 388, so element 14 sits 14 * 4 = 56 bytes on, and fill2[19] lands on bytes 510 and 511,
    // the last word of the block.
    h.bed_offset[14] = -3.0f;
    h.fill2[19] = -2;
    // Codes up to 4 write VAX reals, BYTE_TYPE too: the form the readers take them in.
    const bool vax = dataType <= 4;
    Blk hand;
    hand.text(28, "study.img").i16(48, 6).i16(50, dataType).i16(54, 2).text(78, "C-11    ");
    hand.real(86, 1223.1f, vax).real(154, 0.5f, vax).byte(222, 'F').i16(376, 63);
    hand.real(388 + 56, -3.0f, vax).i16(510, -2);
    EXPECT_EQ(bytesOf(nuk::ecat63::encodeHeader(h)), bytesOf(hand));
  }
}

TEST(EcatCodec, EncodeImageheaderAgainstHandBuiltBlock) {
  Ecat63Imageheader h{};
  // Code 4 selects VAX reals, hence the true passed to each real() call below.
  h.data_type = 4;
  h.dimension_1 = 128;
  h.dimension_2 = 64;
  h.quant_scale = 0.25f;
  h.frame_duration = 300000;
  // A negative duration shows that the sign survives in the 32-bit field.
  h.recon_duration = -7;
  h.ecat_calibration_fctr = 2.0f;
  // Element 5 lies 5 * 4 = 20 bytes into the array, so byte 416 below puts the start of
  // filter_params at 396.
  h.filter_params[5] = 1.5f;
  std::memcpy(h.annotation, "note", 4);
  h.fill2[0] = 0x1234;
  Blk hand;
  hand.i16(126, 4).i16(132, 128).i16(134, 64).real(172, 0.25f, true).i32(192, 300000);
  hand.i32(208, -7).real(388, 2.0f, true).real(416, 1.5f, true).text(420, "note").i16(460, 0x1234);
  EXPECT_EQ(bytesOf(nuk::ecat63::encodeHeader(h)), bytesOf(hand));
}

// The golden table of every header kind, both ways, under codes of either real form: the
// path the readers and writers take (decodeHeader and encodeHeader).
template <class Kind>
class GoldenHeader : public testing::Test {};
// The main header is built by mainHeader() and not by subheader<Kind>(), so this kind carries
// nothing but the record type that the shared test body asks for.
struct MainKind {
  using Rec = Ecat63Mainheader;
};
using GoldenKinds = testing::Types<MainKind, ecat63golden::ImageKind, ecat63golden::ScanKind,
                                   ecat63golden::AttnKind, ecat63golden::NormKind>;
TYPED_TEST_SUITE(GoldenHeader, GoldenKinds);

TYPED_TEST(GoldenHeader, EncodeAndDecodeMatchTheHandBuiltBlock) {
  using Rec = typename TypeParam::Rec;
  // By the data type table, 1, 2 and 4 use VAX reals, 5 and 6 IEEE.
  for (short dataType : {1, 2, 4, 5, 6}) {
    SCOPED_TRACE(dataType);
    ecat63golden::Golden g;
    Rec h;
    // The condition depends on the template parameter, so the branch not taken is never
    // instantiated; a plain if would ask for subheader<MainKind>, and MainKind has only Rec.
    if constexpr (std::is_same_v<Rec, Ecat63Mainheader>) {
      h = ecat63golden::mainHeader(g, dataType);
      // Decoding cannot restore a field the block does not hold, so it stays zero in back. It must
      // be zero in h too, or the memcmp at the end would differ.
      std::memset(h.ecat_format, 0, sizeof h.ecat_format);  // not in the golden block
    } else {
      h = ecat63golden::subheader<TypeParam>(g, dataType);
    }
    EXPECT_EQ(bytesOf(nuk::ecat63::encodeHeader(h)), bytesOf(g.block));
    std::array<std::byte, 512> block;
    std::memcpy(block.data(), g.block.bytes().data(), 512);
    Rec back;
    // memset clears padding along with the members; the memcmp below reads the whole record, and
    // leftover stack bytes in the gaps would make it fail.
    std::memset(&back, 0, sizeof back);
    nuk::ecat63::decodeHeader(std::span<const std::byte, 512>(block), back);
    EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
  }
}

// Every byte of the record set from a seed, with reals that both forms hold exactly.
template <class Rec>
Rec randomRecord(unsigned seed, int dataType) {
  // Seeding here makes the record depend on the arguments alone, so a failure reported with its
  // data type and seed can be run again.
  std::mt19937 rng(seed);
  Rec r;
  std::memset(&r, 0, sizeof r);
  // The loop walks the codec's own layout table, so it fills the fields that reach the block. A
  // member the table left out would stay zero on both sides of the round trip.
  for (const nuk::ecat::Field& f : nuk::ecat63::LayoutOf<Rec>::value.fields) {
    auto* p = reinterpret_cast<unsigned char*>(&r) + f.recordOffset;
    for (std::size_t i = 0; i < f.count; ++i) {
      switch (f.enc) {
        // Text gets arbitrary bytes, zeros and values above 127 included, so the codec must carry
        // all f.count bytes and may not stop at a NUL.
        case nuk::ecat::Enc::text:
          p[i] = static_cast<unsigned char>(rng());
          break;
        case nuk::ecat::Enc::int16:
        // Both encodings are two bytes wide and get a host-order value here; how they differ under
        // a foreign byte order is tested in StoredWordsAndReadingFromAStream.
        case nuk::ecat::Enc::stored16: {
          const auto v = static_cast<short>(rng());
          std::memcpy(p + 2 * i, &v, 2);
          break;
        }
        case nuk::ecat::Enc::int32: {
          const auto v = static_cast<int>(rng());
          std::memcpy(p + 4 * i, &v, 4);
          break;
        }
        case nuk::ecat::Enc::real32: {
          // A whole number from -10000 to 9999 times a power of two from 2^-100 to 2^99. The whole
          // part needs at most 14 bits of the 24-bit significand, and the magnitude stays below
          // 2^113, inside the range of both forms. For instance 10003 and 101 give 3 * 2^1 = 6. A
          // wider exponent range could overflow the VAX form and break the exact comparison.
          const float v = std::ldexp(static_cast<float>(rng() % 20000) - 10000.0f,
                                     static_cast<int>(rng() % 200) - 100);
          std::memcpy(p + 4 * i, &v, 4);
          break;
        }
      }
    }
  }
  // This must come after the loop, which put random bits into data_type. The code picks the real
  // form in both encodeHeader and decodeHeader, so it has to be the one the test asked for.
  r.data_type = static_cast<short>(dataType);
  return r;
}

// Empty fixture: typed tests need a class template to carry the record type.
template <class Rec>
class HeaderRoundTrip : public testing::Test {};
using HeaderKinds = testing::Types<Ecat63Mainheader, Ecat63Imageheader, Ecat63Scanheader,
                                   Ecat63Attnheader, Ecat63Normheader>;
TYPED_TEST_SUITE(HeaderRoundTrip, HeaderKinds);

TYPED_TEST(HeaderRoundTrip, DecodeOfEncodeGivesTheRecord) {
  // 2 and 4 write and read VAX, 5 and 7 IEEE.
  for (int dataType : {2, 4, 5, 7}) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(testing::Message() << "data type " << dataType << " seed " << seed);
      const TypeParam in = randomRecord<TypeParam>(seed, dataType);
      const auto block = nuk::ecat63::encodeHeader(in);
      TypeParam out;
      // Cleared by memset for the padding bytes, which the memcmp below compares as well.
      std::memset(&out, 0, sizeof out);
      nuk::ecat63::decodeHeader(std::span<const std::byte, 512>(block), out);
      EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
    }
  }
}

// ECAT 7 headers are big-endian with IEEE reals; the same codec serves them.
TEST(EcatCodec, BigEndianForm) {
  // The compiler aligns i to 4 bytes while the block packs it at offset 2, so record and block
  // offsets differ and a plain copy of the struct would fail.
  struct Rec {
    short s;
    int i;
    float f[2];
    char t[3];
  };
  constexpr nuk::ecat::Field fields[] = {
      NUK_ECAT_FIELD(Rec, s, 0, int16), NUK_ECAT_FIELD(Rec, i, 2, int32),
      NUK_ECAT_FIELD(Rec, f, 6, real32), NUK_ECAT_FIELD(Rec, t, 14, text)};
  static_assert(nuk::ecat::validLayout<Rec>(fields, 512));
  const nuk::ecat::Layout<Rec> layout{fields};
  const Rec rec{0x0102, 0x03040506, {1.0f, -2.0f}, {'a', 'b', 'c'}};
  const NumberForm be{std::endian::big, RealForm::ieee};
  const auto block = nuk::ecat::encodeBlock(layout, rec, be);
  // Packed offsets: s at 0, i at 2, f at 6 and 10, t at 14, 17 bytes in all. Numbers have their
  // high byte first: 1.0f is 3F800000 and -2.0f is C0000000. Text keeps its order.
  const std::uint8_t expect[17] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x3F, 0x80, 0x00,
                                   0x00, 0xC0, 0x00, 0x00, 0x00, 'a',  'b',  'c'};
  EXPECT_EQ(std::memcmp(block.data(), expect, sizeof expect), 0);
  Rec back{};
  nuk::ecat::decode(layout, std::span<const std::byte, 512>(block), back, be);
  EXPECT_EQ(back.s, rec.s);
  EXPECT_EQ(back.i, rec.i);
  EXPECT_EQ(back.f[1], -2.0f);
  EXPECT_EQ(std::memcmp(back.t, "abc", 3), 0);
}

// 16-bit words copied as stored keep their bytes in either order; a header read from a
// stream fills the record only when the whole block was read.
TEST(EcatCodec, StoredWordsAndReadingFromAStream) {
  struct Rec {
    short order[2];
    short kept[2];
  };
  constexpr nuk::ecat::Field fields[] = {NUK_ECAT_FIELD(Rec, order, 0, int16),
                                         NUK_ECAT_FIELD(Rec, kept, 4, stored16)};
  static_assert(nuk::ecat::validLayout<Rec>(fields, 512));
  const nuk::ecat::Layout<Rec> layout{fields};
  const NumberForm be{std::endian::big, RealForm::ieee};
  std::array<std::uint8_t, 512> bytes{};
  const std::uint8_t head[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  std::memcpy(bytes.data(), head, sizeof head);
  std::array<std::byte, 512> block;
  std::memcpy(block.data(), bytes.data(), 512);
  Rec rec{};
  nuk::ecat::decode(layout, std::span<const std::byte, 512>(block), rec, be);
  EXPECT_EQ(rec.order[0], 0x0102);
  // Compared as bytes, not as numbers, because the value of a word copied as stored depends on the
  // host's byte order.
  EXPECT_EQ(std::memcmp(rec.kept, head + 4, 4), 0);
  // Encoding must undo both treatments: order is swapped back where the host needs it, kept is
  // copied again.
  EXPECT_EQ(std::memcmp(nuk::ecat::encodeBlock(layout, rec, be).data(), head, 8), 0);

  // readHeader asks a callable for the number form and passes it the block, so a format can choose
  // by the block's contents. This one ignores the block and answers big-endian.
  const auto formOf = [be](std::span<const std::byte, 512>) { return be; };
  // Block numbers count from 1: block 1 is bytes 0 to 511, and block 2 has 300 of its 512 bytes.
  std::vector<std::uint8_t> file(512 + 300, 0);  // block 2 is cut short
  std::memcpy(file.data(), bytes.data(), 512);
  nuk::test::TempFile f(file);
  Rec untouched;
  // A nonzero filler makes a partial write visible, even one that writes zeros.
  std::memset(&untouched, 0x5A, sizeof untouched);
  EXPECT_EQ(nuk::ecat::readHeader(f.get(), 2, layout, untouched, formOf), nuk::Io::shortRead);
  for (unsigned char c : std::span(reinterpret_cast<unsigned char*>(&untouched), sizeof untouched))
    EXPECT_EQ(c, 0x5A);
  // Same stream, straight after the short read: the failure must not spoil a later read of a
  // complete block.
  EXPECT_EQ(nuk::ecat::readHeader(f.get(), 1, layout, untouched, formOf), nuk::Io::ok);
  EXPECT_EQ(untouched.order[1], 0x0304);
}

// The data type tables against the codes as the formats define them.
TEST(EcatDataTypes, PixelFormsAndSizesOfBothFormats) {
  using nuk::ecat::PixelKind;
  constexpr auto le = std::endian::little, be = std::endian::big;
  struct {
    int code;
    PixelKind kind;
    // Pixel byte order in ECAT 6.3 and in ECAT 7. The two differ for codes 5, 6 and 7 only, so
    // codes 2 and 6 name the same int16 pixels in 6.3 but opposite orders in 7.
    std::endian e63, e7;
    std::size_t bytes;
  } const cases[] = {
      {1, PixelKind::int8, le, le, 1},     {2, PixelKind::int16, le, le, 2},
      {3, PixelKind::int32, le, le, 4},    {4, PixelKind::vaxReal, le, le, 4},
      {5, PixelKind::ieeeReal, le, be, 4}, {6, PixelKind::int16, le, be, 2},
      {7, PixelKind::int32, le, be, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto& t63 = nuk::ecat63::dataType(c.code);
    const auto& t7 = nuk::ecat7::dataType(c.code);
    EXPECT_EQ(t63.pixel.kind, c.kind);
    EXPECT_EQ(t7.pixel.kind, c.kind);
    EXPECT_EQ(t63.pixel.order, c.e63);
    EXPECT_EQ(t7.pixel.order, c.e7);
    EXPECT_EQ(t63.bytes(), c.bytes);
    EXPECT_EQ(t7.bytes(), c.bytes);
    EXPECT_TRUE(t63.valid && t7.valid);
    // ECAT 6.3 reals: VAX up to 4; ECAT 7 headers: IEEE always.
    EXPECT_EQ(t63.readReals, c.code <= 4 ? RealForm::vax : RealForm::ieee);
    EXPECT_EQ(t63.writeReals, t63.readReals);
    EXPECT_EQ(t7.readReals, RealForm::ieee);
    EXPECT_EQ(t7.writeReals, RealForm::ieee);
  }
  // 65537 is 65536 + 1: a table lookup that cut the code to 16 bits would take it for code 1.
  for (int code : {0, 8, -1, 65537}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(nuk::ecat63::dataType(code).valid);
    EXPECT_EQ(nuk::ecat63::dataType(code).bytes(), 0u);
    EXPECT_EQ(nuk::ecat7::dataType(code).bytes(), 0u);
    EXPECT_STREQ(nuk::ecat7::dataType(code).name, "unknown");
  }
  // Codes without a pixel type still get a real form, by the same split at 4, so a header with
  // such a code can be decoded.
  EXPECT_EQ(nuk::ecat63::readForm(0).reals, RealForm::vax);
  EXPECT_EQ(nuk::ecat63::readForm(8).reals, RealForm::ieee);
  EXPECT_STREQ(nuk::ecat7::dataType(5).name, "IEEE 4 byte float");
}

TEST(EcatPixels, StoredToHostAndBack) {
  using nuk::ecat::PixelForm;
  using nuk::ecat::PixelKind;
  struct {
    PixelForm form;
    std::vector<std::uint8_t> stored;
    // Held as double because 16777217 = 2^24 + 1 does not fit a float. The cast in the check
    // rounds it to 16777216, so the expected pixel is 33554432 after the scale of 2.
    std::vector<double> host;
  } cases[] = {
      {{PixelKind::int16, std::endian::little}, {0x01, 0x02, 0xFE, 0xFF}, {0x0201, -2}},
      {{PixelKind::int16, std::endian::big}, {0x01, 0x02, 0xFF, 0xFE}, {0x0102, -2}},
      {{PixelKind::int32, std::endian::big}, {0x01, 0x00, 0x00, 0x01}, {16777217}},
      {{PixelKind::ieeeReal, std::endian::big}, {0x3F, 0x80, 0x00, 0x00}, {1.0}},
      {{PixelKind::vaxReal, std::endian::little}, {0x80, 0x40, 0, 0, 0, 0, 0, 0}, {1.0, 0.0}},
      {{PixelKind::int8, std::endian::little}, {0xFF, 0x7F}, {-1, 127}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form.kind));
    std::vector<std::byte> buf(c.stored.size());
    std::memcpy(buf.data(), c.stored.data(), buf.size());
    // Straight from the stored form, into every other float of the destination.
    std::vector<float> out(2 * c.host.size(), -7.0f);
    // The last argument is the stride in floats: pixel i goes to out[2 * i], and the floats
    // between must keep their -7.
    ASSERT_TRUE(nuk::ecat::storedPixelsToFloat(buf, c.form, 2.0f, out.data(), c.host.size(), 2));
    for (std::size_t i = 0; i < c.host.size(); ++i) {
      EXPECT_EQ(out[2 * i], static_cast<float>(c.host[i]) * 2.0f) << i;
      EXPECT_EQ(out[2 * i + 1], -7.0f) << i;
    }
    // To host values in place, which give the same numbers, and back to the stored bytes.
    nuk::ecat::pixelsToHost(buf, c.form);
    // Host form for the integer and IEEE kinds, where only the order changes. pixelsToHost turns
    // VAX reals into IEEE floats, so the buffer must then be read as ieeeReal.
    const nuk::ecat::PixelForm host{c.form.kind, std::endian::native};
    std::vector<float> fromHost(c.host.size());
    ASSERT_TRUE(nuk::ecat::storedPixelsToFloat(
        buf,
        c.form.kind == PixelKind::vaxReal ? PixelForm{PixelKind::ieeeReal, std::endian::native}
                                          : host,
        2.0f, fromHost.data(), fromHost.size()));
    for (std::size_t i = 0; i < fromHost.size(); ++i) EXPECT_EQ(fromHost[i], out[2 * i]) << i;
    // The form names the target here: the buffer holds host values and must return to the exact
    // stored bytes.
    nuk::ecat::pixelsFromHost(buf, c.form);
    EXPECT_EQ(std::memcmp(buf.data(), c.stored.data(), buf.size()), 0);
  }
  // Never more pixels than the buffer holds.
  std::vector<std::byte> small(6);
  std::vector<float> out(2, -1.0f);
  // Two int32 pixels need 8 bytes and the buffer has 6.
  EXPECT_FALSE(nuk::ecat::storedPixelsToFloat(small, {PixelKind::int32, std::endian::little}, 1.0f,
                                              out.data(), 2));
  // Two int8 pixels would fit, so the stride of 0 is what gets refused.
  EXPECT_FALSE(nuk::ecat::storedPixelsToFloat(small, {PixelKind::int8, std::endian::little}, 1.0f,
                                              out.data(), 2, 0));
  EXPECT_EQ(out[1], -1.0f);
}

// The vector loop aligns its stores first and finishes with a tail: every start offset
// and length around the vector width must give the plain product, in either byte order.
TEST(EcatPixels, ConversionAtEveryAlignmentAndLength) {
  using nuk::ecat::PixelKind;
  constexpr auto other =
      std::endian::native == std::endian::little ? std::endian::big : std::endian::little;
  // The largest end, offset 7 plus 96 pixels, is index 103, so the 104 floats leave a guard float
  // behind the longest run.
  alignas(64) float storage[96 + 8];
  std::vector<std::int16_t> host(96);
  // Steps of 977 spread the values over nearly the whole int16 range: i = 0 gives -32768, i = 67
  // gives 65459 - 32768 = 32691, and i = 68 wraps to 900 - 32768 = -31868.
  for (std::size_t i = 0; i < host.size(); ++i)
    host[i] = static_cast<std::int16_t>(i * 977 % 65536 - 32768);
  std::vector<std::byte> buf(host.size() * 2), swapped(host.size() * 2);
  std::memcpy(buf.data(), host.data(), buf.size());
  // Swapping each byte pair gives the same numbers in the other order, so one table of expected
  // values serves both buffers.
  for (std::size_t i = 0; i < buf.size(); i += 2) {
    swapped[i] = buf[i + 1];
    swapped[i + 1] = buf[i];
  }
  for (const auto& [bytes, order] :
       {std::pair{&buf, std::endian::native}, std::pair{&swapped, other}}) {
    // Storage is aligned to 64 bytes, so offsets 0 to 7 start the output at each float position
    // within a 32-byte vector.
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (std::size_t n = 1; n <= 96; ++n) {
        std::fill(std::begin(storage), std::end(storage), -7.0f);
        float* out = storage + offset;
        ASSERT_TRUE(
            nuk::ecat::storedPixelsToFloat(*bytes, {PixelKind::int16, order}, 0.25f, out, n));
        for (std::size_t i = 0; i < n; ++i)
          ASSERT_EQ(out[i], static_cast<float>(host[i]) * 0.25f) << offset << " " << n << " " << i;
        if (offset + n < std::size(storage)) ASSERT_EQ(storage[offset + n], -7.0f);
        // Together with the check behind the run, this catches an aligned store that spills
        // outside the n floats asked for.
        if (offset > 0) ASSERT_EQ(storage[offset - 1], -7.0f);
      }
    }
  }
}

}  // namespace
