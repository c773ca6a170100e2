// How a mapping entry turns the values of its columns into the variable's
// dial value: the one rule a replay applies to a log's cells and a live
// source to its newest channel values. A column is taken in the mapping's
// unit, else the unit its source names for it (when that is a unit of the
// variable), else the entry's usual one, else the dial's; a tank fed from a
// volume reads the share of its capacity, in percent; several columns are
// summed or the largest taken; a switch is on above (or below) its level,
// else while its value is not 0.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "replay/log_mapping.h"
#include "replay/units.h"
#include "replay/variables.h"

namespace velko::replay {

// One column's values as the entry takes them.
class CellRule {
public:
    // The rule for `column` of the entry, whose source names it in
    // `column_unit` ("": names none). A unit that is not one of the
    // variable's is never taken silently: `warning` gets "column `C` is in
    // `U`, a unit the replay does not know; taken as kt" and the fallback is
    // used (else `warning` is left alone). A volume without the tank's
    // capacity throws velko::Error "MAPPING_FILE:LINE: ...", status 2.
    CellRule(const MappingEntry& entry, std::string_view column, std::string_view column_unit,
             const std::string& mapping_file, std::string& warning);

    // A cell (not NaN) in the variable's dial unit; a switch's cell as it is
    // (its level is in the column's own unit).
    double dial_value(double cell) const;

    // The unit the cells are taken in (nullptr: a switch's, as they are), and
    // whether they are a volume read as the share of the tank's capacity.
    const Unit* unit() const { return unit_; }
    bool from_volume() const { return capacity_ > 0.0; }

private:
    const Unit* unit_ = nullptr; // nullptr: the cell as it is (switches)
    const Unit* dial_ = nullptr;
    double capacity_ = 0.0; // in unit_; above 0: the share of it
};

// The columns' dial values of one time made one: the one column's, their
// sum (NaN while any is NaN) or the largest of those not NaN (NaN: none).
double combine_cells(Source source, std::span<const double> cells);

// Whether a switch's value (not NaN) is on by the entry's level.
bool switch_on(const MappingEntry& entry, double value);

// An angle in degrees within [low, low + 360): a bank of -10 on a dial from
// -180 stays -10, a heading of 370 on one from 0 is 10.
double on_circle(double degrees, double low);

} // namespace velko::replay
