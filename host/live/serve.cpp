// The live preview without its network: the panel, request checking,
// answers, the event log, the held-button repeat and the frames.
#include "live/serve.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/json.h"
#include "common/lines.h"
#include "draw/box_draw.h"
#include "draw/png.h"
#include "live/tooltips.h"
#include "panel/panel_render.h"
#include "panel/screen.h"
#include "script/answers.h"

namespace velko {

namespace {

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

// Every reading of the variable table, with the step of its control and
// what the preview starts with: the altimeter at standard pressure, the
// tanks three quarters full (60 and 15 host units).
// Made on first use: the variable table is another file's static data.
const replay::Variable& named(const char* name) { return *replay::find_variable(name); }

const std::vector<LiveVariable>& live_variable_table()
{
    static const std::vector<LiveVariable> table = {
    {&named("airspeed"), "Airspeed", 1.0, 0.0},
    {&named("altitude"), "Altitude", 10.0, 0.0},
    {&named("altimeter_setting"), "Altimeter setting", 0.01, 29.92},
    {&named("bank"), "Bank, right wing down", 1.0, 0.0},
    {&named("heading"), "Heading", 1.0, 0.0},
    {&named("engine_rpm"), "Engine speed", 10.0, 0.0},
    {&named("manifold_pressure"), "Manifold pressure", 0.2, 0.0},
    {&named("cylinder_head_temperature"), "Cylinder head temperature", 5.0, 0.0},
    {&named("oil_temperature"), "Oil temperature", 1.0, 0.0},
    {&named("oil_pressure"), "Oil pressure", 1.0, 0.0},
    {&named("fuel_pressure"), "Fuel pressure", 0.1, 0.0},
    {&named("right_tank"), "Right main tank", 1.0, 75.0},
    {&named("left_tank"), "Left main tank", 1.0, 75.0},
    {&named("center_tank"), "Center tank", 2.5, 75.0},
    {&named("clock_second"), "Clock second (follows the host clock until set)", 1.0, std::nullopt},
    };
    return table;
}

// Variables that the switches and the tank selector change: shown, not set.
const std::vector<LiveReadout>& live_readout_table()
{
    static const std::vector<LiveReadout> table = {
    {&named("battery"), "Battery"},
    {&named("alternator"), "Alternator"},
    {&named("panel_lights"), "Panel lights"},
    {&named("fuel_pump"), "Fuel pump"},
    {&named("pitot_heat"), "Pitot heat"},
    {&named("strobe_lights"), "Strobe (MAIN)"},
    {&named("nav_lights"), "Navigation lights"},
    {&named("flaps"), "Flaps"},
    {&named("fuel_selector"), "Tank selector"},
    };
    return table;
}

// Every failure key in the gauges' failure lists.
const std::vector<LiveFailure> LIVE_FAILURES = {
    {FAIL_GAUGE_AIRSPEED, "Airspeed indicator"},
    {FAIL_GAUGE_ALTIMETER, "Altimeter"},
    {FAIL_GAUGE_ATTITUDE, "Attitude (inclinometer)"},
    {FAIL_GAUGE_FUEL_INDICATORS, "Fuel indicators"},
    {FAIL_GAUGE_MAGNETIC_COMPASS, "Magnetic compass"},
    {FAIL_SYSTEM_ELECTRICAL_PANELS, "Electrical panels"},
};

// Script commands the scenario box runs; the others touch files, load
// modules or reach into the gauges' routines.
constexpr const char* SCENARIO_COMMANDS[] = {"set", "fail", "light", "update", "click", "hover", "show", "events"};

// The grid, for modules without a panel file, in panel pixels: gauges in
// load order, left to right, a new row when the next would pass the row width.
constexpr int PANEL_MARGIN = 16;
constexpr int PANEL_GAP = 16;
constexpr int PANEL_ROW_WIDTH = 4 * 349 + 3 * PANEL_GAP; // the four round gauges of the first module
constexpr uint8_t PANEL_COLOUR[3] = {38, 40, 44};

// The frames' PNG settings: deflate level 1 and no row filter take a 349 x 349
// gauge in about 6 ms (the encoder's defaults, level 8 and the best filter
// per row, take several times as long).
constexpr int LIVE_PNG_LEVEL = 1;
constexpr int LIVE_PNG_FILTER = 0;

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------

// A request refused with 400: the message says what was wrong, and for a
// scenario the line of its script ("line N: reason" in the answer).
class BadRequest : public Error {
public:
    explicit BadRequest(const std::string& message, int line = 0) : Error("", line, message, Error::BAD_INPUT) {}
};

std::string scenario_message(const Error& e)
{
    return e.line() != 0 ? "line " + std::to_string(e.line()) + ": " + e.message() : e.message();
}

LiveAnswer json_answer(std::string body) { return LiveAnswer{200, "application/json", std::move(body)}; }

LiveAnswer error_answer(int status, const std::string& message)
{
    return LiveAnswer{status, "application/json", "{\"error\":" + json::string(message) + "}"};
}

using answers::light_name;

// ---------------------------------------------------------------------------
// Request checking
// ---------------------------------------------------------------------------

// A JSON object body with only the members named.
nlohmann::json object_body(const LiveRequest& request, std::initializer_list<const char*> members)
{
    if (request.content_type != "application/json") {
        throw BadRequest("the body must be JSON (Content-Type: application/json)");
    }
    // A member given twice would be taken the second time: refused, as a
    // query parameter given twice is.
    std::vector<std::set<std::string>> objects; // the members of each object being read
    std::string repeated;
    const nlohmann::json::parser_callback_t check = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::object_start) {
            objects.emplace_back();
        } else if (event == nlohmann::json::parse_event_t::object_end && !objects.empty()) {
            objects.pop_back();
        } else if (event == nlohmann::json::parse_event_t::key && !objects.empty() &&
                   !objects.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
            repeated = parsed.get<std::string>();
        }
        return true;
    };
    nlohmann::json body = nlohmann::json::parse(request.body, check, false);
    if (body.is_discarded()) {
        throw BadRequest("malformed JSON body");
    }
    if (!repeated.empty()) {
        throw BadRequest{"member '" + excerpt(repeated) + "' given twice"};
    }
    if (!body.is_object()) {
        throw BadRequest("the body must be a JSON object");
    }
    for (const auto& [key, value] : body.items()) {
        if (std::find_if(members.begin(), members.end(), [&](const char* m) { return key == m; }) == members.end()) {
            throw BadRequest("unknown member '" + key + "'");
        }
    }
    return body;
}

const nlohmann::json& member(const nlohmann::json& body, const char* name)
{
    auto found = body.find(name);
    if (found == body.end()) {
        throw BadRequest(std::string("missing member '") + name + "'");
    }
    return *found;
}

int64_t whole_member(const nlohmann::json& body, const char* name, int64_t min, int64_t max)
{
    const nlohmann::json& value = member(body, name);
    if (!value.is_number_integer()) {
        throw BadRequest(std::string("'") + name + "' must be a whole number");
    }
    // Unsigned values beyond int64 are beyond every range here.
    const bool too_large = value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX);
    const int64_t whole = too_large ? INT64_MAX : value.get<int64_t>();
    if (too_large || whole < min || whole > max) {
        throw BadRequest(std::string("'") + name + "' is out of range (" + std::to_string(min) + " to " +
                         std::to_string(max) + ")");
    }
    return whole;
}

std::string string_member(const nlohmann::json& body, const char* name)
{
    const nlohmann::json& value = member(body, name);
    if (!value.is_string()) {
        throw BadRequest(std::string("'") + name + "' must be a string");
    }
    return value.get<std::string>();
}

// The point of a /click, /hover or /press: a pixel on a gauge. With `gauge`
// the body's x and y are that gauge's pixels; without, they are pixels of
// the main window or of the window `window` names (its number), and the
// gauge is the topmost one there, as the script's `click panel` finds it
// (nullptr: no gauge there; `placeholder` when a placeholder is).
struct GaugePoint {
    GaugeState* gauge = nullptr;
    SINT32 x = 0, y = 0; // gauge pixels
    std::optional<std::pair<int, int>> panel; // the window point, when one was given
    std::optional<int> window; // the window's number, when the body named one
    const PlacedGauge* placeholder = nullptr;
};

const Panel& body_window(const Panels& panels, const nlohmann::json& body)
{
    if (!body.contains("window")) {
        return panels.main();
    }
    const int64_t number = whole_member(body, "window", 0, INT32_MAX);
    const Panel* window = panels.find(std::to_string(number));
    if (window == nullptr) {
        throw BadRequest("no window " + std::to_string(number));
    }
    if (!window->unusable.empty()) {
        throw BadRequest("window " + std::to_string(number) + " cannot be drawn: " + window->unusable);
    }
    return *window;
}

GaugePoint gauge_point(Host& host, const Panels& panels, const nlohmann::json& body)
{
    GaugePoint at;
    if (!body.contains("gauge")) {
        const Panel& panel = body_window(panels, body);
        if (body.contains("window")) {
            at.window = panel.number;
        }
        const int x = int(whole_member(body, "x", 0, panel.width - 1));
        const int y = int(whole_member(body, "y", 0, panel.height - 1));
        at.panel = std::make_pair(x, y);
        if (const PlacedGauge* placed = panel.gauge_at(x, y, at.x, at.y)) {
            at.gauge = placed->gauge;
            at.placeholder = placed->gauge == nullptr ? placed : nullptr;
        }
        return at;
    }
    if (body.contains("window")) {
        throw BadRequest("'gauge' and 'window' do not go together (a gauge's pixels are its own)");
    }
    const std::string name = string_member(body, "gauge");
    at.gauge = host.find_gauge(name);
    if (at.gauge == nullptr) {
        throw BadRequest("unknown gauge '" + name + "'");
    }
    at.x = SINT32(whole_member(body, "x", 0, at.gauge->width - 1));
    at.y = SINT32(whole_member(body, "y", 0, at.gauge->height - 1));
    return at;
}

// The start of a mouse answer: "gauge", "x" and "y" (gauge pixels; all null
// off the gauges), a placeholder's name, and for a window point "panel" (and
// "window" when the body named one).
std::string point_json(const GaugePoint& at)
{
    std::string out = at.gauge == nullptr ? "\"gauge\":null,\"x\":null,\"y\":null"
                                          : "\"gauge\":" + json::string(at.gauge->name) + ",\"x\":" + std::to_string(at.x) +
                                                ",\"y\":" + std::to_string(at.y);
    if (at.placeholder != nullptr) {
        out += ",\"placeholder\":" + json::string(at.placeholder->placeholder);
    }
    if (at.window) {
        out += ",\"window\":" + std::to_string(*at.window);
    }
    if (at.panel) {
        out += ",\"panel\":{\"x\":" + std::to_string(at.panel->first) + ",\"y\":" + std::to_string(at.panel->second) + "}";
    }
    return out;
}

// Whether a window has a picture under its gauges (/background.png).
bool has_background(const Panel& window)
{
    return window.background || window.background_color || window.placeholders() != 0;
}

// A gauge's or a placeholder's entry in /state.
// A placed gauge, with the version of its picture and where that picture
// goes: the output pixels of its box on the window at one pixel a window
// pixel (x, y, width, height); no box for a placeholder.
std::string placed_json(const PlacedGauge& placed, uint64_t frame, const Box* box)
{
    std::string out = placed.gauge != nullptr ? "{\"name\":" + json::string(placed.gauge->name)
                                              : "{\"name\":null,\"placeholder\":" + json::string(placed.placeholder);
    out += ",\"x\":" + json::number(placed.x) + ",\"y\":" + json::number(placed.y) +
           ",\"width\":" + json::number(placed.width) + ",\"height\":" + json::number(placed.height);
    if (placed.gauge != nullptr && box != nullptr) {
        out += ",\"pixels\":[" + std::to_string(placed.gauge->width) + "," + std::to_string(placed.gauge->height) + "]" +
               ",\"picture\":[" + std::to_string(box->x.first) + "," + std::to_string(box->y.first) + "," +
               std::to_string(std::max(box->width(), 0)) + "," + std::to_string(std::max(box->height(), 0)) + "]" +
               ",\"frame\":" + std::to_string(frame);
    }
    return out + "}";
}

// The modules' gauges in the grid: a panel without a background.
Panel grid_panel(const Host& host)
{
    Panel panel;
    int x = PANEL_MARGIN, y = PANEL_MARGIN, row_height = 0;
    for (const auto& gauge : host.gauges()) {
        if (x > PANEL_MARGIN && x + gauge->width > PANEL_MARGIN + PANEL_ROW_WIDTH) {
            x = PANEL_MARGIN;
            y += row_height + PANEL_GAP;
            row_height = 0;
        }
        PlacedGauge placed;
        placed.gauge = gauge.get();
        placed.x = x;
        placed.y = y;
        placed.width = gauge->width;
        placed.height = gauge->height;
        panel.gauges.push_back(placed);
        panel.width = std::max(panel.width, x + gauge->width + PANEL_MARGIN);
        x += gauge->width + PANEL_GAP;
        row_height = std::max(row_height, gauge->height);
    }
    panel.height = y + row_height + PANEL_MARGIN;
    return panel;
}

bool exists(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return bool(file);
}

// The only query parameters a route takes; each at most once.
std::map<std::string, std::string> query_params(const LiveRequest& request, std::initializer_list<const char*> names)
{
    std::map<std::string, std::string> params;
    for (const auto& [key, value] : request.query) {
        if (std::find_if(names.begin(), names.end(), [&](const char* n) { return key == n; }) == names.end()) {
            throw BadRequest("unknown query parameter '" + key + "'");
        }
        if (!params.emplace(key, value).second) {
            throw BadRequest("query parameter '" + key + "' given twice");
        }
    }
    return params;
}

uint64_t whole_param(const std::map<std::string, std::string>& params, const char* name)
{
    auto found = params.find(name);
    if (found == params.end()) {
        return 0;
    }
    // Plain decimal digits only.
    const std::string& text = found->second;
    const bool digits = !text.empty() && text.size() <= 18 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        throw BadRequest(std::string("'") + name + "' must be a whole number of at most 18 digits");
    }
    return std::stoull(text);
}

// The first word of each line of a script as the script reader splits it.
void check_scenario_commands(const std::string& script)
{
    int line_number = 0;
    for (size_t at = 0; at < script.size();) {
        ++line_number;
        size_t end = script.find('\n', at);
        if (end == std::string::npos) {
            end = script.size();
        }
        std::string line = script.substr(at, end - at);
        at = end + 1;
        line = line.substr(0, line.find('#'));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            continue;
        }
        const std::string word = line.substr(start, line.find_first_of(" \t", start) - start);
        if (std::find(std::begin(SCENARIO_COMMANDS), std::end(SCENARIO_COMMANDS), word) == std::end(SCENARIO_COMMANDS)) {
            throw BadRequest("'" + word +
                                 "' is not available in the live preview (set, fail, light, update, click, hover, "
                                 "show, events)",
                             line_number);
        }
    }
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

template <typename T>
void append_raw(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Everything the gauge's picture depends on besides its bitmaps: two equal
// signatures draw the same pixels.
std::string frame_signature(const GaugeState& gauge, Light light)
{
    std::string out;
    append_raw(out, light);
    for (const ElementState& e : gauge.elements) {
        append_raw(out, e.header->image_flags);
        append_raw(out, e.updated);
        append_raw(out, e.picture);
        append_raw(out, e.angle);
        append_raw(out, e.dx);
        append_raw(out, e.dy);
        append_raw(out, e.degrees);
        append_raw(out, e.value);
        append_raw(out, e.effective);
    }
    return out;
}

// /set: {"name": NAME, "value": V} in the dial's unit (a number, or a
// switch's, the flap lever's or the selector's word), or {"token": T,
// "value": V} in host units for a variable with a control.
std::string set_answer(const replay::Variable& variable, double host)
{
    const std::string value = variable.kind == replay::VariableKind::choice ? answers::position(variable.token, host)
                                                                             : json::number(replay::from_host(variable, host));
    return "{\"name\":" + json::string(std::string(variable.name)) + ",\"token\":" + std::to_string(variable.token) +
           ",\"value\":" + value + ",\"host\":" + json::number(host) + "}";
}

LiveAnswer set_variable(Host& host, const nlohmann::json& body)
{
    if (body.contains("name") == body.contains("token")) {
        throw BadRequest{"name the variable by 'name' or by 'token'"};
    }
    const nlohmann::json& value = member(body, "value");
    if (body.contains("name")) {
        const std::string name = string_member(body, "name");
        const replay::Variable* variable = replay::find_variable(name);
        if (variable == nullptr) {
            throw BadRequest{"unknown variable '" + name + "'"};
        }
        if (!value.is_number() && !value.is_string()) {
            throw BadRequest{"'value' must be a number or a word"};
        }
        const std::string text = value.is_number() ? replay::format_number(value.get<double>()) : value.get<std::string>();
        try {
            const replay::Setting setting = replay::parse_setting(name + " " + text);
            host.set_variable(variable->token, setting.host);
            return json_answer(set_answer(*variable, setting.host));
        } catch (const Error& e) {
            throw BadRequest{e.message()};
        }
    }
    const int64_t token = whole_member(body, "token", 0, UINT32_MAX);
    auto known = std::find_if(live_variable_table().begin(), live_variable_table().end(),
                              [&](const LiveVariable& v) { return v.variable->token == token; });
    if (known == live_variable_table().end()) {
        throw BadRequest{"token " + std::to_string(token) + " has no control in the live preview"};
    }
    if (!value.is_number()) {
        throw BadRequest{"'value' must be a number"};
    }
    const replay::Variable& variable = *known->variable;
    const double number = value.get<double>();
    const double a = replay::to_host(variable, variable.min), b = replay::to_host(variable, variable.max);
    const double low = std::min(a, b), high = std::max(a, b);
    if (!(number >= low && number <= high)) {
        throw BadRequest{"'value' is out of range for " + std::string(known->label) + " (" + json::number(low) + " to " +
                         json::number(high) + " host units)"};
    }
    host.set_variable(variable.token, number);
    return json_answer(set_answer(variable, number));
}

} // namespace

const std::vector<LiveVariable>& live_variables() { return live_variable_table(); }
const std::vector<LiveReadout>& live_readouts() { return live_readout_table(); }
const std::vector<LiveFailure>& live_failures() { return LIVE_FAILURES; }

std::string png_bytes(const Image& image)
{
    // Quick rather than small: the frames go to a browser on this machine.
    const std::vector<uint8_t> file = png_file(image, PngSettings{LIVE_PNG_LEVEL, LIVE_PNG_FILTER});
    return std::string(file.begin(), file.end());
}

// ---------------------------------------------------------------------------
// LivePreview
// ---------------------------------------------------------------------------

std::string default_live_panel()
{
    const std::string candidates[] = {
        "panel/panel.cfg",
        std::filesystem::path(program_folder() + "../../../panel/panel.cfg").lexically_normal().string(),
    };
    for (const std::string& candidate : candidates) {
        if (exists(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

LivePreview::LivePreview(const LiveSource& source)
{
    Host& host = simulation_.host();
    if (!source.panel.empty()) {
        simulation_.set_loading(source.loading);
        simulation_.on_warning([this](const PanelWarning& warning) { warnings_.push_back(warning); });
        simulation_.load_panel(source.panel);
    } else {
        simulation_.load_modules(source.modules);
        if (host.gauges().empty()) {
            throw Error("the live preview needs at least one gauge module");
        }
        simulation_.set_panel(grid_panel(host));
    }
    for (const LiveVariable& v : live_variable_table()) {
        if (v.start) {
            host.set_variable(v.variable->token, replay::to_host(*v.variable, *v.start));
        }
    }
    host.update(1);
    if (!source.replay_log.empty()) {
        flight_.emplace(source.replay_log, source.replay_mapping);
        flight_->start(host);
        flight_->settle(host);
        playing_ = true;
    }
}

void LivePreview::tick()
{
    if (held_) {
        const uint64_t since = ++held_->updates;
        if (since >= LIVE_REPEAT_FIRST && (since - LIVE_REPEAT_FIRST) % LIVE_REPEAT_EVERY == 0) {
            host().click(*held_->gauge, held_->x, held_->y, Button::left);
        }
    }
    if (flight_ && playing_) {
        flight_->play(host(), 1, speed_);
        playing_ = flight_->time() < flight_->duration();
    } else {
        host().update(1);
    }
    simulation_.log_events();
}

LivePreview::Frame& LivePreview::frame_of(const GaugeState& gauge)
{
    return refreshed(frames_[&gauge], gauge);
}

LivePreview::Frame& LivePreview::box_frame(const Panel& window, size_t place)
{
    Frame& frame = box_frames_[{window.number, place}];
    if (!frame.box) {
        // The windows do not change once laid out.
        frame.box = std::make_shared<BoxPictures>(panel_box(window.gauges[place], 1.0, window.width, window.height));
    }
    return refreshed(frame, *window.gauges[place].gauge);
}

LivePreview::Frame& LivePreview::refreshed(Frame& frame, const GaugeState& gauge)
{
    std::string signature = frame_signature(gauge, light());
    if (frame.version == 0 || signature != frame.signature) {
        frame.signature = std::move(signature);
        ++frame.version;
        frame.png.clear();
    }
    return frame;
}

LivePreview::Frame& LivePreview::background_frame(const Panel& window)
{
    Frame& frame = backgrounds_[window.number];
    if (frame.version == 0 || frame.signature != light_name(light())) {
        frame.signature = light_name(light());
        ++frame.version;
        frame.png.clear();
    }
    return frame;
}

const Panel& LivePreview::requested_window(const std::map<std::string, std::string>& params)
{
    if (params.count("window") == 0) {
        return panel();
    }
    const std::string number = std::to_string(whole_param(params, "window"));
    const Panel* window = panels().find(number);
    if (window == nullptr) {
        throw BadRequest("no window " + number);
    }
    if (!window->unusable.empty()) {
        throw BadRequest("window " + number + " cannot be drawn: " + window->unusable);
    }
    return *window;
}

namespace {

// The whole panel as render_panel draws it; the grid (no background) on the
// page's panel colour, opaque.
Image whole_panel_image(const PanelPicture& picture)
{
    Image image = render_panel_picture(picture);
    if (picture.background != nullptr || picture.background_color || !picture.placeholders.empty()) {
        return image;
    }
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        uint8_t* p = &image.rgba[i];
        const int alpha = p[3];
        for (int c = 0; c < 3; ++c) {
            p[c] = uint8_t((p[c] * alpha + PANEL_COLOUR[c] * (255 - alpha) + 127) / 255);
        }
        p[3] = 255;
    }
    return image;
}

} // namespace

Image LivePreview::panel_image() const { return whole_panel_image(panel_picture(panel(), light())); }

LiveAnswer LivePreview::handle(const LiveRequest& request)
{
    LiveStep step = begin(request);
    if (step.draw) {
        step.answer.body = step.draw();
        if (step.keep) {
            step.keep(step.answer.body);
        }
    }
    return step.answer;
}

LiveStep LivePreview::begin(const LiveRequest& request)
{
    using Handler = LiveAnswer (LivePreview::*)(const LiveRequest&);
    using StepHandler = LiveStep (LivePreview::*)(const LiveRequest&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
        StepHandler step; // a picture, drawn after the lock
    };
    static const Route ROUTES[] = {
        {"GET", "/state", &LivePreview::get_state, nullptr},
        {"GET", "/frame.png", nullptr, &LivePreview::get_frame},
        {"GET", "/background.png", nullptr, &LivePreview::get_background},
        {"POST", "/set", &LivePreview::post, nullptr},
        {"POST", "/fail", &LivePreview::post, nullptr},
        {"POST", "/light", &LivePreview::post, nullptr},
        {"POST", "/click", &LivePreview::post, nullptr},
        {"POST", "/hover", &LivePreview::post, nullptr},
        {"POST", "/press", &LivePreview::post, nullptr},
        {"POST", "/release", &LivePreview::post, nullptr},
        {"POST", "/script", &LivePreview::post, nullptr},
        {"POST", "/replay", &LivePreview::post_replay, nullptr},
    };
    if (!allowed_hosts_.empty() &&
        std::find(allowed_hosts_.begin(), allowed_hosts_.end(), request.host) == allowed_hosts_.end()) {
        return error_answer(400, "unexpected Host header '" + request.host + "'");
    }
    try {
        if (const WebFile* file = find_web_file(request.path)) {
            if (request.method != "GET") {
                return error_answer(405, request.path + " takes GET");
            }
            query_params(request, {});
            return LiveAnswer{200, file->content_type, std::string(reinterpret_cast<const char*>(file->data), file->size)};
        }
        for (const Route& route : ROUTES) {
            if (request.path == route.path) {
                if (request.method != route.method) {
                    return error_answer(405, request.path + " takes " + route.method);
                }
                return route.step != nullptr ? (this->*route.step)(request) : LiveStep{(this->*route.handler)(request)};
            }
        }
        return error_answer(404, "no such route: " + request.path);
    } catch (const BadRequest& bad) {
        return error_answer(400, scenario_message(bad));
    }
}

LiveAnswer LivePreview::get_state(const LiveRequest& request)
{
    const uint64_t since = whole_param(query_params(request, {"since"}), "since");
    const Panel& panel = this->panel();
    std::string out = "{\"update\":" + std::to_string(host().updates_done()) + ",\"light\":\"" + light_name(light()) + "\"";
    out += ",\"panel\":{\"title\":" + json::string(panel.title) + ",\"width\":" + std::to_string(panel.width) +
           ",\"height\":" + std::to_string(panel.height) + ",\"background\":" +
           (has_background(panel) ? std::to_string(background_frame(panel).version) : std::string("null")) + "}";
    auto gauges_json = [&](const Panel& window) {
        std::string list = "[";
        for (size_t i = 0; i < window.gauges.size(); ++i) {
            const PlacedGauge& placed = window.gauges[i];
            const Frame* frame = placed.gauge != nullptr ? &box_frame(window, i) : nullptr;
            list += std::string(i != 0 ? "," : "") +
                    placed_json(placed, frame != nullptr ? frame->version : 0, frame != nullptr ? &frame->box->box : nullptr);
        }
        return list + "]";
    };
    out += ",\"gauges\":" + gauges_json(panel);
    out += ",\"windows\":[";
    const std::vector<Panel>& windows = panels().windows;
    const std::vector<const Panel*> stacked = screen_windows(panels(), true); // bottom first
    for (size_t i = 1; i < windows.size(); ++i) {
        const Panel& w = windows[i];
        out += std::string(i != 1 ? "," : "") + "{\"number\":" + std::to_string(w.number) +
               ",\"ident\":" + json::string(w.ident) + ",\"title\":" + json::string(w.title) +
               ",\"name\":" + json::string(w.name()) + ",\"visible\":" + json::boolean(w.visible);
        if (!w.unusable.empty()) {
            out += ",\"problem\":" + json::string(w.unusable) + "}";
            continue;
        }
        const ScreenBox place = place_over_main(panel, w);
        const auto stack = std::find(stacked.begin(), stacked.end(), &w) - stacked.begin();
        out += ",\"problem\":null,\"stack\":" + std::to_string(stack) + ",\"width\":" + std::to_string(w.width) + ",\"height\":" + std::to_string(w.height) +
               ",\"place\":{\"x\":" + std::to_string(place.x) + ",\"y\":" + std::to_string(place.y) +
               ",\"width\":" + std::to_string(place.width) + ",\"height\":" + std::to_string(place.height) + "}" +
               ",\"background\":" + (has_background(w) ? std::to_string(background_frame(w).version) : std::string("null")) +
               ",\"gauges\":" + gauges_json(w) + "}";
    }
    out += "]";
    out += ",\"variables\":[";
    for (size_t i = 0; i < live_variable_table().size(); ++i) {
        const LiveVariable& v = live_variable_table()[i];
        const double value = host().variable(v.variable->token);
        out += std::string(i != 0 ? "," : "") + "{\"name\":" + json::string(std::string(v.variable->name)) +
               ",\"label\":" + json::string(v.label) + ",\"token\":" + std::to_string(v.variable->token) +
               ",\"unit\":" + json::string(std::string(v.variable->unit)) +
               ",\"min\":" + json::number(v.variable->min) + ",\"max\":" + json::number(v.variable->max) +
               ",\"step\":" + json::number(v.step) + ",\"value\":" + json::number(replay::from_host(*v.variable, value)) +
               ",\"host\":" + json::number(value) + "}";
    }
    out += "],\"readouts\":[";
    for (size_t i = 0; i < live_readout_table().size(); ++i) {
        const LiveReadout& r = live_readout_table()[i];
        const double value = host().variable(r.variable->token);
        out += std::string(i != 0 ? "," : "") + "{\"name\":" + json::string(std::string(r.variable->name)) +
               ",\"label\":" + json::string(r.label) + ",\"token\":" + std::to_string(r.variable->token) +
               ",\"value\":" + answers::position(r.variable->token, value) + ",\"host\":" + json::number(value) + "}";
    }
    out += "],\"failures\":[";
    for (size_t i = 0; i < LIVE_FAILURES.size(); ++i) {
        const LiveFailure& f = LIVE_FAILURES[i];
        out += std::string(i != 0 ? "," : "") + "{\"key\":" + std::to_string(f.key) + ",\"name\":" + json::string(f.name) +
               ",\"on\":" + json::boolean(host().failure_active(f.key)) + "}";
    }
    out += "],\"held\":" + json::boolean(held_.has_value()) + ",\"replay\":" + replay_json();
    out += ",\"events\":[";
    bool first = true;
    for (const LoggedEvent& logged : simulation_.events()) {
        if (logged.number <= since) {
            continue;
        }
        out += std::string(first ? "" : ",") + answers::event(logged.event, logged.number);
        first = false;
    }
    out += "],\"last\":" + std::to_string(simulation_.events_logged()) + "}";
    return json_answer(out);
}

LiveStep LivePreview::get_frame(const LiveRequest& request)
{
    const auto params = query_params(request, {"gauge", "window", "place", "v"});
    whole_param(params, "v"); // only there to defeat caches; checked all the same
    auto named = params.find("gauge");
    if (named == params.end()) {
        if (params.count("place") != 0) {
            throw BadRequest("'place' needs 'gauge'");
        }
        LiveStep step{LiveAnswer{200, "image/png", ""}};
        if (params.count("window") != 0) {
            step.draw = [picture = panel_picture(requested_window(params), light())] {
                return png_bytes(render_panel_picture(picture));
            };
        } else {
            step.draw = [picture = panel_picture(panel(), light())] { return png_bytes(whole_panel_image(picture)); };
        }
        return step;
    }
    const GaugeState* gauge = host().find_gauge(named->second);
    if (gauge == nullptr) {
        throw BadRequest("unknown gauge '" + named->second + "'");
    }
    if (params.count("place") == 0) {
        if (params.count("window") != 0) {
            throw BadRequest("'gauge' and 'window' do not go together without 'place'");
        }
        // The gauge at its own size.
        Frame& frame = frame_of(*gauge);
        LiveStep step{LiveAnswer{200, "image/png", frame.png}};
        if (frame.png.empty()) {
            step.draw = [looks = gauge_looks(*gauge, light())] { return png_bytes(render_looks(looks)); };
            step.keep = [this, gauge, version = frame.version](const std::string& png) {
                Frame& now = frames_[gauge];
                if (now.version == version && now.png.empty()) {
                    now.png = png;
                }
            };
        }
        return step;
    }
    // The gauge in the box /state lists at `place` on the window: the
    // picture at the size the box shows it, made once a change.
    const Panel& window = requested_window(params);
    const uint64_t place = whole_param(params, "place");
    if (place >= window.gauges.size() || window.gauges[size_t(place)].gauge != gauge) {
        throw BadRequest("the window has no box " + params.at("place") + " for '" + named->second + "'");
    }
    Frame& frame = box_frame(window, size_t(place));
    LiveStep step{LiveAnswer{200, "image/png", frame.png}};
    if (frame.png.empty()) {
        // Pages that ask for the same version while it is drawn wait for it
        // and take it: it is made once.
        step.draw = [looks = gauge_looks(*gauge, light()), box = frame.box, version = frame.version] {
            const std::lock_guard<std::mutex> hold(box->drawing);
            if (box->version != version || box->png.empty()) {
                box->png = png_bytes(box_image(render_box(looks, box->cache)));
                box->version = version;
            }
            return box->png;
        };
        step.keep = [this, key = std::pair{window.number, size_t(place)}, version = frame.version](const std::string& png) {
            Frame& now = box_frames_[key];
            if (now.version == version && now.png.empty()) {
                now.png = png;
            }
        };
    }
    return step;
}

LiveStep LivePreview::get_background(const LiveRequest& request)
{
    const auto params = query_params(request, {"window", "v"});
    whole_param(params, "v");
    const Panel& window = requested_window(params);
    if (!has_background(window)) {
        return LiveStep{error_answer(404, params.count("window") != 0
                                              ? "this window has no background picture"
                                              : "this panel has no background picture (the gauges are laid out in a grid)")};
    }
    Frame& frame = background_frame(window);
    LiveStep step{LiveAnswer{200, "image/png", frame.png}};
    if (frame.png.empty()) {
        // The windows and their backgrounds do not change once laid out.
        step.draw = [&window, light = light()] { return png_bytes(panel_background(window, light)); };
        step.keep = [this, number = window.number, version = frame.version](const std::string& png) {
            Frame& now = backgrounds_[number];
            if (now.version == version && now.png.empty()) {
                now.png = png;
            }
        };
    }
    return step;
}

LiveAnswer LivePreview::post(const LiveRequest& request)
{
    const std::string& path = request.path;
    if (path == "/set") {
        return set_variable(host(), object_body(request, {"name", "token", "value"}));
    }
    if (path == "/fail") {
        const nlohmann::json body = object_body(request, {"key", "on"});
        const int64_t key = whole_member(body, "key", 0, UINT32_MAX);
        if (std::none_of(LIVE_FAILURES.begin(), LIVE_FAILURES.end(), [&](const LiveFailure& f) { return f.key == key; })) {
            throw BadRequest("failure key " + std::to_string(key) + " is in no gauge's failure list");
        }
        const nlohmann::json& on = member(body, "on");
        if (!on.is_boolean()) {
            throw BadRequest("'on' must be true or false");
        }
        host().set_failure(UINT32(key), on.get<bool>());
        return json_answer("{\"key\":" + std::to_string(key) + ",\"on\":" + json::boolean(on.get<bool>()) + "}");
    }
    if (path == "/light") {
        const nlohmann::json body = object_body(request, {"light"});
        const std::string light = string_member(body, "light");
        if (light != "day" && light != "night") {
            throw BadRequest("'light' must be \"day\" or \"night\"");
        }
        simulation_.set_light(light == "night" ? Light::night : Light::day);
        return json_answer("{\"light\":\"" + light + "\"}");
    }
    if (path == "/click" || path == "/press") {
        const bool press = path == "/press";
        const nlohmann::json body = press ? object_body(request, {"gauge", "window", "x", "y"})
                                          : object_body(request, {"gauge", "window", "x", "y", "button"});
        const GaugePoint at = gauge_point(host(), panels(), body);
        Button button = Button::left;
        if (body.contains("button")) {
            const std::string name = string_member(body, "button");
            if (name != "left" && name != "right" && name != "double") {
                throw BadRequest("'button' must be \"left\", \"right\" or \"double\"");
            }
            button = name == "right" ? Button::right : name == "double" ? Button::double_left : Button::left;
        }
        const MouseArea* area = at.gauge != nullptr ? host().click_area(*at.gauge, at.x, at.y) : nullptr;
        const std::vector<EventRecord> raised =
            at.gauge != nullptr ? host().click(*at.gauge, at.x, at.y, button) : std::vector<EventRecord>();
        simulation_.log_events();
        std::string out = "{" + point_json(at) + ",\"events\":" + answers::event_ids(raised);
        if (press) {
            held_.reset();
            if (area != nullptr && (area->rect->mouse_flags & MOUSE_DOWN_REPEAT) != 0) {
                held_ = Held{at.gauge, area, at.x, at.y, 0};
            }
            out += ",\"repeat\":" + json::boolean(held_.has_value());
        }
        return json_answer(out + "}");
    }
    if (path == "/hover") {
        const GaugePoint at = gauge_point(host(), panels(), object_body(request, {"gauge", "window", "x", "y"}));
        // A held button that leaves its area ends the hold.
        if (held_ && (held_->gauge != at.gauge || !held_->area->contains(at.x, at.y))) {
            held_.reset();
        } else if (held_) {
            held_->x = at.x;
            held_->y = at.y;
        }
        const HoverResult result = at.gauge != nullptr ? host().hover(*at.gauge, at.x, at.y) : HoverResult{};
        const char* text = result.help_id != 0 ? tooltip_text(result.help_id) : nullptr;
        // A placeholder's tooltip is its name and, in short, why it is one
        // (without the folders looked in, or the loader's own words).
        std::string shown = text ? json::string(text) : std::string("null");
        if (at.placeholder != nullptr) {
            std::string why = at.placeholder->reason;
            for (const char* end : {" (looked in", ": "}) {
                why = why.substr(0, why.find(end));
            }
            shown = json::string(at.placeholder->placeholder + ": a placeholder (" + why + ")");
        }
        return json_answer("{" + point_json(at) + ",\"help\":" + answers::help(result.help_id) +
                           ",\"text\":" + shown +
                           ",\"cursor\":" + answers::cursor(result.cursor) + "}");
    }
    if (path == "/release") {
        object_body(request, {});
        const bool was_held = held_.has_value();
        held_.reset();
        return json_answer("{\"released\":" + json::boolean(was_held) + "}");
    }
    // /script
    return run_scenario(string_member(object_body(request, {"script"}), "script"));
}

std::string LivePreview::replay_json() const
{
    if (!flight_) {
        return "null";
    }
    return "{\"file\":" + json::string(flight_->log_path()) + ",\"duration\":" + json::number(flight_->duration()) +
           ",\"time\":" + json::rounded(flight_->time()) + ",\"clock\":" + json::string(flight_->clock_text()) +
           ",\"playing\":" + json::boolean(playing_) + ",\"speed\":" + json::number(speed_) + "}";
}

// /replay: {"playing": true|false, "speed": X, "time": T}, each optional:
// play or pause, X seconds of log a second, a jump to T seconds from the
// log's start (the needles turn there at their own pace).
LiveAnswer LivePreview::post_replay(const LiveRequest& request)
{
    const nlohmann::json body = object_body(request, {"playing", "speed", "time"});
    if (!flight_) {
        throw BadRequest{"no flight log: start the preview with serve --replay LOG.csv"};
    }
    std::optional<double> speed, time;
    for (const auto& [name, into] : {std::pair<const char*, std::optional<double>*>{"speed", &speed}, {"time", &time}}) {
        if (body.contains(name)) {
            if (!body[name].is_number()) {
                throw BadRequest{std::string("'") + name + "' must be a number"};
            }
            *into = body[name].get<double>();
        }
    }
    if (speed && !(*speed >= LIVE_MIN_REPLAY_SPEED && *speed <= LIVE_MAX_REPLAY_SPEED)) {
        throw BadRequest{"'speed' is out of range (" + json::number(LIVE_MIN_REPLAY_SPEED) + " to " +
                         json::number(LIVE_MAX_REPLAY_SPEED) + ")"};
    }
    if (time && !(*time >= 0.0 && *time <= flight_->duration())) {
        throw BadRequest{"'time' is out of range (0 to " + json::number(flight_->duration()) + ")"};
    }
    if (body.contains("playing") && !body["playing"].is_boolean()) {
        throw BadRequest{"'playing' must be true or false"};
    }
    if (speed) {
        speed_ = *speed;
    }
    if (time) {
        flight_->seek(host(), *time);
    }
    if (body.contains("playing")) {
        playing_ = body["playing"].get<bool>();
        if (playing_ && flight_->time() >= flight_->duration()) {
            flight_->seek(host(), 0.0); // played to the end: again from the start
        }
    }
    return json_answer(replay_json());
}

LiveAnswer LivePreview::run_scenario(const std::string& text)
{
    check_scenario_commands(text);
    // Read as a script of its own against the gauges shown: it lays out no
    // panel, so the word `panel` is refused as in a script without one.
    ScriptContext context;
    for (const auto& gauge : host().gauges()) {
        context.gauges.push_back(gauge->name);
    }
    context.panels = simulation_.loading();
    Script script;
    try {
        script.commands = parse_script(text, simulation_.modules(), context);
    } catch (const Error& e) {
        throw BadRequest(e.message(), e.line());
    }
    uint64_t updates = 0;
    for (const Command& c : script.commands) {
        updates += c.op == Op::update ? c.count : 0;
        if (updates > LIVE_MAX_SCENARIO_UPDATES) {
            throw BadRequest("a scenario runs at most " + std::to_string(LIVE_MAX_SCENARIO_UPDATES) + " updates", c.line);
        }
    }

    // `events` lists what came since the scenario began or its last `events`.
    simulation_.list_events_from_now();
    std::string out;
    try {
        simulation_.run(script, out);
    } catch (const Error& e) {
        return LiveAnswer{400, "application/json",
                          "{\"error\":" + json::string(scenario_message(e)) + ",\"output\":" + json::string(out) + "}"};
    }
    return json_answer("{\"output\":" + json::string(out) + "}");
}

} // namespace velko
