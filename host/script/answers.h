// The JSON answers of the script's commands, one object a line, and the
// pieces the live preview's answers share with them: event lists, help ids
// and cursors, the names of event sources, buttons and lights. Numbers and
// strings take their forms from common/json.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host.h"
#include "draw/render.h"
#include "panel/layout.h"

namespace velko::answers {

// The words for the mouse buttons and the lights, one table each: scripts and
// the live preview's requests read them, the answers write them.
struct ButtonWord {
    Button button;
    const char* word;
};
inline constexpr ButtonWord BUTTON_WORDS[] = {{Button::left, "left"}, {Button::right, "right"}, {Button::double_left, "double"}};
struct LightWord {
    Light light;
    const char* word;
};
inline constexpr LightWord LIGHT_WORDS[] = {{Light::day, "day"}, {Light::night, "night"}};

std::optional<Button> button_named(std::string_view word);
std::optional<Light> light_named(std::string_view word);
// The table's words for a message: each between two QUOTEs, SEPARATOR between
// them and LAST before the last one (with ", " and " or ": left, right or double).
std::string button_words(const char* quote, const char* separator, const char* last);
std::string light_words(const char* quote, const char* separator, const char* last);

// Pieces.
const char* source_name(EventSource source); // "mouse", "code"
const char* button_name(Button button); // from BUTTON_WORDS
const char* light_name(Light light); // from LIGHT_WORDS
std::string event_ids(const std::vector<EventRecord>& events); // ["0x102C1","0x102C2"]
// {"id":"0x102C1","param":0,"source":"mouse"}, numbered {"n":N,"id":…} when `number` is given.
std::string event(const EventRecord& event, std::optional<uint64_t> number = std::nullopt);
std::string help(UINT32 help_id); // "0xAB13", or null for 0
std::string cursor(std::optional<SINT32> cursor); // 5, or null

// The script's answers, each a line with its newline.
std::string call(const GaugeState& gauge, Routine routine, const std::vector<ListCall>& calls, const Host& host);
std::string click(const GaugeState& gauge, SINT32 x, SINT32 y, Button button, const std::vector<EventRecord>& raised);
std::string hover(const GaugeState& gauge, SINT32 x, SINT32 y, const HoverResult& result);
std::string show(const GaugeState& gauge);
std::string events(const std::vector<EventRecord>& events);
std::string render(const std::string& gauge, const std::string& file);
std::string panel(const std::string& file, const WindowLayout& panel);
// render window ID: {"render":"window","window":N,"file":F}.
std::string render_window(int window, const std::string& file);
// click panel, hover panel (`window` unset; click window, hover window: its
// number): `placed` the gauge or placeholder there (nullptr: none), at
// (gauge_x, gauge_y) in a gauge's pixels.
std::string panel_click(std::optional<int> window, SINT32 x, SINT32 y, const PlacedGauge* placed, SINT32 gauge_x,
                        SINT32 gauge_y, Button button, const std::vector<EventRecord>& raised);
std::string panel_hover(std::optional<int> window, SINT32 x, SINT32 y, const PlacedGauge* placed, SINT32 gauge_x,
                        SINT32 gauge_y, const HoverResult& result);
// The main window's gauges (placeholders named) and every window.
std::string panel_show(const PanelLayout& panels);
std::string frame(uint64_t number);
// show variables: every variable of the table (replay/variables.h) with its
// name, token, dial unit, value in that unit and host value;
// {"variables":[{"name":"airspeed","token":61,"unit":"mph","value":120.8,"host":120.8},…]}.
// Switches, the flap lever and the tank selector have no unit (null) and
// their position's word for a value ("on", "half", "left"; null between
// positions).
std::string variables(const Host& host);
// The word of a switch's, the flap lever's or the tank selector's position
// as JSON ("on": a switch is on for any value but 0), null between positions.
std::string position(UINT32 token, double host_value);
// replay, play, seek: {"play":5,"time":65,"clock":"09:42:12"}; `argument`
// is JSON (the file, the seconds), `duration` only for replay.
std::string flight(const char* command, const std::string& argument, std::optional<double> duration, double time,
                   const std::string& clock);

} // namespace velko::answers
