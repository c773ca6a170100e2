// The forms of a panel file's values.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "common/panel_reader.h"
#include "common/text.h"

namespace velko::panel_file {

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    // The result holds at least one field: empty text gives one empty field, and "4,,5," split at
    // commas gives "4", "", "5", "".
    for (;;) {
        const size_t next = text.find(separator, at);
        const size_t length = next == std::string::npos ? std::string::npos : next - at;
        parts.emplace_back(trimmed(std::string_view(text).substr(at, length)));
        if (next == std::string::npos) {
            return parts;
        }
        // After a separator at the very end this equals the text's size, which substr still takes,
        // giving an empty last field.
        at = next + 1;
    }
}

std::optional<double> finite_number(const std::string& text)
{
    double value = 0;
    // from_chars accepts a minus but no plus, so a leading plus is stepped over first.
    const char* first = text.c_str() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const char* last = text.c_str() + text.size();
    const auto result = std::from_chars(first, last, value);
    // The end check turns away "12px"; isfinite turns away "inf" and "nan", which from_chars
    // reads.
    if (text.empty() || result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> positive_number(const std::string& text)
{
    const auto value = finite_number(text);
    return value && *value > 0 ? value : std::nullopt;
}

std::optional<int> numbered(const std::string& lowered, const std::string& word)
{
    if (lowered.compare(0, word.size(), word) != 0) {
        return std::nullopt;
    }
    const std::string_view digits = trimmed(std::string_view(lowered).substr(word.size()));
    // Digits only, since whole_number would also take a sign: "window+1" gives nothing.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Leading zeros don't count ("window00" gives 0); digits too large for an int give nothing.
    return whole_number(digits);
}

std::string squeezed(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            c = ' ';
        }
        if (c != ' ' || (!out.empty() && out.back() != ' ')) {
            out += c;
        }
    }
    // The loop can leave one space at the end.
    return std::string(trimmed(out));
}

} // namespace velko::panel_file
