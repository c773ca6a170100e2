// The live preview without its network: the panel, request checking,
// answers, the event log, the held-button repeat and the frames.
#include "serve.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "box_compositor.h"
#include "json.h"
#include "tooltips.h"

#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

namespace velko {

namespace {

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

// Every host variable the gauges read, with the range its control offers.
// The engine gauges read host units: the gauge divides them by the figure in
// the unit text.
const std::vector<LiveVariable> LIVE_VARIABLES = {
    {61, "Airspeed", "mph", 0.0, 250.0, 1.0, 0.0},
    {74, "Altitude", "ft", -1000.0, 20000.0, 10.0, 0.0},
    {76, "Altimeter setting", "inHg", 28.0, 32.0, 0.01, 29.92},
    {80, "Bank", "deg", -180.0, 180.0, 1.0, 0.0},
    {83, "Heading", "deg", 0.0, 360.0, 1.0, 0.0},
    {390, "Engine speed", "rpm", 0.0, 4000.0, 10.0, 0.0},
    {391, "Manifold pressure", "host units, 75 a dial unit", 0.0, 6000.0, 15.0, 0.0},
    {146, "Cylinder head temperature", "deg F", 0.0, 800.0, 5.0, 0.0},
    {147, "Oil temperature", "host units, 55 a deg F", 0.0, 15000.0, 55.0, 0.0},
    {418, "Oil pressure", "host units, 140 a psi", 0.0, 30000.0, 140.0, 0.0},
    {425, "Fuel pressure", "host units, 140 a psi", 0.0, 6000.0, 14.0, 0.0},
    {303, "Right main tank", "quantity, 80 full", 0.0, 100.0, 1.0, 60.0},
    {304, "Left main tank", "quantity, 80 full", 0.0, 100.0, 1.0, 60.0},
    {305, "Center tank", "quantity, 20 full", 0.0, 30.0, 0.5, 15.0},
    {TOKEN_CLOCK_SECOND, "Clock second", "s (follows the host clock until set)", 0.0, 59.0, 1.0, -1.0},
};
constexpr double NOT_PRESET = -1.0; // a start value below every range: left to the host

// Variables that the switches and the tank selector change: shown, not set.
const std::vector<LiveReadout> LIVE_READOUTS = {
    {364, "Battery"},       {363, "Alternator"}, {10, "Panel lights"},      {367, "Fuel pump"},
    {13, "Pitot heat"},     {11, "Strobe (MAIN)"}, {619, "Navigation lights"}, {328, "Flaps"},
    {TOKEN_FUEL_TANK_SELECTOR, "Tank selector"},
};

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
// 4 * 349 + 3 * 16 = 1444 pixels, the margins not counted.
constexpr int PANEL_ROW_WIDTH = 4 * 349 + 3 * PANEL_GAP; // the four round gauges of the first module
// Laid under the see-through pixels by panel_image when the panel has no background picture.
constexpr uint8_t PANEL_COLOUR[3] = {38, 40, 44};

// The frames' PNG settings: deflate level 1 and no row filter take a 349 x 349
// gauge in about 6 ms (the encoder's defaults, level 8 and the best filter
// per row, take several times as long).
constexpr int LIVE_PNG_LEVEL = 1;
constexpr int LIVE_PNG_FILTER = 0;

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------

struct BadRequest {
    // Thrown by the checking functions below and turned into a 400 answer in LivePreview::handle,
    // so a handler can give up at whatever depth it finds the fault.
    std::string message;
};

LiveAnswer json_answer(std::string body) { return LiveAnswer{200, "application/json", std::move(body)}; }

LiveAnswer error_answer(int status, const std::string& message)
{
    // The message can carry text from the request, such as an unknown member's name, so it goes
    // through json::string rather than being pasted between quotes.
    return LiveAnswer{status, "application/json", "{\"error\":" + json::string(message) + "}"};
}

std::string source_name(EventSource source) { return source == EventSource::mouse ? "mouse" : "code"; }

std::string event_ids(const std::vector<EventRecord>& events)
{
    std::string out = "[";
    for (size_t i = 0; i < events.size(); ++i) {
        out += (i != 0 ? "," : "") + json::hex_id(events[i].id);
    }
    return out + "]";
}

std::string light_name(Light light) { return light == Light::night ? "night" : "day"; }

// ---------------------------------------------------------------------------
// Request checking
// ---------------------------------------------------------------------------

// A JSON object body with only the members named.
nlohmann::json object_body(const LiveRequest& request, std::initializer_list<const char*> members)
{
    // Compared whole: a type that still carries a parameter, such as a charset, is refused.
    if (request.content_type != "application/json") {
        throw BadRequest{"the body must be JSON (Content-Type: application/json)"};
    }
    // The last argument turns exceptions off; malformed text comes back as a discarded value,
    // tested next.
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded()) {
        throw BadRequest{"malformed JSON body"};
    }
    if (!body.is_object()) {
        throw BadRequest{"the body must be a JSON object"};
    }
    // Unknown members are errors, so a misspelt optional one such as `button` is reported instead
    // of being passed over. An empty member list accepts only `{}`.
    for (const auto& [key, value] : body.items()) {
        if (std::find_if(members.begin(), members.end(), [&](const char* m) { return key == m; }) == members.end()) {
            throw BadRequest{"unknown member '" + key + "'"};
        }
    }
    return body;
}

const nlohmann::json& member(const nlohmann::json& body, const char* name)
{
    auto found = body.find(name);
    if (found == body.end()) {
        throw BadRequest{std::string("missing member '") + name + "'"};
    }
    // A reference into `body`, which has to outlive it.
    return *found;
}

int64_t whole_member(const nlohmann::json& body, const char* name, int64_t min, int64_t max)
{
    const nlohmann::json& value = member(body, name);
    // True for signed and unsigned integers alike, but not for 3.0, which the parser stores as a
    // floating-point number.
    if (!value.is_number_integer()) {
        throw BadRequest{std::string("'") + name + "' must be a whole number"};
    }
    // Unsigned values beyond int64 are beyond every range here.
    const bool too_large = value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX);
    // Read straight as int64_t, 18446744073709551615 would turn into -1, so a value that large is
    // never converted; the flag alone refuses it below.
    const int64_t whole = too_large ? INT64_MAX : value.get<int64_t>();
    if (too_large || whole < min || whole > max) {
        throw BadRequest{std::string("'") + name + "' is out of range (" + std::to_string(min) + " to " +
                         std::to_string(max) + ")"};
    }
    return whole;
}

std::string string_member(const nlohmann::json& body, const char* name)
{
    const nlohmann::json& value = member(body, name);
    if (!value.is_string()) {
        throw BadRequest{std::string("'") + name + "' must be a string"};
    }
    return value.get<std::string>();
}

// The point of a /click, /hover or /press: a pixel on a gauge. With `gauge`
// the body's x and y are that gauge's pixels; without, they are panel pixels
// and the gauge is the topmost one there, as the script's `click panel` finds
// it (nullptr: no gauge there).
struct GaugePoint {
    // Borrowed from the host, which owns the gauges.
    GaugeState* gauge = nullptr;
    SINT32 x = 0, y = 0; // gauge pixels
    std::optional<std::pair<int, int>> panel; // the panel point, when one was given
};

// Finds what the mouse points at for /click, /press and /hover. The form is chosen by whether
// `gauge` is present, and in both forms x and y end up as gauge pixels, so the callers need not
// tell them apart.
GaugePoint gauge_point(Host& host, const Panel& panel, const nlohmann::json& body)
{
    GaugePoint at;
    if (!body.contains("gauge")) {
        // The last pixel is one less than the size, and the range check also makes the narrowing
        // to int lossless.
        const int x = int(whole_member(body, "x", 0, panel.width - 1));
        const int y = int(whole_member(body, "y", 0, panel.height - 1));
        at.panel = std::make_pair(x, y);
        // gauge_at writes the gauge's own pixels into at.x and at.y, while at.panel keeps the
        // point as it was sent.
        if (const PlacedGauge* placed = panel.gauge_at(x, y, at.x, at.y)) {
            at.gauge = placed->gauge;
        }
        return at;
    }
    const std::string name = string_member(body, "gauge");
    at.gauge = host.find_gauge(name);
    if (at.gauge == nullptr) {
        throw BadRequest{"unknown gauge '" + name + "'"};
    }
    at.x = SINT32(whole_member(body, "x", 0, at.gauge->width - 1));
    at.y = SINT32(whole_member(body, "y", 0, at.gauge->height - 1));
    return at;
}

// The start of a mouse answer: "gauge", "x" and "y" (gauge pixels; all null
// off the gauges) and, for a panel point, "panel".
std::string point_json(const GaugePoint& at)
{
    // With no gauge, x and y are null rather than 0, since 0,0 is a real pixel of a gauge.
    std::string out = at.gauge == nullptr ? "\"gauge\":null,\"x\":null,\"y\":null"
                                          : "\"gauge\":" + json::string(at.gauge->name) + ",\"x\":" + std::to_string(at.x) +
                                                ",\"y\":" + std::to_string(at.y);
    if (at.panel) {
        out += ",\"panel\":{\"x\":" + std::to_string(at.panel->first) + ",\"y\":" + std::to_string(at.panel->second) + "}";
    }
    return out;
}

// The modules' gauges in the grid: a panel without a background.
Panel grid_panel(const Host& host)
{
    // Fills rows from left to right, keeping the height of the tallest gauge in the current row so
    // that the next row starts clear of it. The places point at the host's gauges and are valid
    // only as long as those are.
    Panel panel;
    int x = PANEL_MARGIN, y = PANEL_MARGIN, row_height = 0;
    for (const auto& gauge : host.gauges()) {
        // Four gauges 349 wide start at 16, 381, 746 and 1111; the fourth ends at 1460, exactly
        // the limit, and a fifth at 1476 wraps. The first test lets a gauge wider than a row stand
        // alone in one instead of leaving an empty row above it.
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
        // The widest row so far sets the width, with a margin on its right.
        panel.width = std::max(panel.width, x + gauge->width + PANEL_MARGIN);
        x += gauge->width + PANEL_GAP;
        row_height = std::max(row_height, gauge->height);
    }
    // The last row is never closed by a wrap, so its height is added here.
    panel.height = y + row_height + PANEL_MARGIN;
    return panel;
}

bool exists(const std::string& path)
{
    // Tests by opening, so a file that is there but cannot be read counts as absent and
    // default_live_panel goes on to the next candidate.
    std::ifstream file(path, std::ios::binary);
    return bool(file);
}

// The only query parameters a route takes; each at most once.
std::map<std::string, std::string> query_params(const LiveRequest& request, std::initializer_list<const char*> names)
{
    std::map<std::string, std::string> params;
    for (const auto& [key, value] : request.query) {
        if (std::find_if(names.begin(), names.end(), [&](const char* n) { return key == n; }) == names.end()) {
            throw BadRequest{"unknown query parameter '" + key + "'"};
        }
        // emplace keeps the first value and reports false for a repeat, which is refused rather
        // than settled by order.
        if (!params.emplace(key, value).second) {
            throw BadRequest{"query parameter '" + key + "' given twice"};
        }
    }
    return params;
}

uint64_t whole_param(const std::map<std::string, std::string>& params, const char* name)
{
    auto found = params.find(name);
    if (found == params.end()) {
        // An absent parameter reads as 0. For `since` that lists the log from its start, because
        // events are numbered from 1.
        return 0;
    }
    // Plain decimal digits only.
    const std::string& text = found->second;
    // Eighteen nines lie well below the limit of uint64_t, so stoull cannot overflow. The digit
    // test also refuses the signs and leading blanks that stoull would accept.
    const bool digits = !text.empty() && text.size() <= 18 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        throw BadRequest{std::string("'") + name + "' must be a whole number of at most 18 digits"};
    }
    return std::stoull(text);
}

// The first word of each line of a script as the script reader splits it.
void check_scenario_commands(const std::string& script)
{
    // Runs ahead of parse_script, which opens the files that `load` and `panel` lines name while
    // it is still checking them. Lines are counted from 1, blank and comment lines included, so
    // that the numbers in errors match the text.
    int line_number = 0;
    for (size_t at = 0; at < script.size();) {
        ++line_number;
        size_t end = script.find('\n', at);
        if (end == std::string::npos) {
            end = script.size();
        }
        std::string line = script.substr(at, end - at);
        // After a last line without a newline this is one past the size, which ends the loop.
        at = end + 1;
        // Without a '#', find gives npos and the whole line is kept.
        line = line.substr(0, line.find('#'));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            continue;
        }
        // When no blank follows the word, the count comes out larger than the rest of the line and
        // substr cuts it at the end.
        const std::string word = line.substr(start, line.find_first_of(" \t", start) - start);
        if (std::find(std::begin(SCENARIO_COMMANDS), std::end(SCENARIO_COMMANDS), word) == std::end(SCENARIO_COMMANDS)) {
            throw BadRequest{"line " + std::to_string(line_number) + ": '" + word +
                             "' is not available in the live preview (set, fail, light, update, click, hover, show, "
                             "events)"};
        }
    }
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

template <typename T>
void append_raw(std::string& out, const T& value)
{
    // Appends the object's bytes as they lie in memory. The comparison is therefore of bits, not
    // of values: 0.0 and -0.0 count as different, which costs one needless redraw and never a
    // stale picture. Meant for plain values; a pointer would add its address, not what it points
    // to.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Everything the gauge's picture depends on besides its bitmaps: two equal
// signatures draw the same pixels.
std::string frame_signature(const GaugeState& gauge, Light light)
{
    // frame_of compares this to decide whether a cached PNG still holds. A new element field that
    // affects drawing has to be added here too, or pages keep getting the old picture.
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

void append_png_bytes(void* context, void* data, int size)
{
    // Appends rather than assigns, so the result is the same however many pieces the encoder hands
    // over.
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

} // namespace

const std::vector<LiveVariable>& live_variables() { return LIVE_VARIABLES; }
const std::vector<LiveReadout>& live_readouts() { return LIVE_READOUTS; }
const std::vector<LiveFailure>& live_failures() { return LIVE_FAILURES; }

std::string png_bytes(const Image& image)
{
    // Quick rather than small: the frames go to a browser on this machine.
    // The encoder's settings are global; `render` files keep the defaults.
    const int level = stbi_write_png_compression_level;
    // Both settings are saved before they are changed and put back after the encoding. As they are
    // global, no other thread may be encoding a PNG meanwhile: it would pick up these values, or
    // disturb the ones restored.
    const int filter = stbi_write_force_png_filter;
    stbi_write_png_compression_level = LIVE_PNG_LEVEL;
    stbi_write_force_png_filter = LIVE_PNG_FILTER;
    std::string out;
    // Four channels a pixel, and a stride of width * 4 bytes: the rows lie one after another
    // without padding.
    stbi_write_png_to_func(append_png_bytes, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    stbi_write_png_compression_level = level;
    stbi_write_force_png_filter = filter;
    return out;
}

// ---------------------------------------------------------------------------
// LivePreview
// ---------------------------------------------------------------------------

std::string default_live_panel()
{
    // The working folder is tried before the path built from the program's folder, so running from
    // a source tree uses that tree's panel. lexically_normal folds the `..` parts in the text
    // alone, without looking at the disk.
    const std::string candidates[] = {
        "panel/panel.cfg",
        std::filesystem::path(program_folder() + "../../../panel/panel.cfg").lexically_normal().string(),
    };
    for (const std::string& candidate : candidates) {
        if (exists(candidate)) {
            return candidate;
        }
    }
    // Given as LiveSource::panel, an empty path makes the constructor take the listed modules and
    // lay them out in a grid.
    return std::string();
}

// The order is fixed by what each step needs: modules give the host its gauges, the gauges are
// placed on the panel, each place gets a compositor, and the start values go in before the first
// update. A failure on the way throws, so no half-built preview is left.
LivePreview::LivePreview(const LiveSource& source)
{
    std::optional<PanelConfig> config;
    std::vector<std::string> module_paths = source.modules;
    if (!source.panel.empty()) {
        config = read_panel_config(source.panel);
        // A panel file replaces the modules listed in `source`; the two lists are not joined.
        module_paths = panel_module_paths(*config);
    }
    for (const std::string& path : module_paths) {
        std::string error;
        const LoadedModule* module = modules_.open(path, error);
        if (module == nullptr) {
            throw HostError(error);
        }
        host_.load(*module);
    }
    if (host_.gauges().empty()) {
        throw HostError("the live preview needs at least one gauge module");
    }
    panel_ = config ? place_panel(*config, host_) : grid_panel(host_);
    for (const PlacedGauge& placed : panel_.gauges) {
        // boxes_, frames_ and panel_.gauges share one index, the `place` that /frame.png takes.
        // The compositors are given the gauges by reference, so panel_ and the host's gauges must
        // stay as they are from here on.
        boxes_.push_back(
            std::make_unique<BoxCompositor>(*placed.gauge, panel_box(placed, 1.0, panel_.width, panel_.height)));
    }
    frames_.resize(panel_.gauges.size());
    for (const LiveVariable& v : LIVE_VARIABLES) {
        // The clock second has the start value -1 and is skipped, so it follows the host's clock
        // until someone sets it.
        if (v.start != NOT_PRESET) {
            host_.set_variable(v.token, v.start);
        }
    }
    // One update lets the gauges take in the start values before a page asks for the first frame.
    host_.update(1);
}

// Defined here, where box_compositor.h makes BoxCompositor a complete type, as destroying the
// unique_ptrs in boxes_ requires.
LivePreview::~LivePreview() = default;

void LivePreview::log_host_events()
{
    for (const EventRecord& event : host_.take_events()) {
        log_.push_back(LoggedEvent{++events_logged_, event});
    }
    if (log_.size() > LIVE_EVENT_LOG_SIZE) {
        // Drops the oldest beyond the limit. Numbering goes on regardless, so a page's `since`
        // stays valid, though a page that asks too seldom misses the events dropped in between.
        log_.erase(log_.begin(), log_.end() - std::ptrdiff_t(LIVE_EVENT_LOG_SIZE));
    }
}

// One step of the host's time: the held button's repeat, one update, then the log. Clicking before
// the update lets that same update show what the click changed.
void LivePreview::tick()
{
    if (held_) {
        const uint64_t since = ++held_->updates;
        // The press has clicked once already, so the first repeat waits longer. If the two
        // constants were 9 and 2, clicks would come on ticks 9, 11, 13 and so on. The first
        // comparison also keeps the unsigned subtraction from wrapping.
        if (since >= LIVE_REPEAT_FIRST && (since - LIVE_REPEAT_FIRST) % LIVE_REPEAT_EVERY == 0) {
            host_.click(*held_->gauge, held_->x, held_->y, Button::left);
        }
    }
    host_.update(1);
    log_host_events();
}

// Brings one place's cache entry up to date without drawing: a changed signature raises the
// version and empties the PNG, which get_frame makes again when asked. Versions only rise, so
// going from day to night and back gives 1, 2, 3, and a page never mistakes a new picture for one
// it holds.
LivePreview::Frame& LivePreview::frame_of(size_t placed)
{
    Frame& frame = frames_[placed];
    std::string signature = frame_signature(*panel_.gauges[placed].gauge, light_);
    // Version 0 means that nothing has been recorded yet, so the first call counts as a change
    // whatever the signature.
    if (frame.version == 0 || signature != frame.signature) {
        frame.signature = std::move(signature);
        ++frame.version;
        frame.png.clear();
    }
    return frame;
}

LivePreview::Frame& LivePreview::background_frame()
{
    // The light is the only thing the background is taken to depend on, so its name serves as the
    // whole signature.
    if (background_.version == 0 || background_.signature != light_name(light_)) {
        background_.signature = light_name(light_);
        ++background_.version;
        background_.png.clear();
    }
    return background_;
}

Image LivePreview::panel_image() const
{
    Image image = render_panel(panel_, light_);
    // Only a grid, which has no background picture, gets the plain colour laid under it.
    if (panel_.background) {
        return image;
    }
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        uint8_t* p = &image.rgba[i];
        const int alpha = p[3];
        for (int c = 0; c < 3; ++c) {
            // A weighted mean in whole numbers, where adding 127 rounds to the nearest. A value of
            // 200 at alpha 128 over 38 gives (25600 + 4826 + 127) / 255 = 119; at alpha 0 it gives
            // 38, the panel colour itself.
            p[c] = uint8_t((p[c] * alpha + PANEL_COLOUR[c] * (255 - alpha) + 127) / 255);
        }
        // Set last, since the blend above needs the old alpha; the picture is now opaque.
        p[3] = 255;
    }
    return image;
}

// The Host header is checked first, then the built-in web files, then the routes. A known path
// with the wrong method gets 405, an unknown path 404. Only BadRequest is caught here; other
// exceptions pass to the caller.
LiveAnswer LivePreview::handle(const LiveRequest& request)
{
    using Handler = LiveAnswer (LivePreview::*)(const LiveRequest&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };
    // The POST routes share one handler, which branches on the path again. A route added here
    // needs its branch in post() as well, or its body is read as a /script.
    static const Route ROUTES[] = {
        {"GET", "/state", &LivePreview::get_state},
        {"GET", "/frame.png", &LivePreview::get_frame},
        {"GET", "/background.png", &LivePreview::get_background},
        {"POST", "/set", &LivePreview::post},
        {"POST", "/fail", &LivePreview::post},
        {"POST", "/light", &LivePreview::post},
        {"POST", "/click", &LivePreview::post},
        {"POST", "/hover", &LivePreview::post},
        {"POST", "/press", &LivePreview::post},
        {"POST", "/release", &LivePreview::post},
        {"POST", "/script", &LivePreview::post},
    };
    // An empty list turns the check off; otherwise the header has to equal one of the entries
    // exactly.
    if (!allowed_hosts_.empty() &&
        std::find(allowed_hosts_.begin(), allowed_hosts_.end(), request.host) == allowed_hosts_.end()) {
        return error_answer(400, "unexpected Host header '" + request.host + "'");
    }
    try {
        if (const WebFile* file = find_web_file(request.path)) {
            if (request.method != "GET") {
                return error_answer(405, request.path + " takes GET");
            }
            // Called for its check alone: with no names allowed, any query parameter is refused.
            query_params(request, {});
            return LiveAnswer{200, file->content_type, std::string(reinterpret_cast<const char*>(file->data), file->size)};
        }
        for (const Route& route : ROUTES) {
            if (request.path == route.path) {
                if (request.method != route.method) {
                    return error_answer(405, request.path + " takes " + route.method);
                }
                return (this->*route.handler)(request);
            }
        }
        return error_answer(404, "no such route: " + request.path);
    } catch (const BadRequest& bad) {
        return error_answer(400, bad.message);
    }
}

LiveAnswer LivePreview::get_state(const LiveRequest& request)
{
    // The number of the last event the page has seen; later ones are listed.
    const uint64_t since = whole_param(query_params(request, {"since"}), "since");
    std::string out = "{\"update\":" + std::to_string(host_.updates_done()) + ",\"light\":\"" + light_name(light_) + "\"";
    // Calling background_frame() here is what notices a change of light, so the version sent is
    // the one /background.png will serve. A grid sends null.
    out += ",\"panel\":{\"title\":" + json::string(panel_.title) + ",\"width\":" + std::to_string(panel_.width) +
           ",\"height\":" + std::to_string(panel_.height) + ",\"background\":" +
           (panel_.background ? std::to_string(background_frame().version) : std::string("null")) + "}";
    out += ",\"gauges\":[";
    // A gauge's position in this array is its `place` for /frame.png, which matters when one gauge
    // is placed more than once.
    for (size_t i = 0; i < panel_.gauges.size(); ++i) {
        const PlacedGauge& placed = panel_.gauges[i];
        // Three sizes go out for each place: where it lies on the panel, the gauge's own pixels,
        // which /click takes together with `gauge`, and the whole-pixel box that its picture is
        // composed in.
        const Box& box = boxes_[i]->box();
        out += std::string(i != 0 ? "," : "") + "{\"name\":" + json::string(placed.gauge->name) +
               ",\"x\":" + json::number(placed.x) + ",\"y\":" + json::number(placed.y) +
               ",\"width\":" + json::number(placed.width) + ",\"height\":" + json::number(placed.height) +
               ",\"pixels\":[" + std::to_string(placed.gauge->width) + "," + std::to_string(placed.gauge->height) + "]" +
               ",\"picture\":[" + std::to_string(box.x.first) + "," + std::to_string(box.y.first) + "," +
               std::to_string(box.width()) + "," + std::to_string(box.height()) + "]" +
               ",\"frame\":" + std::to_string(frame_of(i).version) + "}";
    }
    out += "],\"variables\":[";
    for (size_t i = 0; i < LIVE_VARIABLES.size(); ++i) {
        const LiveVariable& v = LIVE_VARIABLES[i];
        // Values are read back from the host, not remembered from /set, so changes made by a
        // scenario show as well.
        out += std::string(i != 0 ? "," : "") + "{\"token\":" + std::to_string(v.token) +
               ",\"name\":" + json::string(v.name) + ",\"unit\":" + json::string(v.unit) +
               ",\"min\":" + json::number(v.min) + ",\"max\":" + json::number(v.max) +
               ",\"step\":" + json::number(v.step) + ",\"value\":" + json::number(host_.variable(v.token)) + "}";
    }
    out += "],\"readouts\":[";
    for (size_t i = 0; i < LIVE_READOUTS.size(); ++i) {
        const LiveReadout& r = LIVE_READOUTS[i];
        out += std::string(i != 0 ? "," : "") + "{\"token\":" + std::to_string(r.token) +
               ",\"name\":" + json::string(r.name) + ",\"value\":" + json::number(host_.variable(r.token)) + "}";
    }
    out += "],\"failures\":[";
    for (size_t i = 0; i < LIVE_FAILURES.size(); ++i) {
        const LiveFailure& f = LIVE_FAILURES[i];
        out += std::string(i != 0 ? "," : "") + "{\"key\":" + std::to_string(f.key) + ",\"name\":" + json::string(f.name) +
               ",\"on\":" + json::boolean(host_.failure_active(f.key)) + "}";
    }
    out += "],\"held\":" + json::boolean(held_.has_value());
    out += ",\"events\":[";
    bool first = true;
    for (const LoggedEvent& logged : log_) {
        // With `since` 5 and events 3 to 8 in the log, 6, 7 and 8 are listed.
        if (logged.number <= since) {
            continue;
        }
        out += std::string(first ? "" : ",") + "{\"n\":" + std::to_string(logged.number) +
               ",\"id\":" + json::hex_id(logged.event.id) + ",\"param\":" + std::to_string(logged.event.param) +
               ",\"source\":\"" + source_name(logged.event.source) + "\"}";
        first = false;
    }
    // The newest number, sent even when nothing is listed; a page gives it back as `since` to go
    // on from there.
    out += "],\"last\":" + std::to_string(events_logged_) + "}";
    return json_answer(out);
}

// Serves one of three pictures: the whole panel without `gauge`, one placed box with it, or the
// gauge at its own size when the panel does not show it. Only the box is cached.
LiveAnswer LivePreview::get_frame(const LiveRequest& request)
{
    const auto params = query_params(request, {"gauge", "place", "v"});
    whole_param(params, "v"); // only there to defeat caches; checked all the same
    auto named = params.find("gauge");
    if (named == params.end()) {
        if (params.count("place") != 0) {
            throw BadRequest{"'place' needs 'gauge'"};
        }
        // Drawn and encoded anew for every request.
        return LiveAnswer{200, "image/png", png_bytes(panel_image())};
    }
    const GaugeState* gauge = host_.find_gauge(named->second);
    if (gauge == nullptr) {
        throw BadRequest{"unknown gauge '" + named->second + "'"};
    }
    // The gauge's box: the one /state lists at `place`, else its first.
    size_t placed = panel_.gauges.size();
    if (params.count("place") != 0) {
        const uint64_t place = whole_param(params, "place");
        // The bound is tested on the full 64-bit number, before the cast to size_t could cut it.
        // The gauge has to match too, so a place number from another layout is refused instead of
        // answered with the wrong picture.
        if (place >= panel_.gauges.size() || panel_.gauges[size_t(place)].gauge != gauge) {
            throw BadRequest{"the panel has no box " + params.at("place") + " for '" + named->second + "'"};
        }
        placed = size_t(place);
    } else {
        // The gauge count stands for "not found" in `placed`; the loop ends as soon as a real
        // index replaces it.
        for (size_t i = 0; i < panel_.gauges.size() && placed == panel_.gauges.size(); ++i) {
            placed = panel_.gauges[i].gauge == gauge ? i : placed;
        }
        if (placed == panel_.gauges.size()) {
            return LiveAnswer{200, "image/png", png_bytes(render_gauge(*gauge, light_))}; // not on the panel: its own size
        }
    }
    // Made once a change, however many pages ask for it.
    Frame& frame = frame_of(placed);
    if (frame.png.empty()) {
        boxes_[placed]->compose(light_);
        frame.png = png_bytes(box_image(boxes_[placed]->picture(light_)));
    }
    return LiveAnswer{200, "image/png", frame.png};
}

LiveAnswer LivePreview::get_background(const LiveRequest& request)
{
    // Checked and then ignored, as in get_frame.
    whole_param(query_params(request, {"v"}), "v");
    if (!panel_.background) {
        return error_answer(404, "this panel has no background picture (the gauges are laid out in a grid)");
    }
    Frame& frame = background_frame();
    if (frame.png.empty()) {
        // Drawn without the gauges, and again only after the light changes.
        frame.png = png_bytes(panel_background(panel_, light_));
    }
    return LiveAnswer{200, "image/png", frame.png};
}

// Each branch checks its whole body before it touches the host or the hold, so a refused request
// changes nothing. /script is the exception once it runs: the commands before a failing one keep
// their effect.
LiveAnswer LivePreview::post(const LiveRequest& request)
{
    const std::string& path = request.path;
    if (path == "/set") {
        const nlohmann::json body = object_body(request, {"token", "value"});
        const int64_t token = whole_member(body, "token", 0, UINT32_MAX);
        // Only variables with a control can be set; a token from the readouts is refused.
        auto known = std::find_if(LIVE_VARIABLES.begin(), LIVE_VARIABLES.end(),
                                  [&](const LiveVariable& v) { return v.token == token; });
        if (known == LIVE_VARIABLES.end()) {
            throw BadRequest{"token " + std::to_string(token) + " has no control in the live preview"};
        }
        const nlohmann::json& value = member(body, "value");
        if (!value.is_number()) {
            throw BadRequest{"'value' must be a number"};
        }
        const double number = value.get<double>();
        // Both ends are allowed. Written as a negated test so that a NaN, for which every
        // comparison is false, would be refused too.
        if (!(number >= known->min && number <= known->max)) {
            throw BadRequest{"'value' is out of range for " + std::string(known->name) + " (" + json::number(known->min) +
                             " to " + json::number(known->max) + ")"};
        }
        // No update runs here; the next tick() does that.
        host_.set_variable(known->token, number);
        return json_answer("{\"token\":" + std::to_string(token) + ",\"value\":" + json::number(number) + "}");
    }
    if (path == "/fail") {
        const nlohmann::json body = object_body(request, {"key", "on"});
        const int64_t key = whole_member(body, "key", 0, UINT32_MAX);
        if (std::none_of(LIVE_FAILURES.begin(), LIVE_FAILURES.end(), [&](const LiveFailure& f) { return f.key == key; })) {
            throw BadRequest{"failure key " + std::to_string(key) + " is in no gauge's failure list"};
        }
        const nlohmann::json& on = member(body, "on");
        if (!on.is_boolean()) {
            throw BadRequest{"'on' must be true or false"};
        }
        host_.set_failure(UINT32(key), on.get<bool>());
        return json_answer("{\"key\":" + std::to_string(key) + ",\"on\":" + json::boolean(on.get<bool>()) + "}");
    }
    if (path == "/light") {
        const nlohmann::json body = object_body(request, {"light"});
        const std::string light = string_member(body, "light");
        if (light != "day" && light != "night") {
            throw BadRequest{"'light' must be \"day\" or \"night\""};
        }
        // Nothing is redrawn now. The light is part of every frame's signature, so the next /state
        // reports new versions.
        light_ = light == "night" ? Light::night : Light::day;
        return json_answer("{\"light\":\"" + light + "\"}");
    }
    if (path == "/click" || path == "/press") {
        const bool press = path == "/press";
        // /press takes no `button`, so sending one is an unknown member and a press is always the
        // left button.
        const nlohmann::json body = press ? object_body(request, {"gauge", "x", "y"})
                                          : object_body(request, {"gauge", "x", "y", "button"});
        const GaugePoint at = gauge_point(host_, panel_, body);
        Button button = Button::left;
        if (body.contains("button")) {
            const std::string name = string_member(body, "button");
            if (name != "left" && name != "right" && name != "double") {
                throw BadRequest{"'button' must be \"left\", \"right\" or \"double\""};
            }
            button = name == "right" ? Button::right : name == "double" ? Button::double_left : Button::left;
        }
        // Looked up before the click, so the hold belongs to the area that was under the pointer
        // when the button went down, whatever the click then changes.
        const MouseArea* area = at.gauge != nullptr ? host_.click_area(*at.gauge, at.x, at.y) : nullptr;
        const std::vector<EventRecord> raised =
            at.gauge != nullptr ? host_.click(*at.gauge, at.x, at.y, button) : std::vector<EventRecord>();
        // Logged at once, so that a /state asked for right after this answer already lists the
        // events.
        log_host_events();
        std::string out = "{" + point_json(at) + ",\"events\":" + event_ids(raised);
        if (press) {
            // A new press ends the earlier hold even when it lands on no repeating area, as when a
            // page never sent its /release.
            held_.reset();
            if (area != nullptr && (area->rect->mouse_flags & MOUSE_DOWN_REPEAT) != 0) {
                // The count starts at 0 and tick() raises it; areas without the repeat flag get
                // the one click and no hold.
                held_ = Held{at.gauge, area, at.x, at.y, 0};
            }
            out += ",\"repeat\":" + json::boolean(held_.has_value());
        }
        return json_answer(out + "}");
    }
    if (path == "/hover") {
        const GaugePoint at = gauge_point(host_, panel_, object_body(request, {"gauge", "x", "y"}));
        // A held button that leaves its area ends the hold.
        if (held_ && (held_->gauge != at.gauge || !held_->area->contains(at.x, at.y))) {
            held_.reset();
        } else if (held_) {
            // Within the area the hold follows the pointer, so later repeats click where it is
            // now, not where it was pressed.
            held_->x = at.x;
            held_->y = at.y;
        }
        const HoverResult result = at.gauge != nullptr ? host_.hover(*at.gauge, at.x, at.y) : HoverResult{};
        // A help id without a text in the table is still sent as `help`, with `text` null.
        const char* text = result.help_id != 0 ? tooltip_text(result.help_id) : nullptr;
        return json_answer("{" + point_json(at) + ",\"help\":" + (result.help_id ? json::hex_id(result.help_id) : std::string("null")) +
                           ",\"text\":" + (text ? json::string(text) : std::string("null")) +
                           ",\"cursor\":" + (result.cursor ? std::to_string(*result.cursor) : std::string("null")) + "}");
    }
    if (path == "/release") {
        // Called only to check that the body is an empty JSON object.
        object_body(request, {});
        // Releasing when nothing is held is no error and answers false, because leaving the area
        // may have ended the hold already.
        const bool was_held = held_.has_value();
        held_.reset();
        return json_answer("{\"released\":" + json::boolean(was_held) + "}");
    }
    // /script
    return run_scenario(string_member(object_body(request, {"script"}), "script"));
}

// Checks the whole scenario, its words, its syntax and its total of updates, before the first
// command runs; only faults met while running can leave it half done.
LiveAnswer LivePreview::run_scenario(const std::string& script)
{
    check_scenario_commands(script);
    std::vector<std::string> names;
    for (const auto& gauge : host_.gauges()) {
        names.push_back(gauge->name);
    }
    // Stays empty, since the word check above has already refused `load` and `panel` lines.
    ModuleCache no_modules; // the scenario loads nothing
    std::vector<Command> commands;
    try {
        commands = parse_script(script, no_modules, names);
    } catch (const ScriptError& e) {
        throw BadRequest{"line " + std::to_string(e.line) + ": " + e.message};
    }
    uint64_t updates = 0;
    for (const Command& c : commands) {
        updates += c.op == Op::update ? c.count : 0;
        // Tested after each addition, so the sum is refused long before it could wrap, and the
        // error names the line that passed the limit. Many small updates count the same as one
        // large one.
        if (updates > LIVE_MAX_SCENARIO_UPDATES) {
            throw BadRequest{"line " + std::to_string(c.line) + ": a scenario runs at most " +
                             std::to_string(LIVE_MAX_SCENARIO_UPDATES) + " updates"};
        }
    }

    std::string out;
    uint64_t events_mark = events_logged_; // `events` lists what came since the scenario began or its last `events`
    const auto no_flush = [](std::string&) {};
    for (const Command& c : commands) {
        // Handled here because light_ belongs to the preview, and run_commands below is not given
        // it.
        if (c.op == Op::light) {
            light_ = c.light;
            continue;
        }
        if (c.op == Op::events) {
            log_host_events();
            out += "{\"events\":[";
            bool first = true;
            for (const LoggedEvent& logged : log_) {
                // Events already dropped from the log cannot be listed, so a scenario that raises
                // more than the log holds gets only the latest.
                if (logged.number > events_mark) {
                    out += std::string(first ? "" : ",") + "{\"id\":" + json::hex_id(logged.event.id) +
                           ",\"param\":" + std::to_string(logged.event.param) + ",\"source\":\"" +
                           source_name(logged.event.source) + "\"}";
                    first = false;
                }
            }
            out += "]}\n";
            // The next `events` line of this scenario starts after these.
            events_mark = events_logged_;
            continue;
        }
        try {
            // One command at a time, so that its events are logged before the next runs and a
            // failure keeps the answers gathered so far. Nothing is flushed, as the output goes
            // out whole in one answer.
            run_commands({c}, host_, modules_, out, no_flush);
        } catch (const HostError& e) {
            log_host_events();
            // A fault while running is answered with the output up to it, unlike a BadRequest,
            // which carries a message alone.
            return LiveAnswer{400, "application/json",
                              "{\"error\":" + json::string(std::string("line ") + e.what()) +
                                  ",\"output\":" + json::string(out) + "}"};
        }
        log_host_events();
    }
    return json_answer("{\"output\":" + json::string(out) + "}");
}

} // namespace velko
