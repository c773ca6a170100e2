// Host variables as users give them: by token in host units (`set 61 120`,
// `--set 61=120`) or by name in the unit the dial is lettered in (`set
// oil_pressure 60`, `--set battery=on`), through the one variable table of
// host/replay/variables.h. answers::variables reads them back.
#pragma once

#include <string>

#include "core/host.h"

namespace velko {

struct HostSetting {
    UINT32 token;
    double value; // host units
    bool no_data = false; // --set NAME=nodata: the variable marked without data, its value as it stands
};

// `set`'s two words: a token (a whole number in the script's forms) and a
// host value, or a variable's name and a value in its dial's unit (a number
// within its range, or one of its words). Throws Error (Error::BAD_INPUT)
// with the reason.
HostSetting parse_host_setting(const std::string& what, const std::string& value);

// --set's TOKEN=VALUE or name=value, or TOKEN=nodata, name=nodata: the
// variable without data, as a replay leaves one the log does not give
// (drawn parked under the no-data flag). Throws Error (Error::BAD_INPUT).
HostSetting parse_set_option(const std::string& text);

} // namespace velko
