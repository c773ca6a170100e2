// The switch panel module's artwork, drawn from the built module's records:
// which bitmaps there are, their sizes and depths, the pictures that must be
// identical, the low fuel lamp's alignment, and that a drawing gives the
// same bytes every time.
#include <gtest/gtest.h>

#include <cmath>

#include "art.h"
#include "art_support.h"

namespace {

// Checks the switch panel's pictures at two levels: single pixels, read through rgb_at, and whole
// encoded files, made with art::bmp_file. The tests reach the drawing through this const
// reference, so they can read it but not redraw it; the last test builds a second module to
// compare with it. Element records supply the positions that turn an icon's own pixel coordinates
// into those of the picture behind it. A packed value of 0 is pure black, which stands for
// see-through.
const art::ModuleArt& drawn() { return art_support::drawn_module("Velkoswitches", art::draw_velkoswitches); }

// Packs red, green and blue as 0xRRGGBB, so a whole pixel compares as one number. The near-black
// 1, 1, 1 gives 0x010101 and is therefore distinct from see-through black, 0.
uint32_t rgb_at(const art::Picture& p, int x, int y)
{
    const uint8_t* c = art_support::pixel(p, x, y);
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

TEST(SwitchesArt, EveryBitmapWithItsSizeAndDepth)
{
    const art_support::ExpectedBitmap expected[] = {
        {0x1000, 583, 267, art::Depth::palette8}, {0x1100, 39, 61, art::Depth::palette8},
        {0x1101, 39, 61, art::Depth::palette8},   {0x1200, 39, 61, art::Depth::palette8},
        {0x1201, 39, 61, art::Depth::palette8},   {0x1202, 39, 61, art::Depth::palette8},
        {0x2000, 118, 153, art::Depth::palette8}, {0x2100, 80, 160, art::Depth::palette8},
        {0x2101, 85, 80, art::Depth::rgb24},
    };
    art_support::expect_bitmaps(drawn(), expected);
}

TEST(SwitchesArt, FlapLeverSharesTheToggleUpAndDownPicturesByteForByte)
{
    const auto& r = drawn().resources();
    // Each picture is encoded at its own depth, so equal bytes mean that pixels and depth both
    // agree.
    auto bytes = [&](UINT32 id) { return art::bmp_file(r.at(id).picture, r.at(id).depth); };
    EXPECT_EQ(bytes(0x1200), bytes(0x1100));
    EXPECT_EQ(bytes(0x1202), bytes(0x1101));
    EXPECT_NE(bytes(0x1100), bytes(0x1101));
    // The middle position must differ from both ends; without this, one picture used for all three
    // would satisfy the equalities above.
    EXPECT_NE(bytes(0x1201), bytes(0x1100));
    EXPECT_NE(bytes(0x1201), bytes(0x1101));
}

TEST(SwitchesArt, TogglesStandOnTheirPlatesWithBlackAroundThem)
{
    const auto& r = drawn().resources();
    const art::Picture& panel = r.at(0x1000).picture;
    // Every icon of the panel (list positions 1 to 8) sits on metal, not on
    // the see-through gaps between the plates.
    for (UINT32 position = 1; position <= 8; ++position) {
        // An icon is 39 x 61 pixels, so these offsets sample its four corners, the middles of its
        // edges and its centre, nine points in all.
        const PELEMENT_HEADER icon = drawn().element("Velkoswitches", position);
        for (int dy : {0, 30, 60}) {
            for (int dx : {0, 19, 38}) {
                EXPECT_NE(rgb_at(panel, icon->position.x + dx, icon->position.y + dy), 0u)
                    << "icon at list position " << position << ", pixel " << dx << "," << dy;
            }
        }
    }
    for (UINT32 id : {0x1100u, 0x1101u, 0x1201u}) {
        const art::Picture& toggle = r.at(id).picture;
        EXPECT_EQ(rgb_at(toggle, 0, 0), 0u) << art::resource_file_name(id);
        EXPECT_EQ(rgb_at(toggle, 38, 60), 0u) << art::resource_file_name(id);
        EXPECT_NE(rgb_at(toggle, 19, 30), 0u) << art::resource_file_name(id);
    }
    // The lever points down in 0x1100 and up in 0x1101.
    EXPECT_NE(rgb_at(r.at(0x1100).picture, 19, 52), 0u);
    // Rows 8 and 52 lie 22 rows either side of the centre row 30, so each lever is tested at its
    // own end and for its absence at the other.
    EXPECT_EQ(rgb_at(r.at(0x1100).picture, 19, 8), 0u);
    EXPECT_NE(rgb_at(r.at(0x1101).picture, 19, 8), 0u);
    EXPECT_EQ(rgb_at(r.at(0x1101).picture, 19, 52), 0u);
}

TEST(LowFuelArt, LitLampLiesExactlyOverTheUnlitLampAtFullTravel)
{
    const auto& r = drawn().resources();
    const art::Picture& placard = r.at(0x2000).picture;
    const art::Picture& strip = r.at(0x2100).picture;
    const PELEMENT_HEADER lamp = drawn().element("Velkolowfuel", 1);
    // The loops below read the placard at row y without adding the lamp's y, so they hold only
    // while that is 0.
    ASSERT_EQ(lamp->position.x, 20);
    ASSERT_EQ(lamp->position.y, 0);
    const int travel = strip.height - 80; // the window is 80 rows high

    for (int y = 0; y < travel; ++y) {
        for (int x = 0; x < strip.width; ++x) {
            ASSERT_EQ(rgb_at(strip, x, y), 0u) << "the strip's upper half is see-through, " << x << "," << y;
        }
    }
    // The bezel is the same pixels in both; the glass differs.
    int same = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < strip.width; ++x) {
            // The circle's centre is (59, 41) on the placard, and 0.5 moves to the pixel's middle.
            // Strip pixel (39, 41) gives dx 0.5 and dy 0.5, a radius of about 0.7, well inside the
            // glass.
            const double dx = x + lamp->position.x + 0.5 - 59.0;
            const double dy = y + 0.5 - 41.0;
            const double radius = std::sqrt(dx * dx + dy * dy);
            const uint32_t lit = rgb_at(strip, x, travel + y);
            const uint32_t unlit = rgb_at(placard, x + lamp->position.x, y);
            // Pixels between the two bands, at radius 20 to 32, and those from 39 outwards are not
            // compared.
            if (radius > 32 && radius < 39) {
                EXPECT_EQ(lit, unlit) << "bezel pixel " << x << "," << y;
                same += lit == unlit;
            } else if (radius < 20) {
                EXPECT_NE(lit, unlit) << "glass pixel " << x << "," << y;
            }
        }
    }
    // The ring from 32 to 39 covers roughly 1,560 pixels, so this bound shows that the bezel
    // comparison really ran over a large part of it.
    EXPECT_GT(same, 500);

    const art::Picture& window = r.at(0x2101).picture;
    EXPECT_EQ(window, art::solid_picture(85, 80, 1, 1, 1));
}

TEST(SwitchesArt, DrawingTwiceGivesTheSameFiles)
{
    art::ModuleArt again(art_support::built_module("Velkoswitches"));
    art::draw_velkoswitches(again);
    const auto first = art_support::bmp_files(drawn());
    const auto second = art_support::bmp_files(again);
    EXPECT_EQ(first, second);
    EXPECT_EQ(art::res_file(first), art::res_file(second));
}

} // namespace
