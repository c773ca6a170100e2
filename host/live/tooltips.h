// The host's tooltip texts, by help id: what the live preview shows over a
// gauge's mouse area.
#pragma once

#include <cstdint>
#include <span>

namespace velko {

struct Tooltip {
    uint32_t help_id;
    const char* text;
};

// Every help id a gauge of the three modules carries, with its text.
std::span<const Tooltip> tooltips();
// nullptr for a help id without a text.
const char* tooltip_text(uint32_t help_id);

} // namespace velko
