// The second instrument module's artwork, drawn from the built module's
// records and read back as the host sees it (after quantising): which
// bitmaps there are, the pictures that must be identical, dial marks that lie
// exactly under the needle at each calibration point, the compass card's
// geometry under the lubber line, and the inclinometer's bore over the ball's
// whole swing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "art.h"
#include "art_support.h"
#include "common/mapping.h"

namespace {

constexpr double RAD = 3.14159265358979323846 / 180.0;

const art::ModuleArt& drawn() { return art_support::drawn_module("Velkogauges2", art::draw_velkogauges2); }

// A bitmap as stored, decoded again.
art::Picture stored(UINT32 id) { return art_support::stored(drawn(), id); }

struct Colour {
    int r, g, b;
    int brightness() const { return (r + g + b) / 3; }
    bool operator==(const Colour&) const = default;
};

Colour at(const art::Picture& p, int x, int y)
{
    const uint8_t* c = art_support::pixel(p, x, y);
    return Colour{c[0], c[1], c[2]};
}

constexpr Colour PURE_BLACK{0, 0, 0};
constexpr Colour NEAR_BLACK{1, 1, 1};

TEST(Gauges2Art, EveryBitmapWithItsSizeAndDepth)
{
    constexpr auto p8 = art::Depth::palette8;
    constexpr auto rgb = art::Depth::rgb24;
    const art_support::ExpectedBitmap expected[] = {
        {0x1000, 349, 459, p8}, {0x1003, 296, 296, rgb}, {0x1006, 200, 5, p8},   {0x1009, 296, 296, p8},
        {0x100C, 200, 5, p8},   {0x100D, 293, 110, p8},  {0x100E, 293, 110, p8}, {0x100F, 293, 110, p8},
        {0x2000, 349, 349, p8}, {0x2003, 296, 296, p8},  {0x2006, 180, 20, p8},  {0x2009, 296, 296, p8},
        {0x200C, 180, 20, p8},  {0x3000, 150, 150, p8},  {0x3003, 130, 130, p8}, {0x3006, 84, 14, p8},
        {0x3009, 130, 130, p8}, {0x300C, 84, 14, p8},    {0x4000, 118, 124, p8}, {0x4003, 651, 30, p8},
        {0x4004, 75, 30, p8},   {0x4007, 651, 30, p8},   {0x4008, 75, 30, p8},   {0x5000, 100, 100, p8},
        {0x5003, 200, 200, p8}, {0x5004, 71, 15, rgb},
    };
    art_support::expect_bitmaps(drawn(), expected);
}

TEST(Gauges2Art, SharedPicturesAreTheSameBytes)
{
    const auto& r = drawn().resources();
    auto bytes = [&](UINT32 id) { return art::bmp_file(r.at(id).picture, r.at(id).depth); };
    EXPECT_EQ(bytes(0x4004), bytes(0x4008));
    EXPECT_EQ(bytes(0x2000), art::bmp_file(art::round_case_picture(), art::Depth::palette8));
    EXPECT_EQ(bytes(0x2006), art::bmp_file(art::long_needle_picture(art::Light::day), art::Depth::palette8));
    EXPECT_EQ(bytes(0x200C), art::bmp_file(art::long_needle_picture(art::Light::night), art::Depth::palette8));
    // Day and night are different drawings.
    for (const auto& [day, night] : {std::pair{0x1003u, 0x1009u}, {0x1006u, 0x100Cu}, {0x2003u, 0x2009u},
                                     {0x3003u, 0x3009u}, {0x3006u, 0x300Cu}, {0x4003u, 0x4007u}}) {
        EXPECT_NE(r.at(day).picture, r.at(night).picture) << art::resource_file_name(day);
    }
}

// At every calibration point the dial carries a mark on the very ray the
// needle takes for that value, and dial ground a few degrees to either side.
TEST(Gauges2Art, DialMarksLieUnderTheNeedleAtEveryCalibrationPoint)
{
    struct Case {
        const char* gauge;
        UINT32 face;
        UINT32 needle_position;
        int face_x, face_y; // the face element's position
        double radius; // from the pivot, within the marks
        double aside_degrees; // between this mark and the next
        bool dark_ink;
    };
    const Case cases[] = {
        {"Velkofuel", 0x1003, 4, 26, 26, 160.0, 3.5, true},
        {"Velkofuel", 0x1009, 2, 26, 26, 160.0, 3.5, true},
        {"Velkomanpress", 0x2003, 4, 26, 26, 138.0, 2.5, false},
        {"Velkomanpress", 0x2009, 2, 26, 26, 138.0, 2.5, false},
        {"Velkocht", 0x3003, 4, 10, 10, 75.0, 3.5, false},
        {"Velkocht", 0x3009, 2, 10, 10, 75.0, 3.5, false},
    };
    constexpr int INK_CONTRAST = 90;
    for (const Case& c : cases) {
        const auto* needle = reinterpret_cast<const ELEMENT_NEEDLE*>(drawn().element(c.gauge, c.needle_position));
        const velko::NeedleScale scale =
            velko::needle_scale(needle->nonlinearity, needle->nonlinearity_count, needle->header.position);
        const art::Picture face = stored(c.face);
        const double px = needle->header.position.x - c.face_x + 0.5;
        const double py = needle->header.position.y - c.face_y + 0.5;
        auto brightness = [&](double degrees) {
            const int x = int(std::floor(px + c.radius * std::cos(degrees * RAD)));
            const int y = int(std::floor(py + c.radius * std::sin(degrees * RAD)));
            return at(face, x, y).brightness();
        };
        for (UINT32 i = 0; i < needle->nonlinearity_count; ++i) {
            const double value = needle->nonlinearity[i].value;
            SCOPED_TRACE(std::string(art::resource_file_name(c.face)) + " value " + std::to_string(value));
            const double a = velko::needle_angle(scale, value);
            const int mark = brightness(a);
            for (const double aside : {a - c.aside_degrees, a + c.aside_degrees}) {
                const int ground = brightness(aside);
                EXPECT_GT(c.dark_ink ? ground - mark : mark - ground, INK_CONTRAST);
            }
        }
    }
}

TEST(Gauges2Art, FuelCaseLeavesThePlacardRowsSeeThroughAndTheNeedleStartsPastThePivot)
{
    const art::Picture fuel_case = stored(0x1000);
    for (int y = 339; y < fuel_case.height; ++y) {
        for (int x = 0; x < fuel_case.width; ++x) {
            ASSERT_EQ(at(fuel_case, x, y), PURE_BLACK) << x << "," << y;
        }
    }
    EXPECT_NE(at(fuel_case, 174, 338), PURE_BLACK); // the case itself reaches row 338
    for (const UINT32 id : {0x1006u, 0x100Cu}) {
        const art::Picture needle = stored(id);
        for (int y = 0; y < needle.height; ++y) {
            for (int x = 0; x < needle.width; ++x) {
                EXPECT_EQ(at(needle, x, y) == PURE_BLACK, x <= 60) << art::resource_file_name(id) << " " << x << "," << y;
            }
        }
    }
}

// The three placards differ in the lever alone, which lies within the knob's
// click area (placard x 116 .. 190, y 20 .. 94). Compared as drawn: each
// stored picture has a palette of its own.
TEST(Gauges2Art, SelectorPlacardsDifferOnlyUnderTheKnob)
{
    const auto& r = drawn().resources();
    const art::Picture pictures[] = {r.at(0x100D).picture, r.at(0x100E).picture, r.at(0x100F).picture};
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            int inside = 0;
            for (int y = 0; y < pictures[a].height; ++y) {
                for (int x = 0; x < pictures[a].width; ++x) {
                    if (at(pictures[a], x, y) == at(pictures[b], x, y)) {
                        continue;
                    }
                    const bool in_knob = x >= 116 && x <= 190 && y >= 20 && y <= 94;
                    ASSERT_TRUE(in_knob) << a << " vs " << b << " at " << x << "," << y;
                    ++inside;
                }
            }
            EXPECT_GT(inside, 100) << a << " vs " << b;
        }
    }
}

// With the x value the card callback gives for heading h (360 - h), the host
// shows the strip from column 1.6 x; the mark of h lies under the lubber bar
// (window columns 36 .. 38), and the figures stand every 30 degrees.
TEST(Gauges2Art, CompassCardPutsEachHeadingUnderTheLubberLine)
{
    const auto* card = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(drawn().element("Velkowiskey", 2));
    constexpr int LUBBER_LEFT = 36, LUBBER_RIGHT = 38;
    constexpr int MARK_ROW = 27; // long and short marks fill the lower half
    constexpr int LONG_ONLY_ROW = 17;
    constexpr int FIGURE_ROW_TOP = 2, FIGURE_ROW_BOTTOM = 13;
    for (const UINT32 id : {0x4003u, 0x4007u}) {
        SCOPED_TRACE(art::resource_file_name(id));
        const art::Picture strip = stored(id);
        const Colour field = at(strip, 0, 0);
        EXPECT_NE(field, PURE_BLACK);
        auto ink = [&](int column, int row) { return at(strip, column, row).brightness() > field.brightness() + 120; };
        auto ink_in_column = [&](int column) {
            for (int row = FIGURE_ROW_TOP; row <= FIGURE_ROW_BOTTOM; ++row) {
                for (int dx = -2; dx <= 2; ++dx) {
                    if (ink(column + dx, row)) {
                        return true;
                    }
                }
            }
            return false;
        };
        for (int heading = 0; heading <= 360; heading += 5) {
            SCOPED_TRACE("heading " + std::to_string(heading));
            const double offset = velko::moving_offset(360.0 - heading, card->x.min, card->x.max, strip.width, 75);
            const int shown = int(std::lround(offset));
            const int mark = 614 - int(std::lround(1.6 * heading));
            EXPECT_GE(mark, shown + LUBBER_LEFT);
            EXPECT_LE(mark, shown + LUBBER_RIGHT);
            EXPECT_TRUE(ink(mark, MARK_ROW));
            EXPECT_FALSE(ink(mark + 4, MARK_ROW)); // between the marks
            EXPECT_EQ(ink(mark, LONG_ONLY_ROW), heading % 10 == 0);
            if (heading % 30 == 0) {
                EXPECT_TRUE(ink_in_column(mark));
            } else if (heading % 15 == 0) {
                EXPECT_FALSE(ink_in_column(mark));
            }
        }
        EXPECT_TRUE(ink_in_column(38)); // the left north
    }
    const art::Picture window = stored(0x4004);
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const bool bar = x >= 36 && x <= 38;
            EXPECT_EQ(at(window, x, y) == NEAR_BLACK, !bar) << x << "," << y;
            if (bar) {
                EXPECT_GT(at(window, x, y).brightness(), 150) << x << "," << y;
            }
        }
    }
    // The housing's lubber line continues the card window's bar above and below the card.
    const art::Picture housing = stored(0x4000);
    for (const int y : {card->header.position.y - 6, card->header.position.y + 30 + 6}) {
        for (int x = 56; x <= 62; ++x) {
            EXPECT_EQ(at(housing, x, y).brightness() > 150, x >= 58 && x <= 60) << x << "," << y;
        }
    }
}

// Follows the host's sprite drawing: the texture's centre pixel on the
// sprite's texture centre, drawn at 1/scale and turned clockwise by the
// value times the rotation scale. Wherever the ball's centre goes over the
// whole swing, the window is open (near-black) there and closed well above
// and below the bore.
TEST(Gauges2Art, InclinometerBoreFollowsTheBallOverItsWholeSwing)
{
    const auto* sprite = reinterpret_cast<const ELEMENT_SPRITE*>(drawn().element("Velkoinclinometer", 1));
    const art::Picture texture = stored(0x5003);
    const art::Picture window = stored(0x5004);
    const Colour liquid = at(texture, 100, 100);
    EXPECT_GT(liquid.brightness(), 150);
    // The ball: an upright oval filling columns 95 .. 104 and rows 170 .. 186.
    int left = texture.width, right = -1, top = texture.height, bottom = -1;
    for (int y = 0; y < texture.height; ++y) {
        for (int x = 0; x < texture.width; ++x) {
            const bool dark = at(texture, x, y).brightness() < liquid.brightness() - 60;
            const double ex = (x + 0.5 - 100.0) / 5.0, ey = (y + 0.5 - 178.5) / 8.5;
            if (ex * ex + ey * ey < 0.6) {
                EXPECT_TRUE(dark) << x << "," << y;
            }
            if (dark) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_EQ(left, 95);
    EXPECT_EQ(right, 104);
    EXPECT_GE(top, 170);
    EXPECT_LE(top, 171);
    EXPECT_LE(bottom, 186);
    EXPECT_GE(bottom, 185);
    constexpr double BALL_BELOW_CENTRE = 78.0; // texture pixels
    const double scale = sprite->texture_scale_y;
    const double cx = sprite->texture_center.x + 0.5, cy = sprite->texture_center.y + 0.5;
    for (const double value : {-10.0, -5.0, 0.0, 5.0, 10.0}) {
        SCOPED_TRACE("value " + std::to_string(value));
        const double turn = velko::sprite_degrees(value, sprite->rotation.scale) * RAD;
        const double r = BALL_BELOW_CENTRE / scale;
        // (0, r) below the centre, turned clockwise on the screen.
        const double gx = cx - r * std::sin(turn), gy = cy + r * std::cos(turn);
        const int wx = int(std::floor(gx)) - sprite->header.position.x;
        const int wy = int(std::floor(gy)) - sprite->header.position.y;
        ASSERT_TRUE(wx >= 0 && wx < window.width && wy >= 0 && wy < window.height);
        EXPECT_EQ(at(window, wx, wy), NEAR_BLACK);
        if (value == 0.0) {
            EXPECT_NEAR(gy, 82.0, 1.5); // the middle of the window
            EXPECT_NE(at(window, wx, 0), NEAR_BLACK);
        }
    }
    int see_through = 0;
    for (int x = 0; x < window.width; ++x) {
        see_through += at(window, x, window.height - 1) == PURE_BLACK;
    }
    EXPECT_GT(see_through, 0);
    for (const int x : {0, window.width - 1}) {
        EXPECT_NE(at(window, x, window.height - 1), PURE_BLACK);
    }
}

} // namespace
