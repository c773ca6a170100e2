// Host variables as users give and read them: by token in host units
// (`set 61 120`, `--set 61=120`) or by name in the unit the dial is lettered
// in (`set oil_pressure 60`, `--set battery=on`), through the one variable
// table of host/replay/variables.h; and the `show variables` answer.
#pragma once

#include <string>

#include "core/host.h"

namespace velko {

struct HostSetting {
    UINT32 token;
    double value; // host units
};

// `set`'s two words: a token (a whole number in the script's forms) and a
// host value, or a variable's name and a value in its dial's unit (a number
// within its range, or one of its words). Throws Error (Error::BAD_INPUT)
// with the reason.
HostSetting parse_host_setting(const std::string& what, const std::string& value);

// --set's TOKEN=VALUE or name=value. Throws Error (Error::BAD_INPUT).
HostSetting parse_set_option(const std::string& text);

// The JSON line of `show variables`: every variable of the table with its
// name, token, dial unit, value in that unit and host value;
// {"variables":[{"name":"airspeed","token":61,"unit":"mph","value":120.8,"host":120.8},…]}.
// Switches, the flap lever and the tank selector have no unit (null) and
// their position's word for a value ("on", "half", "left").
std::string variables_line(const Host& host);

} // namespace velko
