// The switch panel module as the host loads it: the built Velkoswitches.gau
// with the hand-made bitmaps of host_fixture.h beside a copy of it.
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

TEST_F(HostSwitches, EachIconFollowsItsOwnToken)
{
    for (const SwitchCase& s : SWITCHES) {
        host->set_variable(s.token, 1.0);
        host->update();
        for (const SwitchCase& other : SWITCHES) {
            EXPECT_EQ(picture(other.position), other.position == s.position ? 1u : 0u) << s.name << " on, " << other.name;
        }
        host->set_variable(s.token, 0.0);
    }
    const std::pair<double, UINT32> flaps[] = {{0, 0}, {8192, 1}, {16383, 2}};
    for (const auto& [value, expected] : flaps) {
        host->set_variable(328, value);
        host->update();
        EXPECT_EQ(picture(8), expected) << value;
    }
}

TEST_F(HostSwitches, ClickAreasWithTheirGapsAndBorders)
{
    struct Case {
        SINT32 x, y;
        UINT32 event; // 0: nothing
    };
    const Case cases[] = {
        // FLAPS: upper half rows 33..62, row 63 between the halves, lower half 64..92.
        {12, 33, 0x100DE}, {50, 62, 0x100DE}, {30, 63, 0}, {30, 64, 0x100DF}, {50, 92, 0x100DF}, {30, 93, 0},
        {11, 40, 0}, {51, 40, 0},
        // FUEL and PITOT: rows 32..91, one above their pictures; the pictures' last rows are not clickable.
        {218, 32, 0x102BD}, {256, 91, 0x102BD}, {230, 31, 0}, {230, 92, 0}, {230, 93, 0}, {257, 50, 0},
        {323, 32, 0x10142}, {361, 91, 0x10142}, {340, 92, 0}, {322, 50, 0},
        // The lower switches: rows 185..244; the picture's 61st row (245) is not clickable.
        {65, 185, 0x102C1}, {103, 244, 0x102C1}, {80, 245, 0}, {104, 200, 0}, {112, 200, 0},
        {113, 185, 0x102C2}, {151, 244, 0x102C2}, {152, 200, 0},
        {269, 185, 0x10018}, {307, 244, 0x10018}, {315, 185, 0x1034B}, {353, 244, 0x1034B}, {310, 200, 0},
        {429, 185, 0x100D6}, {467, 244, 0x100D6}, {468, 200, 0},
        // Breakers, labels, plates, outside the gauge.
        {0, 0, 0}, {150, 60, 0}, {540, 60, 0}, {582, 266, 0}, {600, 100, 0},
    };
    for (const Case& c : cases) {
        const std::vector<velko::EventRecord> raised = host->click(*switches, c.x, c.y, Button::left);
        if (c.event == 0) {
            EXPECT_TRUE(raised.empty()) << c.x << "," << c.y;
        } else {
            ASSERT_EQ(raised.size(), 1u) << c.x << "," << c.y;
            EXPECT_EQ(raised[0].id, c.event) << c.x << "," << c.y;
            EXPECT_EQ(raised[0].source, velko::EventSource::mouse);
        }
    }
}

TEST_F(HostSwitches, HelpIdsAndCursors)
{
    struct Case {
        SINT32 x, y;
        UINT32 help;
        std::optional<SINT32> cursor;
    };
    const Case cases[] = {
        {30, 40, 0xAB25, CURSOR_HAND}, {30, 63, 0xAB25, std::nullopt}, {130, 200, 0xAB04, CURSOR_HAND},
        {80, 200, 0xAB13, CURSOR_HAND}, {230, 50, 0xAB14, CURSOR_HAND}, {340, 50, 0xAB57, CURSOR_HAND},
        {330, 200, 0xAB3F, CURSOR_HAND}, {440, 200, 0xAB40, CURSOR_HAND}, {280, 200, 0xAB42, CURSOR_HAND},
        {150, 60, 0, std::nullopt},    {80, 245, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const velko::HoverResult result = host->hover(*switches, c.x, c.y);
        EXPECT_EQ(result.help_id, c.help) << c.x << "," << c.y;
        EXPECT_EQ(result.cursor, c.cursor) << c.x << "," << c.y;
    }
    EXPECT_EQ(host->hover(*lowfuel, 50, 50).help_id, 0u);
}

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

TEST_F(HostSwitches, LowFuelLampFollowsPowerAndPressure)
{
    const double NaN = std::nan("");
    struct Case {
        double battery, alternator, rpm, pressure;
        bool shown, lit;
    };
    const Case cases[] = {
        {1, 0, 0, 0, true, true},         {1, 0, 0, 1120, true, false},    {1, 0, 0, 1119.99, true, true},
        {1, 0, 0, -40, true, true},        {1, 0, 0, NaN, true, true},      {2, 0, 0, 5000, true, false},
        {0, 1, 200, 0, true, true},        {0, 1, 199.9, 0, false, true},   {0, 1, NaN, 0, false, true},
        {0, 0, 3000, 0, false, true},      {NaN, 1, 250, 0, true, true},    {0, NaN, 250, 0, false, true},
        {-1, 0, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        host->set_variable(364, c.battery);
        host->set_variable(363, c.alternator);
        host->set_variable(390, c.rpm);
        host->set_variable(425, c.pressure);
        host->update();
        const velko::ElementState& lamp = lowfuel->elements[1];
        EXPECT_EQ((lamp.header->image_flags & IMAGE_HIDDEN) == 0, c.shown)
            << c.battery << " " << c.alternator << " " << c.rpm << " " << c.pressure;
        EXPECT_DOUBLE_EQ(lamp.dy, c.lit ? 80.0 : 0.0) << c.pressure;
    }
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

TEST_F(HostSwitches, ServicesOtherThanPreUpdateChangeNothing)
{
    host->set_variable(364, 0.0);
    host->service(*lowfuel, PANEL_SERVICE_PRE_UPDATE);
    FLAGS32& flags = lowfuel->elements[1].header->image_flags;
    ASSERT_NE(flags & IMAGE_HIDDEN, 0u);
    host->set_variable(364, 1.0);
    for (SINT32 id = -1; id <= 14; ++id) {
        if (id != PANEL_SERVICE_PRE_UPDATE) {
            host->service(*lowfuel, id);
            EXPECT_NE(flags & IMAGE_HIDDEN, 0u) << id;
        }
    }
    host->service(*lowfuel, PANEL_SERVICE_PRE_UPDATE);
    EXPECT_EQ(flags & IMAGE_HIDDEN, 0u);
}

TEST_F(HostSwitches, GenericRoutinesReachTheFirstGaugesRoot)
{
    struct Case {
        velko::Routine routine;
        const char* op;
        bool has_arg;
    };
    const Case cases[] = {
        {velko::Routine::query, "element_list_query", false},     {velko::Routine::install, "element_list_install", true},
        {velko::Routine::initialize, "element_list_initialize", false}, {velko::Routine::update, "element_list_update", false},
        {velko::Routine::generate, "element_list_generate", true}, {velko::Routine::draw, "element_list_plot", false},
        {velko::Routine::kill, "element_list_kill", false},
    };
    for (velko::GaugeState* through : {switches, lowfuel}) {
        for (const Case& c : cases) {
            UINT32 result = 0;
            const auto calls = host->call(*through, c.routine, 0xFFFFFFFFu, &result);
            ASSERT_EQ(calls.size(), 1u) << c.op;
            EXPECT_EQ(calls[0].op, c.op);
            EXPECT_EQ(calls[0].root, switches->header->elements_list[0]) << through->name << " " << c.op;
            EXPECT_EQ(calls[0].has_arg, c.has_arg);
            if (c.has_arg) {
                EXPECT_EQ(calls[0].arg, 0xFFFFFFFFu);
            }
            EXPECT_EQ(result, 1u);
        }
    }
}

} // namespace
