// The DIB decoder and the .res reader, on good and on broken input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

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

// ---------------------------------------------------------------------------
// Bitmaps as other programs save them
// ---------------------------------------------------------------------------

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 7 x 5 patterns the files in tests/host/core/bitmaps were saved from
// (by ffmpeg, from raw RGB, y from the top): the eight colours of full
// channels; a spread of colours; a checkerboard of black and white.
Rgb corners(int x, int y)
{
    const int i = (x + 3 * y) % 8;
    return {uint8_t(i >> 2 & 1 ? 255 : 0), uint8_t(i >> 1 & 1 ? 255 : 0), uint8_t(i & 1 ? 255 : 0)};
}
Rgb rich(int x, int y)
{
    return {uint8_t((x * 37 + y * 11) % 256), uint8_t((x * 19 + y * 53 + 7) % 256), uint8_t((x * 71 + y * 29 + 100) % 256)};
}
Rgb checkerboard(int x, int y) { return (x + y) % 2 != 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; }

TEST(HostBitmap, ReadsTheDepthsOtherProgramsSave)
{
    struct Case {
        const char* file; // what it holds
        Rgb (*pattern)(int, int);
        int red, green, blue; // how far a channel may be from the pattern: the depth's step
    };
    const Case cases[] = {
        {"bw-monob.bmp", checkerboard, 0, 0, 0},       // 1 bit, a palette of two
        {"corners-rgb555le.bmp", corners, 0, 0, 0},    // 16 bits, no masks: 5-5-5
        {"corners-rgb565le.bmp", corners, 0, 0, 0},    // 16 bits, masks 5-6-5 after the header
        {"rich-rgb565le.bmp", rich, 9, 5, 9},
        {"rich-bgra.bmp", rich, 0, 0, 0},              // 32 bits with alpha
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> file = read_bytes(std::string("tests/host/core/bitmaps/") + c.file);
        ASSERT_FALSE(file.empty());
        velko::Bitmap bitmap;
        std::string error;
        ASSERT_TRUE(velko::decode_bmp_file(file.data(), file.size(), bitmap, error)) << error;
        ASSERT_EQ(bitmap.width, 7);
        ASSERT_EQ(bitmap.height, 5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const Rgb want = c.pattern(x, y);
                const uint8_t* got = bitmap.pixel(x, y);
                EXPECT_LE(std::abs(got[0] - want.r), c.red) << x << "," << y;
                EXPECT_LE(std::abs(got[1] - want.g), c.green) << x << "," << y;
                EXPECT_LE(std::abs(got[2] - want.b), c.blue) << x << "," << y;
            }
        }
    }
}

// A header of `size` bytes (40 and up) with the common fields.
std::vector<uint8_t> header(uint32_t size, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                            uint32_t colours = 0)
{
    std::vector<uint8_t> out = host_fixture::info_header(width, height, bits, colours);
    out[0] = uint8_t(size);
    out[16] = uint8_t(compression);
    out.resize(size, 0);
    return out;
}
void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }
void append_palette(std::vector<uint8_t>& out, std::initializer_list<Rgb> colours)
{
    for (const Rgb& c : colours) {
        append(out, {c.b, c.g, c.r, 0});
    }
}
// The bytes a bitmap of these pixels holds.
std::vector<uint8_t> bytes_of(const std::vector<Rgb>& pixels)
{
    std::vector<uint8_t> out;
    for (const Rgb& c : pixels) {
        append(out, {c.r, c.g, c.b});
    }
    return out;
}

constexpr Rgb K{0, 0, 0};
constexpr Rgb R{200, 10, 10};
constexpr Rgb G{10, 200, 10};
constexpr Rgb B{10, 10, 200};
constexpr Rgb W{250, 250, 250};

TEST(HostBitmap, ReadsHeadersPalettesAndMasksOfEveryKind)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;
        int width;
        std::vector<Rgb> want; // rows from the top
    };
    std::vector<Case> cases;
    {
        // 4 bits, a palette of four (colours used), 3 x 2: rows of 2 bytes padded to 4.
        std::vector<uint8_t> dib = header(40, 3, 2, 4, 0, 4);
        append_palette(dib, {K, R, G, B});
        append(dib, {0x32, 0x10, 0, 0});  // bottom row: 3 2 1
        append(dib, {0x01, 0x20, 0, 0});  // top row: 0 1 2
        cases.push_back({"4 bits", dib, 3, {K, R, G, B, G, R}});
    }
    {
        // The oldest header: 16-bit sizes, palette entries of three bytes.
        std::vector<uint8_t> dib;
        host_fixture::put_u32(dib, 12);
        host_fixture::put_u16(dib, 2);
        host_fixture::put_u16(dib, 2);
        host_fixture::put_u16(dib, 1);
        host_fixture::put_u16(dib, 8);
        for (int i = 0; i < 256; ++i) {
            const Rgb c = i == 1 ? W : i == 2 ? B : K;
            append(dib, {c.b, c.g, c.r});
        }
        append(dib, {2, 1, 0, 0, 1, 0, 0, 0});
        cases.push_back({"12-byte header", dib, 2, {W, K, B, W}});
    }
    {
        // A 124-byte header with its masks inside, as image editors save 32 bits:
        // alpha in the top byte, red in the lowest here.
        std::vector<uint8_t> dib = header(124, 2, -1, 32, 3);
        const uint32_t masks[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 4; ++k) {
                dib[size_t(40 + 4 * i + k)] = uint8_t(masks[i] >> (8 * k));
            }
        }
        append(dib, {200, 10, 10, 0x80, 10, 10, 200, 0xFF});
        cases.push_back({"124-byte header, masks inside, top-down", dib, 2, {R, B}});
    }
    {
        // 24 bits with a table of colours the pixels do not index: the pixels follow it.
        std::vector<uint8_t> dib = header(40, 1, 1, 24, 0, 2);
        append_palette(dib, {W, W});
        append(dib, {10, 200, 10, 0});
        cases.push_back({"24 bits after a colour table", dib, 1, {G}});
    }
    {
        // 16 bits with masks of 12 bits each side by side: the top 8 of 4 bits
        // each... green's 6 bits in the low end, blue 0: 5-6-5 turned round.
        std::vector<uint8_t> dib = header(40, 2, 1, 16, 3);
        host_fixture::put_u32(dib, 0xF800); // red
        host_fixture::put_u32(dib, 0x003F); // green, the low six bits
        host_fixture::put_u32(dib, 0);      // no blue
        append(dib, {0x3F, 0xF8, 0x00, 0x00});
        cases.push_back({"16 bits, masks in another order, one empty", dib, 2, {Rgb{255, 255, 0}, K}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velko::Bitmap bitmap;
        std::string error;
        ASSERT_TRUE(velko::decode_dib(c.dib.data(), c.dib.size(), bitmap, error)) << error;
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.rgb, bytes_of(c.want));
    }
}

TEST(HostBitmap, ReadsRunLengthCodedBitmaps)
{
    // 8 bits, 5 x 3, bottom-up: a run, a stretch as it is (odd, padded), the
    // row's end; a jump over two pixels and a row; the bitmap's early end.
    std::vector<uint8_t> rle8 = header(40, 5, 3, 8, 1, 4);
    append_palette(rle8, {K, R, G, B});
    append(rle8, {2, 1, 0, 3, 2, 3, 2, 0});    // bottom row: R R, then G B G as they are, padded
    append(rle8, {0, 0});                      // end of the row
    append(rle8, {0, 2, 2, 1});                // jump: 2 right, 1 up: the middle row stays black
    append(rle8, {4, 3});                      // top row from x 2: B B B, the fourth dropped
    append(rle8, {0, 1});                      // end of the bitmap
    // 4 bits, 5 x 2: runs alternate the two indices of their byte.
    std::vector<uint8_t> rle4 = header(40, 5, 2, 4, 2, 4);
    append_palette(rle4, {K, R, G, B});
    append(rle4, {5, 0x12, 0, 0});             // bottom row: R G R G R
    append(rle4, {0, 3, 0x32, 0x10, 0, 1});    // top row: B G R, a stretch padded to two bytes
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;
        std::vector<Rgb> want; // rows from the top
    };
    const Case cases[] = {
        {"8 bits", rle8, {K, K, B, B, B, K, K, K, K, K, R, R, G, B, G}},
        {"4 bits", rle4, {B, G, R, K, K, R, G, R, G, R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velko::Bitmap bitmap;
        std::string error;
        ASSERT_TRUE(velko::decode_dib(c.dib.data(), c.dib.size(), bitmap, error)) << error;
        EXPECT_EQ(bitmap.rgb, bytes_of(c.want));
    }
}

TEST(HostBitmap, ReadsAFileWhosePixelsAreWhereItsHeaderSays)
{
    // Some writers leave a gap after the palette; the file header says where the pixels are.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 6, 0, 0, 0};
    const std::vector<uint8_t> dib = header(40, 1, 1, 24, 0);
    file.insert(file.end(), dib.begin(), dib.end());
    append(file, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 10, 10, 200, 0});
    velko::Bitmap bitmap;
    std::string error;
    ASSERT_TRUE(velko::decode_bmp_file(file.data(), file.size(), bitmap, error)) << error;
    EXPECT_EQ(bitmap.rgb, bytes_of({R}));
    // A palette of 16 colours where the header says 0 (256 for 8 bits): the
    // pixels begin after the 16.
    {
        std::vector<uint8_t> short_palette = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 64, 0, 0, 0};
        const std::vector<uint8_t> info = header(40, 2, 1, 8, 0, 0);
        short_palette.insert(short_palette.end(), info.begin(), info.end());
        append_palette(short_palette, {K, R, G, B, W, W, W, W, W, W, W, W, W, W, W, W});
        append(short_palette, {3, 1, 0, 0});
        ASSERT_TRUE(velko::decode_bmp_file(short_palette.data(), short_palette.size(), bitmap, error)) << error;
        EXPECT_EQ(bitmap.rgb, bytes_of({B, R}));
        short_palette[14 + 40 + 64] = 16; // beyond the 16
        EXPECT_FALSE(velko::decode_bmp_file(short_palette.data(), short_palette.size(), bitmap, error));
        EXPECT_EQ(error, "palette index 16 beyond a palette of 16");
    }
    // Above 8 bits a file's colour table is not read, whatever its count says.
    {
        std::vector<uint8_t> table = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40, 0, 0, 0};
        const std::vector<uint8_t> info = header(40, 1, 1, 24, 0, 0x01000000);
        table.insert(table.end(), info.begin(), info.end());
        append(table, {10, 10, 200, 0});
        ASSERT_TRUE(velko::decode_bmp_file(table.data(), table.size(), bitmap, error)) << error;
        EXPECT_EQ(bitmap.rgb, bytes_of({R}));
    }
    // Where it says 0, the pixels follow the header.
    file[10] = 0;
    file.erase(file.begin() + 54, file.begin() + 60);
    ASSERT_TRUE(velko::decode_bmp_file(file.data(), file.size(), bitmap, error)) << error;
    EXPECT_EQ(bitmap.rgb, bytes_of({R}));
}

// 8 bits run-length coded, 2 x 2: the bottom row, then nothing more.
std::vector<uint8_t> run_length_cut_short()
{
    std::vector<uint8_t> dib = header(40, 2, 2, 8, 1, 2);
    append_palette(dib, {K, W});
    append(dib, {2, 1, 0, 0});
    return dib;
}

TEST(HostBitmap, RefusesBrokenDibs)
{
    const std::vector<uint8_t> good = small_dib8();
    const size_t pixels_start = 40 + 256 * 4;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than its header", cut(good, 20)},
        {"header size too small", with_u32(good, 0, 16)},
        {"header size beyond the data", with_u32(good, 0, 100000)},
        {"zero width", with_u32(good, 4, 0)},
        {"negative width", with_u32(good, 4, uint32_t(-3))},
        {"zero height", with_u32(good, 8, 0)},
        {"huge width", with_u32(good, 4, 100000)},
        {"most negative height", with_u32(good, 8, 0x80000000u)},
        {"two planes", with_u16(good, 12, 2)},
        {"2 bits", with_u16(good, 14, 2)},
        {"JPEG inside", with_u32(good, 16, 4)},
        {"masks on 8 bits", with_u32(good, 16, 3)},
        {"masks not side by side", with_u32(with_u32(with_u16(good, 14, 32), 16, 3), 40, 0x00FF00FF)},
        {"run-length coding stored top-down", with_u32(with_u32(good, 16, 1), 8, uint32_t(-2))},
        {"run-length coding without its end", run_length_cut_short()},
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
