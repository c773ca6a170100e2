// The panel compositor against render_panel: the three built modules on the
// shipped panel and on a small panel built to be awkward (no background, so
// see-through pixels; boxes overlapping, reaching out of the window, one
// gauge placed twice, squeezed on one axis and stretched on the other), at
// scales where the gauges are drawn smaller than their bitmaps, at whole and
// fractional positions, and larger; and that panel on a window colour with
// placeholders. A table of panel states runs in order;
// every update is followed by a frame, and at the end of each step the
// picture must equal render_panel's byte for byte. Every frame must also
// report each pixel it changed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/host.h"
#include "built_modules.h"
#include "host_fixture.h"
#include "core/module.h"
#include "panel/layout.h"
#include "panel/panel_render.h"
#include "panel/panel_compositor.h"
#include "draw/render.h"
#include "draw/workers.h"

namespace {

using velko::Image;
using velko::Light;
using velko::PanelCompositor;
using velko::Rect;

struct Setting {
    UINT32 token;
    double value;
};

struct Step {
    const char* name;
    std::vector<Setting> settings;
    std::vector<std::pair<UINT32, bool>> failures;
    Light light;
    int updates; // each followed by a frame
};

// Tokens: 10 panel lights, 61 airspeed, 74 altitude, 76 setting, 80 bank,
// 83 heading, 146 cylinder head, 147/418/425 oil and fuel, 304 left tank,
// 307 selector, 363 alternator, 364 battery, 390 engine speed, 391 manifold
// pressure. Failure keys: 6 airspeed, 7 altimeter, 12 compass.
const std::vector<Step> STEPS = {
    {"engine off", {}, {}, Light::day, 1},
    {"battery and engine start",
     {{364, 1}, {363, 1}, {390, 1200}, {146, 200}, {147, 90}, {418, 60}, {425, 22}, {304, 40}, {307, 2}},
     {}, Light::day, 6},
    {"cruise",
     {{390, 2300}, {61, 110}, {74, 3500}, {76, 29.92}, {83, 135}, {80, 3}, {146, 380}, {391, 1800}},
     {}, Light::day, 40},
    {"needles moved", {{61, 140}, {390, 2450}, {74, 5120}, {83, 300}, {80, -20}, {76, 29.5}}, {}, Light::day, 5},
    {"panel lights on at night", {{10, 1}}, {}, Light::night, 3},
    {"moving at night", {{61, 70}, {390, 900}, {146, 600}, {83, 170}, {80, 8}, {425, 5}}, {}, Light::night, 8},
    {"back to day after changes at night", {{61, 95}, {74, 1200}}, {}, Light::day, 4},
    {"failures", {{61, 120}}, {{6, true}, {7, true}, {12, true}}, Light::day, 4},
};

std::string first_difference(const Image& got, const Image& want)
{
    if (got.width != want.width || got.height != want.height) {
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + " instead of " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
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

// A pixel that differs between two frames outside every rectangle the
// later frame reported, or "".
std::string unreported_change(const Image& before, const Image& after, const std::vector<Rect>& rects)
{
    if (before.rgba.empty()) {
        return "";
    }
    std::vector<bool> reported(size_t(after.width) * size_t(after.height), false);
    for (const Rect& r : rects) {
        if (r.x0 < 0 || r.y0 < 0 || r.x1 > after.width || r.y1 > after.height) {
            return "a rectangle beyond the picture";
        }
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x) {
                reported[size_t(y) * size_t(after.width) + size_t(x)] = true;
            }
        }
    }
    for (size_t p = 0; p < reported.size(); ++p) {
        if (!reported[p] && std::memcmp(&before.rgba[p * 4], &after.rgba[p * 4], 4) != 0) {
            return "pixel " + std::to_string(p % size_t(after.width)) + ", " + std::to_string(p / size_t(after.width)) +
                   " changed unreported";
        }
    }
    return "";
}

std::string shipped_panel_text()
{
    std::ifstream in("panel/panel.cfg");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// No background (so see-through pixels show), 300 x 200 window pixels.
// The altimeter twice: once squeezed, once stretched out past the window's
// right edge over the others; the airspeed overlapping the first altimeter;
// the compass a thin strip; the switches hanging off the bottom; the CHT
// gauge off the top left corner.
const char* const AWKWARD_PANEL = R"(
[Window00]
size_mm=300,200
gauge00=Velkogauges1!Velkoaltimeter,   20, 10, 150, 140
gauge01=Velkogauges1!Velkoairspeed,   120, 40, 117, 121
gauge02=Velkogauges2!Velkowiskey,       4,  4,  37, 190
gauge03=Velkoswitches!Velkoswitches,   30, 150, 300, 90
gauge04=Velkogauges1!Velkoaltimeter,  150, 60, 400,  90
gauge07=Velkogauges2!Velkocht,        -40, -30, 100,  80
)";

// The awkward panel on a window colour, with two gauges whose modules are
// not there: placeholders, one under the switches and one over nothing.
const char* const PLACEHOLDER_LINES = R"(
background_color=30,60,90
gauge05=AcmeAvionics!Nav_Com_1,   60, 130, 200, 60
gauge06=AcmeNav!GPS_500,          230,  5
)";

// A bitmap with pure black above its glare shield and in an opening.
const char* const SEE_THROUGH_BITMAP = "tests/panels/see-through/main.bmp";

struct Case {
    const char* name;
    bool shipped; // panel/panel.cfg, else AWKWARD_PANEL
    double scale;
    unsigned helpers = 0; // drawing threads besides the test's own
    bool placeholders = false; // AWKWARD_PANEL with PLACEHOLDER_LINES
    bool see_through = false; // AWKWARD_PANEL on a background with pure black (see-through) areas
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each case with the two-double path and, on a processor with four-double
// instructions, the four-double one: both must give render_panel's bytes.
class PanelFrames : public ::testing::TestWithParam<std::tuple<Case, bool>> {
protected:
    const Case& param() const { return std::get<0>(GetParam()); }
    bool wide_vectors() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        if (wide_vectors() && !velko::wide_vectors_available()) {
            GTEST_SKIP() << "no four-double instructions on this processor";
        }
        for (const auto& module : host_fixture::built_modules()) {
            host.load(*module);
        }
        // Named as if it lay beside the modules, so the background is found there.
        const std::string text = param().shipped        ? shipped_panel_text()
                                 : param().placeholders ? std::string(AWKWARD_PANEL) + PLACEHOLDER_LINES
                                 : param().see_through
                                     ? "[Window00]\nfile=" + std::filesystem::absolute(SEE_THROUGH_BITMAP).string() +
                                           "\n" + (AWKWARD_PANEL + 11)
                                     : std::string(AWKWARD_PANEL);
        ASSERT_FALSE(text.empty()) << "panel/panel.cfg is not readable from " << std::filesystem::current_path();
        const velko::PanelConfig config = velko::parse_panel_config(text, host_fixture::bin_dir() + "panel.cfg");
        if (!param().placeholders) {
            panel = velko::place_panel(config, host);
        } else {
            const velko::PanelModules modules(
                config, {host_fixture::bin_dir()},
                [](const std::string& path, std::string& error) -> const velko::LoadedModule* {
                    for (const auto& module : host_fixture::built_modules()) {
                        if (module->path == path) {
                            return module.get();
                        }
                    }
                    error = "not built";
                    return nullptr;
                },
                false);
            std::vector<velko::PanelWarning> warnings;
            panel = velko::place_panels(config, host, modules, velko::PanelLoading{}, warnings).main();
            ASSERT_EQ(panel.placeholders(), 2u);
        }
        ASSERT_EQ(panel.background.has_value(), param().shipped || param().see_through);
    }

    velko::Host host;
    velko::WindowLayout panel;
};

TEST_P(PanelFrames, EveryStepEndsOnRenderPanelsPicture)
{
    const double scale = param().scale;
    PanelCompositor compositor(panel, scale, wide_vectors());
    ASSERT_EQ(compositor.wide_vectors(), wide_vectors());
    std::unique_ptr<velko::Workers> workers;
    if (param().helpers > 0) {
        workers = std::make_unique<velko::Workers>(param().helpers);
    }
    Image last[2];
    for (const Step& step : STEPS) {
        for (const Setting& s : step.settings) {
            host.set_variable(s.token, s.value);
        }
        for (const auto& [key, on] : step.failures) {
            host.set_failure(key, on);
        }
        const int light = step.light == Light::night ? 1 : 0;
        for (int u = 0; u < step.updates; ++u) {
            host.update(1);
            const std::vector<Rect> rects = compositor.compose(step.light, workers.get());
            const Image& now = compositor.image(step.light);
            ASSERT_EQ(unreported_change(last[light], now, rects), "") << step.name << ", update " << u;
            last[light] = now;
        }
        ASSERT_EQ(first_difference(compositor.image(step.light), velko::render_panel(panel, step.light, scale)), "")
            << step.name;
    }
    // Nothing changed: nothing is drawn, and the picture stands.
    EXPECT_TRUE(compositor.compose(Light::day).empty());
    EXPECT_EQ(first_difference(compositor.image(Light::day), velko::render_panel(panel, Light::day, scale)), "");
}

INSTANTIATE_TEST_SUITE_P(PanelLayout, PanelFrames,
                         ::testing::Combine(::testing::Values(Case{"shipped_at_1", true, 1.0}, Case{"shipped_at_0_6", true, 0.6},
                                           Case{"shipped_at_1_5", true, 1.5}, Case{"awkward_at_1", false, 1.0},
                                           Case{"awkward_at_0_75", false, 0.75}, Case{"awkward_at_3", false, 3.0},
                                           Case{"shipped_at_1_on_threads", true, 1.0, 3},
                                           Case{"awkward_at_0_75_on_threads", false, 0.75, 2},
                                           Case{"placeholders_at_1", false, 1.0, 0, true},
                                           Case{"placeholders_at_0_6_on_threads", false, 0.6, 2, true},
                                           Case{"see_through_at_1", false, 1.0, 0, false, true},
                                           Case{"see_through_at_0_7_on_threads", false, 0.7, 2, false, true},
                                           Case{"see_through_at_2_5", false, 2.5, 0, false, true}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_four_doubles" : "_two_doubles");
                         });

TEST(PanelCompositorScale, IsRefusedAsRenderPanelRefusesIt)
{
    velko::WindowLayout empty;
    empty.width = 10;
    empty.height = 10;
    for (const double scale : {0.0, -1.0, 16.5, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(PanelCompositor(empty, scale), velko::Error) << scale;
        EXPECT_THROW(velko::render_panel(empty, Light::day, scale), velko::Error) << scale;
    }
}

} // namespace
