// The no-data look as the built gauges draw it: a needle whose variable has
// no data parked at its rest under the flag, the other needles of its gauge
// as they are, a lamp dark without a flag, and a value set lifting it all.
#include <gtest/gtest.h>

#include <memory>

#include "built_modules.h"
#include "core/host.h"
#include "draw/draw.h"
#include "draw/render.h"
#include "tokens.h"

namespace {

using velko::Host;
using velko::Image;
using velko::Light;

constexpr uint64_t SETTLE = 18 * 60; // a minute of updates: every needle at its target

class NoDataLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& module : host_fixture::built_modules()) {
            host.load(*module);
        }
        host.set_variable(TOKEN_BATTERY, 1);
        host.set_variable(TOKEN_ENGINE_RPM, 2300);
        host.set_variable(TOKEN_OIL_TEMPERATURE, 55 * 180.0);
        host.set_variable(TOKEN_OIL_PRESSURE, 140 * 60.0);
        host.set_variable(TOKEN_FUEL_PRESSURE, 140 * 2.0); // low: the lamp lit
        host.update(SETTLE);
        pressures = host.find_gauge("Velkopressures");
        lowfuel = host.find_gauge("Velkolowfuel");
        ASSERT_NE(pressures, nullptr);
        ASSERT_NE(lowfuel, nullptr);
    }

    Image settled(const velko::GaugeState& gauge)
    {
        host.update(SETTLE);
        return velko::render_gauge(gauge, Light::day);
    }

    Host host;
    velko::GaugeState* pressures = nullptr;
    velko::GaugeState* lowfuel = nullptr;
};

const uint8_t* pixel(const Image& image, int x, int y)
{
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}

TEST_F(NoDataLook, ANeedleWithoutDataParksUnderTheFlagAndTheOthersReadOn)
{
    const Image reading = settled(*pressures);
    host.mark_no_data(TOKEN_OIL_PRESSURE);
    const Image without = settled(*pressures);
    const velko::ElementState& oil = pressures->elements[7]; // the day layer's oil pressure needle
    ASSERT_TRUE(oil.no_data);
    const velko::ElementLook look = velko::element_look(oil, Light::day, pressures->width, pressures->height);
    ASSERT_EQ(look.flag, &velko::no_data_flag());
    const velko::Rect flag = look.flag_bounds;
    ASSERT_FALSE(flag.empty());

    // The needle at its rest: what a reading of 0 draws, everywhere but under the flag.
    host.set_variable(TOKEN_OIL_PRESSURE, 0.0);
    const Image at_rest = settled(*pressures);
    ASSERT_NE(at_rest.rgba, reading.rgba) << "60 psi and 0 psi must look apart";
    size_t under_flag = 0, flag_pixels = 0, elsewhere = 0;
    for (int y = 0; y < without.height; ++y) {
        for (int x = 0; x < without.width; ++x) {
            const bool inside = x >= flag.x0 && x < flag.x1 && y >= flag.y0 && y < flag.y1;
            if (!inside) {
                elsewhere += std::equal(pixel(without, x, y), pixel(without, x, y) + 4, pixel(at_rest, x, y)) ? 0 : 1;
                continue;
            }
            const uint8_t* f = velko::no_data_flag().pixel(x - look.flag_x, y - look.flag_y);
            const uint8_t* p = pixel(without, x, y);
            ++under_flag;
            flag_pixels += p[0] == f[0] && p[1] == f[1] && p[2] == f[2] && p[3] == 255 ? 1 : 0;
        }
    }
    EXPECT_EQ(elsewhere, 0u) << "the needle parked, the temperature and fuel needles where they read";
    EXPECT_GT(flag_pixels, under_flag * 9 / 10) << "the flag drawn whole but where a needle above passes";
    EXPECT_TRUE(velko::element_look(pressures->elements[8], Light::day, pressures->width, pressures->height).flag ==
                nullptr);

    // A value set is data: the flag goes, the needle turns to it.
    host.set_variable(TOKEN_OIL_PRESSURE, 140 * 60.0);
    EXPECT_EQ(settled(*pressures).rgba, reading.rgba);
}

TEST_F(NoDataLook, ALampWithoutDataIsDarkWithoutAFlag)
{
    const Image lit = settled(*lowfuel);
    host.set_variable(TOKEN_FUEL_PRESSURE, 140 * 20.0);
    const Image dark = settled(*lowfuel);
    ASSERT_NE(lit.rgba, dark.rgba);
    host.set_variable(TOKEN_FUEL_PRESSURE, 140 * 2.0);
    host.mark_no_data(TOKEN_FUEL_PRESSURE);
    EXPECT_EQ(settled(*lowfuel).rgba, dark.rgba);
    host.set_variable(TOKEN_FUEL_PRESSURE, 140 * 2.0);
    EXPECT_EQ(settled(*lowfuel).rgba, lit.rgba);
}

// The flag reads: a white plate with dark letters inside red and white
// hatching, drawn without pure black (the artwork's see-through colour).
TEST(NoDataFlag, IsHatchedRedAndWhiteRoundDarkLettersOnWhite)
{
    const velko::Bitmap& flag = velko::no_data_flag();
    ASSERT_GT(flag.width, 40);
    ASSERT_GT(flag.height, 20);
    size_t red = 0, white = 0, ink = 0, black = 0;
    for (int y = 0; y < flag.height; ++y) {
        for (int x = 0; x < flag.width; ++x) {
            const uint8_t* p = flag.pixel(x, y);
            red += p[0] > 180 && p[1] < 60 ? 1 : 0;
            white += p[0] > 230 && p[1] > 230 ? 1 : 0;
            ink += p[0] < 40 && p[1] < 40 && p[2] < 40 ? 1 : 0;
            black += p[0] == 0 && p[1] == 0 && p[2] == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 200u);
    EXPECT_GT(white, red);
    EXPECT_GT(ink, 300u);
    EXPECT_EQ(black, 0u);
    // Round the letters, the plate is white.
    const uint8_t* plate = flag.pixel(8, flag.height / 2);
    EXPECT_GT(plate[0], 230);
    EXPECT_GT(plate[2], 230);
}

} // namespace
