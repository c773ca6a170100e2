// A log's time columns and the times in them: which columns give a row
// its time (`Lcl Date` and `Lcl Time`, or `time` and a `date` beside it), a
// plain column's name and unit, dates and clock times as loggers write
// them, and a clock as "hh:mm:ss".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "replay/flight_log.h"

namespace velko::replay {

constexpr double SECONDS_PER_DAY = 86400.0;

// The columns that give an avionics row its time, and a plain row's.
constexpr std::string_view DATE_COLUMN = "Lcl Date";
constexpr std::string_view TIME_COLUMN = "Lcl Time";
constexpr std::string_view PLAIN_TIME_COLUMN = "time";
constexpr std::string_view PLAIN_DATE_COLUMN = "date"; // beside a `time` of clock times

// A column's name and unit: `name[unit]`, `NAME;UNIT` (as engine monitors
// write their header cells: `OIL P;PSI`, `RPM;***`), or `name (unit)` where
// the parentheses hold a unit the reader knows (`CHT (max)` stays a name);
// else the name as it is and no unit.
std::pair<std::string, std::string> name_and_unit(std::string_view cell);

// Where a header's names put the rows' times: `Lcl Date` and `Lcl Time`
// (avionics), else `time` and a `date` beside it (plain, their units
// aside), else a clock split into columns of hours, minutes and seconds
// named alike (`zulu hour`, `zulu min`, `zulu sec`); the first of each
// name, -1 where there is none.
struct TimeColumns {
    LogFormat format;
    int date = -1;
    int time = -1;
    int hour = -1, minute = -1, second = -1; // a split clock: all three, or none

    bool found() const { return time >= 0 || hour >= 0; }
};

TimeColumns time_columns_of(const std::vector<std::string>& names);

// yyyy-mm-dd, yyyy/mm/dd or mm/dd/yyyy as days since 1970-01-01; false when
// it is none of them.
bool parse_date(std::string_view text, long& days);

// hh:mm:ss, hh:mm:ss.fff or hh:mm as seconds since midnight; false otherwise.
bool parse_time_of_day(std::string_view text, double& seconds);

} // namespace velko::replay
