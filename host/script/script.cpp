// The script reader and runner.
#include "script/script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "common/json.h"
#include "common/error.h"
#include "common/lines.h"
#include "script/settings.h"
#if defined(VELKO_FLIGHT_REPLAY)
#include "script/flight_replay.h"
#endif

namespace velko {

namespace {

constexpr size_t OUTPUT_FLUSH_BYTES = 1 << 20;
constexpr uint32_t DEFAULT_FRAME_MS = 100; // how long a frame of an animation shows
constexpr double MAX_PLAY_SECONDS = 86400.0; // `play` runs at most a day of a log at once

bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [+-]0x<hex digits>, exactly, as a sign and magnitude.
bool parse_hex(const std::string& text, bool& negative, uint64_t& magnitude, bool& too_large)
{
    size_t at = 0;
    negative = false;
    too_large = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (text.size() < at + 3 || text[at] != '0' || (text[at + 1] != 'x' && text[at + 1] != 'X')) {
        return false;
    }
    at += 2;
    magnitude = 0;
    for (; at < text.size(); ++at) {
        if (!is_hex_digit(text[at])) {
            return false;
        }
        const char c = char(std::tolower(static_cast<unsigned char>(text[at])));
        const uint64_t digit = is_digit(c) ? uint64_t(c - '0') : uint64_t(c - 'a' + 10);
        if (magnitude > (UINT64_MAX >> 4)) {
            too_large = true;
        }
        magnitude = magnitude << 4 | digit;
    }
    return true;
}

// [+-]digits[.digits][(e|E)[+-]digits], with at least one digit before the exponent.
bool decimal_form(const std::string& text)
{
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    size_t digits = 0;
    while (at < text.size() && is_digit(text[at])) {
        ++at, ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) {
            ++at, ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        size_t exponent_digits = 0;
        while (at < text.size() && is_digit(text[at])) {
            ++at, ++exponent_digits;
        }
        if (exponent_digits == 0) {
            return false;
        }
    }
    return at == text.size();
}

std::optional<double> parse_decimal(const std::string& text)
{
    if (!decimal_form(text)) {
        return std::nullopt;
    }
    const char* first = text.c_str() + (text[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto result = std::from_chars(first, text.c_str() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.c_str() + text.size()) {
        return std::nullopt; // beyond the range of a double
    }
    return value;
}

bool valid_utf8(const std::string& bytes, size_t& bad_at)
{
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > bytes.size() || (length == 2 && c < 0xC2)) {
            bad_at = i;
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                bad_at = i;
                return false;
            }
        }
        i += length;
    }
    return true;
}

struct Reader {
    int line;
    const std::vector<std::string>& words;

    [[noreturn]] void error(const std::string& message) const { throw ScriptError{line, message}; }

    void arity(size_t least, size_t most, const char* usage) const
    {
        const size_t given = words.size() - 1;
        if (given < least) {
            error(std::string("missing argument: ") + usage);
        }
        if (given > most) {
            error(std::string("extra argument '") + words[most + 1] + "': " + usage);
        }
    }

    int64_t whole(size_t at, int64_t min, int64_t max, const char* what) const
    {
        auto value = parse_whole(words[at], min, max);
        if (!value) {
            error(std::string("bad number '") + words[at] + "' for " + what);
        }
        return *value;
    }
};

const char* button_name(Button button)
{
    switch (button) {
    case Button::right:
        return "right";
    case Button::double_left:
        return "double";
    default:
        return "left";
    }
}

std::string source_name(EventSource source) { return source == EventSource::mouse ? "mouse" : "code"; }

std::string event_list(const std::vector<EventRecord>& raised)
{
    std::string out = "[";
    for (size_t i = 0; i < raised.size(); ++i) {
        out += (i != 0 ? "," : "") + json::hex_id(raised[i].id);
    }
    return out + "]";
}

// The panel's end of render, click, hover and show; false for a command
// that is not about the panel.
bool run_panel_command(const Command& c, Host& host, const Panel& panel, Light light, std::string& out)
{
    if (!c.on_panel) {
        return false;
    }
    auto at = [&](const PlacedGauge* placed, SINT32 gx, SINT32 gy) {
        if (placed == nullptr) {
            return std::string(",\"gauge\":null");
        }
        return ",\"gauge\":" + json::string(placed->gauge->name) + ",\"gauge_x\":" + std::to_string(gx) +
               ",\"gauge_y\":" + std::to_string(gy);
    };
    SINT32 gx = 0, gy = 0;
    switch (c.op) {
    case Op::render:
        write_png(render_panel(panel, light, c.scale), c.text);
        out += "{\"render\":\"panel\",\"file\":" + json::string(c.text) + "}\n";
        return true;
    case Op::click: {
        const PlacedGauge* placed = panel.gauge_at(c.x, c.y, gx, gy);
        std::vector<EventRecord> raised;
        if (placed != nullptr) {
            raised = host.click(*placed->gauge, gx, gy, c.button);
        }
        out += "{\"click\":\"panel\",\"x\":" + std::to_string(c.x) + ",\"y\":" + std::to_string(c.y) +
               at(placed, gx, gy) + ",\"button\":\"" + button_name(c.button) + "\",\"events\":" + event_list(raised) +
               "}\n";
        return true;
    }
    case Op::hover: {
        const PlacedGauge* placed = panel.gauge_at(c.x, c.y, gx, gy);
        HoverResult result;
        if (placed != nullptr) {
            result = host.hover(*placed->gauge, gx, gy);
        }
        out += "{\"hover\":\"panel\",\"x\":" + std::to_string(c.x) + ",\"y\":" + std::to_string(c.y) +
               at(placed, gx, gy) + ",\"help\":" + (result.help_id ? json::hex_id(result.help_id) : std::string("null")) +
               ",\"cursor\":" + (result.cursor ? std::to_string(*result.cursor) : std::string("null")) + "}\n";
        return true;
    }
    case Op::show: {
        out += "{\"show\":\"panel\",\"file\":" + json::string(panel.path) + ",\"width\":" +
               std::to_string(panel.width) + ",\"height\":" + std::to_string(panel.height) + ",\"gauges\":[";
        for (size_t i = 0; i < panel.gauges.size(); ++i) {
            const PlacedGauge& p = panel.gauges[i];
            out += std::string(i != 0 ? "," : "") + "{\"gauge\":" + json::string(p.gauge->name) +
                   ",\"x\":" + json::rounded(p.x) + ",\"y\":" + json::rounded(p.y) + ",\"width\":" +
                   json::rounded(p.width) + ",\"height\":" + json::rounded(p.height) + "}";
        }
        out += "]}\n";
        return true;
    }
    default:
        return false;
    }
}

// replay, play, seek: the log's time after them, and its clock.
void run_flight_command(const Command& c, Host& host, std::string& out)
{
#if defined(VELKO_FLIGHT_REPLAY)
    FlightReplay& flight = *c.flight;
    if (c.op == Op::replay) {
        for (const std::string& warning : flight.warnings()) {
            std::fprintf(stderr, "%s\n", warning.c_str());
        }
        flight.start(host);
        out += "{\"replay\":" + json::string(c.text) + ",\"duration\":" + json::number(flight.duration());
    } else if (c.op == Op::play) {
        flight.play(host, uint64_t(std::llround(c.value * UPDATES_PER_SECOND)));
        out += "{\"play\":" + json::number(c.value);
    } else {
        flight.seek(host, c.value);
        out += "{\"seek\":" + json::number(c.value);
    }
    out += ",\"time\":" + json::rounded(flight.time()) + ",\"clock\":" + json::string(flight.clock_text()) + "}\n";
#else
    (void)c, (void)host, (void)out;
    throw HostError("flight logs are replayed by the native panelhost");
#endif
}

} // namespace

std::vector<std::string> script_words(std::string line)
{
    const size_t comment = line.find('#');
    if (comment != std::string::npos) {
        line.resize(comment);
    }
    return words_of(line);
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

std::optional<double> parse_value(const std::string& text)
{
    if (text == "nan") {
        return std::nan("");
    }
    if (text == "inf" || text == "+inf") {
        return HUGE_VAL;
    }
    if (text == "-inf") {
        return -HUGE_VAL;
    }
    bool negative, too_large;
    uint64_t magnitude;
    if (parse_hex(text, negative, magnitude, too_large)) {
        if (too_large) {
            return std::nullopt;
        }
        return negative ? -double(magnitude) : double(magnitude);
    }
    return parse_decimal(text);
}

std::optional<int64_t> parse_whole(const std::string& text, int64_t min, int64_t max)
{
    bool negative, too_large;
    uint64_t magnitude;
    if (parse_hex(text, negative, magnitude, too_large)) {
        if (too_large || magnitude > uint64_t(INT64_MAX)) {
            return std::nullopt;
        }
        const int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
        if (value < min || value > max) {
            return std::nullopt;
        }
        return value;
    }
    auto value = parse_decimal(text);
    if (!value || !std::isfinite(*value) || *value != std::trunc(*value) || *value < double(min) ||
        *value > double(max)) {
        return std::nullopt;
    }
    return int64_t(*value);
}

// ---------------------------------------------------------------------------
// Modules
// ---------------------------------------------------------------------------

const LoadedModule* ModuleCache::open(const std::string& path, std::string& error)
{
    auto found = modules_.find(path);
    if (found != modules_.end()) {
        return found->second.get();
    }
    auto failed = errors_.find(path);
    if (failed != errors_.end()) {
        error = failed->second;
        return nullptr;
    }
    try {
        auto module = open_module(path);
        const LoadedModule* opened = module.get();
        modules_.emplace(path, std::move(module));
        return opened;
    } catch (const HostError& e) {
        errors_.emplace(path, e.what());
        error = e.what();
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

std::vector<Command> parse_script(const std::string& bytes, ModuleCache& modules,
                                  const std::vector<std::string>& loaded_gauges)
{
    size_t bad_at = 0;
    if (!valid_utf8(bytes, bad_at)) {
        int line = 1;
        for (size_t i = 0; i < bad_at; ++i) {
            line += bytes[i] == '\n';
        }
        throw ScriptError{line, "unreadable bytes (not UTF-8 text)"};
    }

    std::vector<Command> commands;
    std::set<std::string> gauge_names; // lower case, from the loads read so far
    for (const std::string& loaded : loaded_gauges) {
        gauge_names.insert(lower_case(loaded));
    }
    bool names_known = true;
    bool panel_known = false; // a `panel` line came before
    std::shared_ptr<FlightReplay> flight; // of the last `replay` line
    TextLines lines(bytes);
    std::string line;
    while (lines.next(line)) {
        const int line_number = lines.number();
        if (const auto u = control_character(line)) {
            throw ScriptError{line_number, "unreadable bytes (control character " + std::to_string(*u) + ")"};
        }
        std::vector<std::string> words = script_words(line);
        if (words.empty()) {
            continue;
        }

        Reader r{line_number, words};
        Command c;
        c.line = line_number;
        const std::string& name = words[0];
        // render, click, hover, show: the word "panel" names the whole panel.
        auto panel_word = [&](size_t index) {
            if (words[index] != "panel") {
                return false;
            }
            if (!panel_known) {
                r.error("no panel yet: 'panel FILE' comes first");
            }
            c.on_panel = true;
            c.gauge = words[index];
            return true;
        };
        auto gauge_word = [&](size_t index) {
            c.gauge = words[index];
            if (names_known && gauge_names.count(lower_case(c.gauge)) == 0) {
                r.error("unknown gauge '" + c.gauge + "'");
            }
        };
        if (name == "load") {
            r.arity(1, 1, "load MODULE");
            c.op = Op::load;
            c.text = words[1];
            if (names_known) {
                std::string error;
                const LoadedModule* module = modules.open(resolve_module_path(c.text), error);
                if (module == nullptr) {
                    names_known = false; // the run stops at this line
                } else {
                    for (PGAUGEHDR gauge : module->gauges) {
                        gauge_names.insert(lower_case(gauge->gauge_name));
                    }
                }
            }
        } else if (name == "set") {
            r.arity(2, 2, "set TOKEN VALUE | set NAME VALUE");
            c.op = Op::set;
            try {
                const HostSetting setting = parse_host_setting(words[1], words[2]);
                c.number = setting.token;
                c.value = setting.value;
            } catch (const Error& e) {
                r.error(e.message());
            }
        } else if (name == "fail") {
            r.arity(2, 2, "fail KEY on|off");
            c.op = Op::fail;
            c.number = UINT32(r.whole(1, 0, UINT32_MAX, "KEY"));
            if (words[2] != "on" && words[2] != "off") {
                r.error("'" + words[2] + "' is neither on nor off");
            }
            c.on = words[2] == "on";
        } else if (name == "light") {
            r.arity(1, 1, "light day|night");
            c.op = Op::light;
            if (words[1] != "day" && words[1] != "night") {
                r.error("'" + words[1] + "' is neither day nor night");
            }
            c.light = words[1] == "night" ? Light::night : Light::day;
        } else if (name == "update") {
            r.arity(0, 1, "update [N]");
            c.op = Op::update;
            c.count = words.size() > 1 ? uint64_t(r.whole(1, 0, UINT32_MAX, "N")) : 1;
        } else if (name == "service") {
            r.arity(2, 2, "service GAUGE ID");
            c.op = Op::service;
            gauge_word(1);
            c.service_id = SINT32(r.whole(2, INT32_MIN, INT32_MAX, "ID"));
        } else if (name == "call") {
            r.arity(2, 3, "call GAUGE ROUTINE [ARG]");
            c.op = Op::call;
            gauge_word(1);
            auto routine = routine_from_name(words[2]);
            if (!routine) {
                r.error("unknown routine '" + words[2] + "' (query, install, initialize, update, generate, draw, kill)");
            }
            c.routine = *routine;
            const bool takes_arg = c.routine == Routine::install || c.routine == Routine::generate;
            if (words.size() > 3) {
                if (!takes_arg) {
                    r.error("extra argument '" + words[3] + "': only install and generate take one");
                }
                c.number = UINT32(r.whole(3, 0, UINT32_MAX, "ARG"));
            }
            c.has_arg = takes_arg;
        } else if (name == "click" || name == "hover") {
            const bool click = name == "click";
            if (click) {
                r.arity(3, 4, "click GAUGE X Y [left|right|double]");
            } else {
                r.arity(3, 3, "hover GAUGE X Y");
            }
            c.op = click ? Op::click : Op::hover;
            if (!panel_word(1)) {
                gauge_word(1);
            }
            c.x = SINT32(r.whole(2, INT32_MIN, INT32_MAX, "X"));
            c.y = SINT32(r.whole(3, INT32_MIN, INT32_MAX, "Y"));
            if (words.size() > 4) {
                if (words[4] == "left") {
                    c.button = Button::left;
                } else if (words[4] == "right") {
                    c.button = Button::right;
                } else if (words[4] == "double") {
                    c.button = Button::double_left;
                } else {
                    r.error("unknown button '" + words[4] + "' (left, right, double)");
                }
            }
        } else if (name == "show") {
            r.arity(1, 1, "show GAUGE|panel|variables");
            c.op = Op::show;
            if (words[1] == "variables") {
                c.op = Op::variables;
            } else if (!panel_word(1)) {
                gauge_word(1);
            }
        } else if (name == "events") {
            r.arity(0, 0, "events");
            c.op = Op::events;
        } else if (name == "render") {
            c.op = Op::render;
            if (words.size() > 1 && panel_word(1)) {
                r.arity(2, 3, "render panel FILE.png [SCALE]");
                if (words.size() > 3) {
                    auto scale = parse_value(words[3]);
                    if (!scale || !(*scale > 0.0) || *scale > 16.0) {
                        r.error("bad scale '" + words[3] + "' (above 0, at most 16)");
                    }
                    c.scale = *scale;
                }
            } else {
                r.arity(2, 2, "render GAUGE FILE.png");
                gauge_word(1);
            }
            c.text = words[2];
        } else if (name == "panel") {
            r.arity(1, 1, "panel FILE");
            c.op = Op::panel;
            c.text = words[1];
            try {
                c.panel_config = std::make_shared<const PanelConfig>(read_panel_config(c.text));
            } catch (const PanelError& e) {
                r.error(e.text());
            }
            if (names_known) {
                for (const PanelWindow& window : c.panel_config->windows) {
                    for (const PanelGaugeEntry& entry : window.gauges) {
                        std::string error;
                        const LoadedModule* module = modules.open(panel_module_path(entry.module), error);
                        if (module == nullptr) {
                            names_known = false; // the run stops at this line
                            break;
                        }
                        bool found = false;
                        for (PGAUGEHDR gauge : module->gauges) {
                            gauge_names.insert(lower_case(gauge->gauge_name));
                            found = found || lower_case(gauge->gauge_name) == lower_case(entry.gauge);
                        }
                        if (!found) {
                            r.error(PanelError{c.text, entry.line, "the module " + entry.module + " has no gauge '" +
                                                                       entry.gauge + "'"}
                                        .text());
                        }
                    }
                }
            }
            panel_known = true;
        } else if (name == "replay") {
            r.arity(1, 2, "replay LOG.csv [MAP.toml]");
            c.op = Op::replay;
            c.text = words[1];
#if defined(VELKO_FLIGHT_REPLAY)
            try {
                c.flight = std::make_shared<FlightReplay>(words[1], words.size() > 2 ? words[2] : "");
            } catch (const Error& e) {
                r.error(e.what());
            }
            flight = c.flight;
#else
            r.error("'replay' is not part of this build: flight logs are replayed by the native panelhost");
#endif
        } else if (name == "play" || name == "seek") {
            const bool play = name == "play";
            r.arity(1, 1, play ? "play SECONDS" : "seek SECONDS");
            if (!flight) {
                r.error("no flight log yet: 'replay LOG.csv' comes first");
            }
            c.op = play ? Op::play : Op::seek;
            c.flight = flight;
            const auto seconds = parse_value(words[1]);
            if (!seconds || !(*seconds >= 0.0) || *seconds > MAX_PLAY_SECONDS) {
                r.error("bad number '" + words[1] + "' for SECONDS (0 to 86400)");
            }
            c.value = *seconds;
        } else if (name == "frame") {
            r.arity(0, 1, "frame [MILLISECONDS]");
            if (!panel_known) {
                r.error("no panel yet: 'panel FILE' comes first");
            }
            c.op = Op::frame;
            c.delay_ms = words.size() > 1 ? uint32_t(r.whole(1, 1, 600000, "MILLISECONDS")) : DEFAULT_FRAME_MS;
        } else {
            r.error("unknown command '" + name + "'");
        }
        commands.push_back(std::move(c));
    }
    return commands;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

std::string show_line(const GaugeState& gauge)
{
    std::string out = "{\"show\":" + json::string(gauge.name) + ",\"elements\":[";
    for (const ElementState& e : gauge.elements) {
        if (e.position != 0) {
            out += ",";
        }
        out += "{\"pos\":" + std::to_string(e.position) + ",\"kind\":\"" + element_kind_name(e.kind) +
               "\",\"bitmap\":" + json::hex_id(e.header->resource_id) +
               ",\"hidden\":" + json::boolean((e.header->image_flags & IMAGE_HIDDEN) != 0);
        auto value = [&](double v) { return e.updated ? json::number(v) : std::string("null"); };
        auto round = [&](double v) { return e.updated ? json::rounded(v) : std::string("null"); };
        switch (e.kind) {
        case ElementKind::needle:
            out += ",\"value\":" + value(e.value[0]) + ",\"target\":" + round(e.target) + ",\"angle\":" + round(e.angle);
            break;
        case ElementKind::icon:
            out += ",\"value\":" + value(e.value[0]) +
                   ",\"picture\":" + (e.updated ? std::to_string(e.picture) : std::string("null"));
            break;
        case ElementKind::moving:
            out += ",\"x\":" + value(e.value[0]) + ",\"y\":" + value(e.value[1]) + ",\"dx\":" + round(e.dx) +
                   ",\"dy\":" + round(e.dy);
            break;
        case ElementKind::sprite:
            out += ",\"x\":" + value(e.value[0]) + ",\"y\":" + value(e.value[1]) + ",\"rotation\":" + value(e.value[2]) +
                   ",\"degrees\":" + round(e.degrees);
            break;
        default:
            break;
        }
        const char* failed = e.failed == FAIL_ACTION_FREEZE ? "\"freeze\"" : e.failed == FAIL_ACTION_ZERO ? "\"zero\"" : "null";
        out += std::string(",\"failed\":") + (e.updated ? failed : "null") + "}";
    }
    return out + "]}\n";
}

// ---------------------------------------------------------------------------
// Running
// ---------------------------------------------------------------------------

void run_commands(const std::vector<Command>& commands, Host& host, ModuleCache& modules, std::string& out,
                  const std::function<void(std::string&)>& flush)
{
    run_commands(commands, host, modules, out, flush, RunOptions{});
}

void run_commands(const std::vector<Command>& commands, Host& host, ModuleCache& modules, std::string& out,
                  const std::function<void(std::string&)>& flush, const RunOptions& options)
{
    Light light = Light::day;
    std::optional<Panel> panel;
    uint64_t frames = 0;
    for (const Command& c : commands) {
        try {
            if (c.on_panel || c.op == Op::frame) {
                if (!panel) {
                    throw HostError("no panel is laid out");
                }
                if (run_panel_command(c, host, *panel, light, out)) {
                    continue;
                }
            }
            GaugeState* gauge = nullptr;
            if (c.op == Op::service || c.op == Op::call || c.op == Op::click || c.op == Op::hover ||
                c.op == Op::show || c.op == Op::render) {
                gauge = host.find_gauge(c.gauge);
                if (gauge == nullptr) {
                    throw HostError("unknown gauge '" + c.gauge + "'");
                }
            }
            switch (c.op) {
            case Op::load: {
                std::string error;
                const LoadedModule* module = modules.open(resolve_module_path(c.text), error);
                if (module == nullptr) {
                    throw HostError(error);
                }
                host.load(*module);
                break;
            }
            case Op::set:
                host.set_variable(c.number, c.value);
                break;
            case Op::fail:
                host.set_failure(c.number, c.on);
                break;
            case Op::light:
                light = c.light;
                break;
            case Op::update:
                host.update(c.count);
                break;
            case Op::service:
                host.service(*gauge, c.service_id);
                break;
            case Op::call: {
                const std::vector<ListCall> calls = host.call(*gauge, c.routine, c.number);
                out += "{\"call\":\"" + std::string(routine_name(c.routine)) + "\",\"gauge\":" + json::string(gauge->name);
                if (calls.empty()) {
                    out += ",\"op\":null,\"root_of\":null}\n";
                    break;
                }
                const ListCall& made = calls.back();
                std::string root_of = "null";
                for (const auto& g : host.gauges()) {
                    if (g->header->elements_list[0] == made.root) {
                        root_of = json::string(g->name);
                        break;
                    }
                }
                out += ",\"op\":\"" + made.op + "\",\"root_of\":" + root_of;
                if (made.has_arg) {
                    out += ",\"arg\":" + std::to_string(made.arg);
                }
                out += "}\n";
                break;
            }
            case Op::click: {
                const std::vector<EventRecord> raised = host.click(*gauge, c.x, c.y, c.button);
                out += "{\"click\":" + json::string(gauge->name) + ",\"x\":" + std::to_string(c.x) +
                       ",\"y\":" + std::to_string(c.y) + ",\"button\":\"" + button_name(c.button) + "\",\"events\":[";
                for (size_t i = 0; i < raised.size(); ++i) {
                    if (i != 0) {
                        out += ",";
                    }
                    out += json::hex_id(raised[i].id);
                }
                out += "]}\n";
                break;
            }
            case Op::hover: {
                const HoverResult result = host.hover(*gauge, c.x, c.y);
                out += "{\"hover\":" + json::string(gauge->name) + ",\"x\":" + std::to_string(c.x) +
                       ",\"y\":" + std::to_string(c.y) +
                       ",\"help\":" + (result.help_id ? json::hex_id(result.help_id) : std::string("null")) +
                       ",\"cursor\":" + (result.cursor ? std::to_string(*result.cursor) : std::string("null")) + "}\n";
                break;
            }
            case Op::show:
                out += show_line(*gauge);
                break;
            case Op::variables:
                out += variables_line(host);
                break;
            case Op::replay:
            case Op::play:
            case Op::seek:
                run_flight_command(c, host, out);
                break;
            case Op::events: {
                const std::vector<EventRecord> events = host.take_events();
                out += "{\"events\":[";
                for (size_t i = 0; i < events.size(); ++i) {
                    if (i != 0) {
                        out += ",";
                    }
                    out += "{\"id\":" + json::hex_id(events[i].id) +
                           ",\"param\":" + std::to_string(events[i].param) + ",\"source\":\"" +
                           source_name(events[i].source) + "\"}";
                }
                out += "]}\n";
                break;
            }
            case Op::render:
                write_png(render_gauge(*gauge, light), c.text);
                out += "{\"render\":" + json::string(gauge->name) + ",\"file\":" + json::string(c.text) + "}\n";
                break;
            case Op::panel: {
                for (const std::string& path : panel_module_paths(*c.panel_config)) {
                    std::string error;
                    const LoadedModule* module = modules.open(path, error);
                    if (module == nullptr) {
                        throw HostError(error);
                    }
                    host.load(*module);
                }
                panel = place_panel(*c.panel_config, host);
                out += "{\"panel\":" + json::string(c.text) + ",\"title\":" + json::string(panel->title) +
                       ",\"width\":" + std::to_string(panel->width) + ",\"height\":" + std::to_string(panel->height) +
                       ",\"gauges\":" + std::to_string(panel->gauges.size()) + "}\n";
                break;
            }
            case Op::frame:
                ++frames;
                if (options.frame) {
                    options.frame(render_panel(*panel, light, options.frame_scale), c.delay_ms);
                }
                out += "{\"frame\":" + std::to_string(frames) + "}\n";
                break;
            }
        } catch (const HostError& e) {
            throw HostError(std::to_string(c.line) + ": " + e.what());
        }
        if (out.size() >= OUTPUT_FLUSH_BYTES) {
            flush(out);
        }
    }
}

int run_script_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s:0: cannot read the script\n", path.c_str());
        return 2;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ModuleCache modules;
    std::vector<Command> commands;
    try {
        commands = parse_script(bytes, modules);
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), e.line, e.message.c_str());
        return 2;
    }
    auto flush = [](std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        text.clear();
    };
    std::string out;
    Host host;
    try {
        run_commands(commands, host, modules, out, flush);
    } catch (const HostError& e) {
        flush(out);
        std::fflush(stdout);
        std::fprintf(stderr, "%s:%s\n", path.c_str(), e.what());
        return 1;
    }
    flush(out);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace velko
