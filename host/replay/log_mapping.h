// Which flight log columns drive which variables: a column, the sum or the
// largest of several (the hottest cylinder of `E1 CHT1` to `E1 CHT4`), the
// column's unit, a tank's capacity, and for the switches the level above or
// below which they are on. Each log format has its mapping built in; a
// mapping file (TOML) is laid over it:
//
//   builtin = true                      # keep the built-in entries it does not replace
//   [variables]
//   airspeed = "IAS"                    # a column, in the unit the log gives
//   oil_temperature = { column = "E1 OilT", unit = "degC" }
//   cylinder_head_temperature = { max = ["E1 CHT1", "E1 CHT2", "E1 CHT3", "E1 CHT4"] }
//   left_tank = { column = "FQtyL", unit = "gal", capacity = 26 }
//   alternator = { column = "volt1", above = 26.5 }
//   fuel_pressure = false               # not driven
//   [initial]                           # set once before the replay starts
//   fuel_selector = "left"
//   panel_lights = "on"
//   altimeter_setting = 29.92
//   [columns]                           # lines that name no columns (UDP lines): their order
//   order = ["IAS", "AltB", "E1 RPM"]
//   separator = ","                     # ",", ";", " " or "tab"
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "replay/flight_log.h"
#include "replay/units.h"
#include "replay/variables.h"

namespace velko::replay {

enum class Source {
    none, // the mapping file turned the variable off
    column, // one column
    sum, // the sum of the columns
    max, // the largest of the columns that have a value
    clock, // the log's clock, seconds (the pseudo-column `time`)
};

struct MappingEntry {
    const Variable* variable = nullptr;
    Source source = Source::none;
    std::vector<std::string> columns;
    // The columns' unit as the mapping gives it; nullptr: the unit the log
    // gives, else `default_unit`, else the dial's.
    const Unit* unit = nullptr;
    const Unit* default_unit = nullptr; // built-in entries: the format's usual unit
    // A tank fed from a volume: the volume that reads full, in `capacity_unit`
    // (nullptr: the columns' unit). 0: none given. A file's tank with a
    // capacity and no unit anywhere is in gallons.
    double capacity = 0.0;
    const Unit* capacity_unit = nullptr;
    // Switches: on while the value is above (or below) this; neither: on while it is not 0.
    std::optional<double> above;
    std::optional<double> below;
    // The mapping file's line; 0 for a built-in entry, which is left out
    // when the log has none of its columns.
    int line = 0;
};

// A column name of a recorder's log the reader knows: the variable it
// drives in the built-in mappings and the unit its recorder writes it in
// (`IAS`: airspeed in knots). `avionics`: the avionics format's own name.
struct KnownColumn {
    std::string_view name;
    std::string_view variable;
    std::string_view unit;
    bool avionics;
};

// The names table, one row a name (a name may drive two variables: a bus
// voltage the battery and the alternator). Matched without regard to case.
std::span<const KnownColumn> known_columns();

// A value set once before the replay starts.
struct InitialSetting {
    const Variable* variable = nullptr;
    double host = 0.0;
    int line = 0; // 0: built in
};

// The tank capacity the built-in mappings assume for a tank logged in
// gallons: the usable fuel of a main tank of a four-seat single.
constexpr double BUILTIN_TANK_CAPACITY_GAL = 28.0;
// Built-in switch levels: a bus voltage this high means the battery is on;
// above the charging level the alternator is charging.
constexpr double BUS_VOLTAGE_PRESENT = 8.0;
constexpr double CHARGING_VOLTAGE = 13.2;

// How deep a mapping file may nest: the steps from the file's top to any of
// its values, one for each part of its table header and of its key and one
// for each inline table or array it lies in (`[variables]` then
// `cht = { max = ["A"] }` puts "A" 4 deep). A deeper file is refused before
// the TOML library reads it, which would recurse a step at a time.
constexpr int MAX_MAPPING_DEPTH = 16;
// The largest integer a mapping file may write: beyond 2^53 not every
// integer has a double of its own (9007199254740993 would read as ...992).
constexpr std::int64_t MAX_EXACT_INTEGER = std::int64_t{1} << 53;

class LogMapping {
public:
    // The built-in mapping of the log's format. Avionics logs: the columns
    // of the names table (IAS, AltB, BaroA, Roll, HDG, E1 RPM, E1 MAP, E1
    // CHT1.., E1 OilT, E1 OilP, E1 FPres, FQtyL, FQtyR, volt1, and the other
    // formats' names where the log has them); plain logs: every column named
    // as a variable (or its alias), then those of the names table.
    static LogMapping builtin(const FlightLog& log);

    // A built-in mapping made of these entries (a live source's, whose
    // columns are its channels), with no file and no initial values.
    static LogMapping of(std::vector<MappingEntry> entries);

    // A mapping file. Errors throw velko::Error "FILE:LINE: message", status 2.
    static LogMapping read(const std::string& path);
    static LogMapping parse(std::string_view text, const std::string& file);

    // This file laid over a built-in mapping: the file's entries and initial
    // values, and the built-in ones for the variables the file does not name
    // (none of them when the file says `builtin = false`).
    LogMapping over(const LogMapping& builtin) const;

    const std::string& file() const { return file_; } // "" for a built-in mapping
    bool keeps_builtin() const { return keeps_builtin_; }
    const std::vector<MappingEntry>& entries() const { return entries_; }
    const std::vector<InitialSetting>& initial() const { return initial_; }
    const MappingEntry* find(const Variable& variable) const;

    // `[columns]`: the names of the values of a line, in their order, for a
    // source whose lines carry no header (empty: none given), and the
    // character between them. A replay reads its log's own header instead.
    const std::vector<std::string>& column_order() const { return column_order_; }
    char separator() const { return separator_; }
    // The order and separator of a source's built-in mapping.
    void set_column_order(std::vector<std::string> order, char separator);

private:
    std::string file_;
    bool keeps_builtin_ = true;
    std::vector<std::string> column_order_;
    char separator_ = ',';
    std::vector<MappingEntry> entries_;
    std::vector<InitialSetting> initial_;

    friend class MappingReader;
};

// The mapping a replay of the log uses: the built-in one, with the mapping
// file (when there is one) laid over it.
LogMapping mapping_for(const FlightLog& log, const LogMapping* file = nullptr);

// A built-in entry of a live source's mapping: the variable of that name
// driven by one column (a property, a column of lines), in `unit` as its
// source usually gives it ("": the dial's).
MappingEntry column_entry(std::string_view variable, std::string_view column, std::string_view unit);

} // namespace velko::replay
