// The live preview without its network: its start, its clock and held
// button, and the route table with one handler a route. The request checks,
// /state and the pictures have files of their own (request_checks.cpp,
// state.cpp, picture_cache.cpp).
#include "live/serve.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "common/error.h"
#include "common/text.h"
#include "live/failure_names.h"
#include "live/json_text.h"
#include "live/request_checks.h"
#include "live/tooltips.h"
#include "panel/grid.h"
#include "panel/panel_render.h"
#include "panel/sheet.h"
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

// The rows also decide what /set accepts by token: a variable without a row here has no control.
// The table is built once and stays for the whole run, so callers may keep references to it.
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

// The page's colour between the grid's gauges.
constexpr uint8_t PANEL_COLOUR[3] = {38, 40, 44};

LiveAnswer json_answer(const JsonObject& body) { return LiveAnswer{200, "application/json", body.text()}; }

LiveAnswer error_answer(int status, const std::string& message)
{
    return LiveAnswer{status, "application/json", JsonObject().string("error", message).text()};
}

// ---------------------------------------------------------------------------
// The mouse
// ---------------------------------------------------------------------------

// The point of a /click, /hover or /press: a pixel on a gauge. With `gauge`
// the body's x and y are that gauge's pixels; without, they are pixels of
// the main window or of the window `window` names (its number), and the
// gauge is the topmost one there, as the script's `click panel` finds it
// (nullptr: no gauge there; `placeholder` when a placeholder is).
struct GaugePoint {
    // Points to a gauge of the host and is not owned here. Null together with a null `placeholder`
    // means the point lies on the bare panel.
    GaugeState* gauge = nullptr;
    SINT32 x = 0, y = 0; // gauge pixels
    // Filled only when the point was given on a window, which is how point_json knows whether to
    // repeat it in the answer.
    std::optional<std::pair<int, int>> panel; // the window point, when one was given
    std::optional<int> window; // the window's number, when the body named one
    const PlacedGauge* placeholder = nullptr;
};

const WindowLayout& body_window(const PanelLayout& panels, const nlohmann::json& body)
{
    if (!body.contains("window")) {
        return panels.main();
    }
    // The range keeps the number within an int, as window numbers are. A negative or fractional
    // number is refused before the lookup.
    const int64_t number = whole_member(body, "window", 0, INT32_MAX);
    const WindowLayout* window = panels.find(std::to_string(number));
    if (window == nullptr) {
        throw BadRequest("no window " + std::to_string(number));
    }
    // `unusable` holds the reason why the window cannot be drawn; empty means that it can.
    if (!window->unusable.empty()) {
        throw BadRequest("window " + std::to_string(number) + " cannot be drawn: " + window->unusable);
    }
    return *window;
}

// Resolves the two ways of giving a point to one result. Coordinates are checked against the size
// of what they refer to, so a gauge 200 pixels wide takes x from 0 to 199. A wrong body throws
// before a click or hover is passed on to the host.
GaugePoint gauge_point(Host& host, const PanelLayout& panels, const nlohmann::json& body)
{
    GaugePoint at;
    if (!body.contains("gauge")) {
        const WindowLayout& panel = body_window(panels, body);
        if (body.contains("window")) {
            at.window = panel.number;
        }
        const int x = int(whole_member(body, "x", 0, panel.width - 1));
        const int y = int(whole_member(body, "y", 0, panel.height - 1));
        at.panel = std::make_pair(x, y);
        // gauge_at turns the window's pixels into the gauge's own and puts them in at.x and at.y.
        // A placed entry without a gauge is a placeholder, so at most one of the two pointers is
        // set.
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
        throw BadRequest("unknown gauge " + quoted_word(name));
    }
    // Narrowing to SINT32 loses nothing, as the value was just checked against the gauge's width.
    at.x = SINT32(whole_member(body, "x", 0, at.gauge->width - 1));
    at.y = SINT32(whole_member(body, "y", 0, at.gauge->height - 1));
    return at;
}

// The start of a mouse answer: "gauge", "x" and "y" (gauge pixels; all null
// off the gauges), a placeholder's name, and for a window point "panel" (and
// "window" when the body named one).
JsonObject point_json(const GaugePoint& at)
{
    JsonObject out;
    if (at.gauge == nullptr) {
        out.null("gauge").null("x").null("y");
    } else {
        out.string("gauge", at.gauge->name).whole("x", at.x).whole("y", at.y);
    }
    if (at.placeholder != nullptr) {
        out.string("placeholder", at.placeholder->placeholder);
    }
    if (at.window) {
        out.whole("window", *at.window);
    }
    if (at.panel) {
        out.object("panel", JsonObject().whole("x", at.panel->first).whole("y", at.panel->second));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The controls
// ---------------------------------------------------------------------------

// /set: {"name": NAME, "value": V} in the dial's unit (a number, or a
// switch's, the flap lever's or the selector's word), or {"token": T,
// "value": V} in host units for a variable with a control.
LiveAnswer set_answer(const replay::Variable& variable, double host)
{
    // The answer gives the value in both units: `value` as the dial or switch shows it and `host`
    // as it was written to the host.
    return json_answer(JsonObject()
                           .string("name", variable.name)
                           .whole("token", variable.token)
                           .raw("value", dial_json(variable, host))
                           .number("host", host));
}

// By name, the value is in the dial's unit and is read by the parser that also reads settings in
// text form. By token, it is already in host units and its range is checked here. In both cases
// the host is changed only after the checks have passed.
LiveAnswer set_variable(Host& host, const nlohmann::json& body)
{
    // True when both are given and also when neither is: the body must have exactly one of them.
    if (body.contains("name") == body.contains("token")) {
        throw BadRequest{"name the variable by 'name' or by 'token'"};
    }
    const nlohmann::json& value = member(body, "value");
    if (body.contains("name")) {
        const std::string name = string_member(body, "name");
        const replay::Variable* variable = replay::find_variable(name);
        if (variable == nullptr) {
            throw BadRequest{"unknown variable " + quoted_word(name)};
        }
        if (!value.is_number() && !value.is_string()) {
            throw BadRequest{"'value' must be a number or a word"};
        }
        // A number is written out as text so that it takes the same way as a word: {"name":
        // "bank", "value": 5} is parsed as the setting "bank 5".
        const std::string text = value.is_number() ? replay::format_number(value.get<double>()) : value.get<std::string>();
        try {
            const replay::Setting setting = replay::parse_setting(name + " " + text);
            host.set_variable(variable->token, setting.host);
            return set_answer(*variable, setting.host);
        } catch (const Error& e) {
            // Thrown anew as BadRequest because begin turns only that type into a 400 answer. The
            // line is left out, as there is no script it could belong to.
            throw BadRequest{e.message()};
        }
    }
    const int64_t token = whole_member(body, "token", 0, UINT32_MAX);
    // A readout such as the battery is a variable too, but it has no row in this table, so its
    // token is refused.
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
    // The ends are sorted after the conversion, so the range also holds for a unit whose host
    // value falls as the dial's value rises.
    const double a = replay::to_host(variable, variable.min), b = replay::to_host(variable, variable.max);
    const double low = std::min(a, b), high = std::max(a, b);
    // Written as a negated "inside" test because comparisons with NaN are false: NaN is refused,
    // where a test for "outside" would let it through.
    if (!(number >= low && number <= high)) {
        throw BadRequest{"'value' is out of range for " + std::string(known->label) + " (" + json::number(low) + " to " +
                         json::number(high) + " host units)"};
    }
    host.set_variable(variable.token, number);
    return set_answer(variable, number);
}

// A name for this run of the preview, unlike any other's.
std::string new_instance()
{
    // Three groups of eight hexadecimal digits, 24 characters in all: two random numbers and the
    // low 32 bits of the clock. The clock tells runs apart even where random_device gives the same
    // numbers again.
    std::random_device random;
    const uint64_t high = random(), low = random();
    const uint64_t now = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    char text[40];
    std::snprintf(text, sizeof text, "%08llx%08llx%08llx", static_cast<unsigned long long>(high & 0xffffffffu),
                  static_cast<unsigned long long>(low & 0xffffffffu), static_cast<unsigned long long>(now & 0xffffffffu));
    return text;
}

// Opens the file instead of asking the file system about it, so a file that cannot be read counts
// as absent.
bool exists(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return bool(file);
}

// The whole panel as render_panel draws it; the grid (no background) on the
// page's panel colour, opaque.
Image whole_panel_image(const PanelPicture& picture)
{
    Image image = render_panel_picture(picture);
    // A background picture, a background colour or a placeholder means that this is no plain grid;
    // the image is then returned as drawn, with its own transparency.
    if (picture.background != nullptr || picture.background_color || !picture.placeholders.empty()) {
        return image;
    }
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        uint8_t* p = &image.rgba[i];
        const int alpha = p[3];
        for (int c = 0; c < 3; ++c) {
            // Blends the gauge over the panel colour in whole numbers; the 127 rounds to the
            // nearest. A red of 200 at alpha 128 over 38 gives (200 * 128 + 38 * 127 + 127) / 255
            // = 119.
            p[c] = uint8_t((p[c] * alpha + PANEL_COLOUR[c] * (255 - alpha) + 127) / 255);
        }
        p[3] = 255;
    }
    return image;
}

} // namespace

const std::vector<LiveVariable>& live_variables() { return live_variable_table(); }
const std::vector<LiveReadout>& live_readouts() { return live_readout_table(); }

// Both branches give finished JSON text, which callers put into their answers with raw. A choice
// variable becomes its position's word, the others a number in the dial's unit.
std::string dial_json(const replay::Variable& variable, double host)
{
    return variable.kind == replay::VariableKind::choice ? answers::position(variable.token, host)
                                                         : json::number(replay::from_host(variable, host));
}

// ---------------------------------------------------------------------------
// LivePreview
// ---------------------------------------------------------------------------

std::string default_live_panel()
{
    // Tried in order, so a panel under the working folder goes before the one found from the
    // program's folder. lexically_normal folds the ".." parts as text, without looking at the
    // disk.
    const std::string candidates[] = {
        "panel/panel.cfg",
        std::filesystem::path(program_folder() + "../../../panel/panel.cfg").lexically_normal().string(),
    };
    for (const std::string& candidate : candidates) {
        if (exists(candidate)) {
            return candidate;
        }
    }
    // Finding no file is not an error here: the constructor takes an empty panel name as a request
    // for the grid.
    return std::string();
}

namespace {

// The source serve --live names (nullptr: none).
std::unique_ptr<feed::LiveSource> opened_source(const LiveSource& source)
{
    if (source.live.empty()) {
        return nullptr;
    }
    // Checked before open_source, so that no source is opened for a start that will be refused.
    // The constructor checks again because it can also be handed a source that is already open.
    if (!source.replay_log.empty()) {
        throw Error("a flight log and a live source do not go together: --replay or --live", Error::BAD_INPUT);
    }
    return feed::open_source(source.live, source.live_mapping, source.live_address);
}

} // namespace

// The source is opened while the other constructor's argument is made, so a failure to open it
// ends the start before modules or a panel are loaded.
LivePreview::LivePreview(const LiveSource& source)
    : LivePreview(source, opened_source(source))
{
}

// The order of the steps matters. The gauges are loaded first, since the failure list is read from
// them; then come the start values and one update; a flight log or live source starts last, so
// that its values replace the start values and not the other way round.
LivePreview::LivePreview(const LiveSource& source, std::unique_ptr<feed::LiveSource> live)
{
    if (live && !source.replay_log.empty()) {
        throw Error("a flight log and a live source do not go together: --replay or --live", Error::BAD_INPUT);
    }
    Host& host = simulation_.host();
    instance_ = new_instance();
    // Editing needs a panel file that it can be saved to, so it stays off for the grid.
    edit_ = source.edit && !source.panel.empty();
    if (!source.panel.empty()) {
        simulation_.set_loading(source.loading);
        // Registered before the panel is read, so that warnings raised while reading it are kept.
        // The callback holds `this`, so the preview must stay at its address while the simulation
        // can call it.
        simulation_.on_warning([this](const PanelWarning& warning) { warnings_.push_back(warning); });
        file_.named = source.panel;
        read_panel_file(true);
    } else {
        simulation_.load_modules(source.modules);
        if (host.gauges().empty()) {
            throw Error("the live preview needs at least one gauge module");
        }
        simulation_.set_panel(grid_panel(host.gauges()));
    }
    // The set merges keys that several gauges share and sorts them, so each key gets one entry in
    // failures_.
    std::set<UINT32> keys;
    for (const auto& gauge : host.gauges()) {
        const std::set<UINT32> own = failure_keys(*gauge);
        keys.insert(own.begin(), own.end());
    }
    for (UINT32 key : keys) {
        failures_.push_back({key, failure_name(key)});
    }
    for (const LiveVariable& v : live_variable_table()) {
        // A start of 0.0 is written like the others; only nullopt leaves the variable alone.
        // Starts are in the dial's unit and need the conversion.
        if (v.start) {
            host.set_variable(v.variable->token, replay::to_host(*v.variable, *v.start));
        }
    }
    // Lets the gauges take in the start values before the first request or log row arrives.
    host.update(1);
    if (!source.replay_log.empty()) {
        flight_.emplace(source.replay_log, source.replay_mapping);
        flight_->start(host);
        flight_->settle(host);
        set_playing(true);
    }
    if (live) {
        live_ = std::make_unique<LiveFlight>(std::move(live));
        live_->start(host);
        // From here on, changes that a gauge's events make to variables go to change_by_event
        // instead of straight to the host, so that function must itself set the ones that the
        // source has no say in.
        host.divert_event_changes([this](UINT32 token, double value) { change_by_event(token, value); });
    }
}

// Compares addresses, not names, so both sides must point into the same variable table. The answer
// is false without a live source; a true answer therefore also tells the caller that live_ may be
// used.
bool LivePreview::driven(const replay::Variable& variable) const
{
    if (!live_) {
        return false;
    }
    const std::vector<const replay::Variable*>& drives = live_->driven();
    return std::find(drives.begin(), drives.end(), &variable) != drives.end();
}

// Runs in the middle of host().click, with three outcomes: a variable the source takes commands
// for is passed on to it, one it drives without taking commands is refused, and another is set in
// the host at once. The results are left in asked_ and refused_ for click and tick to read.
void LivePreview::change_by_event(UINT32 token, double value)
{
    const replay::Variable* variable = replay::find_variable(token);
    feed::LiveSource& source = live_->source();
    std::string refusal;
    if (variable != nullptr && live_->commands(*variable)) {
        refusal = source.command(*variable, value);
        // An empty text means that the source took the command; otherwise the text is its reason
        // for refusing. The value is not written to the host here.
        if (refusal.empty()) {
            asked_.push_back({variable, value});
            return;
        }
    } else if (variable != nullptr && driven(*variable)) {
        refusal = std::string(variable->name) + " comes from " + source.where() + ", which takes no change of it";
    } else {
        // Also reached for a token that find_variable does not know.
        host().set_variable(token, value);
        return;
    }
    // refused_ belongs to the click in progress and is emptied before the next one. notice_
    // outlasts it: click clears it only after a click that met no refusal.
    refused_.push_back(refusal);
    notice_ = refusal;
}

std::vector<std::string> LivePreview::take_live_warnings()
{
    return live_ ? live_->source().take_warnings() : std::vector<std::string>();
}

// A paused log also holds the panel still, so tick makes no updates of its own. The new pace drops
// the ticks counted so far, so that time spent paused is not made up for later.
void LivePreview::set_playing(bool playing)
{
    playing_ = playing;
    still_ = !playing;
    pace_ = Pace{};
}

// Plays as many log updates as the speed owes by this tick, counting the ticks and the updates
// played since the pace began. Needs flight_ to be set, which tick checks.
void LivePreview::play_tick()
{
    ++pace_.ticks;
    // Counted from where the pace began, so that speeds such as 0.1 add up
    // exactly (ten ticks, one update).
    const auto owed = uint64_t(std::floor(double(pace_.ticks) * speed_ + 1e-9));
    // At speed 2.5 the first four ticks owe 2, 5, 7 and 10 updates in all, so they play 2, 3, 2
    // and 3. The small addend above covers rounding: 100 ticks at 0.29 come to just under 29 and
    // would otherwise be cut to 28.
    uint64_t updates = owed - pace_.played;
    if (updates > LIVE_MAX_REPLAY_UPDATES_PER_TICK) {
        updates = LIVE_MAX_REPLAY_UPDATES_PER_TICK;
        pace_ = Pace{}; // behind the clock: on from here, the rest not owed
    } else {
        pace_.played = owed;
    }
    // None past the log's end: it stands at its last row at every speed.
    flight_->play(host(), std::min(updates, flight_->updates_left()));
    // Reaching the end pauses the log, and the panel then stands still until a request changes the
    // host, seeks or plays again.
    if (flight_->time() >= flight_->duration()) {
        set_playing(false);
    }
}

// One step of the preview's clock. Live values and a held button's click come before the updates,
// so that the gauges move on what these changed; events are logged at the end, when all of them
// have been raised.
void LivePreview::tick()
{
    if (live_) {
        live_->apply(host());
    }
    if (held_) {
        const uint64_t since = ++held_->updates;
        // Clicks again when the hold reaches LIVE_REPEAT_FIRST updates and then after each further
        // LIVE_REPEAT_EVERY; with 9 and 3, for example, that would be at 9, 12 and 15. The first
        // comparison also keeps the unsigned subtraction from wrapping.
        if (since >= LIVE_REPEAT_FIRST && (since - LIVE_REPEAT_FIRST) % LIVE_REPEAT_EVERY == 0) {
            // Emptied first, so that the test after the click sees this click's refusals and not
            // those of an earlier one.
            refused_.clear();
            host().click(*held_->gauge, held_->x, held_->y, Button::left);
            if (!refused_.empty()) {
                held_.reset(); // the source refuses it: holding on would ask again for nothing
            }
        }
    }
    // A playing log makes its own updates in play_tick, possibly none or several. Otherwise the
    // host gets one update a tick, unless the panel is held still.
    if (flight_ && playing_) {
        play_tick();
    } else if (!still_) {
        host().update(1);
    }
    simulation_.log_events();
}

// Does for query parameters what body_window does for bodies. The number is parsed and written out
// again before the lookup, so window=007 finds window 7.
const WindowLayout& LivePreview::requested_window(const std::map<std::string, std::string>& params)
{
    if (params.count("window") == 0) {
        return panel();
    }
    const std::string number = std::to_string(whole_param(params, "window"));
    const WindowLayout* window = panels().find(number);
    if (window == nullptr) {
        throw BadRequest("no window " + number);
    }
    if (!window->unusable.empty()) {
        throw BadRequest("window " + number + " cannot be drawn: " + window->unusable);
    }
    return *window;
}

// Draws at once on the calling thread and does not go through pictures_.
Image LivePreview::panel_image() const { return whole_panel_image(panel_picture(panel(), light())); }

// Takes both steps in one go, for a caller that does not let go of the lock between them. The
// drawn bytes are offered to `keep` before the answer is returned.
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

// The Host header is checked first, then the page's own files, then the route table. A known path
// with the wrong method gives 405 and an unknown path 404. Of the exceptions, only BadRequest
// becomes an answer; others pass through to the caller.
LiveStep LivePreview::begin(const LiveRequest& request)
{
    struct Route {
        const char* method;
        const char* path;
        LiveStep (LivePreview::*handler)(const LiveRequest&);
        bool changes = false; // changes the host: a panel held still runs on
    };
    static const Route ROUTES[] = {
        {"GET", "/state", &LivePreview::get_state},
        {"GET", "/frame.png", &LivePreview::get_frame},
        {"GET", "/background.png", &LivePreview::get_background},
        {"POST", "/set", &LivePreview::post_set, true},
        {"POST", "/fail", &LivePreview::post_fail, true},
        {"POST", "/light", &LivePreview::post_light, true},
        {"POST", "/click", &LivePreview::post_click, true},
        {"POST", "/hover", &LivePreview::post_hover},
        {"POST", "/press", &LivePreview::post_press, true},
        {"POST", "/release", &LivePreview::post_release, true},
        {"POST", "/script", &LivePreview::post_script, true},
        {"POST", "/replay", &LivePreview::post_replay},
        {"GET", "/layout", &LivePreview::get_layout},
        {"POST", "/save", &LivePreview::post_save},
    };
    if (!allowed_hosts_.empty() &&
        std::find(allowed_hosts_.begin(), allowed_hosts_.end(), request.host) == allowed_hosts_.end()) {
        return error_answer(400, "unexpected Host header " + quoted_word(request.host));
    }
    try {
        if (const WebFile* file = find_web_file(request.path)) {
            if (request.method != "GET") {
                return error_answer(405, request.path + " takes GET");
            }
            // Called for its refusals alone: an unknown or repeated parameter throws, and the
            // returned map is not needed.
            query_params(request, {"view"}); // the page's own: `?view=panel`, the panel alone
            return LiveAnswer{200, file->content_type, std::string(reinterpret_cast<const char*>(file->data), file->size)};
        }
        for (const Route& route : ROUTES) {
            if (request.path == route.path) {
                if (request.method != route.method) {
                    return error_answer(405, request.path + " takes " + route.method);
                }
                // A route marked as changing the host lets tick update again, so that the needles
                // of a paused panel can move to the new value. The other routes leave the panel as
                // still as it was.
                still_ = still_ && !route.changes;
                return (this->*route.handler)(request);
            }
        }
        return error_answer(404, "no such route: " + quoted_word(request.path, "", QUOTED_PATH_MOST_BYTES));
    } catch (const BadRequest& bad) {
        return error_answer(400, request_message(bad));
    }
}

// ---------------------------------------------------------------------------
// The routes (GET /state: state.cpp)
// ---------------------------------------------------------------------------

LiveStep LivePreview::get_frame(const LiveRequest& request)
{
    // The parameters choose among four pictures: the whole main panel, a window by its number, a
    // gauge by itself, or a gauge as one box of a window shows it. Combinations that fit none of
    // these are refused.
    const auto params = query_params(request, {"gauge", "window", "place", "v"});
    whole_param(params, "v"); // only there to defeat caches; checked all the same
    auto named = params.find("gauge");
    if (named == params.end()) {
        if (params.count("place") != 0) {
            throw BadRequest("'place' needs 'gauge'");
        }
        if (params.count("window") != 0) {
            const WindowLayout& window = requested_window(params);
            // panel_picture runs now, inside the capture, while the lock is held; the lambda later
            // draws from that picture alone, on whatever thread calls it. The false goes with
            // render_panel_picture and the true below with whole_panel_image, so a window asked
            // for by number comes without the page's colour behind it.
            return pictures_.window_step(window, false, light(), [picture = panel_picture(window, light())] {
                return png_bytes(render_panel_picture(picture));
            });
        }
        return pictures_.window_step(panel(), true, light(), [picture = panel_picture(panel(), light())] {
            return png_bytes(whole_panel_image(picture));
        });
    }
    const GaugeState* gauge = host().find_gauge(named->second);
    if (gauge == nullptr) {
        throw BadRequest("unknown gauge " + quoted_word(named->second));
    }
    if (params.count("place") == 0) {
        // A gauge by itself is drawn without regard to a window, so a window named along with it
        // would have no effect.
        if (params.count("window") != 0) {
            throw BadRequest("'gauge' and 'window' do not go together without 'place'");
        }
        return pictures_.gauge_step(*gauge, light());
    }
    // The gauge in the box /state lists at `place` on the window: the
    // picture at the size the box shows it.
    const WindowLayout& window = requested_window(params);
    const uint64_t place = whole_param(params, "place");
    // The index is checked before it is used, and the box must hold the named gauge. A page that
    // still goes by an older list of boxes thus gets an error instead of another gauge's picture.
    if (place >= window.gauges.size() || window.gauges[size_t(place)].gauge != gauge) {
        throw BadRequest("the window has no box " + params.at("place") + " for " + quoted_word(named->second));
    }
    return pictures_.box_step(window, size_t(place), light());
}

LiveStep LivePreview::get_background(const LiveRequest& request)
{
    const auto params = query_params(request, {"window", "v"});
    whole_param(params, "v");
    const WindowLayout& window = requested_window(params);
    // The request is well formed and the picture just does not exist, so the 404 is returned here;
    // a BadRequest would become a 400.
    if (!has_background(window)) {
        return LiveStep{error_answer(404, params.count("window") != 0
                                              ? "this window has no background picture"
                                              : "this panel has no background picture (the gauges are laid out in a grid)")};
    }
    return pictures_.background_step(window, light());
}

LiveStep LivePreview::post_set(const LiveRequest& request)
{
    const nlohmann::json body = object_body(request, {"name", "token", "value"});
    // This only finds out whether the source drives the variable. A body that names no known
    // variable falls through to set_variable, which reports what is wrong with it.
    if (live_) {
        const replay::Variable* variable = nullptr;
        if (body.contains("name") && body["name"].is_string()) {
            variable = replay::find_variable(body["name"].get<std::string>());
        } else if (body.contains("token") && body["token"].is_number_unsigned() &&
            body["token"].get<uint64_t>() <= UINT32_MAX) {
            // The test above keeps out tokens beyond 32 bits, which the cast would fold onto
            // another variable: 4294967301 would become 5.
            variable = replay::find_variable(uint32_t(body["token"].get<uint64_t>()));
        }
        if (variable != nullptr && driven(*variable)) {
            return LiveStep{error_answer(409,
                std::string(variable->name) + " comes from " + live_->source().where() +
                    ": the panel shows its value, which is not set here")};
        }
    }
    // The answer turns into a step without `draw`, which means that it is complete as it stands.
    return set_variable(host(), body);
}

LiveStep LivePreview::post_fail(const LiveRequest& request)
{
    const nlohmann::json body = object_body(request, {"key", "on"});
    const int64_t key = whole_member(body, "key", 0, UINT32_MAX);
    // The key was read within 0 to UINT32_MAX, so neither this comparison nor the cast below
    // changes its value.
    if (std::none_of(failures_.begin(), failures_.end(), [&](const LiveFailure& f) { return f.key == key; })) {
        throw BadRequest("failure key " + std::to_string(key) + " is in no gauge's failure list");
    }
    const nlohmann::json& on = member(body, "on");
    if (!on.is_boolean()) {
        throw BadRequest("'on' must be true or false");
    }
    host().set_failure(UINT32(key), on.get<bool>());
    return json_answer(JsonObject().whole("key", key).boolean("on", on.get<bool>()));
}

LiveStep LivePreview::post_light(const LiveRequest& request)
{
    const std::string light = string_member(object_body(request, {"light"}), "light");
    const std::optional<Light> named = answers::light_named(light);
    if (!named) {
        throw BadRequest("'light' must be " + answers::light_words("\"", ", ", " or "));
    }
    simulation_.set_light(*named);
    return json_answer(JsonObject().string("light", light));
}

// Serves both /click and /press. It finds the gauge, passes the click to the host and reports the
// events raised; a press may also start a hold, which tick then repeats. With a live source, the
// changes the click causes arrive in change_by_event before host().click returns.
LiveAnswer LivePreview::click(const nlohmann::json& body, bool press)
{
    const GaugePoint at = gauge_point(host(), panels(), body);
    Button button = Button::left;
    if (body.contains("button")) {
        const std::string name = string_member(body, "button");
        const std::optional<Button> named = answers::button_named(name);
        if (!named) {
            throw BadRequest("'button' must be " + answers::button_words("\"", ", ", " or "));
        }
        button = *named;
    }
    // The area under the pointer before the click takes effect. A press keeps it, to decide
    // whether the button repeats and later to tell when the pointer has left it.
    const MouseArea* area = at.gauge != nullptr ? host().click_area(*at.gauge, at.x, at.y) : nullptr;
    // change_by_event fills both lists during the click below. Entries left from an earlier click
    // would be reported as this one's.
    asked_.clear();
    refused_.clear();
    // A point off the gauges, or on a placeholder, is no error: the answer then has an empty list
    // of events.
    const std::vector<EventRecord> raised =
        at.gauge != nullptr ? host().click(*at.gauge, at.x, at.y, button) : std::vector<EventRecord>();
    simulation_.log_events();
    JsonObject out = point_json(at);
    out.raw("events", answers::event_ids(raised));
    if (press) {
        // A new press ends the earlier hold even when it starts none itself.
        held_.reset();
        // A hold needs an area that asks for repeats and a click that met no refusal; otherwise
        // tick would go on asking the source for what it has just turned down.
        if (refused_.empty() && area != nullptr && (area->rect->mouse_flags & MOUSE_DOWN_REPEAT) != 0) {
            // The count starts at 0 because the press has already clicked once; tick counts up
            // from here to the first repeat.
            held_ = Held{at.gauge, area, at.x, at.y, 0};
        }
        out.boolean("repeat", held_.has_value());
    }
    if (!live_) {
        return json_answer(out);
    }
    // What the click asked of the live source: the panel shows it when the
    // source answers with it.
    JsonArray asked;
    for (const Asked& a : asked_) {
        asked.object(JsonObject()
                         .string("name", a.variable->name)
                         .raw("value", dial_json(*a.variable, a.host))
                         .number("host", a.host));
    }
    out.array("commands", asked);
    if (refused_.empty()) {
        notice_.clear();
        return json_answer(out);
    }
    std::string why;
    for (const std::string& refusal : refused_) {
        why += (why.empty() ? "" : "; ") + refusal;
    }
    // The refusal keeps the members of a normal mouse answer and adds `error`, so the page still
    // learns which gauge and pixel were meant.
    return LiveAnswer{409, "application/json", out.string("error", "the click changes nothing: " + why).text()};
}

LiveStep LivePreview::post_click(const LiveRequest& request)
{
    return click(object_body(request, {"gauge", "window", "x", "y", "button"}), false);
}

LiveStep LivePreview::post_press(const LiveRequest& request)
{
    // `button` is not among the members, so a press is made with the left button, the one tick
    // uses for the repeats.
    return click(object_body(request, {"gauge", "window", "x", "y"}), true);
}

LiveStep LivePreview::post_hover(const LiveRequest& request)
{
    const GaugePoint at = gauge_point(host(), panels(), object_body(request, {"gauge", "window", "x", "y"}));
    // A held button that leaves its area ends the hold.
    if (held_ && (held_->gauge != at.gauge || !held_->area->contains(at.x, at.y))) {
        // The hold does not come back when the pointer returns to the area; that takes a new
        // press.
        held_.reset();
    } else if (held_) {
        // The repeats follow the pointer within the area: tick clicks where it is now, not where
        // the press began.
        held_->x = at.x;
        held_->y = at.y;
    }
    // Off the gauges a default result stands in, so the answer has its help and cursor members
    // there too.
    const HoverResult result = at.gauge != nullptr ? host().hover(*at.gauge, at.x, at.y) : HoverResult{};
    // A help_id of 0 means no tooltip. An id without a text gives a null pointer, and both cases
    // end as null in the answer.
    const char* text = result.help_id != 0 ? tooltip_text(result.help_id) : nullptr;
    // A placeholder's tooltip is its name and, in short, why it is one
    // (without the folders looked in, or the loader's own words).
    std::string shown = text ? json::string(text) : std::string("null");
    if (at.placeholder != nullptr) {
        std::string why = at.placeholder->reason;
        for (const char* end : {" (looked in", ": "}) {
            // Cuts at each ending in turn; where one is missing, find gives npos and the text
            // stays whole. "not found: no file (looked in a, b)" first becomes "not found: no
            // file" and then "not found".
            why = why.substr(0, why.find(end));
        }
        shown = json::string(at.placeholder->placeholder + ": a placeholder (" + why + ")");
    }
    JsonObject out = point_json(at);
    out.raw("help", answers::help(result.help_id)).raw("text", shown).raw("cursor", answers::cursor(result.cursor));
    return json_answer(out);
}

LiveStep LivePreview::post_release(const LiveRequest& request)
{
    // The empty list allows no members, so the body must be {}.
    object_body(request, {});
    // Read before the reset. A release without a hold is no error, since the hold may already have
    // ended when the pointer left the area; the answer then says false.
    const bool was_held = held_.has_value();
    held_.reset();
    return json_answer(JsonObject().boolean("released", was_held));
}

// /replay: {"playing": true|false, "speed": X, "time": T}, each optional:
// play or pause, X seconds of log a second, a jump to T seconds from the
// log's start (the needles turn there at their own pace).
LiveStep LivePreview::post_replay(const LiveRequest& request)
{
    // The whole body is checked before the first change, so a refused request leaves the speed,
    // the place in the log and the play state as they were.
    const nlohmann::json body = object_body(request, {"playing", "speed", "time"});
    if (!flight_) {
        throw BadRequest{"no flight log: start the preview with serve --replay LOG.csv"};
    }
    std::optional<double> speed, time;
    for (const auto& [name, into] : {std::pair<const char*, std::optional<double>*>{"speed", &speed}, {"time", &time}}) {
        // Tested first because indexing a const JSON object with a key it does not have is
        // undefined.
        if (body.contains(name)) {
            if (!body[name].is_number()) {
                throw BadRequest{quoted_word(name) + " must be a number"};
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
        // Updates owed are counted from the start of the pace at a single speed. With 100 ticks
        // and 100 updates behind it, a change from 1 to 2 would make the next tick owe 202 - 100 =
        // 102 updates.
        pace_ = Pace{};
    }
    // Asking for the state already in force changes nothing, so a repeated "play" does not restart
    // the pace.
    if (body.contains("playing") && body["playing"].get<bool>() != playing_) {
        set_playing(body["playing"].get<bool>());
    }
    if (time) {
        flight_->seek(host(), *time);
        // A paused log would otherwise hold the panel still, and the seek would not show. tick now
        // makes plain updates while the log itself stays paused.
        still_ = false; // the needles turn to the values there
    }
    // Looks at the state after the speed, the play state and the time have been applied. It needs
    // `playing` in the body, so a bare jump to the end stays there, while one sent together with
    // "playing": true starts over.
    if (body.contains("playing") && playing_ && flight_->time() >= flight_->duration()) {
        flight_->seek(host(), 0.0); // played to the end: again from the start
    }
    return LiveAnswer{200, "application/json", replay_json()};
}

LiveStep LivePreview::post_script(const LiveRequest& request)
{
    const std::string text = string_member(object_body(request, {"script"}), "script");
    // Comes before the parser, so that a command the preview does not take is refused as such,
    // whether or not its arguments would parse.
    check_scenario_commands(text);
    // Read as a script of its own against the gauges shown: it lays out no
    // panel, so the word `panel` is refused as in a script without one.
    ScriptContext context;
    // The parser gets the names of the gauges shown, so that the script's commands can refer to
    // them.
    for (const auto& gauge : host().gauges()) {
        context.gauges.push_back(gauge->name);
    }
    context.panels = simulation_.loading();
    Script script;
    try {
        script.commands = parse_script(text, simulation_.modules(), context);
    } catch (const Error& e) {
        // Passes the line on, so that request_message can put it before the reason. Without this
        // the error would not reach begin as a BadRequest.
        throw BadRequest(e.message(), e.line());
    }
    uint64_t updates = 0;
    // The whole script is checked before its first command runs, so a refusal here leaves the
    // gauges untouched.
    for (const Command& c : script.commands) {
        // What a live source drives is its to say, as for /set.
        const replay::Variable* variable = c.op == Op::set ? replay::find_variable(c.number) : nullptr;
        if (variable != nullptr && driven(*variable)) {
            throw BadRequest(std::string(variable->name) + " comes from " + live_->source().where() +
                                 ": the panel shows its value, which is not set here",
                             c.line);
        }
        updates += c.op == Op::update ? c.count : 0;
        // Tested after each command and not once at the end, so that the error names the line that
        // goes over the limit.
        if (updates > LIVE_MAX_SCENARIO_UPDATES) {
            throw BadRequest("a scenario runs at most " + std::to_string(LIVE_MAX_SCENARIO_UPDATES) + " updates", c.line);
        }
    }

    // `events` lists what came since the scenario began or its last `events`.
    simulation_.list_events_from_now();
    // Declared outside the try, so that the answer to a script that fails midway can still show
    // the output up to that point.
    std::string out;
    try {
        simulation_.run(script, out);
    } catch (const Error& e) {
        // Returned here and not thrown as BadRequest, because the answer begin makes of one has
        // room for the message but not for the output.
        return LiveAnswer{400, "application/json",
                          JsonObject().string("error", request_message(e)).string("output", out).text()};
    }
    return json_answer(JsonObject().string("output", out));
}

} // namespace velko
