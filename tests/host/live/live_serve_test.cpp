// The live preview flying a live source the test sets by hand (serve
// --live, without a network): the source's values on the host each tick, a
// click on a switch asked of the source and changing nothing on the host,
// refused without a signal, the driven variables not set by /set, and
// /state's live part. On the grid of the three built modules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "fake_source.h"
#include "live/serve.h"
#include "replay/variables.h"

namespace velko {
namespace {

// Points on the gauges, in gauge pixels.
constexpr int BATT_X = 75, BATT_Y = 200; // the BATT switch of Velkoswitches
constexpr int KNOB_UP_X = 63, KNOB_UP_Y = 307; // the up half of the altimeter knob

// The name has to be one the replay table knows, since the result is dereferenced as it stands.
// Some tests compare addresses of these variables, so they also rely on a name leading to the same
// object each time.
const replay::Variable& named(const char* name) { return *replay::find_variable(name); }

// The fallback is a relative path: without VELKO_BIN_DIR the tests have to run from the directory
// that holds build/native/bin.
std::string bin_dir()
{
    const char* dir = std::getenv("VELKO_BIN_DIR");
    return dir != nullptr ? dir : "build/native/bin";
}

LiveSource grid()
{
    const std::string dir = bin_dir();
    return LiveSource{"", {dir + "/Velkogauges1.gau", dir + "/Velkogauges2.gau", dir + "/Velkoswitches.gau"}, {}};
}

// The gauge name goes in unescaped, so it must need no JSON escaping. For Velkoswitches at 75, 200
// the body is {"gauge":"Velkoswitches","x":75,"y":200}.
std::string click_body(const char* gauge, int x, int y)
{
    return std::string("{\"gauge\":\"") + gauge + "\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
}

LiveRequest post_request(const std::string& path, const std::string& body)
{
    return LiveRequest{"POST", path, {}, "application/json", "", body};
}

// A source that drives the airspeed, the rpm and the battery, and takes
// commands for the battery and the altimeter setting, which it drives too.
class LiveServeTest : public ::testing::Test {
protected:
    // The source is filled before the preview is made, because the preview reads its commands and
    // sets its first values as it starts. Anything given later waits for a tick.
    LiveServeTest()
    {
        auto made = std::make_unique<testing::FakeSource>();
        // The preview takes the source over below; this pointer lets a test change its values and
        // signal and read the commands it was asked.
        source = made.get();
        // The order matters: the /state test compares the driven names as a list and finds battery
        // at index 2 of the values. The give calls below keep the same order.
        for (const char* name : {"airspeed", "engine_rpm", "battery", "altimeter_setting"}) {
            source->drives.push_back(&named(name));
        }
        source->takes = {&named("battery"), &named("altimeter_setting")};
        give("airspeed", 110.0);
        give("engine_rpm", 2300.0);
        give("battery", 0.0);
        give("altimeter_setting", 29.92);
        preview = std::make_unique<LivePreview>(grid(), std::move(made));
    }

    // The source's newest value of a variable (host units).
    void give(const char* name, double host)
    {
        const replay::Variable& variable = named(name);
        // An entry is replaced in place, so a variable has one entry however often it is given and
        // keeps its position in the list.
        for (replay::HostValue& value : source->values) {
            if (value.token == variable.token) {
                value = {&variable, variable.token, host, true};
                return;
            }
        }
        source->values.push_back({&variable, variable.token, host, true});
    }

    // Calls the preview directly, with no server between, and does not tick: an effect that needs
    // the next tick is not there yet when this returns.
    LiveAnswer post(const std::string& path, const std::string& body)
    {
        return preview->handle(post_request(path, body));
    }
    nlohmann::json state()
    {
        // The status is checked with EXPECT because a function that returns a value cannot use
        // ASSERT. The body goes into the failure message, as parsing it may throw right after.
        const LiveAnswer answer = preview->handle(LiveRequest{"GET", "/state", {}, "", "", ""});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return nlohmann::json::parse(answer.body);
    }
    double host_value(const char* name) { return preview->host().variable(named(name).token); }

    testing::FakeSource* source = nullptr;
    std::unique_ptr<LivePreview> preview;
};

TEST_F(LiveServeTest, TheSourcesNewestValuesReachTheHostEachTick)
{
    EXPECT_EQ(host_value("airspeed"), 110.0) << "set at the start";
    give("airspeed", 95.0);
    give("engine_rpm", 2450.0);
    EXPECT_EQ(host_value("airspeed"), 110.0) << "nothing set between ticks";
    preview->tick();
    EXPECT_EQ(host_value("airspeed"), 95.0);
    EXPECT_EQ(host_value("engine_rpm"), 2450.0);
    EXPECT_TRUE(preview->host().has_data(named("airspeed").token));
    EXPECT_FALSE(preview->host().has_data(named("oil_pressure").token)) << "a reading the source does not drive";
}

TEST_F(LiveServeTest, StateSaysTheSourceItsSignalAndTheDrivenValues)
{
    const nlohmann::json live = state()["live"];
    ASSERT_TRUE(live.is_object()) << live;
    EXPECT_EQ(live["source"], "the test's source");
    EXPECT_EQ(live["signal"], "live");
    EXPECT_EQ(live["driven"], nlohmann::json({"airspeed", "engine_rpm", "battery", "altimeter_setting"}));
    EXPECT_EQ(live["commandable"], nlohmann::json({"battery", "altimeter_setting"}));
    EXPECT_TRUE(live["notice"].is_null());
    ASSERT_EQ(live["values"].size(), 4u);
    EXPECT_EQ(live["values"][0]["name"], "airspeed");
    EXPECT_EQ(live["values"][0]["value"], 110.0) << "dial units";
    EXPECT_EQ(live["values"][0]["data"], true);
    EXPECT_EQ(live["values"][2]["value"], "off") << "a switch by its word";

    struct Case {
        feed::Signal signal;
        const char* text;
        bool data;
    };
    // Paused keeps the data while lost and waiting both take it away. Live comes last, so that the
    // data is also seen to come back after a state without it.
    for (const Case& c : {Case{feed::Signal::paused, "paused", true}, Case{feed::Signal::lost, "no signal", false},
                          Case{feed::Signal::waiting, "waiting", false}, Case{feed::Signal::live, "live", true}}) {
        source->state = c.signal;
        // The state is set on the source alone; the tick brings it to the preview before /state is
        // asked again.
        preview->tick();
        const nlohmann::json now = state()["live"];
        EXPECT_EQ(now["signal"], c.text);
        for (const auto& value : now["values"]) {
            EXPECT_EQ(value["data"], c.data) << c.text << ": " << value;
        }
    }
}

TEST_F(LiveServeTest, WithoutALiveSourceStateSaysNone)
{
    // A second preview on the same grid but without a source, the counterpart to the fixture's:
    // the same click that only sends a command there turns this host's own battery switch.
    LivePreview plain(grid());
    const LiveAnswer answer = plain.handle(LiveRequest{"GET", "/state", {}, "", "", ""});
    EXPECT_TRUE(nlohmann::json::parse(answer.body)["live"].is_null());
    const LiveAnswer clicked = plain.handle(post_request("/click", click_body("Velkoswitches", BATT_X, BATT_Y)));
    const nlohmann::json click = nlohmann::json::parse(clicked.body);
    EXPECT_FALSE(click.contains("commands"));
    EXPECT_EQ(plain.host().variable(named("battery").token), 1.0) << "the host's own switch";
}

TEST_F(LiveServeTest, AClickAsksTheSourceAndChangesNothingOnTheHost)
{
    const LiveAnswer answer = post("/click", click_body("Velkoswitches", BATT_X, BATT_Y));
    ASSERT_EQ(answer.status, 200) << answer.body;
    const nlohmann::json click = nlohmann::json::parse(answer.body);
    EXPECT_EQ(click["events"], nlohmann::json::array({"0x102C1"}));
    // The battery stands at 0, so the click asks for the opposite: 1 as the host counts, "on" as
    // the switch is worded. The answer carries both.
    EXPECT_EQ(click["commands"], nlohmann::json::parse(R"([{"name":"battery","value":"on","host":1}])"));
    ASSERT_EQ(source->commands.size(), 1u);
    EXPECT_EQ(source->commands[0].variable, &named("battery"));
    EXPECT_EQ(source->commands[0].host, 1.0);
    EXPECT_EQ(host_value("battery"), 0.0) << "no local toggle";
    // The source still gives 0, so a tick must not make the asked value appear on the host by
    // itself.
    preview->tick();
    EXPECT_EQ(host_value("battery"), 0.0) << "the source has not answered";

    give("battery", 1.0); // its answer
    preview->tick();
    EXPECT_EQ(host_value("battery"), 1.0);
    // The next click asks from the value shown.
    post("/click", click_body("Velkoswitches", BATT_X, BATT_Y));
    ASSERT_EQ(source->commands.size(), 2u);
    // The host shows 1 by now, so the toggle asks for 0.
    EXPECT_EQ(source->commands[1].host, 0.0);
}

TEST_F(LiveServeTest, TheAltimeterKnobAsksASettingAHundredthOn)
{
    // A press rather than a click, since the button has to stay down for the knob to repeat
    // further on.
    const LiveAnswer answer = post("/press", click_body("Velkoaltimeter", KNOB_UP_X, KNOB_UP_Y));
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(nlohmann::json::parse(answer.body)["repeat"], true);
    ASSERT_EQ(source->commands.size(), 1u);
    EXPECT_EQ(source->commands[0].variable, &named("altimeter_setting"));
    // One step up from 29.92 is 29.93. The comparison is a near one because hundredths have no
    // exact binary form.
    EXPECT_NEAR(source->commands[0].host, 29.93, 1e-9);
    EXPECT_NEAR(host_value("altimeter_setting"), 29.92, 1e-9);
    // Held, it asks again as the knob repeats, from the value the source gives.
    give("altimeter_setting", 29.93);
    // As many ticks as pass before the first repeat: they must bring exactly one more command. The
    // source's 29.93 is on the host by then, so the repeat asks for 29.94; counting on from the
    // old 29.92 would ask for 29.93 again.
    for (uint64_t i = 0; i < LIVE_REPEAT_FIRST; ++i) {
        preview->tick();
    }
    ASSERT_EQ(source->commands.size(), 2u);
    EXPECT_NEAR(source->commands[1].host, 29.94, 1e-9);
}

TEST_F(LiveServeTest, WithoutSignalAClickIsRefusedWithANotice)
{
    source->state = feed::Signal::lost;
    // Lets the preview take in the lost signal before the press is judged.
    preview->tick();
    const LiveAnswer answer = post("/press", click_body("Velkoswitches", BATT_X, BATT_Y));
    EXPECT_EQ(answer.status, 409) << answer.body;
    const nlohmann::json click = nlohmann::json::parse(answer.body);
    EXPECT_NE(click["error"].get<std::string>().find("no signal"), std::string::npos) << click;
    EXPECT_TRUE(click["commands"].empty());
    EXPECT_TRUE(source->commands.empty());
    EXPECT_EQ(host_value("battery"), 0.0);
    // The refusal is also kept for the page: /state, asked separately, still shows the notice
    // after the press was answered.
    const nlohmann::json live = state()["live"];
    EXPECT_EQ(live["signal"], "no signal");
    EXPECT_NE(live["notice"].get<std::string>().find("no signal"), std::string::npos) << live;

    // A held knob does not repeat a refused change.
    const LiveAnswer knob = post("/press", click_body("Velkoaltimeter", KNOB_UP_X, KNOB_UP_Y));
    EXPECT_EQ(knob.status, 409);
    EXPECT_EQ(nlohmann::json::parse(knob.body)["repeat"], false);

    // Back: the click goes through, and the notice is gone.
    source->state = feed::Signal::live;
    preview->tick();
    EXPECT_EQ(post("/click", click_body("Velkoswitches", BATT_X, BATT_Y)).status, 200);
    EXPECT_TRUE(state()["live"]["notice"].is_null());
}

TEST_F(LiveServeTest, ADrivenSwitchTheSourceTakesNoCommandForIsRefused)
{
    source->takes.clear(); // the preview reads them once, at its start
    // Copied after takes was cleared, so this source drives the same variables with the same
    // values but accepts no command. The fixture's own preview read its list earlier and plays no
    // part here.
    auto made = std::make_unique<testing::FakeSource>(*source);
    testing::FakeSource* readonly = made.get();
    LivePreview fixed(grid(), std::move(made));
    const LiveAnswer answer = fixed.handle(post_request("/click", click_body("Velkoswitches", BATT_X, BATT_Y)));
    EXPECT_EQ(answer.status, 409) << answer.body;
    EXPECT_NE(answer.body.find("battery comes from the test's source"), std::string::npos) << answer.body;
    EXPECT_TRUE(readonly->commands.empty());
    EXPECT_EQ(fixed.host().variable(named("battery").token), 0.0);
}

TEST_F(LiveServeTest, SetRefusesADrivenVariableAndTakesTheOthers)
{
    struct Case {
        std::string body;
        int status;
    };
    // As text, to be spliced into the JSON body as a number: a driven variable has to be refused
    // by its token as well as by its name.
    const std::string airspeed = std::to_string(named("airspeed").token);
    // Battery is refused although the source takes commands for it, so /set is not turned into a
    // command. A variable the source does not drive is set as usual, and an unknown name is a 400,
    // apart from the 409 of a driven one.
    for (const Case& c : {Case{R"({"name":"airspeed","value":80})", 409},
                          Case{R"({"token":)" + airspeed + R"(,"value":80})", 409},
                          Case{R"({"name":"battery","value":"on"})", 409},
                          Case{R"({"name":"oil_pressure","value":60})", 200},
                          Case{R"({"name":"nosuch","value":1})", 400}}) {
        const LiveAnswer answer = post("/set", c.body);
        EXPECT_EQ(answer.status, c.status) << c.body << " -> " << answer.body;
        if (c.status == 409) {
            EXPECT_NE(answer.body.find("comes from the test's source"), std::string::npos) << answer.body;
        }
    }
    EXPECT_EQ(host_value("airspeed"), 110.0);
    // The 60 was posted in dial units while the host keeps its own, so the expected value goes
    // through the same conversion.
    EXPECT_EQ(host_value("oil_pressure"), replay::to_host(named("oil_pressure"), 60.0));

    // Nor does the scenario box set it; the script runs nothing.
    const LiveAnswer script = post("/script", R"({"script":"set oil_pressure 40\nset airspeed 80"})");
    EXPECT_EQ(script.status, 400) << script.body;
    EXPECT_NE(script.body.find("line 2: airspeed comes from the test's source"), std::string::npos) << script.body;
    EXPECT_EQ(host_value("oil_pressure"), replay::to_host(named("oil_pressure"), 60.0));
}

TEST_F(LiveServeTest, ALiveSourceAndAFlightLogDoNotGoTogether)
{
    LiveSource both = grid();
    both.replay_log = "panel/sample-flight.csv";
    try {
        // The refusal has to come from the constructor. The fake source is left empty, so the
        // error can only be about having a source and a log together.
        LivePreview preview_both(both, std::make_unique<testing::FakeSource>());
        FAIL() << "a live source with a flight log";
    } catch (const Error& e) {
        EXPECT_EQ(e.exit_status(), Error::BAD_INPUT);
        EXPECT_NE(e.message().find("--replay or --live"), std::string::npos) << e.message();
    }
}

} // namespace
} // namespace velko
