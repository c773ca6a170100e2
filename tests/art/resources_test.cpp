// The stored forms of the artwork: BMP files of both depths, the .res file
// of the native module and the resource script.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "art.h"

namespace {

uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

constexpr size_t INFO = art::BMP_FILE_HEADER_SIZE; // where BITMAPINFOHEADER starts

art::Picture picture_of(int w, int h, std::initializer_list<uint32_t> colours)
{
    art::Picture p;
    p.width = w;
    p.height = h;
    for (uint32_t c : colours) {
        p.rgb.push_back(uint8_t(c >> 16));
        p.rgb.push_back(uint8_t(c >> 8));
        p.rgb.push_back(uint8_t(c));
    }
    return p;
}

// A picture of many colours (more than a palette holds), with a block of
// pure black and a run of near-black shades.
art::Picture rich_picture()
{
    art::Picture p;
    p.width = 61; // odd: rows need padding at both depths
    p.height = 40;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            uint8_t rgb[3] = {uint8_t(x * 4), uint8_t(y * 6), uint8_t((x + y) * 2)};
            if (x < 10 && y < 10) {
                rgb[0] = rgb[1] = rgb[2] = 0; // see-through
            } else if (y >= 36) {
                rgb[0] = uint8_t(x % 3 == 0);
                rgb[1] = uint8_t(x % 3 == 1);
                rgb[2] = uint8_t(x % 2); // near black, never (0,0,0) together with the above
                if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0) {
                    rgb[2] = 2;
                }
            }
            p.rgb.insert(p.rgb.end(), rgb, rgb + 3);
        }
    }
    return p;
}

// The header fields and the file length every BMP must agree on.
void expect_consistent_headers(const std::vector<uint8_t>& bmp, const art::Picture& p, uint16_t bits)
{
    ASSERT_GE(bmp.size(), INFO + 40);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(bmp, 2), bmp.size());
    EXPECT_EQ(u32(bmp, INFO), 40u);
    EXPECT_EQ(int32_t(u32(bmp, INFO + 4)), p.width);
    EXPECT_EQ(int32_t(u32(bmp, INFO + 8)), p.height); // positive: bottom-up
    EXPECT_EQ(u16(bmp, INFO + 12), 1);
    EXPECT_EQ(u16(bmp, INFO + 14), bits);
    EXPECT_EQ(u32(bmp, INFO + 16), 0u); // uncompressed
    const size_t stride = (size_t(p.width) * bits / 8 + 3) / 4 * 4;
    const size_t palette = bits == 8 ? u32(bmp, INFO + 32) : 0;
    EXPECT_LE(palette, 256u);
    EXPECT_EQ(u32(bmp, INFO + 20), stride * size_t(p.height)); // biSizeImage
    EXPECT_EQ(u32(bmp, 10), INFO + 40 + palette * 4); // offset of the pixels
    EXPECT_EQ(bmp.size(), INFO + 40 + palette * 4 + stride * size_t(p.height));
}

TEST(BmpFile, Rgb24StoresEveryPixelBottomUpWithPaddedRows)
{
    // 3 x 2: rows of 9 bytes padded to 12.
    const art::Picture p = picture_of(3, 2, {0x102030, 0x000000, 0xFFFFFF, 0x010101, 0xA0B0C0, 0x0000FF});
    const std::vector<uint8_t> bmp = art::bmp_file(p, art::Depth::rgb24);
    expect_consistent_headers(bmp, p, 24);
    const size_t bits = u32(bmp, 10);
    // The first stored row is the picture's bottom row, blue-green-red.
    const uint8_t bottom[] = {0x01, 0x01, 0x01, 0xC0, 0xB0, 0xA0, 0xFF, 0x00, 0x00, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(&bmp[bits], bottom, sizeof bottom));
    EXPECT_EQ(art::bmp_pixels(bmp), p);
}

TEST(BmpFile, Palette8KeepsFewColoursExactlyWithBlackAtEntryZero)
{
    const art::Picture p =
        picture_of(5, 2, {0x000000, 0x010101, 0xFF8000, 0x000000, 0x102030, 0x102030, 0xFFFFFF, 0x000000, 0x000001, 0x010101});
    const std::vector<uint8_t> bmp = art::bmp_file(p, art::Depth::palette8);
    expect_consistent_headers(bmp, p, 8);
    EXPECT_EQ(u32(bmp, INFO + 40), 0u); // entry 0: (0,0,0)
    EXPECT_EQ(art::bmp_pixels(bmp), p);

    // Index 0 is used by exactly the black pixels; no other entry is black.
    const size_t palette = u32(bmp, INFO + 32);
    for (size_t i = 1; i < palette; ++i) {
        EXPECT_NE(u32(bmp, INFO + 40 + i * 4) & 0xFFFFFF, 0u) << "entry " << i;
    }
    const size_t bits = u32(bmp, 10);
    const size_t stride = 8;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* rgb = &p.rgb[size_t(y * p.width + x) * 3];
            const bool black = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
            EXPECT_EQ(bmp[bits + size_t(p.height - 1 - y) * stride + size_t(x)] == 0, black) << x << "," << y;
        }
    }
}

TEST(BmpFile, Palette8QuantisesRichPicturesKeepingBlackReserved)
{
    const art::Picture p = rich_picture();
    const std::vector<uint8_t> bmp = art::bmp_file(p, art::Depth::palette8);
    expect_consistent_headers(bmp, p, 8);
    EXPECT_EQ(u32(bmp, INFO + 40), 0u);

    const art::Picture stored = art::bmp_pixels(bmp);
    int worst = 0;
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
        const bool black = p.rgb[i] == 0 && p.rgb[i + 1] == 0 && p.rgb[i + 2] == 0;
        const bool stored_black = stored.rgb[i] == 0 && stored.rgb[i + 1] == 0 && stored.rgb[i + 2] == 0;
        ASSERT_EQ(black, stored_black) << "pixel " << i / 3;
        for (size_t k = 0; k < 3; ++k) {
            worst = std::max(worst, std::abs(int(p.rgb[i + k]) - int(stored.rgb[i + k])));
        }
    }
    EXPECT_LE(worst, 16); // close to the drawing, not just any colours
}

TEST(BmpFile, SamePictureGivesSameBytes)
{
    const art::Picture p = rich_picture();
    EXPECT_EQ(art::bmp_file(p, art::Depth::palette8), art::bmp_file(p, art::Depth::palette8));
}

TEST(ResFile, EmptyEntryThenOneBitmapEntryPerIdWithoutFileHeader)
{
    const std::vector<uint8_t> small = art::bmp_file(picture_of(1, 1, {0x123456}), art::Depth::rgb24); // 58 bytes
    const std::vector<uint8_t> odd = art::bmp_file(picture_of(3, 1, {0x1, 0x2, 0x3}), art::Depth::palette8);
    const std::map<UINT32, std::vector<uint8_t>> files = {{0x2101, small}, {0x1000, odd}};
    const std::vector<uint8_t> res = art::res_file(files);

    // The empty entry.
    ASSERT_GE(res.size(), 32u);
    EXPECT_EQ(u32(res, 0), 0u);
    EXPECT_EQ(u32(res, 4), 32u);
    EXPECT_EQ(u32(res, 8), 0x0000FFFFu);
    EXPECT_EQ(u32(res, 12), 0x0000FFFFu);
    for (size_t at = 16; at < 32; ++at) {
        EXPECT_EQ(res[at], 0) << at;
    }

    size_t at = 32;
    for (const auto& [id, bmp] : files) { // ascending ids
        SCOPED_TRACE(id);
        ASSERT_LE(at + 32, res.size());
        const size_t size = u32(res, at);
        EXPECT_EQ(size, bmp.size() - art::BMP_FILE_HEADER_SIZE);
        EXPECT_EQ(u32(res, at + 4), 32u);
        EXPECT_EQ(u16(res, at + 8), 0xFFFF);
        EXPECT_EQ(u16(res, at + 10), 2); // RT_BITMAP
        EXPECT_EQ(u16(res, at + 12), 0xFFFF);
        EXPECT_EQ(u16(res, at + 14), id);
        EXPECT_EQ(u32(res, at + 16), 0u);
        EXPECT_EQ(u16(res, at + 20), 0x1030);
        EXPECT_EQ(u16(res, at + 22), GAUGE_RESOURCE_LANGUAGE);
        EXPECT_EQ(u32(res, at + 24), 0u);
        EXPECT_EQ(u32(res, at + 28), 0u);
        ASSERT_LE(at + 32 + size, res.size());
        EXPECT_TRUE(std::equal(bmp.begin() + art::BMP_FILE_HEADER_SIZE, bmp.end(), res.begin() + long(at) + 32));
        at += 32 + (size + 3) / 4 * 4;
    }
    EXPECT_EQ(at, res.size());
}

TEST(RcScript, GeneratedNoticeLanguageThenDecimalIdsInOrder)
{
    const std::string rc = art::rc_script({{0x100C, "/a/Velko/0x100C.bmp"}, {0x1000, "/a/Velko/0x1000.bmp"}});
    EXPECT_EQ(rc,
              "// Generated by velko_art from the module's drawings: do not edit.\n"
              "LANGUAGE 0x09, 0x02\n"
              "4096 BITMAP \"/a/Velko/0x1000.bmp\"\n"
              "4108 BITMAP \"/a/Velko/0x100C.bmp\"\n");
    EXPECT_EQ(art::resource_file_name(0x100C), "0x100C.bmp");
}

} // namespace
