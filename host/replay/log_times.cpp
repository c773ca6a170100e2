/*
 * Finds the header columns that time a log's rows, reads the dates and clock times in their cells
 * as numbers, and writes seconds back as a clock. time_columns_of looks for the avionics pair
 * among the names as they stand and for the plain ones after name_and_unit has taken their units
 * off; a split clock is sought only when there is no plain time column. The two parsers trim a
 * cell, cut it into pieces, and write their result only on success, so the caller's value survives
 * a failure. No function here keeps anything from one call to the next.
 */
#include "replay/log_times.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "common/text.h"
#include "replay/csv_lines.h"
#include "replay/units.h"

namespace velko::replay {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long days_from_civil(int y, int m, int d)
{
    // January and February count as the end of the year before, which puts the leap day last in
    // the counted year and lets one month formula do without leap year cases.
    y -= m <= 2 ? 1 : 0;
    // Division truncates towards zero, so a negative year is shifted first to round down: year -1
    // falls in era -1, not 0, and the year of the era stays within 0 to 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Days since 1 March: 1 March gives 0, and 29 February gives 337 + 28 = 365.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and the last number moves day 0 to 1970-01-01: that
    // date has era 4 and day 135080 of it, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

// Gives one piece more than there are separators, empty ones included, so callers can check a
// text's shape by the count. The pieces are views into the text, which must outlive them.
std::vector<std::string_view> pieces(std::string_view text, char separator)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Takes a number that is not negative and keeps its last two digits: 7 becomes "07".
std::string two_digits(long v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); }

} // namespace

std::pair<std::string, std::string> name_and_unit(std::string_view cell)
{
    const std::string_view text = trimmed(cell, WHITE_SPACE);
    const char close = text.empty() ? '\0' : text.back();
    // Square brackets open at the first `[`, parentheses at the last `(`, so a name may hold an
    // earlier pair of parentheses.
    const std::size_t open = close == ']' ? text.find('[') : close == ')' ? text.rfind('(') : std::string_view::npos;
    if (open != std::string_view::npos) {
        const std::string_view unit = trimmed(text.substr(open + 1, text.size() - open - 2), WHITE_SPACE);
        // Square brackets are taken as a unit whatever they hold, parentheses only around a known
        // unit; otherwise the cell goes on to the semicolon test.
        if (close == ']' || find_unit(unit) != nullptr) {
            return {std::string(trimmed(text.substr(0, open), WHITE_SPACE)), std::string(unit)};
        }
    }
    // A cell that starts with `;` would have no name, so it is kept whole.
    if (const std::size_t semicolon = text.find(';'); semicolon != std::string_view::npos && semicolon > 0) {
        return {std::string(trimmed(text.substr(0, semicolon), WHITE_SPACE)),
                std::string(trimmed(text.substr(semicolon + 1), WHITE_SPACE))};
    }
    return {std::string(cell), ""};
}

namespace {

// Which part of a split clock a name is: the word it ends with (`zulu
// hour`, `UTC min`, `sec`), and what comes before it.
enum class ClockPart { none, hour, minute, second };

ClockPart clock_part(const std::string& name, std::string& prefix)
{
    static const struct {
        std::string_view word;
        ClockPart part;
    } WORDS[] = {{"hour", ClockPart::hour},     {"hours", ClockPart::hour},     {"hr", ClockPart::hour},
                 {"min", ClockPart::minute},    {"minute", ClockPart::minute},  {"minutes", ClockPart::minute},
                 {"sec", ClockPart::second},    {"second", ClockPart::second},  {"seconds", ClockPart::second}};
    const std::string lower = lower_case(trimmed(name, WHITE_SPACE));
    // The last word starts after the last space or underscore: `zulu_hour` gives the prefix
    // "zulu", and a bare `hour` an empty one. The prefix is left untouched when the word is no
    // clock part.
    const std::size_t space = lower.find_last_of(" _");
    const std::string_view last =
        space == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(space + 1);
    for (const auto& w : WORDS) {
        if (last == w.word) {
            prefix = space == std::string::npos ? "" : std::string(trimmed(lower.substr(0, space), WHITE_SPACE));
            return w.part;
        }
    }
    return ClockPart::none;
}

// A clock split into hours, minutes and seconds: the first hour column with
// a minute and a second column of the same prefix.
void find_split_clock(const std::vector<std::string>& names, TimeColumns& found)
{
    // Holds one entry for each column, those that are no clock part included, so that an index
    // into it is the column's number.
    std::vector<std::pair<ClockPart, std::string>> parts;
    for (const std::string& name : names) {
        std::string prefix;
        const ClockPart part = clock_part(name_and_unit(name).first, prefix);
        parts.emplace_back(part, prefix);
    }
    const auto find = [&](ClockPart part, const std::string& prefix) {
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (parts[k].first == part && parts[k].second == prefix) {
                return static_cast<int>(k);
            }
        }
        return -1;
    };
    // An hour column without both partners is passed over and the next one tried. The three fields
    // are written together, so a failed search leaves them all at -1.
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (parts[k].first != ClockPart::hour) {
            continue;
        }
        const int minute = find(ClockPart::minute, parts[k].second);
        const int second = find(ClockPart::second, parts[k].second);
        if (minute >= 0 && second >= 0) {
            found.hour = static_cast<int>(k);
            found.minute = minute;
            found.second = second;
            return;
        }
    }
}

} // namespace

TimeColumns time_columns_of(const std::vector<std::string>& names)
{
    TimeColumns avionics{LogFormat::avionics};
    TimeColumns plain{LogFormat::plain};
    for (int k = 0; k < static_cast<int>(names.size()); ++k) {
        const auto first = [k](int& column, std::string_view name, std::string_view wanted) {
            // The check for -1 keeps the first of several columns with the same name.
            if (column < 0 && same_name(name, wanted)) {
                column = k;
            }
        };
        const std::string& name = names[static_cast<std::size_t>(k)];
        first(avionics.date, name, DATE_COLUMN);
        first(avionics.time, name, TIME_COLUMN);
        const std::string bare = name_and_unit(name).first;
        first(plain.date, bare, PLAIN_DATE_COLUMN);
        first(plain.time, bare, PLAIN_TIME_COLUMN);
    }
    // Avionics timing needs both columns; with only one of them the header is taken as plain.
    if (avionics.date >= 0 && avionics.time >= 0) {
        return avionics;
    }
    if (plain.time < 0) {
        find_split_clock(names, plain);
    }
    return plain;
}

bool parse_date(std::string_view text, long& days)
{
    text = trimmed(text, WHITE_SPACE);
    const char separator = text.find('-') != std::string_view::npos ? '-' : '/';
    const std::vector<std::string_view> p = pieces(text, separator);
    if (p.size() != 3) {
        return false;
    }
    const std::optional<int> a = whole_number(p[0]), b = whole_number(p[1]), c = whole_number(p[2]);
    if (!a || !b || !c) {
        return false;
    }
    int y = *a, m = *b, d = *c;
    // A first piece of four characters is the year. Otherwise only month, day and a four-digit
    // year between slashes will do: 3/14/2024 is read, 3-14-2024 and 3/14/24 are refused.
    if (p[0].size() != 4) {
        if (separator != '/' || p[2].size() != 4) {
            return false;
        }
        y = *c, m = *a, d = *b;
    }
    if (m < 1 || m > 12 || d < 1 || d > 31) {
        return false;
    }
    days = days_from_civil(y, m, d);
    return true;
}

bool parse_time_of_day(std::string_view text, double& seconds)
{
    text = trimmed(text, WHITE_SPACE);
    const std::vector<std::string_view> p = pieces(text, ':');
    if (p.size() != 2 && p.size() != 3) {
        return false;
    }
    const std::optional<int> h = whole_number(p[0]), m = whole_number(p[1]);
    if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59) {
        return false;
    }
    double s = 0.0;
    if (p.size() == 3) {
        const auto [ptr, ec] = std::from_chars(p[2].data(), p[2].data() + p[2].size(), s);
        // The number must fill the whole piece, so "12x" fails. Below 61 lets a leap second
        // through, and the negated range also refuses the NaN that from_chars reads from "nan".
        if (ec != std::errc{} || ptr != p[2].data() + p[2].size() || p[2].empty() || !(s >= 0.0 && s < 61.0)) {
            return false;
        }
    }
    seconds = *h * 3600.0 + *m * 60.0 + s;
    return true;
}

std::string format_clock(double seconds)
{
    // Turning an infinity or a NaN into a long would be undefined.
    if (!std::isfinite(seconds)) {
        return "--:--:--";
    }
    // Rounds down before wrapping, and fmod keeps the sign, so a negative rest needs a day added:
    // -0.5 becomes -1, then 86399, which reads 23:59:59. Wrapping as a double also keeps large
    // times within a long.
    double clock = std::fmod(std::floor(seconds), SECONDS_PER_DAY);
    if (clock < 0.0) {
        clock += SECONDS_PER_DAY;
    }
    const long s = static_cast<long>(clock);
    return two_digits(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
}

} // namespace velko::replay
