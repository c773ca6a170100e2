// The live preview's requests, without a network: every route with good and
// bad values, the event log, the held-button repeat, the scenario box and the
// frames. The three built modules are loaded (VELKO_BIN_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "serve.h"

namespace {

using velko::LiveAnswer;
using velko::LivePreview;
using velko::LiveRequest;

// Points on the gauges, in gauge pixels.
constexpr int BATT_X = 75, BATT_Y = 200; // the BATT switch of Velkoswitches
constexpr int KNOB_UP_X = 63, KNOB_UP_Y = 307; // the up half of the altimeter knob
constexpr int AIRSPEED_X = 150, AIRSPEED_Y = 150;

// The fallback is a relative path, so without the variable the tests find the modules only when
// started from the directory that holds build/.
std::vector<std::string> module_paths()
{
    const char* dir = std::getenv("VELKO_BIN_DIR");
    const std::string bin = dir != nullptr ? dir : "build/native/bin";
    return {bin + "/Velkogauges1.gau", bin + "/Velkogauges2.gau", bin + "/Velkoswitches.gau"};
}

// GoogleTest builds a new fixture for each TEST_F, so every test starts with its own LivePreview
// and no events, settings or held button from the test before. Requests go straight to handle()
// and the test itself calls tick(), which makes the number of updates between two checks exact.
class ServeTest : public ::testing::Test {
protected:
    LivePreview preview{module_paths()};

    // The braces fill LiveRequest by position: method, path, query, content type, Host header,
    // body. The Host stays empty here and in post(), which is answered as long as allow_hosts()
    // has not been called. A new or moved field in LiveRequest must be followed in each of these
    // lists.
    LiveAnswer get(const std::string& path, std::multimap<std::string, std::string> query = {})
    {
        return preview.handle(LiveRequest{"GET", path, std::move(query), "", "", ""});
    }
    LiveAnswer post(const std::string& path, const std::string& body, const std::string& type = "application/json")
    {
        return preview.handle(LiveRequest{"POST", path, {}, type, "", body});
    }
    // Uses EXPECT because ASSERT needs a function that returns void. After a wrong status the body
    // is still parsed, and a body that is not JSON then throws, which GoogleTest reports as a
    // failure of the test.
    nlohmann::json post_ok(const std::string& path, const std::string& body)
    {
        const LiveAnswer answer = post(path, body);
        EXPECT_EQ(answer.status, 200) << path << " " << body << " -> " << answer.body;
        return nlohmann::json::parse(answer.body);
    }
    // With `since` at 0 the answer holds the whole event log. Passing the "last" number of an
    // earlier state leaves only the events that came after it.
    nlohmann::json state(uint64_t since = 0)
    {
        const LiveAnswer answer = get("/state", {{"since", std::to_string(since)}});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return nlohmann::json::parse(answer.body);
    }
    // `list` must name an array that is in the state, "variables" or "readouts" in these tests,
    // since operator[] on a const json cannot add a missing key. The parameter hides the state()
    // method inside this function, so callers fetch the state first and can read several values
    // from one snapshot.
    static double value_of(const nlohmann::json& state, const char* list, int token)
    {
        for (const auto& v : state[list]) {
            if (v["token"] == token) {
                return v["value"].get<double>();
            }
        }
        ADD_FAILURE() << "no token " << token << " in " << list;
        // Reached only after the failure is recorded; the value just lets the caller's comparison
        // go on.
        return -1;
    }
    // Fetches a new state on each call, so a number taken before an action can be compared with
    // one taken after it. The name must be spelled as the state lists it: this comparison is
    // case-sensitive, although /click also takes "velkoswitches".
    int frame_of(const std::string& gauge)
    {
        const nlohmann::json now = state();
        for (const auto& g : now["gauges"]) {
            if (g["name"] == gauge) {
                return g["frame"].get<int>();
            }
        }
        ADD_FAILURE() << "no gauge " << gauge;
        return -1;
    }
    // Each tick counts as one panel update, the unit in which the hold and repeat times below are
    // measured.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            preview.tick();
        }
    }
};

// ---------------------------------------------------------------------------
// Bad requests: a clear answer, never a crash
// ---------------------------------------------------------------------------

struct BadCase {
    // Apart from the query pair, the text columns must not be null, because they are turned into
    // std::string; an unused one is "".
    const char* method;
    const char* path;
    const char* query_key; // nullptr: no query
    // Read only when query_key is set.
    const char* query_value;
    const char* content_type;
    const char* body;
    int status;
    // Searched for inside the "error" member, so the wording around it may change without breaking
    // the case.
    const char* message; // a part of the error text
};

const BadCase BAD_CASES[] = {
    // /set
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61,"value":251})", 400, "out of range for Airspeed"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61,"value":-0.5})", 400, "out of range"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":62,"value":1})", 400, "token 62 has no control"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":364,"value":1})", 400, "token 364 has no control"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61.5,"value":1})", 400, "'token' must be a whole number"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":-1,"value":1})", 400, "'token' is out of range"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":18446744073709551615,"value":1})", 400, "'token' is out of range"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61,"value":"100"})", 400, "'value' must be a number"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61})", 400, "missing member 'value'"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61,"value":1,"extra":0})", 400, "unknown member 'extra'"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61,"value":1)", 400, "malformed JSON"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"([61,1])", 400, "must be a JSON object"},
    {"POST", "/set", nullptr, nullptr, "application/json", "", 400, "malformed JSON"},
    {"POST", "/set", nullptr, nullptr, "text/plain", R"({"token":61,"value":1})", 400, "Content-Type: application/json"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61,"value":1e999})", 400, "malformed JSON"},
    // /fail
    {"POST", "/fail", nullptr, nullptr, "application/json", R"({"key":9,"on":true})", 400, "failure key 9 is in no gauge's"},
    {"POST", "/fail", nullptr, nullptr, "application/json", R"({"key":6,"on":"yes"})", 400, "'on' must be true or false"},
    {"POST", "/fail", nullptr, nullptr, "application/json", R"({"key":6})", 400, "missing member 'on'"},
    {"POST", "/fail", nullptr, nullptr, "application/json", R"({"key":"6","on":true})", 400, "'key' must be a whole number"},
    // /light
    {"POST", "/light", nullptr, nullptr, "application/json", R"({"light":"dusk"})", 400, "\"day\" or \"night\""},
    {"POST", "/light", nullptr, nullptr, "application/json", R"({"light":1})", 400, "'light' must be a string"},
    // /click, /hover, /press
    {"POST", "/click", nullptr, nullptr, "application/json", R"({"gauge":"Velkonothing","x":1,"y":1})", 400, "unknown gauge 'Velkonothing'"},
    {"POST", "/click", nullptr, nullptr, "application/json", R"({"gauge":"Velkoswitches","x":583,"y":1})", 400, "'x' is out of range (0 to 582)"},
    {"POST", "/click", nullptr, nullptr, "application/json", R"({"gauge":"Velkoswitches","x":1,"y":-1})", 400, "'y' is out of range (0 to 266)"},
    {"POST", "/click", nullptr, nullptr, "application/json", R"({"gauge":"Velkoswitches","x":1,"y":1,"button":"middle"})", 400, "'button' must be"},
    {"POST", "/click", nullptr, nullptr, "application/json", R"({"gauge":7,"x":1,"y":1})", 400, "'gauge' must be a string"},
    {"POST", "/hover", nullptr, nullptr, "application/json", R"({"gauge":"Velkoairspeed","x":349,"y":0})", 400, "'x' is out of range (0 to 348)"},
    {"POST", "/hover", nullptr, nullptr, "application/json", R"({"gauge":"Velkoairspeed","x":1})", 400, "missing member 'y'"},
    {"POST", "/press", nullptr, nullptr, "application/json", R"({"gauge":"Velkoairspeed","x":1,"y":1,"button":"left"})", 400, "unknown member 'button'"},
    {"POST", "/press", nullptr, nullptr, "application/json", R"({"gauge":"velkonone","x":1,"y":1})", 400, "unknown gauge"},
    // /release
    {"POST", "/release", nullptr, nullptr, "application/json", R"({"x":1})", 400, "unknown member 'x'"},
    {"POST", "/release", nullptr, nullptr, "application/json", R"(null)", 400, "must be a JSON object"},
    // /script
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":"load Velkogauges1"})", 400, "line 1: 'load' is not available"},
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":"set 61 1\n  render Velkoairspeed /tmp/x.png"})", 400, "line 2: 'render' is not available"},
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":"panel panel/panel.cfg"})", 400, "'panel' is not available"},
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":"\tservice Velkoairspeed 6"})", 400, "'service' is not available"},
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":"# a note\nset 61 abc"})", 400, "line 2: bad number 'abc'"},
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":"show Velkonothing"})", 400, "line 1: unknown gauge 'Velkonothing'"},
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":"update 60000\nupdate 40001"})", 400, "line 2: a scenario runs at most 100000"},
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":"set 61 1\u0007"})", 400, "control character"},
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":["set 61 1"]})", 400, "'script' must be a string"},
    // /state, /frame.png and the files
    {"GET", "/state", "since", "-1", "", "", 400, "'since' must be a whole number"},
    {"GET", "/state", "since", "1e3", "", "", 400, "'since' must be a whole number"},
    {"GET", "/state", "from", "0", "", "", 400, "unknown query parameter 'from'"},
    {"GET", "/frame.png", "gauge", "Velkonothing", "", "", 400, "unknown gauge 'Velkonothing'"},
    {"GET", "/frame.png", "v", "x", "", "", 400, "'v' must be a whole number"},
    {"GET", "/", "file", "/etc/passwd", "", "", 400, "unknown query parameter 'file'"},
    // Routes and methods
    {"GET", "/../etc/passwd", nullptr, nullptr, "", "", 404, "no such route"},
    {"GET", "/frame.PNG", nullptr, nullptr, "", "", 404, "no such route"},
    {"POST", "/load", nullptr, nullptr, "application/json", "{}", 404, "no such route"},
    {"GET", "/set", nullptr, nullptr, "", "", 405, "/set takes POST"},
    {"POST", "/state", nullptr, nullptr, "application/json", "{}", 405, "/state takes GET"},
    {"DELETE", "/app.js", nullptr, nullptr, "", "", 405, "/app.js takes GET"},
};

// All rows run against one preview without a reset, so the checks after the loop cover the table
// as a whole. A new row that is meant to succeed does not belong here, as it could change the
// state they compare.
TEST_F(ServeTest, BadRequestsGetAClearAnswer)
{
    for (const BadCase& c : BAD_CASES) {
        LiveRequest request{c.method, c.path, {}, c.content_type, "", c.body};
        if (c.query_key != nullptr) {
            request.query.emplace(c.query_key, c.query_value);
        }
        const LiveAnswer answer = preview.handle(request);
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.content_type, "application/json");
        // The false turns off exceptions: a body that is not JSON gives a discarded value, which
        // fails the is_object() check below with the body in the message instead of ending the
        // test by a throw.
        const nlohmann::json error = nlohmann::json::parse(answer.body, nullptr, false);
        ASSERT_TRUE(error.is_object()) << answer.body;
        EXPECT_NE(error["error"].get<std::string>().find(c.message), std::string::npos) << answer.body;
    }
    // None of them changed the host.
    const nlohmann::json after = state();
    // One refused script begins with a valid "set 61 1" and breaks on its second line. The value
    // still being 0 shows that a script is checked as a whole before its first line runs.
    EXPECT_EQ(value_of(after, "variables", 61), 0.0);
    EXPECT_TRUE(after["events"].empty());
    EXPECT_EQ(after["light"], "day");
}

// Sends each body to each POST route. The bodies fail at different stages: some are not JSON,
// "\"text\"" is JSON but no object, and "{}" and {"gauge":null} are objects with missing or
// unwanted members.
TEST_F(ServeTest, GarbageBodiesAreRefusedOnEveryRoute)
{
    const char* routes[] = {"/set", "/fail", "/light", "/click", "/hover", "/press", "/release", "/script"};
    // The 60000 opening brackets take the parser that many levels deep before the input ends
    // unclosed, so nesting must not exhaust the stack.
    const std::string bodies[] = {
        "\xff\xfe\x00garbage", std::string(60000, '['), "{\"a\":" + std::string(3000, '{'), "{}", "\"text\"", "{\"gauge\":null}",
    };
    for (const char* route : routes) {
        for (const std::string& body : bodies) {
            const LiveAnswer answer = post(route, body);
            // /release takes no members, which makes the empty object its one valid body. Every
            // other pair in the two loops must give 400.
            if (std::string(route) == "/release" && body == "{}") {
                EXPECT_EQ(answer.status, 200);
                continue;
            }
            // The body is cut to 40 characters to keep the 60000-character one out of the failure
            // message.
            EXPECT_EQ(answer.status, 400) << route << " " << body.substr(0, 40) << " -> " << answer.body;
        }
    }
}

TEST_F(ServeTest, HostHeaderIsCheckedWhenAllowedHostsAreSet)
{
    // From this call on the Host header has to match an entry, port included as the header carries
    // it.
    preview.allow_hosts({"127.0.0.1:8018", "localhost:8018"});
    LiveRequest request{"GET", "/state", {}, "", "evil.example:8018", ""};
    const LiveAnswer refused = preview.handle(request);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("unexpected Host header 'evil.example:8018'"), std::string::npos);
    // The same request is sent again with only the host changed, so the difference in the answers
    // can come from nothing else.
    request.host = "localhost:8018";
    EXPECT_EQ(preview.handle(request).status, 200);
}

// ---------------------------------------------------------------------------
// Good requests
// ---------------------------------------------------------------------------

TEST_F(ServeTest, PageFilesAreServedFromTheProgram)
{
    const LiveAnswer page = get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    // The page loads its script through the /app.js route checked below, so the tag and the route
    // have to change together.
    EXPECT_NE(page.body.find("<script src=\"/app.js\""), std::string::npos);
    EXPECT_EQ(get("/app.js").content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(get("/style.css").content_type, "text/css; charset=utf-8");
}

TEST_F(ServeTest, SetFailAndLightShowInTheState)
{
    // The answer repeats the value that was set. 120.5 has an exact binary form, so plain equality
    // holds through the JSON text and back.
    EXPECT_EQ(post_ok("/set", R"({"token":61,"value":120.5})")["value"], 120.5);
    post_ok("/set", R"({"token":76,"value":28})"); // the ends of a range are in it
    post_ok("/fail", R"({"key":20,"on":true})");
    post_ok("/light", R"({"light":"night"})");
    const nlohmann::json s = state();
    EXPECT_EQ(value_of(s, "variables", 61), 120.5);
    EXPECT_EQ(value_of(s, "variables", 76), 28.0);
    EXPECT_EQ(s["light"], "night");
    for (const auto& f : s["failures"]) {
        // Compares two booleans: key 20 must be on and each other listed key off, so a failure
        // that spreads to another key is caught too.
        EXPECT_EQ(f["on"].get<bool>(), f["key"] == 20) << f;
    }
    post_ok("/fail", R"({"key":20,"on":false})");
    const nlohmann::json cleared = state();
    for (const auto& f : cleared["failures"]) {
        EXPECT_FALSE(f["on"].get<bool>()) << f;
    }
}

TEST_F(ServeTest, ClickOnBattRaisesItsEventAndChangesTheFrame)
{
    // Taken before the click, because only the growth of the frame number is tested and not its
    // absolute value.
    const int before = frame_of("Velkoswitches");
    // The gauge is named in lower case on purpose of the check below: the request matches without
    // regard to case, and the answer gives the name as the gauge spells it.
    const nlohmann::json click =
        post_ok("/click", R"({"gauge":"velkoswitches","x":)" + std::to_string(BATT_X) + ",\"y\":" + std::to_string(BATT_Y) + "}");
    EXPECT_EQ(click["gauge"], "Velkoswitches");
    EXPECT_EQ(click["events"], nlohmann::json::array({"0x102C1"}));
    ticks(1);
    const nlohmann::json s = state();
    // Token 364 is a readout that /set refuses, so the click's event is what has to change it.
    EXPECT_EQ(value_of(s, "readouts", 364), 1.0);
    ASSERT_EQ(s["events"].size(), 1u);
    EXPECT_EQ(s["events"][0]["id"], "0x102C1");
    EXPECT_EQ(s["events"][0]["source"], "mouse");
    EXPECT_GT(frame_of("Velkoswitches"), before);
    // Events since the last one seen: none new.
    EXPECT_TRUE(state(s["last"].get<uint64_t>())["events"].empty());
    // A right click does nothing, as in a script.
    EXPECT_TRUE(post_ok("/click", R"({"gauge":"Velkoswitches","x":75,"y":200,"button":"right"})")["events"].empty());
}

TEST_F(ServeTest, FramesChangeOnlyWhenThePictureDoes)
{
    // Three updates with unchanged inputs must leave the frame number alone, so the number follows
    // the picture and not the update count.
    const int first = frame_of("Velkoairspeed");
    ticks(3);
    EXPECT_EQ(frame_of("Velkoairspeed"), first);
    // `v` must be a whole number when given but may be left out, as the night request below does.
    const LiveAnswer png = get("/frame.png", {{"gauge", "Velkoairspeed"}, {"v", "1"}});
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.content_type, "image/png");
    // These are the eight bytes of the PNG signature. None of them is zero, so comparing with a C
    // string covers them all.
    EXPECT_EQ(png.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    post_ok("/light", R"({"light":"night"})");
    // No tick comes in between: the change of light has to show in the next state by itself.
    EXPECT_GT(frame_of("Velkoairspeed"), first);
    const LiveAnswer night = get("/frame.png", {{"gauge", "Velkoairspeed"}});
    EXPECT_NE(night.body, png.body);
    const LiveAnswer panel = get("/frame.png");
    EXPECT_EQ(panel.status, 200);
    EXPECT_EQ(panel.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(ServeTest, HoverGivesTheTooltipTextAndCursor)
{
    const nlohmann::json airspeed = post_ok("/hover", R"({"gauge":"Velkoairspeed","x":150,"y":150})");
    EXPECT_EQ(airspeed["help"], "0xAB02");
    EXPECT_EQ(airspeed["text"], "Airspeed indicator");
    // An area without a cursor gives null and not a number; the member itself is still present.
    EXPECT_TRUE(airspeed["cursor"].is_null());
    const nlohmann::json batt = post_ok("/hover", R"({"gauge":"Velkoswitches","x":75,"y":200})");
    EXPECT_EQ(batt["text"], "Battery master switch");
    EXPECT_EQ(batt["cursor"], 5);
    // The corner lies inside the gauge, whose x runs from 0 to 582 and y from 0 to 266. It is
    // therefore a valid request with no text to give, not an error.
    const nlohmann::json corner = post_ok("/hover", R"({"gauge":"Velkoswitches","x":0,"y":0})");
    EXPECT_TRUE(corner["text"].is_null());
}

// Counted in updates from the press, with steps of 0.01: the setting stays at 29.93 through update
// 8, becomes 29.94 at 9, stays through 14 and becomes 29.95 at 15. The next repeat would come at
// 21, but the release falls before it.
TEST_F(ServeTest, HeldKnobRepeatsAfterNineUpdatesThenEverySix)
{
    const std::string knob = R"({"gauge":"Velkoaltimeter","x":63,"y":307})";
    const nlohmann::json press = post_ok("/press", knob);
    EXPECT_EQ(press["events"], nlohmann::json::array({"0x1015B"}));
    EXPECT_TRUE(press["repeat"].get<bool>());
    // Asks for a new state at each call. Reading the state must not count as an update, or the
    // counts of 9 and 15 would no longer fit.
    auto setting = [&] { return value_of(state(), "variables", 76); };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, needed because hundredths such as
    // 29.93 have no exact binary form.
    EXPECT_DOUBLE_EQ(setting(), 29.93);
    ticks(8);
    EXPECT_DOUBLE_EQ(setting(), 29.93);
    ticks(1); // the 9th update after the press
    EXPECT_DOUBLE_EQ(setting(), 29.94);
    ticks(5);
    EXPECT_DOUBLE_EQ(setting(), 29.94);
    ticks(1); // the 15th
    EXPECT_DOUBLE_EQ(setting(), 29.95);
    EXPECT_TRUE(state()["held"].get<bool>());
    EXPECT_TRUE(post_ok("/release", "{}")["released"].get<bool>());
    // A hold that was still running would repeat at updates 21, 27, 33, 39 and 45, five steps
    // within these 30 ticks.
    ticks(30);
    EXPECT_DOUBLE_EQ(setting(), 29.95);
    // A release with nothing held is no error: it still answers 200 and says false.
    EXPECT_FALSE(post_ok("/release", "{}")["released"].get<bool>());
}

// The hold belongs to the area under the pointer and not to the exact pixel, so /hover takes part
// in it: moving within the area keeps it, moving off ends it without a /release.
TEST_F(ServeTest, LeavingTheAreaEndsTheHold)
{
    post_ok("/press", R"({"gauge":"Velkoaltimeter","x":63,"y":307})");
    post_ok("/hover", R"({"gauge":"Velkoaltimeter","x":64,"y":308})"); // still on the knob's up half
    EXPECT_TRUE(state()["held"].get<bool>());
    post_ok("/hover", R"({"gauge":"Velkoaltimeter","x":150,"y":150})");
    EXPECT_FALSE(state()["held"].get<bool>());
    // Twenty ticks reach past the repeats due at 9 and 15, so a hold that survived would have
    // moved the setting to 29.95.
    ticks(20);
    EXPECT_DOUBLE_EQ(value_of(state(), "variables", 76), 29.93);
}

TEST_F(ServeTest, PressOnAnAreaWithoutRepeatActsOnce)
{
    const nlohmann::json press = post_ok("/press", R"({"gauge":"Velkoswitches","x":75,"y":200})");
    EXPECT_EQ(press["events"], nlohmann::json::array({"0x102C1"}));
    // The event is raised at the press as for the knob; this member is how the answer tells the
    // page that no repeats will follow.
    EXPECT_FALSE(press["repeat"].get<bool>());
    ticks(20);
    EXPECT_EQ(value_of(state(), "readouts", 364), 1.0);
}

// The scenario acts on the same host as the page's own requests, so its effects are read back
// through /state, and a later script sees what an earlier one left.
TEST_F(ServeTest, ScenarioRunsScriptCommandsOnTheLiveHost)
{
    // The inner braces make a one-member object, and dump() escapes the line breaks, so the script
    // travels as a single JSON string.
    const nlohmann::json answer = post_ok("/script", nlohmann::json{{"script",
        "set 61 100 # a comment\n"
        "update 36\n"
        "click Velkoswitches 75 200\n"
        "hover Velkoairspeed 150 150\n"
        "light night\n"
        "events\n"
        "events\n"}}.dump());
    const std::string output = answer["output"];
    // The text must match exactly, member order and final line break included. Of these commands,
    // click, hover and events write a line each, while set, update and light write none. The
    // second "events" is empty because the first has already listed the click. The click's button
    // is filled in as "left", and the hover line has no "text" member, unlike the answer of
    // /hover.
    EXPECT_EQ(output, "{\"click\":\"Velkoswitches\",\"x\":75,\"y\":200,\"button\":\"left\",\"events\":[\"0x102C1\"]}\n"
                      "{\"hover\":\"Velkoairspeed\",\"x\":150,\"y\":150,\"help\":\"0xAB02\",\"cursor\":null}\n"
                      "{\"events\":[{\"id\":\"0x102C1\",\"param\":0,\"source\":\"mouse\"}]}\n"
                      "{\"events\":[]}\n");
    const nlohmann::json s = state();
    EXPECT_EQ(value_of(s, "variables", 61), 100.0);
    EXPECT_EQ(s["light"], "night");
    EXPECT_EQ(s["update"], 37); // the start's update and the scenario's 36
    ASSERT_EQ(s["events"].size(), 1u); // the page's log keeps what the scenario listed
    const nlohmann::json show = post_ok("/script", R"({"script":"show Velkoairspeed"})");
    // Only the start of the line is compared, so the details that "show" lists can grow without
    // touching this test.
    EXPECT_NE(show["output"].get<std::string>().find("{\"show\":\"Velkoairspeed\""), std::string::npos);
}

} // namespace
