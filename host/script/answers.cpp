// The JSON answers.
#include "script/answers.h"

#include "common/json.h"
#include "replay/variables.h"

namespace velko::answers {

namespace {

// The object is left open: the caller adds its own fields and the closing brace. `gauge` goes in
// as it stands, so it must be JSON already: click and hover pass a quoted name, panel_click and
// panel_hover the text of on_what. "click" with "panel" quoted at 3, 4 gives
// {"click":"panel","x":3,"y":4.
std::string point(const char* command, const std::string& gauge, SINT32 x, SINT32 y)
{
    return std::string("{\"") + command + "\":" + gauge + ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y);
}

// What a panel command is on: "panel" (the main window), or "window" and its number.
std::string on_what(std::optional<int> window)
{
    // For a window the text is a value and then a second member, so it fits only straight after a
    // key's colon. Window 2 gives "window","window":2, which render_window turns into
    // {"render":"window","window":2.
    return window ? "\"window\",\"window\":" + std::to_string(*window) : std::string("\"panel\"");
}

// A window as `show panel` lists it.
std::string window_entry(const WindowLayout& w)
{
    std::string placeholders = "[";
    for (const PlacedGauge& p : w.gauges) {
        // Entries with a gauge are skipped, so the loop cannot tell the first name by an index.
        // The length does it: the text is 1 character long, the bracket, until a name has been
        // added.
        if (p.gauge == nullptr) {
            placeholders += placeholders.size() > 1 ? "," : "";
            placeholders += json::string(p.placeholder);
        }
    }
    // "gauges" counts the entries less the placeholders, which are named in the list after it.
    // That list was opened above the loop and gets its closing bracket here, ahead of "problem".
    return "{\"window\":" + std::to_string(w.number) + ",\"ident\":" + json::string(w.ident) +
           ",\"title\":" + json::string(w.title) + ",\"visible\":" + json::boolean(w.visible) +
           ",\"width\":" + std::to_string(w.width) + ",\"height\":" + std::to_string(w.height) +
           ",\"gauges\":" + std::to_string(w.gauges.size() - w.placeholders()) + ",\"placeholders\":" + placeholders +
           "],\"problem\":" + (w.unusable.empty() ? std::string("null") : json::string(w.unusable)) + "}";
}

// The gauge a panel point fell on: ,"gauge":G,"gauge_x":X,"gauge_y":Y, or
// ,"gauge":null (and a placeholder's name).
std::string placed_at(const PlacedGauge* placed, SINT32 gauge_x, SINT32 gauge_y)
{
    // With nothing at the point, gauge_x and gauge_y have no meaning and are left out of the
    // answer.
    if (placed == nullptr) {
        return ",\"gauge\":null";
    }
    // This must come before the last return, which reads the gauge's name through the pointer. A
    // placeholder has no pixels of its own, so the gauge coordinates are left out here too.
    if (placed->gauge == nullptr) {
        return ",\"gauge\":null,\"placeholder\":" + json::string(placed->placeholder);
    }
    return ",\"gauge\":" + json::string(placed->gauge->name) + ",\"gauge_x\":" + std::to_string(gauge_x) +
           ",\"gauge_y\":" + std::to_string(gauge_y);
}

// A switch is on for any value but 0 (as the gauges read it); the other
// choices name only their own positions' values.
std::string position_word(const replay::Variable& variable, double value)
{
    // The word is what follows the first space of the formatted setting. Were there no space, find
    // would give npos, npos + 1 wraps to 0, and the whole text would be kept.
    if (replay::is_switch(variable)) {
        const std::string setting = replay::format_setting(variable, value);
        return json::string(setting.substr(setting.find(' ') + 1));
    }
    for (const replay::Choice& choice : variable.choices) {
        // The comparison is exact: a value between two positions, or a NaN, matches no choice and
        // falls through to null.
        if (choice.host == value) {
            return json::string(std::string(choice.word));
        }
    }
    return "null";
}

} // namespace

// Any source other than the mouse is written as "code".
const char* source_name(EventSource source) { return source == EventSource::mouse ? "mouse" : "code"; }

namespace {

// The field to compare comes in as a pointer to member, so one search serves both the button and
// the light table. A value that no row holds gets the first row's word, so the result is not a
// null pointer.
template <class Word, size_t N, class Value>
const char* word_of(const Word (&table)[N], Value Word::*field, Value value)
{
    for (const Word& w : table) {
        if (w.*field == value) {
            return w.word;
        }
    }
    return table[0].word;
}

// The reverse of word_of, but a miss is reported rather than replaced by the first row. The match
// is exact, so "Left" is not "left" and gives nullopt; the script reader turns that into its
// error.
template <class Word, size_t N, class Value>
std::optional<Value> value_of(const Word (&table)[N], Value Word::*field, std::string_view word)
{
    for (const Word& w : table) {
        if (word == w.word) {
            return w.*field;
        }
    }
    return std::nullopt;
}

// `last` takes the separator's place before the final word and is not added to it. Three words
// with ", " and " or " give "left, right or double"; with two words `last` alone is used, as in
// "day or night".
template <class Word, size_t N>
std::string words_of(const Word (&table)[N], const char* quote, const char* separator, const char* last)
{
    std::string text;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) {
            text += i + 1 == N ? last : separator;
        }
        text += std::string(quote) + table[i].word + quote;
    }
    return text;
}

} // namespace

std::optional<Button> button_named(std::string_view word) { return value_of(BUTTON_WORDS, &ButtonWord::button, word); }
std::optional<Light> light_named(std::string_view word) { return value_of(LIGHT_WORDS, &LightWord::light, word); }

std::string button_words(const char* quote, const char* separator, const char* last)
{
    return words_of(BUTTON_WORDS, quote, separator, last);
}

std::string light_words(const char* quote, const char* separator, const char* last)
{
    return words_of(LIGHT_WORDS, quote, separator, last);
}

const char* button_name(Button button) { return word_of(BUTTON_WORDS, &ButtonWord::button, button); }
const char* light_name(Light light) { return word_of(LIGHT_WORDS, &LightWord::light, light); }

// Ids only, for the click answers; events() writes the whole records. No events give an empty
// list, not null.
std::string event_ids(const std::vector<EventRecord>& events)
{
    std::string out = "[";
    for (size_t i = 0; i < events.size(); ++i) {
        if (i != 0) {
            out += ",";
        }
        out += json::hex_id(events[i].id);
    }
    return out + "]";
}

// The object has no newline, since events() puts several of them into one array. "n" comes first
// and is left out altogether when there is no number.
std::string event(const EventRecord& event, std::optional<uint64_t> number)
{
    return std::string("{") + (number ? "\"n\":" + std::to_string(*number) + "," : "") +
           "\"id\":" + json::hex_id(event.id) + ",\"param\":" + std::to_string(event.param) + ",\"source\":\"" +
           source_name(event.source) + "\"}";
}

std::string help(UINT32 help_id) { return help_id != 0 ? json::hex_id(help_id) : std::string("null"); }

std::string cursor(std::optional<SINT32> cursor) { return cursor ? std::to_string(*cursor) : std::string("null"); }

std::string call(const GaugeState& gauge, Routine routine, const std::vector<ListCall>& calls, const Host& host)
{
    std::string out = "{\"call\":\"" + std::string(routine_name(routine)) + "\",\"gauge\":" + json::string(gauge.name);
    // A routine that made no list call still gets both keys, as null, but no "arg".
    if (calls.empty()) {
        return out + ",\"op\":null,\"root_of\":null}\n";
    }
    // Just the last list call is reported, however many the routine made. The empty case has
    // returned above, so back() has an element to give.
    const ListCall& made = calls.back();
    std::string root_of = "null";
    // The owner is found by comparing the call's root with the first entry of each gauge's element
    // list. The first match ends the search; a root that belongs to no gauge on the host leaves
    // null.
    for (const auto& g : host.gauges()) {
        if (g->header->elements_list[0] == made.root) {
            root_of = json::string(g->name);
            break;
        }
    }
    // `op` is put between the quotes without escaping, unlike the gauge names, so it must hold no
    // quote or backslash.
    out += ",\"op\":\"" + made.op + "\",\"root_of\":" + root_of;
    if (made.has_arg) {
        out += ",\"arg\":" + std::to_string(made.arg);
    }
    return out + "}\n";
}

std::string click(const GaugeState& gauge, SINT32 x, SINT32 y, Button button, const std::vector<EventRecord>& raised)
{
    return point("click", json::string(gauge.name), x, y) + ",\"button\":\"" + button_name(button) +
           "\",\"events\":" + event_ids(raised) + "}\n";
}

std::string hover(const GaugeState& gauge, SINT32 x, SINT32 y, const HoverResult& result)
{
    return point("hover", json::string(gauge.name), x, y) + ",\"help\":" + help(result.help_id) +
           ",\"cursor\":" + cursor(result.cursor) + "}\n";
}

std::string show(const GaugeState& gauge)
{
    std::string out = "{\"show\":" + json::string(gauge.name) + ",\"elements\":[";
    for (const ElementState& e : gauge.elements) {
        // The comma goes by the element's own position and not by a loop index. This relies on the
        // positions starting at 0 with the first element of the list.
        if (e.position != 0) {
            out += ",";
        }
        out += "{\"pos\":" + std::to_string(e.position) + ",\"kind\":\"" + element_kind_name(e.kind) +
               "\",\"bitmap\":" + json::hex_id(e.header->resource_id) +
               ",\"hidden\":" + json::boolean((e.header->image_flags & IMAGE_HIDDEN) != 0);
        // Until an element has been updated its results mean nothing, so both helpers write null
        // for it. They differ only in the form of the number: json::number for the values read,
        // json::rounded for what is worked out from them.
        auto value = [&](double v) { return e.updated ? json::number(v) : std::string("null"); };
        auto round = [&](double v) { return e.updated ? json::rounded(v) : std::string("null"); };
        // The kinds share the `value` array: a needle and an icon use slot 0, a moving element
        // slots 0 and 1 for x and y, a sprite also slot 2 for its rotation. Other kinds get just
        // the common fields.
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
        // The two words carry their own quotes so that null can stand in the same place without
        // any.
        const char* failed = e.failed == FAIL_ACTION_FREEZE ? "\"freeze\"" : e.failed == FAIL_ACTION_ZERO ? "\"zero\"" : "null";
        // An element not yet updated reports null here as well, whatever `failed` holds.
        out += std::string(",\"failed\":") + (e.updated ? failed : "null") + "}";
    }
    return out + "]}\n";
}

std::string events(const std::vector<EventRecord>& events)
{
    std::string out = "{\"events\":[";
    for (size_t i = 0; i < events.size(); ++i) {
        if (i != 0) {
            out += ",";
        }
        out += event(events[i]);
    }
    return out + "]}\n";
}

std::string render(const std::string& gauge, const std::string& file)
{
    return "{\"render\":" + json::string(gauge) + ",\"file\":" + json::string(file) + "}\n";
}

// "gauges" is the number of all entries, placeholders included. window_entry uses the same key for
// the entries less the placeholders, so the two can differ for one window.
std::string panel(const std::string& file, const WindowLayout& panel)
{
    return "{\"panel\":" + json::string(file) + ",\"title\":" + json::string(panel.title) +
           ",\"width\":" + std::to_string(panel.width) + ",\"height\":" + std::to_string(panel.height) +
           ",\"gauges\":" + std::to_string(panel.gauges.size()) + "}\n";
}

// The plain int becomes a set optional, so on_what takes its window form, for window 0 too.
std::string render_window(int window, const std::string& file)
{
    return "{\"render\":" + on_what(window) + ",\"file\":" + json::string(file) + "}\n";
}

// x and y are the point in the panel or window, gauge_x and gauge_y the same point within the
// gauge. The latter are written only when `placed` holds a gauge, so a caller may pass anything
// for them otherwise.
std::string panel_click(std::optional<int> window, SINT32 x, SINT32 y, const PlacedGauge* placed, SINT32 gauge_x,
                        SINT32 gauge_y, Button button, const std::vector<EventRecord>& raised)
{
    return point("click", on_what(window), x, y) + placed_at(placed, gauge_x, gauge_y) + ",\"button\":\"" +
           button_name(button) + "\",\"events\":" + event_ids(raised) + "}\n";
}

std::string panel_hover(std::optional<int> window, SINT32 x, SINT32 y, const PlacedGauge* placed, SINT32 gauge_x,
                        SINT32 gauge_y, const HoverResult& result)
{
    return point("hover", on_what(window), x, y) + placed_at(placed, gauge_x, gauge_y) + ",\"help\":" +
           help(result.help_id) + ",\"cursor\":" + cursor(result.cursor) + "}\n";
}

std::string panel_show(const PanelLayout& panels)
{
    const WindowLayout& panel = panels.main();
    std::string out = "{\"show\":\"panel\",\"file\":" + json::string(panel.path) + ",\"width\":" +
                      std::to_string(panel.width) + ",\"height\":" + std::to_string(panel.height) + ",\"gauges\":[";
    for (size_t i = 0; i < panel.gauges.size(); ++i) {
        const PlacedGauge& p = panel.gauges[i];
        // The placeholder branch supplies the null for "gauge" and then a second key, so an entry
        // reads "gauge":null,"placeholder":NAME before its place and size.
        out += std::string(i != 0 ? "," : "") + "{\"gauge\":" +
               (p.gauge != nullptr ? json::string(p.gauge->name) : "null,\"placeholder\":" + json::string(p.placeholder)) +
               ",\"x\":" + json::rounded(p.x) + ",\"y\":" + json::rounded(p.y) + ",\"width\":" + json::rounded(p.width) +
               ",\"height\":" + json::rounded(p.height) + "}";
    }
    out += "],\"windows\":[";
    for (size_t i = 0; i < panels.windows.size(); ++i) {
        out += i != 0 ? "," : "";
        out += window_entry(panels.windows[i]);
    }
    return out + "]}\n";
}

std::string frame(uint64_t number) { return "{\"frame\":" + std::to_string(number) + "}\n"; }

// A token the table does not list gives null, the same as a position between two choices.
std::string position(UINT32 token, double host_value)
{
    const replay::Variable* variable = replay::find_variable(uint32_t(token));
    return variable == nullptr ? std::string("null") : position_word(*variable, host_value);
}

std::string variables(const Host& host)
{
    std::string out = "{\"variables\":[";
    bool first = true;
    for (const replay::Variable& variable : replay::variables()) {
        const double value = host.variable(variable.token);
        out += std::string(first ? "" : ",") + "{\"name\":" + json::string(std::string(variable.name)) +
               ",\"token\":" + std::to_string(variable.token);
        // `value` alone cannot tell that data is missing: FlightReplay, for one, sets a number and
        // then marks the variable. So the mark is asked for before any number is written.
        if (!host.has_data(variable.token)) {
            // Never a made-up value: the log gives none.
            out += ",\"unit\":" +
                   (variable.kind == replay::VariableKind::choice ? std::string("null")
                                                                  : json::string(std::string(variable.unit))) +
                   ",\"value\":\"no data\",\"host\":null}";
            // The `continue` skips the reset at the loop's end, so it is done here too; without it
            // the next entry would lack its comma.
            first = false;
            continue;
        }
        if (variable.kind == replay::VariableKind::choice) {
            out += ",\"unit\":null,\"value\":" + position_word(variable, value);
        } else {
            // "value" is converted to the variable's dial unit, while "host" below keeps the
            // number as the host holds it.
            out += ",\"unit\":" + json::string(std::string(variable.unit)) +
                   ",\"value\":" + json::number(replay::from_host(variable, value));
        }
        out += ",\"host\":" + json::number(value) + "}";
        first = false;
    }
    return out + "]}\n";
}

// `argument` is inserted unescaped, so a file name must be made a JSON string by the caller, while
// seconds go in as a plain number. Without a duration the key is left out, not written as null.
std::string flight(const char* command, const std::string& argument, std::optional<double> duration, double time,
                   const std::string& clock)
{
    return std::string("{\"") + command + "\":" + argument +
           (duration ? ",\"duration\":" + json::number(*duration) : std::string()) + ",\"time\":" + json::rounded(time) +
           ",\"clock\":" + json::string(clock) + "}\n";
}

} // namespace velko::answers
