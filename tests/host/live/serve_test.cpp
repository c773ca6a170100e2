// The live preview's requests, without a network: every route with good and
// bad values, the event log, the held-button repeat, the scenario box and the
// frames, on the aircraft's panel (panel/panel.cfg with the built modules and
// background, VELKO_BIN_DIR) and on the grid of modules without a panel file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "draw/box_draw.h"
#include "live/host_names.h"
#include "live/serve.h"
#include "panel/panel_render.h"

namespace {

// Declared ahead of its definition because STRICT, just below, calls it while the namespace's
// constants are being initialised.
std::string bin_dir();

// The shipped panel and its variants are read strictly, as their tests do,
// the built modules' folder a gauges folder (their panel files name them there).
const velko::PanelLoading STRICT{true, {bin_dir()}, false};

using velko::LiveAnswer;
using velko::LivePreview;
using velko::LiveRequest;
using velko::LiveSource;

// Points on the gauges, in gauge pixels.
constexpr int BATT_X = 75, BATT_Y = 200; // the BATT switch of Velkoswitches
// A press here raises event 0x1015B and adds 0.01 to variable 76; the hold tests count their
// repeats by that step.
constexpr int KNOB_UP_X = 63, KNOB_UP_Y = 307; // the up half of the altimeter knob
constexpr int AIRSPEED_X = 150, AIRSPEED_Y = 150;

// Points on panel/panel.cfg, in panel pixels, and where they land.
struct PanelPoint {
    // The point is given in panel pixels; gauge_x and gauge_y are the gauge pixel the preview must
    // work out from it, so they change with the gauge's box in the panel file as well as with the
    // point.
    int x, y;
    const char* gauge; // nullptr: between the gauges
    int gauge_x, gauge_y;
};
// The box is 540 x 247 at (40, 585) and the gauge 583 x 267 pixels. From the pixel's centre, x is
// (114.5 - 40) * 583 / 540 = 80.4, so 80, and y is (779.5 - 585) * 267 / 247 = 210.2, so 210.
constexpr PanelPoint BATT_ON_PANEL = {114, 779, "Velkoswitches", 80, 210};
constexpr PanelPoint KNOB_UP_ON_PANEL = {316, 301, "Velkoaltimeter", 63, 307};
// The box is 200 wide at 60 and the gauge 349 pixels wide: (160.5 - 60) * 349 / 200 = 175.4, so
// pixel 175.
constexpr PanelPoint AIRSPEED_ON_PANEL = {160, 225, "Velkoairspeed", 175, 175};
// The two zeros are not compared with anything: the test that walks these points skips to the next
// one when the gauge is nullptr.
constexpr PanelPoint BETWEEN_THE_GAUGES = {530, 50, nullptr, 0, 0};
// The bad-request rows rest on this size too: panel points run from 0 to 1279 across and from 0 to
// 849 down.
constexpr int PANEL_WIDTH = 1280, PANEL_HEIGHT = 850; // Velkopanel.bmp

// The fallback is a relative path, as are panel/panel.cfg and tests/aircraft, so the tests count
// on being started in the checkout's top folder.
std::string bin_dir()
{
    const char* dir = std::getenv("VELKO_BIN_DIR");
    return dir != nullptr ? dir : "build/native/bin";
}

std::vector<std::string> module_paths()
{
    return {bin_dir() + "/Velkogauges1.gau", bin_dir() + "/Velkogauges2.gau", bin_dir() + "/Velkoswitches.gau"};
}

// Each test runs in a process of its own, side by side with the others: the
// process id keeps their files apart.
std::string temp_path(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)).string();
}

// panel/panel.cfg with its modules and background named by their paths in
// the build (the tests do not run beside the modules); `extra` lines go to
// the end of its window.
std::string shipped_panel(const std::string& extra = "")
{
    std::ifstream in("panel/panel.cfg");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string name : {"Velkogauges1", "Velkogauges2", "Velkoswitches"}) {
        // Matching the equals sign and the exclamation mark confines the change to the module part
        // of a gauge line. The path put in ends in .gau before the mark, so the search, which goes
        // on one character further, does not match it again.
        for (size_t at = text.find("=" + name + "!"); at != std::string::npos; at = text.find("=" + name + "!", at + 1)) {
            text.replace(at + 1, name.size(), bin_dir() + "/" + name + ".gau");
        }
    }
    const std::string file = "file=Velkopanel.bmp";
    // Without this exact line in the text, find gives npos and replace throws std::out_of_range;
    // so an absent panel file or a renamed background stops the test here and not at some later
    // comparison.
    text.replace(text.find(file), file.size(), "file=" + bin_dir() + "/Velkopanel.bmp");
    // Two names, so that a test that wants the plain panel and one with extra lines does not
    // overwrite the first with the second. Calls with different extra lines share one path, so
    // each file has to be read before the next such call.
    const std::string path = temp_path(extra.empty() ? "velko_serve_panel.cfg" : "velko_serve_panel_extra.cfg");
    // The unnamed stream is closed at the end of the statement, which writes the text out before
    // the path is handed to a reader.
    std::ofstream(path) << text << extra;
    return path;
}

// Gives each test a preview of its own on the shipped panel and speaks to it through handle, as a
// server would. Nothing moves by itself: updates come from ticks() or from a scenario, so a test
// can count them exactly.
class ServeTest : public ::testing::Test {
protected:
    // The panel file is written while this member is initialised, before the preview reads it; a
    // panel that fails the strict reading throws here, before the test's body runs.
    LivePreview preview{LiveSource{shipped_panel(), {}, STRICT}};

    // The members go in the order method, path, query, content type, Host header, body. The Host
    // may stay empty because it is checked once allow_hosts has been called, which these helpers'
    // callers do not do.
    LiveAnswer get(const std::string& path, std::multimap<std::string, std::string> query = {})
    {
        return preview.handle(LiveRequest{"GET", path, std::move(query), "", "", ""});
    }
    // The type has a default because a POST with another one is refused before its body counts, as
    // the text/plain row of the bad requests shows.
    LiveAnswer post(const std::string& path, const std::string& body, const std::string& type = "application/json")
    {
        return preview.handle(LiveRequest{"POST", path, {}, type, "", body});
    }
    nlohmann::json post_ok(const std::string& path, const std::string& body)
    {
        // A wrong status is recorded but does not end the test: a refusal's body is JSON as well,
        // so it is parsed and returned, and the caller's own checks then fail beside this message.
        const LiveAnswer answer = post(path, body);
        EXPECT_EQ(answer.status, 200) << path << " " << body << " -> " << answer.body;
        return nlohmann::json::parse(answer.body);
    }
    // `since` is the number of the last event already seen, the `last` of an earlier state; 0 asks
    // for the whole event log.
    nlohmann::json state(uint64_t since = 0)
    {
        const LiveAnswer answer = get("/state", {{"since", std::to_string(since)}});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return nlohmann::json::parse(answer.body);
    }
    // The host value of a variable in the state's list.
    static double value_of(const nlohmann::json& state, const char* list, int token)
    {
        // Compares by token and returns the `host` member, which is in host units; the `value`
        // beside it is in the dial's unit. The list is `variables` for those set by token,
        // `readouts` for such as 364, which has no control there.
        for (const auto& v : state[list]) {
            if (v["token"] == token) {
                return v["host"].get<double>();
            }
        }
        // The failure is recorded here; the -1 merely lets the caller go on to its own comparison.
        ADD_FAILURE() << "no token " << token << " in " << list;
        return -1;
    }
    int frame_of(const std::string& gauge)
    {
        // Asks for a fresh state at each call, so a change of light shows in the number without a
        // tick between. Tests compare two such numbers for equal or greater and rely on no
        // particular value.
        const nlohmann::json now = state();
        for (const auto& g : now["gauges"]) {
            if (g["name"] == gauge) {
                return g["frame"].get<int>();
            }
        }
        ADD_FAILURE() << "no gauge " << gauge;
        return -1;
    }
    // Without a flight log a tick is one update of the host, which is the unit the held-button
    // tests count in.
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
    // One request and the refusal it must get. With a null query_key the query stays empty; the
    // content type is sent as given, which lets a row test the type itself.
    const char* method;
    const char* path;
    const char* query_key; // nullptr: no query
    const char* query_value;
    const char* content_type;
    const char* body;
    int status;
    // Searched for inside the answer's `error` member, so a row may name just the part that tells
    // its refusal from the others.
    const char* message; // a part of the error text
};

// Limits are tried one step outside: 1280 on a panel 1280 wide, 583 on a gauge whose last pixel is
// 582. Oil pressure has 140 host units to the psi, so its end is 28000 by token and 200 by name,
// and the rows send 28001 and 201. The scenario limit counts the whole script: 60000 + 40001 is
// 100001, one more than allowed, and the line that passes the limit is named.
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
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":418,"value":28001})", 400, "out of range for Oil pressure (0 to 28000 host units)"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"name":"oil_pressure","value":201})", 400, "oil_pressure 201 is beyond its range, 0 to 200 psi"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"name":"speed","value":1})", 400, "unknown variable 'speed'"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"name":"battery","value":1})", 400, "`battery` is off or on, not `1`"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"name":"airspeed","value":"fast"})", 400, "`airspeed` needs a number in mph"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"name":"airspeed","value":true})", 400, "'value' must be a number or a word"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"name":"airspeed","token":61,"value":1})", 400, "by 'name' or by 'token'"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"value":1})", 400, "by 'name' or by 'token'"},
    // /replay without a flight log
    {"POST", "/replay", nullptr, nullptr, "application/json", R"({"playing":true})", 400, "no flight log"},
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
    // Panel points (no "gauge"): on the panel
    {"POST", "/click", nullptr, nullptr, "application/json", R"({"x":1280,"y":0})", 400, "'x' is out of range (0 to 1279)"},
    {"POST", "/hover", nullptr, nullptr, "application/json", R"({"x":0,"y":-1})", 400, "'y' is out of range (0 to 849)"},
    {"POST", "/press", nullptr, nullptr, "application/json", R"({"x":114})", 400, "missing member 'y'"},
    {"POST", "/hover", nullptr, nullptr, "application/json", R"({"x":114.5,"y":779})", 400, "'x' must be a whole number"},
    {"POST", "/click", nullptr, nullptr, "application/json", R"({"x":114,"y":779,"file":"panel/panel.cfg"})", 400, "unknown member 'file'"},
    // A member given twice, even with the same value (the last would win)
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61,"value":50,"value":50})", 400, "member 'value' given twice"},
    {"POST", "/set", nullptr, nullptr, "application/json", R"({"token":61,"token":74,"value":50})", 400, "member 'token' given twice"},
    {"POST", "/fail", nullptr, nullptr, "application/json", R"({"key":6,"on":true,"on":false})", 400, "member 'on' given twice"},
    {"POST", "/light", nullptr, nullptr, "application/json", R"({"light":"day","light":"night"})", 400, "given twice"},
    {"POST", "/click", nullptr, nullptr, "application/json", R"({"x":114,"y":779,"x":114})", 400, "member 'x' given twice"},
    {"POST", "/script", nullptr, nullptr, "application/json", R"({"script":"set 61 1","script":"set 61 2"})", 400, "member 'script' given twice"},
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
    {"GET", "/frame.png", "place", "1", "", "", 400, "'place' needs 'gauge'"},
    {"GET", "/background.png", "v", "-2", "", "", 400, "'v' must be a whole number"},
    {"GET", "/background.png", "file", "Velkopanel.bmp", "", "", 400, "unknown query parameter 'file'"},
    {"GET", "/background.png", "light", "night", "", "", 400, "unknown query parameter 'light'"},
    {"GET", "/", "file", "/etc/passwd", "", "", 400, "unknown query parameter 'file'"},
    // Routes and methods
    {"GET", "/../etc/passwd", nullptr, nullptr, "", "", 404, "no such route"},
    {"GET", "/frame.PNG", nullptr, nullptr, "", "", 404, "no such route"},
    {"POST", "/load", nullptr, nullptr, "application/json", "{}", 404, "no such route"},
    {"GET", "/set", nullptr, nullptr, "", "", 405, "/set takes POST"},
    {"POST", "/state", nullptr, nullptr, "application/json", "{}", 405, "/state takes GET"},
    {"POST", "/background.png", nullptr, nullptr, "application/json", "{}", 405, "/background.png takes GET"},
    {"GET", "/panel.cfg", nullptr, nullptr, "", "", 404, "no such route"},
    {"GET", "/Velkopanel.bmp", nullptr, nullptr, "", "", 404, "no such route"},
    {"DELETE", "/app.js", nullptr, nullptr, "", "", 405, "/app.js takes GET"},
};

// The rows share one preview and run in order, so a refused request that still changed something
// would be seen by the checks after the loop.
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
        // With exceptions switched off, a body that is not JSON gives a discarded value, which
        // is_object then reports together with the body's text.
        const nlohmann::json error = nlohmann::json::parse(answer.body, nullptr, false);
        // Must stop the test on failure: the next line reads a string member, which would throw on
        // a value that is no object.
        ASSERT_TRUE(error.is_object()) << answer.body;
        EXPECT_NE(error["error"].get<std::string>().find(c.message), std::string::npos) << answer.body;
    }
    // None of them changed the host.
    const nlohmann::json after = state();
    // Two of the scenario rows begin with a good `set 61 1` and are refused for their second line
    // or a stray character. Zero here means a scenario is checked whole before its first command
    // takes effect.
    EXPECT_EQ(value_of(after, "variables", 61), 0.0);
    EXPECT_TRUE(after["events"].empty());
    EXPECT_EQ(after["light"], "day");
}

TEST_F(ServeTest, GarbageBodiesAreRefusedOnEveryRoute)
{
    // These routes take a JSON object by POST. Calling handle directly means an exception that
    // escaped it would fail the test as well.
    const char* routes[] = {"/set", "/fail", "/light", "/click", "/hover", "/press", "/release", "/script"};
    // The long runs of open brackets and braces try the parser at great depth: 60000 and 3000
    // levels, none of them closed, have to end in an ordinary refusal.
    const std::string bodies[] = {
        "\xff\xfe\x00garbage", std::string(60000, '['), "{\"a\":" + std::string(3000, '{'), "{}", "\"text\"", "{\"gauge\":null}",
    };
    for (const char* route : routes) {
        for (const std::string& body : bodies) {
            const LiveAnswer answer = post(route, body);
            // /release needs no members, so the empty object is its good request; on the other
            // routes something required is missing from it.
            if (std::string(route) == "/release" && body == "{}") {
                EXPECT_EQ(answer.status, 200);
                continue;
            }
            EXPECT_EQ(answer.status, 400) << route << " " << body.substr(0, 40) << " -> " << answer.body;
        }
    }
}

// Every request word a refusal quotes, given 1,000,000 bytes of it (60,000
// in a scenario's line): the
// error stays within 300 bytes and shows the word's length after its
// excerpt; a short word is quoted whole.
TEST_F(ServeTest, LongWordsInRequestsAreQuotedCut)
{
    struct Row {
        const char* what;
        const char* method;
        const char* path;
        const char* query_key; // nullptr: no query
        const char* query_value;
        const char* body;
        // Empty means that the row sends the allowed Host; the last row puts the word itself
        // there.
        const char* host = "";
        size_t longest = 1000000; // a scenario's line holds 64 KiB at most
    };
    // WORD stands for the word.
    const Row rows[] = {
        {"member", "POST", "/set", nullptr, nullptr, R"({"token":61,"value":1,"WORD":0})"},
        {"member given twice", "POST", "/set", nullptr, nullptr, R"({"token":61,"WORD":1,"WORD":2})"},
        {"variable", "POST", "/set", nullptr, nullptr, R"({"name":"WORD","value":1})"},
        {"a switch's word", "POST", "/set", nullptr, nullptr, R"({"name":"battery","value":"WORD"})"},
        {"gauge", "POST", "/click", nullptr, nullptr, R"({"gauge":"WORD","x":1,"y":1})"},
        {"gauge of a picture", "GET", "/frame.png", "gauge", "WORD", ""},
        {"query parameter", "GET", "/state", "WORD", "0", ""},
        {"scenario command", "POST", "/script", nullptr, nullptr, R"({"script":"WORD"})", "", 60000},
        {"scenario number", "POST", "/script", nullptr, nullptr, R"({"script":"set 61 WORD"})", "", 60000},
        {"scenario gauge", "POST", "/script", nullptr, nullptr, R"({"script":"show WORD"})", "", 60000},
        {"route", "GET", "WORD", nullptr, nullptr, ""},
        {"Host header", "GET", "/state", nullptr, nullptr, "", "WORD"},
    };
    // Needed for the Host row, which could not be refused without a list. From here on the other
    // rows must send an allowed name, or they would be refused for their Host before their own
    // word is looked at.
    preview.allow_hosts({"127.0.0.1:8018"});
    const auto answer = [&](const Row& row, const std::string& word) {
        const auto put = [&word](std::string text) {
            // Replaces each WORD, since a row may hold two, as the member given twice does. The
            // search goes on behind the text put in, so that text is not searched again.
            for (size_t at = text.find("WORD"); at != std::string::npos; at = text.find("WORD", at + word.size())) {
                text.replace(at, 4, word);
            }
            return text;
        };
        // Looks at the first character of the row's host: an empty text has the terminating zero
        // there, which selects the allowed name.
        const std::string host = *row.host ? put(row.host) : "127.0.0.1:8018";
        LiveRequest request{row.method, put(row.path), {}, "application/json", host, put(row.body)};
        if (row.query_key != nullptr) {
            request.query.emplace(put(row.query_key), put(row.query_value));
        }
        const LiveAnswer answer = preview.handle(request);
        // Not exactly 400: the row that puts the word in the path is answered 404.
        EXPECT_GE(answer.status, 400);
        const nlohmann::json error = nlohmann::json::parse(answer.body, nullptr, false);
        // Falls back to the whole body when there is no error text, so the length and content
        // checks still have something to judge and print.
        return error.is_object() && error["error"].is_string() ? error["error"].get<std::string>() : answer.body;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The word is 'w' repeated to the row's limit, one million bytes or 60000. A failing check
        // prints 400 bytes at most, so the log stays readable even if the answer quotes the word
        // whole.
        const std::string long_error = answer(row, std::string(row.longest, 'w'));
        EXPECT_LE(long_error.size(), 300u) << long_error.substr(0, 400);
        // The length is looked for with its closing words, for example `1000000 bytes)`, so a cut
        // excerpt without the count fails.
        EXPECT_NE(long_error.find(std::to_string(row.longest) + " bytes)"), std::string::npos)
            << long_error.substr(0, 400);
        const std::string short_error = answer(row, "zq");
        EXPECT_NE(short_error.find("zq"), std::string::npos) << short_error;
        // The dots mark a cut, so they must be absent behind a word that was quoted whole.
        EXPECT_EQ(short_error.find("zq..."), std::string::npos) << short_error;
    }
}

TEST_F(ServeTest, HostHeaderIsCheckedWhenAllowedHostsAreSet)
{
    preview.allow_hosts({"127.0.0.1:8018", "localhost:8018"});
    // The same request is sent twice with only its Host changed, so the two different answers can
    // come from nothing else.
    LiveRequest request{"GET", "/state", {}, "", "evil.example:8018", ""};
    const LiveAnswer refused = preview.handle(request);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("unexpected Host header 'evil.example:8018'"), std::string::npos);
    request.host = "localhost:8018";
    EXPECT_EQ(preview.handle(request).status, 200);
}

TEST(ServeHosts, EveryLoopbackAddressChecksItsNamesAndOthersTheNamesGiven)
{
    struct Case {
        std::string address;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.0.0.2", true},  {"127.255.255.254", true}, {"::1", true},
        {"localhost", true}, {"::ffff:127.0.0.9", true}, {"128.0.0.1", false}, {"0.0.0.0", false},
        {"::", false},       {"10.1.2.3", false},  {"my-machine.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velko::is_loopback_address(c.address), c.loopback) << c.address;
    }
    using Hosts = std::vector<std::string>;
    EXPECT_EQ(velko::allowed_host_headers("127.0.0.2", 8018, {}),
              (Hosts{"127.0.0.1:8018", "localhost:8018", "[::1]:8018", "127.0.0.2:8018"}));
    EXPECT_EQ(velko::allowed_host_headers("::1", 9000, {}), (Hosts{"127.0.0.1:9000", "localhost:9000", "[::1]:9000"}));
    // An address that is not loopback gets no loopback names: first the address itself, then the
    // names given, in their order and with the port added.
    EXPECT_EQ(velko::allowed_host_headers("0.0.0.0", 8018, {"panel.example", "192.168.1.20"}),
              (Hosts{"0.0.0.0:8018", "panel.example:8018", "192.168.1.20:8018"}));
    // Port 80 adds a second form without the port, as browsers leave HTTP's default port out of
    // the Host header. An IPv6 address is put in brackets, which keeps its colons apart from the
    // port's.
    EXPECT_EQ(velko::allowed_host_headers("fe80::1", 80, {}), (Hosts{"[fe80::1]:80", "[fe80::1]"}));
}

// ---------------------------------------------------------------------------
// Good requests
// ---------------------------------------------------------------------------

TEST_F(ServeTest, PageFilesAreServedFromTheProgram)
{
    const LiveAnswer page = get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    // Ties the page to the route asked for next: a page naming another script path would load
    // without its code.
    EXPECT_NE(page.body.find("<script src=\"/app.js\""), std::string::npos);
    EXPECT_EQ(get("/app.js").content_type, "text/javascript; charset=utf-8");
    EXPECT_EQ(get("/style.css").content_type, "text/css; charset=utf-8");
}

TEST_F(ServeTest, SetFailAndLightShowInTheState)
{
    // The four requests are sent before the state is read once, so the checks show that they stand
    // side by side and none undoes another.
    EXPECT_EQ(post_ok("/set", R"({"token":61,"value":120.5})")["value"], 120.5);
    post_ok("/set", R"({"token":76,"value":28})"); // the ends of a range are in it
    post_ok("/fail", R"({"key":20,"on":true})");
    post_ok("/light", R"({"light":"night"})");
    const nlohmann::json s = state();
    EXPECT_EQ(value_of(s, "variables", 61), 120.5);
    EXPECT_EQ(value_of(s, "variables", 76), 28.0);
    EXPECT_EQ(s["light"], "night");
    for (const auto& f : s["failures"]) {
        // The expected value is the comparison itself: on for key 20, off for the other keys. This
        // catches a request that switches on more than its own failure.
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
    // Read before the click, as a number to compare with; the frame has to be greater afterwards.
    const int before = frame_of("Velkoswitches");
    // The gauge is named in small letters and answered as Velkoswitches: names are matched
    // whatever their case and given back in the gauge's own spelling.
    const nlohmann::json click =
        post_ok("/click", R"({"gauge":"velkoswitches","x":)" + std::to_string(BATT_X) + ",\"y\":" + std::to_string(BATT_Y) + "}");
    EXPECT_EQ(click["gauge"], "Velkoswitches");
    EXPECT_EQ(click["events"], nlohmann::json::array({"0x102C1"}));
    ticks(1);
    const nlohmann::json s = state();
    EXPECT_EQ(value_of(s, "readouts", 364), 1.0);
    // Ends the test when the count is wrong, because the next lines read element 0.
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
    const int first = frame_of("Velkoairspeed");
    // Three updates with nothing set must leave the number alone; otherwise a page would fetch an
    // unchanged picture again at each update.
    ticks(3);
    EXPECT_EQ(frame_of("Velkoairspeed"), first);
    const LiveAnswer png = get("/frame.png", {{"gauge", "Velkoairspeed"}, {"v", "1"}});
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.content_type, "image/png");
    // The eight bytes every PNG file begins with.
    EXPECT_EQ(png.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    post_ok("/light", R"({"light":"night"})");
    // There is no tick between the request and this line: a change of light counts as a new
    // picture without waiting for an update.
    EXPECT_GT(frame_of("Velkoairspeed"), first);
    const LiveAnswer night = get("/frame.png", {{"gauge", "Velkoairspeed"}});
    EXPECT_NE(night.body, png.body);
    const LiveAnswer panel = get("/frame.png");
    EXPECT_EQ(panel.status, 200);
    EXPECT_EQ(panel.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A PNG's width and height, from its header.
std::pair<uint32_t, uint32_t> png_size(const std::string& png)
{
    // PNG numbers are big-endian: the bytes 00 00 02 1C make 2 * 256 + 28 = 540. Each char goes
    // through uint8_t first, for where char is signed a byte from 0x80 up would otherwise spread
    // its sign over the higher bytes.
    auto word = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 | uint32_t(uint8_t(png[at + 2])) << 8 |
               uint32_t(uint8_t(png[at + 3]));
    };
    // The signature takes 8 bytes, the first chunk's length and type 4 each, so the width starts
    // at byte 16 and the height at 20. Shorter data gives 0 x 0, which no box has, instead of a
    // read past its end.
    return png.size() >= 24 ? std::pair{word(16), word(20)} : std::pair{0u, 0u};
}

TEST_F(ServeTest, EachGaugesPictureComesAtTheSizeItsBoxShowsIt)
{
    ticks(2);
    const nlohmann::json s = state();
    const velko::WindowLayout& panel = preview.panel();
    // The index serves three times: the state's gauges, the panel's placed gauges and the `place`
    // of the request must count in the same order.
    for (size_t i = 0; i < panel.gauges.size(); ++i) {
        const nlohmann::json& g = s["gauges"][i];
        SCOPED_TRACE(g.dump());
        // The box's whole pixels: those of panel/panel.cfg's boxes.
        EXPECT_EQ(g["picture"], nlohmann::json::array({g["x"], g["y"], g["width"], g["height"]}));
        const LiveAnswer png = get("/frame.png", {{"gauge", g["name"]}, {"place", std::to_string(i)}});
        ASSERT_EQ(png.status, 200) << png.body;
        // Compared with the box's size on the panel, not with the gauge's own pixels, which the
        // request without `place` gives.
        EXPECT_EQ(png_size(png.body), (std::pair{g["width"].get<uint32_t>(), g["height"].get<uint32_t>()}));
        // render_panel's drawing of the gauge in its box, over nothing.
        const velko::Box box = velko::panel_box(panel.gauges[i], 1.0, panel.width, panel.height);
        // Byte equality holds because nothing ticks between the answer and this drawing: both show
        // the gauge after the same update.
        EXPECT_EQ(png.body, velko::png_bytes(velko::box_image(velko::render_box(*panel.gauges[i].gauge, box, velko::Light::day))));
        // Asked again, the same bytes; without its place, the gauge at its own size.
        EXPECT_EQ(get("/frame.png", {{"gauge", g["name"]}, {"place", std::to_string(i)}}).body, png.body);
        EXPECT_EQ(get("/frame.png", {{"gauge", g["name"]}}).body,
                  velko::png_bytes(velko::render_gauge(*panel.gauges[i].gauge, velko::Light::day)));
    }
    // A place that is not the gauge's box.
    const LiveAnswer wrong = get("/frame.png", {{"gauge", "Velkoairspeed"}, {"place", "0"}});
    // Box 0 exists but belongs to another gauge, so the refusal shows that the gauge and the place
    // are checked against each other; 99 below lies outside the list.
    EXPECT_EQ(wrong.status, 400);
    EXPECT_NE(wrong.body.find("no box 0 for 'Velkoairspeed'"), std::string::npos) << wrong.body;
    EXPECT_EQ(get("/frame.png", {{"gauge", "Velkoairspeed"}, {"place", "99"}}).status, 400);
}

// Two pages asking for a changed box picture at once get the same bytes;
// once kept, it is answered whole, without drawing.
TEST_F(ServeTest, PagesAskingAtOnceGetOneBoxPictureThenItIsAnsweredWhole)
{
    ticks(2);
    const uint64_t place = 1; // the airspeed indicator's box
    // Pins the index to the gauge by name, so a new order of gauges in the panel file stops the
    // test here.
    ASSERT_EQ(preview.panel().gauges[place].gauge->name, "Velkoairspeed");
    const LiveRequest request{"GET", "/frame.png", {{"gauge", "Velkoairspeed"}, {"place", std::to_string(place)}}, "", "", ""};
    post_ok("/set", R"({"name":"airspeed","value":140})");
    // Moves the needle first, so that no kept picture can answer and both requests below have
    // something to draw.
    ticks(3);
    // begin answers at once or hands back the drawing to be done. Both requests begin before
    // either draws, so neither can profit from the other's picture.
    velko::LiveStep first = preview.begin(request), second = preview.begin(request);
    ASSERT_TRUE(first.draw && second.draw);
    // The second is drawn before the first on purpose: the bytes must not depend on which of the
    // two comes first.
    const std::string drawn = second.draw();
    EXPECT_EQ(first.draw(), drawn);
    // Drawing alone stores nothing that this test relies on; the bytes are handed to keep, and the
    // request begun after that comes back without a drawing.
    second.keep(drawn);
    const velko::LiveStep third = preview.begin(request);
    EXPECT_FALSE(third.draw);
    EXPECT_EQ(third.answer.body, drawn);
}

TEST_F(ServeTest, HoverGivesTheTooltipTextAndCursor)
{
    // `help` is the id the gauge's record carries and `text` the tooltip found for it; an area
    // that sets no cursor gives null there.
    const nlohmann::json airspeed = post_ok("/hover", R"({"gauge":"Velkoairspeed","x":150,"y":150})");
    EXPECT_EQ(airspeed["help"], "0xAB02");
    EXPECT_EQ(airspeed["text"], "Airspeed indicator");
    EXPECT_TRUE(airspeed["cursor"].is_null());
    const nlohmann::json batt = post_ok("/hover", R"({"gauge":"Velkoswitches","x":75,"y":200})");
    EXPECT_EQ(batt["text"], "Battery master switch");
    EXPECT_EQ(batt["cursor"], 5);
    // Pixel (0, 0) of this gauge lies in no area with a tooltip, so the answer is still 200, with
    // a null text.
    const nlohmann::json corner = post_ok("/hover", R"({"gauge":"Velkoswitches","x":0,"y":0})");
    EXPECT_TRUE(corner["text"].is_null());
}

// ---------------------------------------------------------------------------
// The panel file
// ---------------------------------------------------------------------------

std::string point_body(const PanelPoint& p) { return "{\"x\":" + std::to_string(p.x) + ",\"y\":" + std::to_string(p.y) + "}"; }

TEST_F(ServeTest, StateShowsThePanelFileLaidOutAsRenderPanelLaysItOut)
{
    // The layout is checked twice: against the preview's own panel() and then against fixed
    // numbers, since a mistake in the layout itself would appear alike in the state and in
    // panel().
    const nlohmann::json s = state();
    EXPECT_EQ(s["panel"]["title"], "Main Panel");
    EXPECT_EQ(s["panel"]["width"], PANEL_WIDTH);
    EXPECT_EQ(s["panel"]["height"], PANEL_HEIGHT);
    EXPECT_TRUE(s["panel"]["background"].is_number_integer());
    // Every gauge of the file, in its draw order, in its box.
    const velko::WindowLayout& panel = preview.panel();
    ASSERT_EQ(s["gauges"].size(), panel.gauges.size());
    for (size_t i = 0; i < panel.gauges.size(); ++i) {
        const nlohmann::json& g = s["gauges"][i];
        const velko::PlacedGauge& placed = panel.gauges[i];
        EXPECT_EQ(g["name"], placed.gauge->name);
        EXPECT_EQ(g["x"].get<double>(), placed.x) << g;
        EXPECT_EQ(g["y"].get<double>(), placed.y) << g;
        EXPECT_EQ(g["width"].get<double>(), placed.width) << g;
        EXPECT_EQ(g["height"].get<double>(), placed.height) << g;
        // `pixels` is the gauge's own size, whereas width and height are those of its box; a page
        // needs both to turn one into the other.
        EXPECT_EQ(g["pixels"], nlohmann::json::array({placed.gauge->width, placed.gauge->height})) << g;
    }
    // As panel/panel.cfg writes them.
    struct Box {
        const char* gauge;
        double x, y, width, height;
    } boxes[] = {
        {"Velkowiskey", 222, 4, 96, 101},
        {"Velkoairspeed", 60, 125, 200, 200},
        {"Velkofuel", 1010, 115, 200, 263},
        {"Velkoswitches", 40, 585, 540, 247},
        {"Velkolowfuel", 610, 600, 90, 117},
    };
    for (const Box& box : boxes) {
        bool found = false;
        for (const auto& g : s["gauges"]) {
            // The gauge is looked up by name, so these numbers hold whatever its place in the draw
            // order; `found` keeps a gauge that is absent from passing unchecked.
            if (g["name"] == box.gauge) {
                found = true;
                EXPECT_EQ(g["x"], box.x) << g;
                EXPECT_EQ(g["y"], box.y) << g;
                EXPECT_EQ(g["width"], box.width) << g;
                EXPECT_EQ(g["height"], box.height) << g;
            }
        }
        EXPECT_TRUE(found) << box.gauge;
    }
}

TEST_F(ServeTest, WholePanelAndBackgroundAreDrawnAsRenderPanelDrawsThem)
{
    ticks(2);
    // Drawn directly from the preview's panel after the ticks; as no update follows before the
    // request, the two must agree byte for byte.
    const velko::Image day = velko::render_panel(preview.panel(), velko::Light::day);
    EXPECT_EQ(get("/frame.png").body, velko::png_bytes(day));
    const LiveAnswer background = get("/background.png", {{"v", "1"}});
    EXPECT_EQ(background.status, 200);
    EXPECT_EQ(background.content_type, "image/png");
    const velko::Image day_background = velko::panel_background(preview.panel(), velko::Light::day);
    ASSERT_EQ(day_background.width, PANEL_WIDTH);
    ASSERT_EQ(day_background.height, PANEL_HEIGHT);
    EXPECT_EQ(background.body, velko::png_bytes(day_background));
    // The background is the panel's own picture where no gauge is drawn.
    const size_t corner = (size_t(BETWEEN_THE_GAUGES.y) * PANEL_WIDTH + size_t(BETWEEN_THE_GAUGES.x)) * 4;
    // Four bytes to a pixel, row after row: the point (530, 50) starts at (50 * 1280 + 530) * 4 =
    // 258120. The four are its red, green, blue and alpha.
    for (size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(day.rgba[corner + c], day_background.rgba[corner + c]) << c;
    }

    // Night: a new background version, dimmed as render panel dims it.
    const int before = state()["panel"]["background"].get<int>();
    // Reading the state must not itself count as a change, or each poll by a page would make it
    // fetch the background again.
    EXPECT_EQ(state()["panel"]["background"], before); // asking again changes nothing
    post_ok("/light", R"({"light":"night"})");
    EXPECT_GT(state()["panel"]["background"].get<int>(), before);
    const velko::Image night_background = velko::panel_background(preview.panel(), velko::Light::night);
    EXPECT_EQ(get("/background.png").body, velko::png_bytes(night_background));
    // Dimming multiplies the channel and rounds to the nearest whole number; this checks it on the
    // red of the point between the gauges.
    EXPECT_EQ(night_background.rgba[corner], uint8_t(std::lround(day_background.rgba[corner] * velko::NIGHT_DIMMING)));
    const std::string night = get("/frame.png").body;
    EXPECT_EQ(night, velko::png_bytes(velko::render_panel(preview.panel(), velko::Light::night)));
    EXPECT_EQ(get("/frame.png").body, night) << "nothing changed: the picture kept";

    // A needle that moves: the whole panel drawn anew, not the picture kept.
    post_ok("/set", R"({"name":"airspeed","value":120})");
    // The needle turns by a limited amount an update, so it gets 40 of them; the picture has to
    // differ from the one kept before the set.
    ticks(40);
    const std::string moved = get("/frame.png").body;
    EXPECT_NE(moved, night);
    EXPECT_EQ(moved, velko::png_bytes(velko::render_panel(preview.panel(), velko::Light::night)));
}

TEST_F(ServeTest, PanelPointsReachTheGaugeUnderThemInItsPixels)
{
    // Three points hit gauges whose boxes differ in scale and one hits none, so both the search
    // and the scaling are covered.
    for (const PanelPoint& p : {BATT_ON_PANEL, KNOB_UP_ON_PANEL, AIRSPEED_ON_PANEL, BETWEEN_THE_GAUGES}) {
        const nlohmann::json hover = post_ok("/hover", point_body(p));
        SCOPED_TRACE(hover.dump());
        // The answer repeats the point as it was sent, also when no gauge lies under it.
        EXPECT_EQ(hover["panel"], (nlohmann::json{{"x", p.x}, {"y", p.y}}));
        // Between gauges the request succeeds and says so with nulls; the comparisons below would
        // have no gauge to refer to.
        if (p.gauge == nullptr) {
            EXPECT_TRUE(hover["gauge"].is_null());
            EXPECT_TRUE(hover["x"].is_null());
            EXPECT_TRUE(hover["text"].is_null());
            EXPECT_TRUE(hover["cursor"].is_null());
            continue;
        }
        EXPECT_EQ(hover["gauge"], p.gauge);
        EXPECT_EQ(hover["x"], p.gauge_x);
        EXPECT_EQ(hover["y"], p.gauge_y);
    }
    EXPECT_EQ(post_ok("/hover", point_body(AIRSPEED_ON_PANEL))["text"], "Airspeed indicator");
    const nlohmann::json batt_hover = post_ok("/hover", point_body(BATT_ON_PANEL));
    EXPECT_EQ(batt_hover["text"], "Battery master switch");
    EXPECT_EQ(batt_hover["cursor"], 5);

    // A click as the script's `click panel` makes it.
    const int before = frame_of("Velkoswitches");
    // Sent in panel pixels, yet the answer names the gauge and raises the same event as a click in
    // gauge pixels on the BATT switch.
    const nlohmann::json click = post_ok("/click", point_body(BATT_ON_PANEL));
    EXPECT_EQ(click["gauge"], "Velkoswitches");
    EXPECT_EQ(click["events"], nlohmann::json::array({"0x102C1"}));
    ticks(1);
    EXPECT_EQ(value_of(state(), "readouts", 364), 1.0);
    EXPECT_GT(frame_of("Velkoswitches"), before);
    const nlohmann::json nothing = post_ok("/click", point_body(BETWEEN_THE_GAUGES));
    EXPECT_TRUE(nothing["gauge"].is_null());
    EXPECT_TRUE(nothing["events"].empty());
    // One click on the knob's up half brings variable 76 to 29.93, read right away without a tick.
    const nlohmann::json knob = post_ok("/click", point_body(KNOB_UP_ON_PANEL));
    EXPECT_EQ(knob["events"], nlohmann::json::array({"0x1015B"}));
    EXPECT_DOUBLE_EQ(value_of(state(), "variables", 76), 29.93);
}

TEST(ServePanel, TheTopmostGaugeTakesThePoint)
{
    // The warning light drawn last, over the BATT switch.
    LivePreview preview{LiveSource{shipped_panel("gauge11=" + bin_dir() + "/Velkoswitches.gau!Velkolowfuel, 100, 760\n"), {}, STRICT}};
    const nlohmann::json hover = nlohmann::json::parse(
        preview.handle(LiveRequest{"POST", "/hover", {}, "application/json", "", point_body(BATT_ON_PANEL)}).body);
    EXPECT_EQ(hover["gauge"], "Velkolowfuel");
    // Scaled back from its box (its size from the panel's millimetres) into its pixels.
    const velko::PlacedGauge& light = preview.panel().gauges.back();
    ASSERT_EQ(light.gauge->name, "Velkolowfuel");
    // The half aims at the centre of the panel pixel: 114.5 - 100 = 14.5 across and 779.5 - 760 =
    // 19.5 down in the box. Scaling by gauge size over box size and rounding down gives the gauge
    // pixel.
    EXPECT_EQ(hover["x"], int(std::floor((BATT_ON_PANEL.x + 0.5 - 100) * light.gauge->width / light.width)));
    EXPECT_EQ(hover["y"], int(std::floor((BATT_ON_PANEL.y + 0.5 - 760) * light.gauge->height / light.height)));
    const nlohmann::json click = nlohmann::json::parse(
        preview.handle(LiveRequest{"POST", "/click", {}, "application/json", "", point_body(BATT_ON_PANEL)}).body);
    EXPECT_EQ(click["gauge"], "Velkolowfuel");
    // The light takes the click although it has nothing to raise: it does not fall through to the
    // BATT switch beneath, so the battery stays off.
    EXPECT_TRUE(click["events"].empty());
    EXPECT_EQ(preview.host().variable(364), 0.0);
}

TEST_F(ServeTest, HeldKnobOnThePanelRepeatsUntilThePointLeavesIt)
{
    const nlohmann::json press = post_ok("/press", point_body(KNOB_UP_ON_PANEL));
    EXPECT_EQ(press["gauge"], "Velkoaltimeter");
    EXPECT_TRUE(press["repeat"].get<bool>());
    // The press has already made it 29.93; the ninth update brings the first repeat.
    ticks(9);
    EXPECT_DOUBLE_EQ(value_of(state(), "variables", 76), 29.94);
    // One panel pixel to the right is still the knob's up half, so moving within the area must not
    // end the hold.
    post_ok("/hover", point_body(PanelPoint{KNOB_UP_ON_PANEL.x + 1, KNOB_UP_ON_PANEL.y, nullptr, 0, 0}));
    EXPECT_TRUE(state()["held"].get<bool>());
    post_ok("/hover", point_body(BETWEEN_THE_GAUGES)); // off every gauge
    EXPECT_FALSE(state()["held"].get<bool>());
    // Further repeats would be due within these 20 updates if the hold had survived.
    ticks(20);
    EXPECT_DOUBLE_EQ(value_of(state(), "variables", 76), 29.94);
    // A press between the gauges holds nothing.
    EXPECT_FALSE(post_ok("/press", point_body(BETWEEN_THE_GAUGES))["repeat"].get<bool>());
}

// The failures the page offers are the keys of the loaded gauges' failure
// lists, whatever modules are shown.
struct FailureCase {
    const char* module;
    std::vector<int> keys; // in /state, in key order
    int refused; // a key of another module's gauges, refused by /fail
};

TEST(ServeFailures, TheFailuresOfferedAreTheLoadedGaugesKeys)
{
    // Key 20 is in two of the modules' lists, so it is refused only where the loaded module lacks
    // it. Velkoswitches has no failures at all and must give an empty list rather than an error.
    const FailureCase cases[] = {
        {"Velkogauges1", {6, 7, 20}, 12},
        {"Velkogauges2", {8, 10, 12, 20}, 6},
        {"Velkoswitches", {}, 20},
    };
    for (const FailureCase& c : cases) {
        // A new preview for each module, with that module alone, so a key cannot be offered
        // because of a gauge loaded for an earlier case.
        LivePreview preview{LiveSource{"", {bin_dir() + "/" + c.module + ".gau"}, {}}};
        const nlohmann::json s = nlohmann::json::parse(preview.handle(LiveRequest{"GET", "/state", {}, "", "", ""}).body);
        std::vector<int> keys;
        for (const auto& f : s["failures"]) {
            keys.push_back(f["key"].get<int>());
            EXPECT_FALSE(f["name"].get<std::string>().empty()) << c.module << " " << f;
        }
        // Compares the whole list, so a missing key, an additional one and a wrong order all fail.
        EXPECT_EQ(keys, c.keys) << c.module;
        const std::string body = "{\"key\":" + std::to_string(c.refused) + ",\"on\":true}";
        const LiveAnswer refused = preview.handle(LiveRequest{"POST", "/fail", {}, "application/json", "", body});
        EXPECT_EQ(refused.status, 400) << c.module;
        EXPECT_NE(refused.body.find("is in no gauge's failure list"), std::string::npos) << refused.body;
        // Guards front(), which must not be called on the empty list of the third case.
        if (!c.keys.empty()) {
            const std::string on = "{\"key\":" + std::to_string(c.keys.front()) + ",\"on\":true}";
            EXPECT_EQ(preview.handle(LiveRequest{"POST", "/fail", {}, "application/json", "", on}).status, 200);
        }
    }
}

TEST(ServePanel, BadPanelFilesStopTheStart)
{
    // The constructor itself must throw: a preview that exists has a panel that was read.
    EXPECT_THROW(LivePreview(LiveSource{temp_path("velko_no_such_panel.cfg"), {}, STRICT}), velko::Error);
    // A gauge its module lacks: read strictly, the file is refused at its
    // line; else it is a placeholder, named in a warning.
    const std::string lacking = shipped_panel("gauge11=" + bin_dir() + "/Velkoswitches.gau!Velkonothing, 0, 0\n");
    EXPECT_THROW(LivePreview(LiveSource{lacking, {}, STRICT}), velko::Error);
    // The same file as in the line above; the first member of PanelLoading, false instead of true,
    // turns the refusal into a warning.
    const LivePreview lenient(LiveSource{lacking, {}, velko::PanelLoading{false, {bin_dir()}, false}});
    ASSERT_EQ(lenient.warnings().size(), 1u);
    EXPECT_NE(lenient.warnings()[0].text().find("has no gauge 'Velkonothing'"), std::string::npos);
    EXPECT_EQ(lenient.panel().placeholders(), 1u);
    // Run from the checkout, serve finds the aircraft's panel.
    EXPECT_EQ(velko::default_live_panel(), "panel/panel.cfg");
}

TEST(ServeGrid, WithoutAPanelFileTheModulesGaugesAreLaidOutInAGrid)
{
    LivePreview preview{LiveSource{"", module_paths(), {}}};
    const velko::WindowLayout& panel = preview.panel();
    EXPECT_FALSE(panel.background.has_value());
    // Collects the farthest right and bottom edges over the gauges; the panel must end 16 pixels
    // beyond both.
    double right = 0, bottom = 0;
    for (const velko::PlacedGauge& placed : panel.gauges) {
        EXPECT_EQ(placed.width, placed.gauge->width) << placed.gauge->name; // one gauge pixel a panel pixel
        EXPECT_EQ(placed.height, placed.gauge->height) << placed.gauge->name;
        right = std::max(right, placed.x + placed.width);
        bottom = std::max(bottom, placed.y + placed.height);
    }
    EXPECT_EQ(panel.gauges.size(), preview.host().gauges().size());
    EXPECT_EQ(panel.width, int(right) + 16);
    EXPECT_EQ(panel.height, int(bottom) + 16);
    const nlohmann::json s = nlohmann::json::parse(preview.handle(LiveRequest{"GET", "/state", {}, "", "", ""}).body);
    EXPECT_TRUE(s["panel"]["background"].is_null());
    const LiveAnswer background = preview.handle(LiveRequest{"GET", "/background.png", {}, "", "", ""});
    // Answered 404 rather than 400: the request is well formed, but this panel has no such
    // picture, which the null in the state announces.
    EXPECT_EQ(background.status, 404);
    EXPECT_NE(background.body.find("no background picture"), std::string::npos);
    // A panel point on the grid reaches the gauge there.
    const velko::PlacedGauge* switches = nullptr;
    for (const velko::PlacedGauge& placed : panel.gauges) {
        switches = placed.gauge->name == "Velkoswitches" ? &placed : switches;
    }
    ASSERT_NE(switches, nullptr);
    // Because the grid shows gauges at their own size, the switch's offset inside the gauge can be
    // added to the gauge's corner without scaling.
    const std::string body = "{\"x\":" + std::to_string(int(switches->x) + BATT_X) +
                             ",\"y\":" + std::to_string(int(switches->y) + BATT_Y) + "}";
    const nlohmann::json click =
        nlohmann::json::parse(preview.handle(LiveRequest{"POST", "/click", {}, "application/json", "", body}).body);
    EXPECT_EQ(click["gauge"], "Velkoswitches");
    EXPECT_EQ(click["x"], BATT_X);
    EXPECT_EQ(click["events"], nlohmann::json::array({"0x102C1"}));
    // The whole grid is opaque, on the panel colour between the gauges.
    const velko::Image image = preview.panel_image();
    EXPECT_EQ(image.width, panel.width);
    // The first pixel's red, taken from the panel colour, and its alpha: 255 means nothing shows
    // through.
    EXPECT_EQ(image.rgba[0], 38);
    EXPECT_EQ(image.rgba[3], 255);
}

TEST_F(ServeTest, HeldKnobRepeatsAfterNineUpdatesThenEverySix)
{
    const std::string knob = R"({"gauge":"Velkoaltimeter","x":63,"y":307})";
    const nlohmann::json press = post_ok("/press", knob);
    EXPECT_EQ(press["events"], nlohmann::json::array({"0x1015B"}));
    EXPECT_TRUE(press["repeat"].get<bool>());
    // Reads a fresh state at each call, so the same expression can be checked again after more
    // ticks.
    auto setting = [&] { return value_of(state(), "variables", 76); };
    EXPECT_DOUBLE_EQ(setting(), 29.93);
    // Eight updates are one short of the first repeat: the value must not have moved since the
    // press.
    ticks(8);
    EXPECT_DOUBLE_EQ(setting(), 29.93);
    ticks(1); // the 9th update after the press
    EXPECT_DOUBLE_EQ(setting(), 29.94);
    // Five more make 14 in all, again one short: the second repeat is due at 9 + 6 = 15.
    ticks(5);
    EXPECT_DOUBLE_EQ(setting(), 29.94);
    ticks(1); // the 15th
    EXPECT_DOUBLE_EQ(setting(), 29.95);
    EXPECT_TRUE(state()["held"].get<bool>());
    EXPECT_TRUE(post_ok("/release", "{}")["released"].get<bool>());
    // Long enough for five more repeats, at 21, 27, 33, 39 and 45 updates after the press, if the
    // release had not ended the hold.
    ticks(30);
    EXPECT_DOUBLE_EQ(setting(), 29.95);
    // A release with nothing held is still answered 200 and says false, so a page may send one too
    // many.
    EXPECT_FALSE(post_ok("/release", "{}")["released"].get<bool>());
}

TEST_F(ServeTest, LeavingTheAreaEndsTheHold)
{
    post_ok("/press", R"({"gauge":"Velkoaltimeter","x":63,"y":307})");
    post_ok("/hover", R"({"gauge":"Velkoaltimeter","x":64,"y":308})"); // still on the knob's up half
    EXPECT_TRUE(state()["held"].get<bool>());
    // This point is on the same gauge but off the knob, so it is the area and not the gauge that
    // the hold is tied to.
    post_ok("/hover", R"({"gauge":"Velkoaltimeter","x":150,"y":150})");
    EXPECT_FALSE(state()["held"].get<bool>());
    // Had the hold lasted, repeats at the 9th and 15th updates would have made it 29.95.
    ticks(20);
    EXPECT_DOUBLE_EQ(value_of(state(), "variables", 76), 29.93);
}

TEST_F(ServeTest, PressOnAnAreaWithoutRepeatActsOnce)
{
    const nlohmann::json press = post_ok("/press", R"({"gauge":"Velkoswitches","x":75,"y":200})");
    EXPECT_EQ(press["events"], nlohmann::json::array({"0x102C1"}));
    // The answer tells the page whether the area repeats while held; this switch does not, so its
    // press is complete at once.
    EXPECT_FALSE(press["repeat"].get<bool>());
    ticks(20);
    EXPECT_EQ(value_of(state(), "readouts", 364), 1.0);
}

// Controls in the dials' units: by name in the dial's unit, by token in
// host units; the state gives both.
TEST_F(ServeTest, VariablesBySetNameInTheirDialsUnits)
{
    // `body` is what is sent, `name` the one the answer must use, `value` the dial's reading and
    // `host` the same in host units.
    struct Case {
        const char* body;
        const char* name;
        nlohmann::json value; // as the state shows it
        double host;
    };
    // The factors can be read off the rows: oil pressure 60 * 140 = 8400, manifold pressure 24.5 *
    // 75 = 1837.5, oil temperature 180 * 55 = 9900, the left tank 50 * 0.8 = 40, while bank
    // changes its sign. `map` is another name for manifold_pressure and is answered with the full
    // one. By token the number is in host units: 7000 / 140 = 50.
    const Case cases[] = {
        {R"({"name":"oil_pressure","value":60})", "oil_pressure", 60, 8400},
        {R"({"name":"manifold_pressure","value":24.5})", "manifold_pressure", 24.5, 1837.5},
        {R"({"name":"oil_temperature","value":180})", "oil_temperature", 180, 9900},
        {R"({"name":"bank","value":15})", "bank", 15, -15},
        {R"({"name":"left_tank","value":50})", "left_tank", 50, 40},
        {R"({"name":"map","value":20})", "manifold_pressure", 20, 1500},
        {R"({"token":418,"value":7000})", "oil_pressure", 50, 7000},
        {R"({"name":"battery","value":"on"})", "battery", "on", 1},
        {R"({"name":"fuel_selector","value":"right"})", "fuel_selector", "right", 3},
        {R"({"name":"flaps","value":"half"})", "flaps", "half", 8192},
    };
    // The cases run on one preview without a tick between them, so the state has to show a value
    // as soon as it is set.
    for (const Case& c : cases) {
        const nlohmann::json answer = post_ok("/set", c.body);
        EXPECT_EQ(answer["name"], c.name) << c.body;
        EXPECT_EQ(answer["value"], c.value) << c.body;
        EXPECT_EQ(answer["host"], c.host) << c.body;
        const nlohmann::json s = state();
        bool shown = false;
        // A name may stand in either list, so both are searched; `shown` fails a case whose name
        // is in neither.
        for (const char* list : {"variables", "readouts"}) {
            for (const auto& v : s[list]) {
                if (v["name"] == c.name) {
                    EXPECT_EQ(v["value"], c.value) << c.body;
                    EXPECT_EQ(v["host"], c.host) << c.body;
                    shown = true;
                }
            }
        }
        EXPECT_TRUE(shown) << c.name;
    }
    const nlohmann::json s = state();
    // Row 9 is oil pressure. Its limit is given in the dial's unit, 200, not as the 28000 host
    // units that a token's value is checked against.
    EXPECT_EQ(s["variables"][9]["unit"], "psi");
    EXPECT_EQ(s["variables"][9]["max"], 200);
    EXPECT_EQ(s["replay"], nullptr); // no flight log
}

TEST_F(ServeTest, ScenarioRunsScriptCommandsOnTheLiveHost)
{
    // dump() turns the line breaks into JSON escapes, so the body stays one valid string; the
    // comment in the first line must be skipped by the scenario.
    const nlohmann::json answer = post_ok("/script", nlohmann::json{{"script",
        "set 61 100 # a comment\n"
        "update 36\n"
        "click Velkoswitches 75 200\n"
        "hover Velkoairspeed 150 150\n"
        "light night\n"
        "events\n"
        "events\n"}}.dump());
    const std::string output = answer["output"];
    // One line of JSON for each command that has something to tell; set, update and light print
    // nothing. The first `events` lists and empties the scenario's events, so the second finds
    // none.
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
    EXPECT_NE(show["output"].get<std::string>().find("{\"show\":\"Velkoairspeed\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// A real aircraft's panel file: every window, placeholders
// ---------------------------------------------------------------------------

// tests/aircraft with the panel's background beside its configuration; the
// modules are found beside the build's modules (--gauges).
std::string aircraft_panel()
{
    const std::filesystem::path root = temp_path("velko_serve_aircraft");
    // Clears what an earlier process with the same id may have left; without an overwrite option
    // the copy below reports an error for a file that already exists.
    std::filesystem::remove_all(root);
    std::filesystem::copy("tests/aircraft", root, std::filesystem::copy_options::recursive);
    const std::filesystem::path panel = root / "SIM" / "Aircraft" / "Velko Trainer" / "panel";
    // Put into the panel's own folder, where the configuration names it, whereas the modules stay
    // in the build and are found through the gauges folder.
    std::filesystem::copy_file(bin_dir() + "/Velkopanel.bmp", panel / "Velkopanel.bmp");
    return (panel / "panel.cfg").string();
}

// Like the fixture above, but on a copied aircraft folder and read leniently: gauges of absent
// modules become placeholders, where the strict reading would refuse the file.
class ServeAircraft : public ::testing::Test {
protected:
    LivePreview preview{LiveSource{aircraft_panel(), {}, velko::PanelLoading{false, {bin_dir()}, false}}};
    LiveAnswer get(const std::string& path, std::multimap<std::string, std::string> query = {})
    {
        return preview.handle(LiveRequest{"GET", path, std::move(query), "", "", ""});
    }
    LiveAnswer post(const std::string& path, const std::string& body)
    {
        return preview.handle(LiveRequest{"POST", path, {}, "application/json", "", body});
    }
};

TEST_F(ServeAircraft, TheStateHasEveryOtherWindowWithItsPlaceOverTheMainOne)
{
    const LiveAnswer answer = get("/state");
    ASSERT_EQ(answer.status, 200);
    const nlohmann::json now = nlohmann::json::parse(answer.body);
    EXPECT_EQ(now["panel"]["width"], 1280);
    // The main window's placeholders: its picture under the gauges holds them.
    EXPECT_EQ(now["gauges"].size(), 14u);
    // A placeholder has a null name and carries the file's own text in `placeholder`, so a reader
    // of the list must allow for both kinds.
    EXPECT_TRUE(now["gauges"][11]["name"].is_null());
    EXPECT_EQ(now["gauges"][11]["placeholder"], "SimIcons!Kneeboard Icon");
    // The main window is not in this list. Its entries follow the window numbers from 1, so
    // element 2 is the window that requests call 3.
    const nlohmann::json& windows = now["windows"];
    ASSERT_EQ(windows.size(), 5u);
    // The radio stack at the screen's bottom right (1280 x 1024, the main
    // window its bottom 850 rows), the GPS at its top right moved onto the
    // main window, the throttle quadrant without its bitmap (a placeholder
    // of its gauge's box).
    EXPECT_EQ(windows[0]["name"], "RADIO_STACK_PANEL");
    EXPECT_EQ(windows[0]["visible"], true);
    // Stacked as the screen has them: the radio stack's zorder puts it on top.
    EXPECT_EQ(windows[0]["stack"], 5);
    EXPECT_EQ(windows[1]["stack"], 1);
    // 960 + 320 = 1280 and 638 + 212 = 850, so the stack ends exactly at the main window's right
    // and bottom edges. In the height, the screen's bottom row 1024 becomes 850, as the main
    // window starts 1024 - 850 = 174 rows down.
    EXPECT_EQ(windows[0]["place"], nlohmann::json::parse(R"({"x":960,"y":638,"width":320,"height":212})"));
    // By its place on the screen it would start above the main window; y is held at 0, so the
    // whole window can be shown.
    EXPECT_EQ(windows[1]["place"], nlohmann::json::parse(R"({"x":819,"y":0,"width":456,"height":342})"));
    EXPECT_EQ(windows[2]["title"], "Overhead");
    EXPECT_EQ(windows[2]["gauges"][0]["name"], "Velkoswitches");
    // The missing bitmap is not a problem that keeps the window from being drawn: it gets a size,
    // 64 wide, from its gauge.
    EXPECT_TRUE(windows[4]["problem"].is_null());
    EXPECT_EQ(windows[4]["stack"], 4);
    EXPECT_EQ(windows[4]["width"], 64);
    EXPECT_EQ(windows[4]["gauges"][0]["placeholder"], "Trainer_Controls!Throttle");
}

TEST_F(ServeAircraft, ClicksAndHoversReachAnyWindowAndAPlaceholderSaysWhatItIs)
{
    // BATT on the overhead console (window 3).
    const LiveAnswer click = post("/click", R"({"window":3,"x":34,"y":76})");
    ASSERT_EQ(click.status, 200) << click.body;
    const nlohmann::json clicked = nlohmann::json::parse(click.body);
    EXPECT_EQ(clicked["gauge"], "Velkoswitches");
    EXPECT_EQ(clicked["window"], 3);
    EXPECT_EQ(clicked["events"], nlohmann::json::parse(R"(["0x102C1"])"));
    // Read from the host without a tick: the switch acts within the click request.
    EXPECT_EQ(preview.host().variable(364), 1.0);
    const LiveAnswer hover = post("/hover", R"({"window":1,"x":10,"y":10})");
    ASSERT_EQ(hover.status, 200) << hover.body;
    // Over a placeholder `gauge` is null as between gauges, but `placeholder` and `text` say what
    // would stand there.
    const nlohmann::json hovered = nlohmann::json::parse(hover.body);
    EXPECT_TRUE(hovered["gauge"].is_null());
    EXPECT_EQ(hovered["placeholder"], "AcmeAvionics!Audio_Panel");
    EXPECT_EQ(hovered["text"], "AcmeAvionics!Audio_Panel: a placeholder (no module 'AcmeAvionics')");
    // Each window's pictures are the host's own.
    const velko::WindowLayout& overhead = *preview.panels().find("3");
    // The comparison uses the layout looked up by the same number, so it shows that the query
    // selects the window and does not fall back to the main one.
    EXPECT_EQ(get("/frame.png", {{"window", "3"}}).body,
              velko::png_bytes(velko::render_panel(overhead, velko::Light::day)));
    EXPECT_EQ(get("/background.png", {{"window", "1"}}).body,
              velko::png_bytes(velko::panel_background(*preview.panels().find("1"), velko::Light::day)));
    // A gauge in its box on another window: its picture at that box's size.
    const nlohmann::json placed = nlohmann::json::parse(get("/state").body)["windows"][2]["gauges"][0];
    const velko::Box box = velko::panel_box(overhead.gauges[0], 1.0, overhead.width, overhead.height);
    // The box's whole pixels on its window: the page places the picture by these, and the picture
    // asked for below must have this size.
    EXPECT_EQ(placed["picture"], nlohmann::json::array({box.x.first, box.y.first, box.width(), box.height()}));
    EXPECT_EQ(get("/frame.png", {{"window", "3"}, {"gauge", "Velkoswitches"}, {"place", "0"}}).body,
              velko::png_bytes(velko::box_image(velko::render_box(*overhead.gauges[0].gauge, box, velko::Light::day))));
    // A window whose bitmap is missing is drawn as a placeholder: its
    // pictures and its gauges' answers are there.
    EXPECT_EQ(get("/background.png", {{"window", "5"}}).body,
              velko::png_bytes(velko::panel_background(*preview.panels().find("5"), velko::Light::day)));
    EXPECT_EQ(nlohmann::json::parse(post("/hover", R"({"window":5,"x":1,"y":1})").body)["placeholder"],
              "Trainer_Controls!Throttle");
    // Windows that are not there or cannot be drawn, and a window with a gauge, are refused.
    LivePreview sizeless{LiveSource{shipped_panel("\n[Window01]\nident=GPS\n"), {}, {}}};
    // Asks the second preview, whose window 1 has a name but no size. That preview starts all the
    // same: the window is refused when a request names it.
    const auto sizeless_get = [&](const std::string& path, std::multimap<std::string, std::string> query) {
        return sizeless.handle(LiveRequest{"GET", path, std::move(query), "", "", ""});
    };
    // The requests are sent while the table is being filled; the loop then only judges the stored
    // answers. Window 3 is 240 wide, so x = 240 is the first value outside. `window` with `gauge`
    // needs `place` for a picture and is refused for a press.
    struct Row {
        LiveAnswer answer;
        const char* says;
    } rows[] = {
        {post("/click", R"({"window":9,"x":1,"y":1})"), "no window 9"},
        {sizeless.handle(LiveRequest{"POST", "/hover", {}, "application/json", "", R"({"window":1,"x":1,"y":1})"}),
         "cannot be drawn"},
        {post("/click", R"({"window":3,"x":240,"y":1})"), "'x' is out of range (0 to 239)"},
        {post("/press", R"({"window":3,"gauge":"Velkoswitches","x":1,"y":1})"), "do not go together"},
        {sizeless_get("/background.png", {{"window", "1"}}), "cannot be drawn"},
        {get("/frame.png", {{"window", "3"}, {"gauge", "Velkoswitches"}}), "do not go together"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.answer.status, 400) << row.answer.body;
        EXPECT_NE(row.answer.body.find(row.says), std::string::npos) << row.answer.body;
    }
}

// serve --replay: the log plays from its start, 18 updates a second times
// the speed; paused, the time stands; a seek jumps; the end stops it.
TEST(ServeReplay, PlaysPausesSeeksAndStopsAtTheEnd)
{
    LivePreview preview{
        LiveSource{shipped_panel(), {}, velko::PanelLoading{false, {bin_dir()}, false}, "panel/sample-flight.csv"}};
    // Returns the status with the parsed body. The query goes with GET alone, as it belongs to
    // /state.
    auto request = [&](const std::string& method, const char* path, const std::string& body) {
        std::multimap<std::string, std::string> query;
        if (method == "GET") {
            query.emplace("since", "0");
        }
        const LiveAnswer answer = preview.handle(LiveRequest{method, path, query, "application/json", "", body});
        return std::make_pair(answer.status, nlohmann::json::parse(answer.body));
    };
    auto replay = [&] { return request("GET", "/state", "").second["replay"]; };
    // What the log says at t, as the script's seek sets it.
    auto log_says = [](double t, const char* name) {
        // A separate host without gauges, so the expected value comes straight from the log at t
        // and owes nothing to the preview's own playing. from_host turns it into the dial's unit,
        // in which dial() reads the state.
        velko::Host host;
        velko::FlightReplay flight("panel/sample-flight.csv");
        flight.start(host, t);
        const velko::replay::Variable* variable = velko::replay::find_variable(name);
        return velko::replay::from_host(*variable, host.variable(variable->token));
    };
    auto dial = [&](const char* name) {
        const nlohmann::json now = request("GET", "/state", "").second;
        for (const auto& v : now["variables"]) {
            if (v["name"] == name) {
                return v["value"].get<double>();
            }
        }
        // NAN compares unequal to everything, so a name missing from the state fails the check
        // instead of passing by chance.
        return double(NAN);
    };

    nlohmann::json r = replay();
    EXPECT_EQ(r["file"], "panel/sample-flight.csv");
    EXPECT_EQ(r["duration"], 600);
    EXPECT_EQ(r["time"], 0);
    EXPECT_EQ(r["clock"], "09:41:07");
    EXPECT_EQ(r["playing"], true);
    EXPECT_EQ(r["speed"], 1);
    // At normal speed 18 ticks make one second of log.
    for (int i = 0; i < 18; ++i) {
        preview.tick();
    }
    EXPECT_EQ(replay()["time"], 1);

    struct Step {
        const char* body; // to /replay, then `ticks` ticks
        int ticks;
        double time;
        bool playing;
    };
    // Time moves by ticks / 18 * speed: 18 ticks at 10 add 10 s, 36 at 0.5 add 1 s. The fifth step
    // would reach 600.5 but stops at 600. The rows run in order, each from where the last one left
    // the player.
    const Step steps[] = {
        {R"({"time":300,"playing":false})", 0, 300, false},
        {"{}", 36, 300, false}, // paused: the time stands
        {R"({"playing":true,"speed":10})", 18, 310, true},
        {R"({"speed":0.5})", 36, 311, true},
        {R"({"time":599.5,"speed":1})", 18, 600, false}, // the end stops it
        {R"({"playing":true})", 0, 0, true}, // played to the end: again from the start
    };
    for (const Step& step : steps) {
        const auto [status, answer] = request("POST", "/replay", step.body);
        ASSERT_EQ(status, 200) << step.body << " -> " << answer;
        for (int i = 0; i < step.ticks; ++i) {
            preview.tick();
        }
        r = replay();
        // A small tolerance, since steps of 1/18 s cannot be added up exactly in binary.
        EXPECT_NEAR(r["time"].get<double>(), step.time, 1e-6) << step.body;
        EXPECT_EQ(r["playing"], step.playing) << step.body;
        for (const char* name : {"airspeed", "engine_rpm", "oil_pressure", "heading"}) {
            // Checks the values as well as the time, so a seek that moved the clock but left the
            // old dials would fail.
            EXPECT_DOUBLE_EQ(dial(name), log_says(step.time, name)) << step.body << " " << name;
        }
    }

    // The limits of `time` come from the log, which lasts 600 s; those of `speed` are fixed. A
    // refused request must name the member it refuses.
    const char* bad[][2] = {
        {R"({"speed":0})", "'speed' is out of range (0.1 to 100)"},
        {R"({"speed":"fast"})", "'speed' must be a number"},
        {R"({"time":601})", "'time' is out of range (0 to 600)"},
        {R"({"time":-1})", "'time' is out of range"},
        {R"({"playing":"yes"})", "'playing' must be true or false"},
        {R"({"seek":5})", "unknown member 'seek'"},
    };
    for (const auto& [body, message] : bad) {
        const auto [status, answer] = request("POST", "/replay", body);
        EXPECT_EQ(status, 400) << body;
        EXPECT_NE(answer["error"].get<std::string>().find(message), std::string::npos) << body << " -> " << answer;
    }
    // The scenario box touches no files: no replay there.
    const auto [status, answer] = request("POST", "/script", R"({"script":"update\nreplay panel/sample-flight.csv"})");
    EXPECT_EQ(status, 400);
    EXPECT_NE(answer["error"].get<std::string>().find("line 2: 'replay' is not available in the live preview"),
              std::string::npos)
        << answer;
}

// Two hours without rows: the player passes over them as a replay's frames
// do, a tick in a frame's place; the clock jumps, and a seek into the gap
// plays on from the row after it.
TEST(ServeReplay, ThePlayerPassesOverAGapOfTwoHours)
{
    const std::string log = temp_path("velko_serve_two_hours.csv");
    // Rows at 0, 1, 7201 and 7202 s: one second of flight, 7200 s without rows, one more second.
    // The stream closes with the statement, before the preview opens the log.
    std::ofstream(log) << "time,airspeed\n0,0\n1,10\n7201,20\n7202,30\n";
    LivePreview preview{LiveSource{shipped_panel(), {}, velko::PanelLoading{false, {bin_dir()}, false}, log}};
    auto replay = [&](const std::string& body) {
        // An empty body stands for a question about the state, any other for a change of the
        // player; both answers carry the same `replay` member.
        const LiveRequest request = body.empty()
                                        ? LiveRequest{"GET", "/state", {{"since", "0"}}, "", "", ""}
                                        : LiveRequest{"POST", "/replay", {}, "application/json", "", body};
        const LiveAnswer answer = preview.handle(request);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return nlohmann::json::parse(answer.body)["replay"];
    };
    for (int i = 0; i < 18; ++i) {
        preview.tick();
    }
    EXPECT_EQ(replay("")["clock"], "00:00:01");
    preview.tick(); // the tick that reaches the gap: the row after it
    nlohmann::json r = replay("");
    // One tick carries the time from 1 to 7201 s, and the clock shows those as 02:00:01. The
    // player goes on playing.
    EXPECT_NEAR(r["time"].get<double>(), 7201, 1e-6);
    EXPECT_EQ(r["clock"], "02:00:01");
    EXPECT_EQ(r["playing"], true);
    // Another second of log, which ends at the last row, so the player must have stopped.
    for (int i = 0; i < 18; ++i) {
        preview.tick();
    }
    EXPECT_EQ(replay("")["playing"], false); // the end, 7202 s

    // A seek into the gap, at ten times the speed: the tick's ten updates,
    // the first on the row after the gap, the others 1/18 s of log each.
    replay(R"({"time":3600,"speed":10,"playing":true})");
    preview.tick();
    r = replay("");
    // Of the ten updates one lands on 7201, and nine more of 1/18 s give 7201.5.
    EXPECT_NEAR(r["time"].get<double>(), 7201 + 9.0 / 18, 1e-6);
    EXPECT_EQ(r["clock"], "02:00:01");
    std::filesystem::remove(log);
}

// What `run` says, run in a process of its own: a gauge module keeps its
// state (the hour meter's) in the process, so each host is made in a fresh
// one to be compared with another.
std::string in_own_process(const std::function<std::string()>& run)
{
    int ends[2];
    if (pipe(ends) != 0) {
        return "no pipe";
    }
    // The child starts with a copy of this process, so `run` can use what it has captured by
    // reference; changes it makes stay in the child, and only the text comes back.
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string said;
        // An exception must not leave the child's branch, or the copy would carry on with the rest
        // of the tests; its message is sent as the result and fails the comparison.
        try {
            said = run();
        } catch (const std::exception& e) {
            said = std::string("threw: ") + e.what();
        }
        // One write may take just a part of the text, so `at` moves on by what was taken until
        // nothing is left or the pipe fails.
        for (size_t at = 0; at < said.size();) {
            const ssize_t written = write(ends[1], said.data() + at, said.size() - at);
            if (written <= 0) {
                break;
            }
            at += size_t(written);
        }
        // Ends without static destructors, exit handlers or flushing the stream buffers copied
        // from the parent, whose pending output would otherwise appear twice.
        _exit(0);
    }
    // Must come before reading: read reports the end only when no write end is open, so with this
    // one left open the loop below would wait for ever.
    close(ends[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, size_t(got));
    }
    close(ends[0]);
    int status = 0;
    // After the reading, not before: a child whose text fills the pipe waits for a reader and
    // could not end. The call also clears the ended child away.
    waitpid(child, &status, 0);
    return said;
}

// The player runs 18 updates a second of log time at every speed, so the
// needles (which turn at their own pace an update) stand at a log time as
// they stand at 1x, and as the replay command's stepping leaves them on a
// host started as the preview starts; paused or at the log's end, the panel
// holds still until a request changes it.
TEST(ServeReplay, ThePanelAtALogTimeIsTheSameAtEverySpeed)
{
    const std::string log = temp_path("velko_serve_speeds.csv");
    {
        // The braces close the file, and so write it out, before a preview opens it.
        std::ofstream out(log);
        out << "time,airspeed,engine_rpm,manifold_pressure,oil_pressure,heading,altitude\n";
        for (int t = 0; t <= 20; ++t) {
            // At 10 s the row holds 20 * 10 = 200 airspeed, 800 + 1800 = 2600 rpm, 29 manifold
            // pressure and 70 oil pressure. These then stand still while heading and altitude go
            // on; the heading passes north at 2 s, where 364 becomes 4.
            const int up = std::min(t, 10); // climbing for 10 s, then held
            out << t << "," << 20 * up << "," << 800 + 180 * up << "," << 12 + 1.7 * up << "," << 10 + 6 * up << ","
                << (350 + 7 * t) % 360 << "," << 100 * t << "\n";
        }
    }
    const LiveSource source{shipped_panel(), {}, velko::PanelLoading{false, {bin_dir()}, false}, log};
    auto post = [](LivePreview& preview, const std::string& path, const std::string& body) {
        const LiveAnswer answer = preview.handle(LiveRequest{"POST", path, {}, "application/json", "", body});
        if (answer.status != 200) {
            // Throws instead of using an EXPECT: a failure recorded in the child would be lost
            // with it, while the exception's text comes back through the pipe.
            throw std::runtime_error(path + " " + body + " -> " + answer.body);
        }
        return nlohmann::json::parse(answer.body);
    };
    // Every gauge's picture, as one word.
    auto pictures = [](velko::Host& host) {
        std::string all;
        for (const auto& gauge : host.gauges()) {
            // The hash keeps the compared text short. It need only be equal for equal pixels
            // within one run of the program, and the children are copies of that run.
            const std::vector<uint8_t> rgba = velko::render_gauge(*gauge, velko::Light::day).rgba;
            all += gauge->name + ":" + std::to_string(std::hash<std::string>()(std::string(rgba.begin(), rgba.end()))) + " ";
        }
        return all;
    };

    // The replay command's stepping on a host started as the preview starts.
    const std::string reference = in_own_process([&] {
        // The steps follow the preview's start: the loading rules before the panel, which is read
        // by them, then the starting values, then one update.
        velko::Simulation simulation;
        simulation.set_loading(velko::PanelLoading{false, {bin_dir()}, false});
        simulation.load_panel(shipped_panel());
        velko::Host& host = simulation.host();
        for (const velko::LiveVariable& v : velko::live_variables()) {
            if (v.start) {
                // The starting values are in the dials' units, so they are converted as a /set by
                // name is.
                host.set_variable(v.variable->token, velko::replay::to_host(*v.variable, *v.start));
            }
        }
        host.update(1);
        velko::FlightReplay flight(log);
        flight.start(host);
        // Lets the needles come to rest on the log's first row before the counted updates begin,
        // so that both sides set out from the same picture.
        flight.settle(host);
        // 15 s at 18 updates a second is 270; the 90 after it bring the log to its end at 20 s.
        flight.play(host, 15 * 18);
        std::string said = "15 s " + pictures(host) + "\n";
        flight.play(host, 5 * 18);
        return said + "the end " + pictures(host) + "\n";
    });
    // A child that threw or sent nothing has not these two lines. Without this check two equal
    // failures would pass as equal pictures.
    ASSERT_EQ(std::count(reference.begin(), reference.end(), '\n'), 2) << reference;

    struct Run {
        double speed;
        int ticks_to_15; // 15 s of log
        int ticks_past_the_end;
    };
    // In each run ticks * speed is 270 up to the pause: 270 * 1, 9 * 30, 540 * 0.5, 3 * 90. The
    // remaining 90 updates are overshot each time, with 100, 120, 100 and 180, so the stop at the
    // end is tested too.
    for (const Run run : {Run{1, 270, 100}, Run{30, 9, 4}, Run{0.5, 540, 200}, Run{90, 3, 2}}) {
        std::string notes;
        const std::string shown = in_own_process([&] {
            LivePreview preview{source};
            // Set before the first tick, so that no update is made at the normal speed.
            post(preview, "/replay", R"({"speed":)" + velko::json::number(run.speed) + "}");
            for (int i = 0; i < run.ticks_to_15; ++i) {
                preview.tick();
            }
            nlohmann::json r = post(preview, "/replay", R"({"playing":false})");
            std::string said;
            if (std::abs(r["time"].get<double>() - 15) > 1e-9) {
                // Remarks like this one go into the same text as the pictures. The reference has
                // none, so the final comparison fails and shows the reason.
                said += "paused at " + r["time"].dump() + "\n";
            }
            // Kept for two checks: nothing may be added while paused, and the count after the end
            // is worked out from it.
            const uint64_t updates = preview.host().updates_done();
            for (int i = 0; i < 36; ++i) {
                preview.tick(); // paused: held still
            }
            if (preview.host().updates_done() != updates) {
                said += "updates while paused\n";
            }
            said += "15 s " + pictures(preview.host()) + "\n";
            post(preview, "/replay", R"({"playing":true})");
            for (int i = 0; i < run.ticks_past_the_end; ++i) {
                preview.tick();
            }
            // An empty object changes nothing and answers with the player's state.
            r = post(preview, "/replay", "{}");
            if (r["playing"] != false || std::abs(r["time"].get<double>() - 20) > 1e-9) {
                said += "at the end: " + r.dump() + "\n";
            }
            said += "the end " + pictures(preview.host()) + "\n";
            // A change on the page: the panel runs on.
            post(preview, "/set", R"({"name":"airspeed","value":40})");
            preview.tick();
            // From the pause on there must be 5 * 18 = 90 updates to the end, whatever the speed,
            // none for the ticks beyond it, and one for the tick after the change: 91 in all.
            if (preview.host().updates_done() != updates + 5 * 18 + 1) {
                said += "held still after a change\n";
            }
            return said;
        });
        EXPECT_EQ(shown, reference) << run.speed << "x";
    }
    std::filesystem::remove(log);
}

TEST(ServeReplay, AFileThatIsNotAFlightLogStopsTheStart)
{
    // Caught by hand because the exit status and the text are checked as well as the type.
    try {
        LivePreview preview{LiveSource{shipped_panel(), {}, {}, "panel/panel.cfg"}};
        ADD_FAILURE() << "started";
    } catch (const velko::Error& e) {
        EXPECT_EQ(e.exit_status(), velko::Error::BAD_INPUT);
        // rfind with position 0 can match at the start alone, so this asks whether the message
        // begins with the file's name and the reason.
        EXPECT_EQ(std::string(e.what()).rfind("panel/panel.cfg: not a flight log", 0), 0u) << e.what();
    }
}

} // namespace
