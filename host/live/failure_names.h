// What the live preview calls each failure key the gauges' failure lists
// carry (the keys themselves come from the loaded gauges' records).
#pragma once

#include <span>
#include <string>

#include "gauge_host.h"

namespace velko {

struct FailureName {
    UINT32 key; // FAIL_*
    const char* name;
};

// Every key a gauge of the three modules fails by.
std::span<const FailureName> failure_names();
// The key's name, or "failure key N" for a key without one.
std::string failure_name(UINT32 key);

} // namespace velko
