// The DIB decoder and the .res reader, on good and on broken input.
#include <gtest/gtest.h>

#include "core/bitmap.h"
#include "host_fixture.h"

namespace {

using host_fixture::Rgb;

// Takes the bytes by value, so the caller's good data stays whole while the returned copy is
// changed. The value goes in low byte first, as DIB and .res fields are stored: 300 at offset 32
// becomes 2C 01 00 00. Offsets at to at + 3 must lie inside the bytes, since nothing here checks
// them.
std::vector<uint8_t> with_u32(std::vector<uint8_t> bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
    return bytes;
}
std::vector<uint8_t> with_u16(std::vector<uint8_t> bytes, size_t at, uint16_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
    return bytes;
}
// Only a size below the present one shortens the data; a larger one would append zero bytes
// instead.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

const std::vector<Rgb> PALETTE = {{0, 0, 0}, {1, 1, 1}, {10, 20, 30}, {200, 100, 50}};

// 3 x 2: the top row 2,3,2, the bottom row 0,1,0.
std::vector<uint8_t> small_dib8() { return host_fixture::dib8(3, 2, PALETTE, [](int x, int y) { return uint8_t(y == 0 ? 2 + x % 2 : x % 2); }); }

TEST(HostBitmap, Decodes8BitBottomUpWithPalette)
{
    const std::vector<uint8_t> dib = small_dib8();
    velko::Bitmap bitmap;
    std::string error;
    ASSERT_TRUE(velko::decode_dib(dib.data(), dib.size(), bitmap, error)) << error;
    ASSERT_EQ(bitmap.width, 3);
    ASSERT_EQ(bitmap.height, 2);
    EXPECT_EQ(bitmap.pixel(0, 0)[0], 10);
    // Column 1 of the top row holds index 2 + 1 % 2 = 3, the entry {200, 100, 50}. Blue differs
    // from red there, so swapped channels would show.
    EXPECT_EQ(bitmap.pixel(1, 0)[2], 50);
    EXPECT_EQ(bitmap.pixel(1, 1)[1], 1);
    EXPECT_EQ(bitmap.pixel(2, 1)[0], 0);
}

TEST(HostBitmap, Decodes24BitWithRowPadding)
{
    // Width 3: rows of 9 bytes padded to 12.
    const std::vector<uint8_t> dib = host_fixture::dib24(3, 2, [](int x, int y) { return Rgb{uint8_t(x), uint8_t(y), 7}; });
    velko::Bitmap bitmap;
    std::string error;
    ASSERT_TRUE(velko::decode_dib(dib.data(), dib.size(), bitmap, error)) << error;
    // The generator puts x in red, y in green and 7 in blue, so at (2, 1) a mix-up of axes or
    // channels changes at least one of the three values.
    EXPECT_EQ(bitmap.pixel(2, 1)[0], 2);
    EXPECT_EQ(bitmap.pixel(2, 1)[1], 1);
    EXPECT_EQ(bitmap.pixel(2, 1)[2], 7);
    EXPECT_EQ(bitmap.pixel(0, 0)[1], 0);
}

TEST(HostBitmap, DecodesTopDown)
{
    // A negative height stores the top row first.
    std::vector<uint8_t> dib = with_u32(small_dib8(), 8, uint32_t(-2));
    velko::Bitmap bitmap;
    std::string error;
    ASSERT_TRUE(velko::decode_dib(dib.data(), dib.size(), bitmap, error)) << error;
    // Read bottom-up, this pixel would be index 3 with red 200.
    EXPECT_EQ(bitmap.pixel(1, 0)[0], 1); // the stored first row, 0 1 0
}

TEST(HostBitmap, RefusesBrokenDibs)
{
    const std::vector<uint8_t> good = small_dib8();
    // The 40-byte header and a full palette of 256 four-byte entries put the pixels at 1064. Rows
    // of 3 indices are padded to 4 bytes, so the case that keeps 4 more bytes has one row of the
    // two.
    const size_t pixels_start = 40 + 256 * 4;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The offsets are those of BITMAPINFOHEADER: size 0, width 4, height 8, planes 12, bits 14,
    // compression 16, colours used 32. Height 0x80000000 is the one negative value whose negation
    // does not fit 32 bits. The 24-bit case needs five rows of 15 bytes padded to 16, 80 in all,
    // and keeps 50.
    const Case cases[] = {
        {"empty", {}},
        {"shorter than its header", cut(good, 20)},
        {"header size too small", with_u32(good, 0, 12)},
        {"header size beyond the data", with_u32(good, 0, 100000)},
        {"zero width", with_u32(good, 4, 0)},
        {"negative width", with_u32(good, 4, uint32_t(-3))},
        {"zero height", with_u32(good, 8, 0)},
        {"huge width", with_u32(good, 4, 100000)},
        {"most negative height", with_u32(good, 8, 0x80000000u)},
        {"two planes", with_u16(good, 12, 2)},
        {"16 bits", with_u16(good, 14, 16)},
        {"32 bits", with_u16(good, 14, 32)},
        {"compressed", with_u32(good, 16, 1)},
        {"palette of 300", with_u32(good, 32, 300)},
        {"truncated palette", cut(good, 40 + 100)},
        {"truncated pixels", cut(good, pixels_start + 4)},
        {"index beyond a 2-colour palette", with_u32(host_fixture::dib8(3, 2, PALETTE, [](int, int) { return uint8_t(1); }), 32, 1)},
        {"24-bit truncated", cut(host_fixture::solid(5, 5, {9, 9, 9}), 40 + 50)},
    };
    for (const Case& c : cases) {
        velko::Bitmap bitmap;
        std::string error;
        EXPECT_FALSE(velko::decode_dib(c.bytes.data(), c.bytes.size(), bitmap, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(HostBitmap, ReadsBitmapsOfTheGaugeLanguage)
{
    const std::vector<uint8_t> res = host_fixture::res_file({{0x1000, small_dib8()}, {0x1101, host_fixture::solid(2, 2, {5, 5, 5})}});
    std::map<uint32_t, std::vector<uint8_t>> bitmaps;
    std::string error;
    ASSERT_TRUE(velko::parse_res(res.data(), res.size(), bitmaps, error)) << error;
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps.at(0x1000), small_dib8());

    // Another language is passed over.
    const std::vector<uint8_t> us = host_fixture::res_file({{0x1000, small_dib8()}}, 1033);
    // Emptied first, so that the check below speaks of this parse alone. An entry in another
    // language is no error, hence the parse must still succeed.
    bitmaps.clear();
    ASSERT_TRUE(velko::parse_res(us.data(), us.size(), bitmaps, error)) << error;
    EXPECT_TRUE(bitmaps.empty());
}

TEST(HostBitmap, RefusesBrokenResFiles)
{
    const std::vector<uint8_t> good = host_fixture::res_file({{0x1000, small_dib8()}});
    std::vector<uint8_t> twice = host_fixture::res_file({{0x1000, small_dib8()}});
    // A 32-bit .res file opens with an empty entry of 32 bytes. Leaving it out appends just the
    // bitmap entry, so id 0x1000 occurs twice.
    const std::vector<uint8_t> again(good.begin() + 32, good.end());
    twice.insert(twice.end(), again.begin(), again.end());
    // A string type name that never ends within its header.
    std::vector<uint8_t> endless_name(good.begin(), good.begin() + 32);
    host_fixture::put_u32(endless_name, 0);
    host_fixture::put_u32(endless_name, 32);
    // Header size 32 less the two size fields leaves 24 bytes, which is 12 UTF-16 units without a
    // terminating zero.
    endless_name.insert(endless_name.end(), 24, uint8_t('A'));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The first real entry starts at 32 with its data size, then its header size at 36. A cut at
    // 36 therefore keeps the one and loses the other, and a header size of 4 would not even cover
    // these two fields.
    const Case cases[] = {
        {"entry cut in its sizes", cut(good, 36)},
        {"data size beyond the end", with_u32(good, 32, 1 << 30)},
        {"header size beyond the end", with_u32(good, 36, 1 << 30)},
        {"header size below its fields", with_u32(good, 36, 4)},
        {"data cut short", cut(good, good.size() - 200)},
        {"the same bitmap twice", twice},
        {"unterminated name", endless_name},
    };
    for (const Case& c : cases) {
        std::map<uint32_t, std::vector<uint8_t>> bitmaps;
        std::string error;
        EXPECT_FALSE(velko::parse_res(c.bytes.data(), c.bytes.size(), bitmaps, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

} // namespace
