// Host variables by name in their dials' units: each dial value set by name
// brings the needle that reads it onto the place where its dial letters that
// value; the bank rolls the inclinometer's ball to the low wing; `set` and
// --set in both forms; the `show variables` line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "built_modules.h"
#include "common/error.h"
#include "common/mapping.h"
#include "core/host.h"
#include "draw/render.h"
#include "script/answers.h"
#include "script/settings.h"

namespace {

using velko::HostSetting;

constexpr uint64_t SETTLED = 18 * 60; // updates: the slowest needle sweeps its whole dial in less

void load_all(velko::Host& host)
{
    for (const auto& module : host_fixture::built_modules()) {
        host.load(*module);
    }
}

void set_all(velko::Host& host, const std::vector<std::string>& settings)
{
    for (const std::string& text : settings) {
        const HostSetting setting = velko::parse_set_option(text);
        host.set_variable(setting.token, setting.value);
    }
}

// The value a dial letters, in the units of the needle's calibration table
// (the dial's own figures: the tachometer's "25" is 2500, the CHT's "4" is
// 400, the fuel gauge's "1/2" is 50, the altimeter's long pointer reads the
// feet within the thousand).
struct DialCase {
    std::vector<std::string> settings; // by name, in the dial's unit
    const char* gauge;
    UINT32 position; // the day needle's place in the element list
    double lettered;
};

TEST(NamedVariables, NeedlesPointWhereTheirDialsLetterTheValue)
{
    const DialCase cases[] = {
        {{"airspeed=120"}, "Velkoairspeed", 4, 120},
        {{"airspeed=60"}, "Velkoairspeed", 4, 60},
        {{"altitude=4500"}, "Velkoaltimeter", 6, 500},
        {{"altitude=4500"}, "Velkoaltimeter", 5, 450},
        {{"engine_rpm=2500"}, "Velkotachometer", 16, 2500},
        {{"manifold_pressure=24"}, "Velkomanpress", 4, 24},
        {{"manifold_pressure=35"}, "Velkomanpress", 4, 35},
        {{"cylinder_head_temperature=400"}, "Velkocht", 4, 400},
        {{"oil_temperature=180"}, "Velkopressures", 8, 180},
        {{"oil_pressure=60"}, "Velkopressures", 7, 60},
        {{"fuel_pressure=20"}, "Velkopressures", 6, 20},
        {{"fuel_selector=left", "left_tank=50"}, "Velkofuel", 4, 50},
        {{"fuel_selector=right", "right_tank=75"}, "Velkofuel", 4, 75},
        {{"fuel_selector=center", "center_tank=25"}, "Velkofuel", 4, 25},
    };
    for (const DialCase& c : cases) {
        const std::string what = c.settings.back();
        velko::Host host;
        load_all(host);
        set_all(host, {"battery=on", "engine_rpm=2000"});
        set_all(host, c.settings);
        host.update(SETTLED);
        const velko::GaugeState* gauge = host.find_gauge(c.gauge);
        ASSERT_NE(gauge, nullptr) << c.gauge;
        ASSERT_LT(c.position, gauge->elements.size());
        const velko::ElementState& needle = gauge->elements[c.position];
        ASSERT_EQ(needle.kind, velko::ElementKind::needle) << what;
        EXPECT_NEAR(needle.value[0], c.lettered, 1e-9) << what;
        EXPECT_NEAR(needle.angle, velko::needle_angle(needle.scale, c.lettered), 1e-9) << what;
    }
}

// A right bank (right wing down, as avionics log it) rolls the ball to the
// right, to the low wing, and a left bank to the left.
TEST(NamedVariables, BankRollsTheBallToTheLowWing)
{
    auto picture = [](const std::string& bank) {
        velko::Host host;
        load_all(host);
        set_all(host, {"engine_rpm=2000", "bank=" + bank});
        host.update(1);
        return velko::render_gauge(*host.find_gauge("Velkoinclinometer"), velko::Light::day);
    };
    const velko::Image level = picture("0");
    const double middle = level.width / 2.0;
    // Where the pictures differ: the ball's old and new places; the new one
    // lies beyond the middle on the low wing's side.
    const velko::Image right = picture("10");
    const velko::Image left = picture("-10");
    double right_extent = 0, left_extent = level.width;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            const size_t at = (size_t(y) * level.width + x) * 4;
            if (!std::equal(&level.rgba[at], &level.rgba[at + 4], &right.rgba[at])) {
                right_extent = std::max(right_extent, double(x));
            }
            if (!std::equal(&level.rgba[at], &level.rgba[at + 4], &left.rgba[at])) {
                left_extent = std::min(left_extent, double(x));
            }
        }
    }
    EXPECT_GT(right_extent, middle + 20);
    EXPECT_LT(left_extent, middle - 20);
    EXPECT_EQ(velko::parse_set_option("bank=15").value, -15); // the host's token counts left wing down
}

TEST(NamedVariables, SettingsByTokenAndByName)
{
    struct Case {
        const char* text;
        UINT32 token;
        double value;
    };
    const Case good[] = {
        {"61=120", 61, 120},           {"0x3D=1e2", 61, 100},       {"airspeed=120", 61, 120},
        {"oil_pressure=60", 418, 8400}, {"manifold_pressure=24", 391, 1800}, {"oil_temperature=180", 147, 9900},
        {"battery=on", 364, 1},        {"flaps=half", 328, 8192},   {"rpm=2400", 390, 2400},
        {"425=-5", 425, -5}, // a token takes any value
    };
    for (const Case& c : good) {
        const HostSetting s = velko::parse_set_option(c.text);
        EXPECT_EQ(s.token, c.token) << c.text;
        EXPECT_EQ(s.value, c.value) << c.text;
    }
    struct Bad {
        const char* text;
        const char* message;
    };
    const Bad bad[] = {
        {"airspeed", "bad --set 'airspeed' (TOKEN=VALUE or name=value)"},
        {"=5", "bad --set '=5' (TOKEN=VALUE or name=value)"},
        {"speed=5", "bad --set 'speed=5': unknown variable 'speed'; did you mean 'airspeed'? (a token, or a "
                    "variable's name: airspeed, "},
        {"airspeed=fast", "bad --set 'airspeed=fast': `airspeed` needs a number in mph, not `fast`"},
        {"oil_pressure=500", "bad --set 'oil_pressure=500': oil_pressure 500 is beyond its range, 0 to 200 psi"},
        {"battery=1", "bad --set 'battery=1': `battery` is off or on, not `1`"},
        {"61=x", "bad --set '61=x': bad number 'x' for VALUE"},
        {"-1=5", "bad --set '-1=5': bad number '-1' for TOKEN"},
    };
    for (const Bad& c : bad) {
        try {
            velko::parse_set_option(c.text);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const velko::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            EXPECT_EQ(e.exit_status(), velko::Error::BAD_INPUT);
        }
    }
}

TEST(NamedVariables, ShowVariablesGivesDialAndHostValues)
{
    velko::Host host;
    set_all(host, {"airspeed=120.8", "oil_pressure=60", "bank=-20", "battery=on", "flaps=down", "307=1"});
    const std::string line = velko::answers::variables(host);
    for (const char* part : {
             R"({"variables":[{"name":"airspeed","token":61,"unit":"mph","value":120.8,"host":120.8},)",
             R"({"name":"bank","token":80,"unit":"deg","value":-20,"host":20})",
             R"({"name":"oil_pressure","token":418,"unit":"psi","value":60,"host":8400})",
             R"({"name":"battery","token":364,"unit":null,"value":"on","host":1})",
             R"({"name":"flaps","token":328,"unit":null,"value":"down","host":16383})",
             R"({"name":"fuel_selector","token":307,"unit":null,"value":null,"host":1})", // no lettered position
             R"({"name":"heading","token":83,"unit":"deg","value":0,"host":0})",
         }) {
        EXPECT_NE(line.find(part), std::string::npos) << part << "\nin " << line;
    }
    EXPECT_EQ(line.back(), '\n');
}

} // namespace
