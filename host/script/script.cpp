// The script reader and runner.
#include "script/script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "common/files.h"
#include "common/lines.h"
#include "common/suggest.h"
#include "common/text.h"
#include "panel/panel_render.h"
#include "script/answers.h"
#include "script/settings.h"
#if defined(VELKO_FLIGHT_REPLAY)
#include "script/flight_replay.h"
#endif

namespace velko {

namespace {

constexpr uint32_t DEFAULT_FRAME_MS = 100; // how long a frame of an animation shows
constexpr double MAX_PLAY_SECONDS = 86400.0; // `play` runs at most a day of a log at once

#if defined(VELKO_FLIGHT_REPLAY)
// One name for every path to a file ("log.csv", "./log.csv", a link to it):
// the path with links followed; a file that is not there keeps its name.
std::string same_file_key(const std::string& path)
{
    // An empty mapping path means the log's built-in mapping and must stay a key of its own.
    if (path.empty()) {
        return path;
    }
    // The error_code form does not throw. A missing file keeps its path as the key, and the reader
    // reports it when it tries to open it.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}
#endif

// The cast matters: isxdigit is undefined for a negative char, which a byte of a UTF-8 letter can
// be.
bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [+-]0x<hex digits>, exactly, as a sign and magnitude.
bool parse_hex(const std::string& text, bool& negative, uint64_t& magnitude, bool& too_large)
{
    // False means the text is not in hex form, and the caller may try another. A number that is in
    // hex form but too big returns true with `too_large` set, so it can be refused outright. After
    // false, `magnitude` must not be read.
    size_t at = 0;
    negative = false;
    too_large = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // At least one digit must follow the prefix: "0x" fails, "-0x1" passes with `at` 1 and 4
    // characters. The length is tested first, so the characters after it are there to read.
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
        // The test comes before the shift, which would push the top four bits out. Sixteen F
        // digits just fit, since the first fifteen equal the limit and do not exceed it; a
        // seventeenth is too many. The loop goes on, so a bad digit later still makes the text not
        // hex.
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
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "+" fail.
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
        // An exponent letter needs digits of its own: "1e" and "1e+" are refused.
        if (exponent_digits == 0) {
            return false;
        }
    }
    // Anything left over, as in "1.5x", makes the whole text no number.
    return at == text.size();
}

std::optional<double> parse_decimal(const std::string& text)
{
    // The form is checked first because from_chars would also accept words such as "inf" and
    // "nan", and would stop without an error at trailing text.
    if (!decimal_form(text)) {
        return std::nullopt;
    }
    // from_chars does not accept a leading plus, so it is stepped over; a minus is left for it to
    // read. The form check has made sure that the text is not empty.
    const char* first = text.c_str() + (text[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto result = std::from_chars(first, text.c_str() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.c_str() + text.size()) {
        return std::nullopt; // beyond the range of a double
    }
    return value;
}

// Ties a script line's words to its name and number, so that the checks below fail with the place
// in the message. It holds references, so it must not outlive the line's words.
struct Reader {
    const std::string& name;
    int line;
    const std::vector<std::string>& words;

    [[noreturn]] void error(const std::string& message) const { throw Error(name, line, message, Error::BAD_INPUT); }

    void arity(size_t least, size_t most, const char* usage) const
    {
        // The command word itself is not counted. The subtraction needs at least one word, which
        // holds because blank lines are skipped before a Reader is made.
        const size_t given = words.size() - 1;
        if (given < least) {
            error(std::string("missing argument: ") + usage);
        }
        if (given > most) {
            // The word named is the first one too many: with `most` 1, "load a b" names words[2],
            // "b".
            error("extra argument " + quoted_word(words[most + 1]) + ": " + usage);
        }
    }

    // words[at] is read unchecked, so arity, or a test of the word count, has to come first.
    int64_t whole(size_t at, int64_t min, int64_t max, const char* what) const
    {
        auto value = parse_whole(words[at], min, max);
        if (!value) {
            error("bad number " + quoted_word(words[at]) + " for " + what);
        }
        return *value;
    }
};

} // namespace

std::vector<std::string> script_words(std::string line)
{
    // A # begins a comment anywhere, even within a word: "load a#b" gives "load" and "a". A line
    // that is all comment gives no words.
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
    // These words are matched exactly, in lower case, and must be caught here, since decimal_form
    // refuses them.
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
    // A double holds 53 bits exactly, so a longer hex number is rounded here; parse_whole keeps
    // hex in integers instead.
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
        // The magnitude is held to INT64_MAX whatever the sign, so that neither the conversion nor
        // the negation can overflow. This leaves out -0x8000000000000000, the lowest 64-bit value.
        if (too_large || magnitude > uint64_t(INT64_MAX)) {
            return std::nullopt;
        }
        const int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
        if (value < min || value > max) {
            return std::nullopt;
        }
        return value;
    }
    // Any decimal form counts if its value is whole: "1e3" gives 1000 and "2.0" gives 2, while
    // "2.5" is refused and not rounded.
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
    // The cache keeps ownership of the module, and the caller gets a plain pointer to it. `error`
    // is left untouched on success, so the null pointer is the sign of failure.
    auto found = modules_.find(path);
    if (found != modules_.end()) {
        return found->second.get();
    }
    // Failures are remembered too: a path that failed is not tried again and gives the same
    // message each time.
    auto failed = errors_.find(path);
    if (failed != errors_.end()) {
        error = failed->second;
        return nullptr;
    }
    try {
        auto module = open_module(path);
        // The pointer is taken before the module is moved into the map, as the local one is empty
        // afterwards.
        const LoadedModule* opened = module.get();
        modules_.emplace(path, std::move(module));
        return opened;
    } catch (const Error& e) {
        // Only Error is caught and cached; any other exception passes on to the caller.
        errors_.emplace(path, e.what());
        error = e.what();
        return nullptr;
    }
}

namespace {

// Where a `load` line's module is: among the gauges folders first when
// there are any, else as resolve_module_path has it.
std::string load_path(const std::string& name, const std::vector<std::string>& gauge_folders)
{
    // A module not found in the gauge folders is no error yet: the search goes on below as if
    // there were none.
    if (!gauge_folders.empty()) {
        const std::string found = find_module_file(name, module_folders(gauge_folders));
        if (!found.empty()) {
            return found;
        }
    }
    return resolve_module_path(name);
}

} // namespace

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

std::vector<Command> parse_script(const std::string& bytes, ModuleCache& modules, const ScriptContext& context)
{
    // The whole text is checked before any line is read, so no command is parsed from a script
    // with bad bytes. The line is 1 plus the newlines before the bad byte: in "a", "b" and then a
    // bad third line it is 3.
    if (const auto bad_at = not_utf8_at(bytes)) {
        int line = 1;
        for (size_t i = 0; i < *bad_at; ++i) {
            line += bytes[i] == '\n';
        }
        throw Error(context.name, line, "unreadable bytes (not UTF-8 text)", Error::BAD_INPUT);
    }

    std::vector<Command> commands;
    // emplace keeps the first entry, so when two modules have a gauge of the same name, the
    // spelling read first is the one suggested.
    std::map<std::string, std::string> gauge_names; // lower case to as stored, from the loads read so far
    for (const std::string& loaded : context.gauges) {
        gauge_names.emplace(lower_case(loaded), loaded);
    }
    // Once a `load` fails, its gauges are not known and the list is incomplete. gauge_word then
    // stops refusing names, so that later lines are not blamed for the module that could not be
    // opened.
    bool names_known = true;
    bool panel_known = context.panel; // a panel is laid out, or a `panel` line came before
    std::shared_ptr<const PanelConfig> latest_panel = context.panel_config; // of the last `panel` line
    std::shared_ptr<FlightReplay> flight = context.flight; // of the last `replay` line
#if defined(VELKO_FLIGHT_REPLAY)
    // The logs read so far, by the files they and their mappings are: each
    // `replay` line starts its log anew, so lines that replay one file share
    // one copy of it however many there are.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<FlightReplay>> flights;
#endif
    TextLines lines(bytes);
    std::string line;
    while (lines.next(line)) {
        const int line_number = lines.number();
        if (lines.too_long()) {
            throw Error(context.name, line_number, "a line longer than " + std::to_string(MAX_LINE_BYTES) + " bytes",
                        Error::BAD_INPUT);
        }
        if (const auto u = control_character(line)) {
            throw Error(context.name, line_number, "unreadable bytes (control character " + std::to_string(*u) + ")",
                        Error::BAD_INPUT);
        }
        std::vector<std::string> words = script_words(line);
        // Past this test words[0] exists, which the command lookup and Reader::arity rely on.
        if (words.empty()) {
            continue;
        }

        Reader r{context.name, line_number, words};
        Command c;
        c.line = line_number;
        const std::string& name = words[0];
        // render, click, hover, show: the word "panel" names the whole panel.
        auto panel_word = [&](size_t index) {
            // False leaves the command untouched, so the caller can go on to read the word as a
            // gauge. When the word is "panel" but there is none yet, r.error throws and nothing
            // after it runs.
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
        // render, click, hover: "window ID" names a window of the panel.
        auto window_word = [&](size_t index) {
            if (words.size() <= index || words[index] != "window") {
                return false;
            }
            // Both are tested because they come separately from the context: a panel can be known
            // without its configuration, and latest_panel is dereferenced below.
            if (!panel_known || !latest_panel) {
                r.error("no panel yet: 'panel FILE' comes first");
            }
            if (words.size() <= index + 1) {
                r.error("missing argument: window ID (its number, ident or title)");
            }
            const PanelWindow* window = find_panel_window(*latest_panel, words[index + 1]);
            if (window == nullptr) {
                std::string known;
                for (const PanelWindow& w : latest_panel->windows) {
                    // Lists the choices by number, with the ident where there is one: window 1
                    // with ident RADIO and window 2 without give "1 RADIO, 2".
                    known += (known.empty() ? "" : ", ") + std::to_string(w.number) +
                             (w.ident.empty() ? std::string() : " " + w.ident);
                }
                r.error("no window " + quoted_word(words[index + 1]) + " in " + latest_panel->path + " (" + known +
                        ")");
            }
            c.on_panel = true;
            c.gauge = "window";
            c.window = window->number;
            return true;
        };
        auto gauge_word = [&](size_t index) {
            // The name is kept as the script spells it; only the lookup ignores case.
            c.gauge = words[index];
            if (names_known && gauge_names.count(lower_case(c.gauge)) == 0) {
                std::vector<std::string> known;
                for (const auto& [lower, stored] : gauge_names) {
                    known.push_back(stored);
                }
                r.error("unknown gauge " + quoted_word(c.gauge) + did_you_mean_among(c.gauge, known, "gauges"));
            }
        };
        if (name == "load") {
            r.arity(1, 1, "load MODULE");
            c.op = Op::load;
            c.text = words[1];
            c.module_path = load_path(c.text, context.panels.gauge_folders);
            // After one failed `load` later modules are not opened here, since their names would
            // no longer be checked. The command is still stored with its path.
            if (names_known) {
                std::string error;
                const LoadedModule* module = modules.open(c.module_path, error);
                if (module == nullptr) {
                    names_known = false; // the run stops at this line
                } else {
                    for (PGAUGEHDR gauge : module->gauges) {
                        gauge_names.emplace(lower_case(gauge->gauge_name), gauge->gauge_name);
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
                // The setting's parser knows nothing of the script, so its bare message is thrown
                // again with this line's place.
                r.error(e.message());
            }
        } else if (name == "fail") {
            r.arity(2, 2, "fail KEY on|off");
            c.op = Op::fail;
            // The bounds are those of UINT32, so the cast loses nothing; the other casts of
            // r.whole below rest on their bounds in the same way.
            c.number = UINT32(r.whole(1, 0, UINT32_MAX, "KEY"));
            if (words[2] != "on" && words[2] != "off") {
                r.error(quoted_word(words[2]) + " is neither on nor off");
            }
            c.on = words[2] == "on";
        } else if (name == "light") {
            // The usage text is a temporary that lives until the call ends, which is long enough
            // as arity copies it into its message. It reads "light day|night".
            r.arity(1, 1, ("light " + answers::light_words("", "|", "|")).c_str());
            c.op = Op::light;
            const std::optional<Light> light = answers::light_named(words[1]);
            if (!light) {
                r.error(quoted_word(words[1]) + " is neither " + answers::light_words("", " nor ", " nor "));
            }
            c.light = *light;
        } else if (name == "update") {
            r.arity(0, 1, "update [N]");
            c.op = Op::update;
            // N may be 0; without it one update is run.
            c.count = words.size() > 1 ? uint64_t(r.whole(1, 0, int64_t(MAX_UPDATES), ("N (0 to " + std::to_string(MAX_UPDATES) + ")").c_str())) : 1;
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
                r.error("unknown routine " + quoted_word(words[2]) +
                        " (query, install, initialize, update, generate, draw, kill)");
            }
            c.routine = *routine;
            // The argument is optional even for these two. When it is left out, `number` keeps its
            // default, and has_arg below still says that the routine takes one.
            const bool takes_arg = c.routine == Routine::install || c.routine == Routine::generate;
            if (words.size() > 3) {
                if (!takes_arg) {
                    r.error("extra argument " + quoted_word(words[3]) + ": only install and generate take one");
                }
                c.number = UINT32(r.whole(3, 0, UINT32_MAX, "ARG"));
            }
            c.has_arg = takes_arg;
        } else if (name == "click" || name == "hover") {
            const bool click = name == "click";
            const bool on_window = words.size() > 1 && words[1] == "window";
            // "click window 2 10 20 left" has X, Y and the button at words 3, 4 and 5, against 2,
            // 3 and 4 for "click GAUGE 10 20 left".
            const size_t o = on_window ? 1 : 0; // the words shift past the window's ID
            if (click) {
                r.arity(3 + o, 4 + o,
                        on_window ? "click window ID X Y [left|right|double]" : "click GAUGE X Y [left|right|double]");
            } else {
                r.arity(3 + o, 3 + o, on_window ? "hover window ID X Y" : "hover GAUGE X Y");
            }
            c.op = click ? Op::click : Op::hover;
            // The order decides what the word means: "window" and "panel" are taken before any
            // gauge of that name. window_word and panel_word fill in the command themselves when
            // they return true.
            if (!window_word(1) && !panel_word(1)) {
                gauge_word(1);
            }
            c.x = SINT32(r.whole(2 + o, INT32_MIN, INT32_MAX, "X"));
            c.y = SINT32(r.whole(3 + o, INT32_MIN, INT32_MAX, "Y"));
            // Without a button word the command keeps its default button.
            if (words.size() > 4 + o) {
                const std::string& button = words[4 + o];
                const std::optional<Button> named = answers::button_named(button);
                if (!named) {
                    r.error("unknown button " + quoted_word(button) + " (" + answers::button_words("", ", ", ", ") +
                            ")");
                }
                c.button = *named;
            }
        } else if (name == "show") {
            r.arity(1, 1, "show GAUGE|panel|variables");
            c.op = Op::show;
            // Tested first, so "variables" is not looked up as a gauge; it changes the operation
            // and leaves the gauge empty.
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
            const bool on_window = words.size() > 1 && words[1] == "window";
            const size_t o = on_window ? 1 : 0; // the words shift past the window's ID
            // panel_word runs before the argument count is checked, since the count depends on its
            // answer; hence the size test in front of it. window_word waits until after arity.
            if (on_window || (words.size() > 1 && panel_word(1))) {
                r.arity(2 + o, 3 + o, on_window ? "render window ID FILE.png [SCALE]" : "render panel FILE.png [SCALE]");
                if (on_window) {
                    window_word(1);
                }
                if (words.size() > 3 + o) {
                    // parse_value lets hex, "nan" and "inf" through, so panel_scale_allowed has to
                    // judge the range.
                    auto scale = parse_value(words[3 + o]);
                    if (!scale || !panel_scale_allowed(*scale)) {
                        r.error("bad scale " + quoted_word(words[3 + o]) + " (" + panel_scale_range() + ")");
                    }
                    c.scale = *scale;
                }
            } else {
                r.arity(2, 2, "render GAUGE FILE.png");
                gauge_word(1);
            }
            // Both branches have checked the count, so the file word is there: words[2], or
            // words[3] after "window ID".
            c.text = words[2 + o];
        } else if (name == "panel") {
            // There is no upper limit because each space in the file's name makes another word.
            r.arity(1, SIZE_MAX, "panel FILE [strict]");
            // The file is the rest of the line, spaces and all (aircraft
            // folders have them), but for a last word "strict".
            c.loading = context.panels;
            // More than two words are needed, so "panel strict" opens a file named "strict".
            const bool strict_word = words.size() > 2 && words.back() == "strict";
            // The word can turn strict loading on but not off: a strict context stays strict.
            // `loading` is this command's copy, so later lines are not affected.
            c.loading.strict = c.loading.strict || strict_word;
            // The name is cut from the raw line, as joining the words again would lose runs of
            // spaces. The first "panel" in the line is the command itself, so a later one, as in
            // "panel My Plane/panel.cfg", is left alone.
            std::string rest = line.substr(0, line.find('#'));
            rest = std::string(trimmed(std::string_view(rest).substr(rest.find("panel") + 5)));
            if (strict_word) {
                // 6 is the length of "strict", which the trimmed text ends with. The second trim
                // drops the space before it: "My Plane/panel.cfg strict" becomes "My
                // Plane/panel.cfg".
                rest.resize(rest.size() - 6);
                rest = std::string(trimmed(rest));
            }
            c.op = Op::panel;
            c.text = rest;
            try {
                // The panel's modules go through the same cache as the `load` lines, so a module
                // named by both is opened once.
                c.panel_file = std::make_shared<PanelFile>(
                    open_panel_file(c.text, c.loading, [&](const std::string& path, std::string& error) {
                        return modules.open(path, error);
                    }));
            } catch (const Error& e) {
                r.error(e.what()); // the script's line, then the configuration's
            }
            // The panel's gauges join the known names, so later lines can use them without a
            // `load`. Modules that were not opened have none to add.
            for (const PanelModule& module : c.panel_file->modules.modules()) {
                if (module.module != nullptr) {
                    for (PGAUGEHDR gauge : module.module->gauges) {
                        gauge_names.emplace(lower_case(gauge->gauge_name), gauge->gauge_name);
                    }
                }
            }
            // From here on window IDs are looked up in this panel; lines already read keep the
            // window numbers they got from an earlier one.
            latest_panel = c.panel_file->config;
            panel_known = true;
        } else if (name == "replay") {
            r.arity(1, 2, "replay LOG.csv [MAP.toml]");
            c.op = Op::replay;
            c.text = words[1];
#if defined(VELKO_FLIGHT_REPLAY)
            const std::string mapping = words.size() > 2 ? words[2] : "";
            // A new key makes an empty pointer, which is filled below through the reference. If
            // reading fails the error ends the whole parse, so an empty entry is not met again.
            std::shared_ptr<FlightReplay>& read = flights[{same_file_key(words[1]), same_file_key(mapping)}];
            if (!read) {
                try {
                    read = std::make_shared<FlightReplay>(words[1], mapping);
                } catch (const Error& e) {
                    r.error(e.what());
                }
            }
            c.flight = read;
            // The `play` and `seek` lines that follow take this log, until another `replay` line
            // replaces it.
            flight = c.flight;
#else
            r.error("'replay' is not part of this build: flight logs are replayed by the native panelhost");
#endif
        } else if (name == "play" || name == "seek") {
            const bool play = name == "play";
            r.arity(1, 1, play ? "play SECONDS" : "seek SECONDS");
            // A log handed in by the context will do, so a script may begin with `play` or `seek`.
            if (!flight) {
                r.error("no flight log yet: 'replay LOG.csv' comes first");
            }
            c.op = play ? Op::play : Op::seek;
            c.flight = flight;
            const auto seconds = parse_value(words[1]);
            // Written as a negated >= so that a NaN, which fails every comparison, is refused too.
            // Infinity falls to the upper limit.
            if (!seconds || !(*seconds >= 0.0) || *seconds > MAX_PLAY_SECONDS) {
                r.error("bad number " + quoted_word(words[1]) + " for SECONDS (0 to 86400)");
            }
            c.value = *seconds;
        } else if (name == "frame") {
            r.arity(0, 1, "frame [MILLISECONDS]");
            if (!panel_known) {
                r.error("no panel yet: 'panel FILE' comes first");
            }
            c.op = Op::frame;
            // The time must be at least 1 ms and at most 600000 ms, ten minutes.
            c.delay_ms = words.size() > 1 ? uint32_t(r.whole(1, 1, 600000, "MILLISECONDS")) : DEFAULT_FRAME_MS;
        } else {
            r.error("unknown command " + quoted_word(name));
        }
        commands.push_back(std::move(c));
    }
    return commands;
}

std::string read_script_file(const std::string& path)
{
    // A folder, a device or a file beyond 4 MiB is refused as such (status 2).
    return read_file(path, FileKind::script);
}

bool stderr_is_terminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

} // namespace velko
