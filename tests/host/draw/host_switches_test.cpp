// The switch panel module as the host loads it: the built Velkoswitches.gau
// with the hand-made bitmaps of host_fixture.h beside a copy of it; what the
// host does with its clicks and how it draws it. (The module's own records,
// mouse areas and callbacks are tested in tests/switches/.)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/host.h"
#include "host_fixture.h"
#include "core/module.h"
#include "draw/render.h"

namespace {

using host_fixture::Rgb;
using velko::Button;
using velko::Host;

class HostSwitches : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::filesystem::path dir = std::filesystem::path(host_fixture::private_dir(::testing::TempDir(), "host_switches"));
        std::filesystem::create_directories(dir);
        module_path = (dir / "Velkoswitches.gau").string();
        std::filesystem::copy_file(host_fixture::bin_dir() + "Velkoswitches.gau", module_path,
                                   std::filesystem::copy_options::overwrite_existing);
        host_fixture::write_file(module_path + ".res", host_fixture::res_file(host_fixture::switches_bitmaps()));
        module = velko::open_module(module_path).release();
    }

    void SetUp() override
    {
        host = std::make_unique<Host>();
        host->load(*module);
        switches = host->find_gauge("velkoswitches");
        lowfuel = host->find_gauge("Velkolowfuel");
        ASSERT_NE(switches, nullptr);
        ASSERT_NE(lowfuel, nullptr);
    }

    UINT32 picture(size_t position) const { return switches->elements[position].picture; }

    static std::string module_path;
    static velko::LoadedModule* module; // kept for the whole run, like the library
    std::unique_ptr<Host> host;
    velko::GaugeState* switches = nullptr;
    velko::GaugeState* lowfuel = nullptr;
};
std::string HostSwitches::module_path;
velko::LoadedModule* HostSwitches::module = nullptr;

struct SwitchCase {
    const char* name;
    size_t position;
    UINT32 token;
    SINT32 x, y; // the switch's picture
};
const SwitchCase SWITCHES[] = {
    {"MAIN", 1, 11, 269, 185}, {"PANEL", 2, 10, 429, 185}, {"NAV", 3, 619, 315, 185}, {"PITOT", 4, 13, 323, 33},
    {"FUEL", 5, 367, 218, 33}, {"ALT", 6, 363, 113, 185},  {"BATT", 7, 364, 65, 185},
};

TEST_F(HostSwitches, OnlyASingleLeftClickActs)
{
    for (Button button : {Button::right, Button::double_left}) {
        EXPECT_TRUE(host->click(*switches, 80, 200, button).empty());
    }
    EXPECT_EQ(host->variable(364), 0.0);
    EXPECT_TRUE(host->take_events().empty());
}

TEST_F(HostSwitches, AClickTogglesTheSwitchPictureOnTheNextUpdate)
{
    for (const SwitchCase& s : SWITCHES) {
        host->click(*switches, s.x + 10, s.y + 10, Button::left);
        EXPECT_EQ(host->variable(s.token), 1.0) << s.name;
        host->update();
        EXPECT_EQ(picture(s.position), 1u) << s.name;
        const velko::Image day = velko::render_gauge(*switches, velko::Light::day);
        const uint8_t* pixel = &day.rgba[(size_t(s.y + 20) * size_t(day.width) + size_t(s.x + 20)) * 4];
        EXPECT_EQ(pixel[1], host_fixture::LEVER_UP.g) << s.name;
        host->click(*switches, s.x + 10, s.y + 10, Button::left);
        host->update();
        EXPECT_EQ(picture(s.position), 0u) << s.name;
    }
    // Flaps: down a notch from the upper half, up a notch from the lower.
    host->click(*switches, 30, 40, Button::left);
    host->click(*switches, 30, 40, Button::left);
    host->update();
    EXPECT_EQ(picture(8), 2u);
    host->click(*switches, 30, 80, Button::left);
    host->update();
    EXPECT_EQ(picture(8), 1u);
}

TEST_F(HostSwitches, LowFuelRenderShowsTheLitLampBrightAtNight)
{
    host->set_variable(364, 1.0);
    host->update();
    const velko::Image night = velko::render_gauge(*lowfuel, velko::Light::night);
    auto at = [&](int x, int y) { return &night.rgba[(size_t(y) * size_t(night.width) + size_t(x)) * 4]; };
    EXPECT_EQ(at(50, 40)[0], host_fixture::LAMP_LIT.r); // bright: not dimmed
    EXPECT_EQ(at(10, 120)[0], 27); // the placard, 90 dimmed to 0.3
    EXPECT_EQ(at(10, 120)[3], 255);
    host->set_variable(364, 0.0);
    host->update();
    const velko::Image day = velko::render_gauge(*lowfuel, velko::Light::day);
    EXPECT_EQ(day.rgba[(40 * size_t(day.width) + 50) * 4], host_fixture::PLACARD.r); // hidden: the placard shows
}

} // namespace
