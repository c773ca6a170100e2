// The host's JSON output: numbers in shortest round-trip form, NaN and the
// infinities as strings, ids as upper-case "0x" hex strings.
#pragma once

#include <cstdint>
#include <string>

namespace velko::json {

std::string number(double value); // 1.5, -90, "nan", "inf", "-inf"
std::string rounded(double value); // rounded to 6 decimal places first; -0 prints as 0
std::string hex_id(uint32_t id); // "0x102C1"
std::string string(const std::string& text); // quoted and escaped
std::string boolean(bool value);

} // namespace velko::json
