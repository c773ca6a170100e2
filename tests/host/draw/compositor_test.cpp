// The retained compositor of each gauge at its own size (its box at
// identity) against render_gauge: the three built modules (with their
// generated artwork) run through a table of panel states, and after every
// step each gauge's retained picture must equal render_gauge's byte for
// byte. The steps run in order, so the compositor meets every kind
// of change: needles and drums moving and coming to rest, day and night
// layers trading places, the light changing, failures, values beyond the
// scales and not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "draw/box_compositor.h"
#include "draw/box_draw.h"
#include "core/host.h"
#include "built_modules.h"
#include "host_fixture.h"
#include "draw/workers.h"
#include "common/mapping.h"
#include "core/module.h"
#include "draw/render.h"

namespace {

using velko::BoxCompositor;
using velko::Light;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct Setting {
    UINT32 token;
    double value;
};

struct Step {
    const char* name;
    std::vector<Setting> settings;
    std::vector<std::pair<UINT32, bool>> failures;
    Light light;
    int updates; // each update is followed by a frame that is checked
    std::vector<UINT32> no_data = {}; // marked without data first
};

// Tokens: 10 panel lights, 11/13/367/619 switches, 61 airspeed, 74 altitude,
// 76 setting, 80 bank, 83 heading, 146 cylinder head, 147/418/425 oil and
// fuel, 303-305 tanks, 307 selector, 328 flaps, 363 alternator, 364 battery,
// 390 engine speed, 391 manifold pressure. Failure keys: 6 airspeed,
// 7 altimeter, 8 attitude, 10 fuel indicators, 12 compass, 20 panels.
const std::vector<Step> STEPS = {
    {"cold and dark", {}, {}, Light::day, 1},
    {"battery and engine on",
     {{364, 1}, {363, 1}, {390, 1500}, {61, 95}, {74, 2350}, {76, 30.12}, {83, 47}, {80, 12}, {146, 380},
      {147, 150}, {418, 60}, {425, 22}, {304, 55}, {307, 2}, {391, 2200}},
     {}, Light::day, 12},
    {"needles come to rest", {}, {}, Light::day, 40},
    {"moving again", {{61, 140}, {390, 2400}, {74, 5120}, {83, 300}, {80, -20}, {76, 29.5}}, {}, Light::day, 10},
    {"switches and flaps", {{11, 1}, {13, 1}, {367, 1}, {619, 1}, {328, 8192}}, {}, Light::day, 2},
    {"panel lights on, still day light", {{10, 1}}, {}, Light::day, 3},
    {"night light", {}, {}, Light::night, 3},
    {"moving at night", {{61, 60}, {390, 900}, {146, 600}, {83, 170}, {80, 5}, {425, 5}}, {}, Light::night, 12},
    {"failures on", {{61, 120}}, {{6, true}, {7, true}, {8, true}, {10, true}, {12, true}, {20, true}}, Light::night, 6},
    {"failures off", {}, {{6, false}, {7, false}, {8, false}, {10, false}, {12, false}, {20, false}}, Light::night, 6},
    {"panel lights off at night", {{10, 0}}, {}, Light::night, 3},
    {"back to day light", {}, {}, Light::day, 2},
    {"beyond the scales", {{61, 1e9}, {390, -5000}, {74, -1e7}, {83, 720}, {80, 400}, {146, 1e6}, {391, 1e9}},
     {}, Light::day, 8},
    {"not numbers", {{61, NaN}, {390, INF}, {74, NaN}, {83, NaN}, {80, -INF}, {76, NaN}, {146, NaN}, {304, NaN}},
     {}, Light::day, 8},
    {"tank selector and power off", {{307, 6}, {364, 0}, {363, 0}, {328, 16383}}, {}, Light::day, 6},
    // Parked under the no-data flag while the needles move toward what
    // they read, the lamp dark; then the values set again, moving off.
    {"readings without data", {{364, 1}, {390, 2000}, {61, 100}, {425, 3}}, {}, Light::day, 4, {61, 418, 425, 303, 83}},
    {"without data at night", {{10, 1}}, {}, Light::night, 3},
    {"set again", {{61, 130}, {418, 50}, {425, 2}, {303, 10}, {83, 200}}, {}, Light::night, 12},
};

std::string first_difference(const velko::Image& got, const velko::Image& want)
{
    if (got.width != want.width || got.height != want.height) {
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
    }
    for (size_t i = 0; i < want.rgba.size(); ++i) {
        if (got.rgba[i] != want.rgba[i]) {
            const size_t pixel = i / 4;
            return "first difference at x " + std::to_string(pixel % size_t(want.width)) + ", y " +
                   std::to_string(pixel / size_t(want.width)) + ", channel " + std::to_string(i % 4) + ": " +
                   std::to_string(got.rgba[i]) + " instead of " + std::to_string(want.rgba[i]);
        }
    }
    return "";
}

// The compositor's picture for the light as bytes.
velko::Image picture(const BoxCompositor& compositor, Light light) { return velko::box_image(compositor.picture(light)); }

class Compositor : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& module : host_fixture::built_modules()) {
            host.load(*module);
        }
        for (const auto& gauge : host.gauges()) {
            compositors.push_back(std::make_unique<BoxCompositor>(*gauge, velko::own_size_box(*gauge)));
        }
        ASSERT_EQ(compositors.size(), 11u);
    }

    velko::Host host;
    std::vector<std::unique_ptr<BoxCompositor>> compositors;
};

TEST_F(Compositor, EveryFrameOfEveryStepIsTheReferencePicture)
{
    for (const Step& step : STEPS) {
        for (const Setting& s : step.settings) {
            host.set_variable(s.token, s.value);
        }
        for (const auto& [key, active] : step.failures) {
            host.set_failure(key, active);
        }
        for (const UINT32 token : step.no_data) {
            host.mark_no_data(token);
        }
        for (int update = 0; update < step.updates; ++update) {
            host.update(1);
            for (const auto& compositor : compositors) {
                compositor->compose(step.light);
                const std::string difference = first_difference(picture(*compositor, step.light),
                                                                velko::render_gauge(compositor->gauge(), step.light));
                ASSERT_EQ(difference, "") << step.name << ", update " << update + 1 << ": " << compositor->gauge().name;
            }
        }
    }
}

// Composed on several threads at once, each gauge still gives
// render_gauge's picture at every update of every step.
TEST_F(Compositor, GaugesComposedTogetherOnThreadsGiveTheReferencePictures)
{
    velko::Workers workers(3);
    std::vector<BoxCompositor*> all;
    for (const auto& compositor : compositors) {
        all.push_back(compositor.get());
    }
    for (const Step& step : STEPS) {
        for (const Setting& s : step.settings) {
            host.set_variable(s.token, s.value);
        }
        for (const auto& [key, active] : step.failures) {
            host.set_failure(key, active);
        }
        for (const UINT32 token : step.no_data) {
            host.mark_no_data(token);
        }
        for (int update = 0; update < step.updates; ++update) {
            host.update(1);
            workers.run(all.size(), [&](size_t i) { all[i]->compose(step.light); });
            for (const auto& compositor : compositors) {
                const std::string difference = first_difference(picture(*compositor, step.light),
                                                                velko::render_gauge(compositor->gauge(), step.light));
                ASSERT_EQ(difference, "") << step.name << ", update " << update + 1 << ": " << compositor->gauge().name;
            }
        }
    }
}

// The update reaches a needle's target through the segment of the last
// value, an icon's picture without the mapping's rounding calls, and maps a
// needle's or a moving image's value again only when it changes bit for
// bit; every target, picture and offset must be the one the mapping
// functions give for the value in effect.
TEST_F(Compositor, NeedleTargetsAndPicturesAreTheMappingsOwn)
{
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    auto check = [&](const std::string& where) {
        for (const auto& gauge : host.gauges()) {
            for (const velko::ElementState& e : gauge->elements) {
                if (e.kind == velko::ElementKind::moving) {
                    auto moving = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(e.header);
                    const velko::Bitmap& strip = *e.bitmaps[0];
                    const velko::Bitmap& window = *e.bitmaps[1];
                    ASSERT_TRUE(same(e.dx, velko::moving_offset(e.effective[0], moving->x.min, moving->x.max, strip.width, window.width)))
                        << where << ": " << gauge->name << " element " << e.position << ", x " << e.effective[0];
                    ASSERT_TRUE(same(e.dy, velko::moving_offset(e.effective[1], moving->y.min, moving->y.max, strip.height, window.height)))
                        << where << ": " << gauge->name << " element " << e.position << ", y " << e.effective[1];
                }
                if (e.kind == velko::ElementKind::icon) {
                    auto icon = reinterpret_cast<const ELEMENT_ICON*>(e.header);
                    ASSERT_EQ(e.picture, velko::icon_picture(icon->switch_type, icon->switch_count, icon->scale, e.effective[0]))
                        << where << ": " << gauge->name << " element " << e.position << ", value " << e.effective[0];
                }
                if (e.kind != velko::ElementKind::needle) {
                    continue;
                }
                const double want = velko::needle_angle(e.scale, e.effective[0]);
                ASSERT_EQ(std::memcmp(&e.target, &want, sizeof want), 0)
                    << where << ": " << gauge->name << " element " << e.position << ", value " << e.effective[0];
            }
        }
    };
    for (const Step& step : STEPS) {
        for (const Setting& s : step.settings) {
            host.set_variable(s.token, s.value);
        }
        for (const auto& [key, active] : step.failures) {
            host.set_failure(key, active);
        }
        for (const UINT32 token : step.no_data) {
            host.mark_no_data(token);
        }
        for (int update = 0; update < step.updates; ++update) {
            host.update(1);
            check(step.name);
        }
    }
    // Sweeps up and down across the scales, through their table points.
    host.set_variable(364, 1);
    for (int i = -40; i <= 400; ++i) {
        const int k = i <= 180 ? i : 360 - i;
        for (UINT32 token : {61u, 146u, 147u, 304u, 418u, 425u}) {
            host.set_variable(token, k * 1.25);
        }
        host.set_variable(390, k * 20.0);
        host.set_variable(391, k * 25.0);
        host.set_variable(74, k * 125.0);
        host.set_variable(307, k % 8 - 1); // tank selector pictures
        host.set_variable(328, k * 100.0); // flaps lever, a scaled icon
        for (UINT32 token : {10u, 11u, 13u, 363u, 367u, 619u}) {
            host.set_variable(token, (k % 5) * 0.5 - 0.5); // switches: below, at and between their pictures
        }
        host.update(1);
        check("sweep " + std::to_string(i));
    }
    // Values that stand for a few updates, and zeros of either sign (the
    // same number, not the same bits: a strip at -0 lies at offset -0).
    for (int i = 0; i < 8; ++i) {
        const double zero = i % 2 == 0 ? 0.0 : -0.0;
        for (UINT32 token : {61u, 74u, 76u, 80u, 83u, 146u, 147u, 304u, 390u, 391u, 418u, 425u}) {
            host.set_variable(token, i < 4 ? zero : 500.0);
        }
        for (int update = 0; update < 3; ++update) {
            host.update(1);
            check("held value " + std::to_string(i) + ", update " + std::to_string(update + 1));
        }
    }
}

TEST_F(Compositor, StillFramesRedrawNothingAndMovingOnesOnlyWhatMoved)
{
    host.set_variable(364, 1);
    host.set_variable(363, 1);
    host.set_variable(390, 1500);
    host.update(1);
    for (const auto& compositor : compositors) {
        const auto& first = compositor->compose(Light::day);
        ASSERT_EQ(first.size(), 1u) << compositor->gauge().name << ": the first frame draws the whole gauge";
        EXPECT_EQ(first[0], (velko::Rect{0, 0, compositor->gauge().width, compositor->gauge().height}));
        EXPECT_TRUE(compositor->compose(Light::day).empty()) << compositor->gauge().name << ": nothing changed";
    }

    // The airspeed needle turns (at its speed limit); nothing else on that
    // gauge changes, so the frame redraws a small share of it, all inside
    // the needle's reach from its pivot.
    host.set_variable(61, 150);
    host.update(1);
    BoxCompositor& airspeed = *compositors[0];
    ASSERT_EQ(airspeed.gauge().name, "Velkoairspeed");
    const auto& changed = airspeed.compose(Light::day);
    ASSERT_FALSE(changed.empty());
    long area = 0;
    for (const velko::Rect& r : changed) {
        area += long(r.x1 - r.x0) * long(r.y1 - r.y0);
    }
    EXPECT_LT(area, long(airspeed.gauge().width) * airspeed.gauge().height / 4);
    EXPECT_EQ(first_difference(picture(airspeed, Light::day), velko::render_gauge(airspeed.gauge(), Light::day)), "");
}

} // namespace
