// JSON value formatting.
#include "common/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace velko::json {

namespace {
// Multiplying by this moves the sixth decimal to the units place, where rounding to a whole number
// can act on it.
constexpr double ROUNDING = 1.0e6; // six decimal places
}

std::string number(double value)
{
    // JSON has no literal for NaN or the infinities, hence the quotes.
    if (std::isnan(value)) {
        return "\"nan\"";
    }
    if (std::isinf(value)) {
        return value > 0 ? "\"inf\"" : "\"-inf\"";
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the end comes from the pointer it returns.
    return std::string(text, result.ptr);
}

std::string rounded(double value)
{
    if (!std::isfinite(value)) {
        return number(value);
    }
    const double scaled = value * ROUNDING;
    // Near 9.0e15 doubles are about to run out of exact whole numbers (2^53). A product that
    // overflowed to infinity also lands here.
    if (!(std::fabs(scaled) < 9.0e15)) {
        return number(value); // too large to carry six decimals anyway
    }
    // Adding 0.0 turns -0 into 0: -0.0000001 scales to -0.1, which rounds to -0.
    return number(std::nearbyint(scaled) / ROUNDING + 0.0);
}

std::string hex_id(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%X\"", unsigned(id));
    return text;
}

std::string string(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and mistaken for control
    // characters.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                out += escaped;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string boolean(bool value) { return value ? "true" : "false"; }

} // namespace velko::json
