// The host's tooltip texts, by help id: what the live preview shows over a
// gauge's mouse area.
#pragma once

#include <cstdint>

namespace velko {

struct Tooltip {
    uint32_t help_id;
    const char* text;
};

// nullptr for a help id without a text.
const char* tooltip_text(uint32_t help_id);

} // namespace velko
