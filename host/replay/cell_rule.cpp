// The conversion of a mapping entry's columns to its variable's dial value.
#include "replay/cell_rule.h"

#include <cmath>
#include <limits>

#include "common/error.h"
#include "common/text.h"

namespace velko::replay {

namespace {

constexpr double PERCENT = 100.0;
constexpr double FULL_TURN = 360.0;

// The unit of the column's values: the mapping's, else the source's, else
// the entry's usual one, else the dial's.
const Unit* column_unit_of(const MappingEntry& entry, std::string_view column, std::string_view column_unit,
                           std::string& warning)
{
    // A unit given in the mapping wins outright: the source's own unit is then neither looked up
    // nor warned about.
    if (entry.unit != nullptr) {
        return entry.unit;
    }
    const Unit* fallback = entry.default_unit != nullptr ? entry.default_unit : dial_unit(*entry.variable);
    if (column_unit.empty()) {
        return fallback;
    }
    const Unit* unit = find_unit(column_unit);
    const Unit* dial = dial_unit(*entry.variable);
    // A unit fits when it measures the same quantity as the dial. A fraction dial also takes a
    // volume, since the constructor then requires a capacity to turn it into a share.
    const bool fits = unit != nullptr && dial != nullptr &&
                      (unit->quantity == dial->quantity ||
                       (dial->quantity == Quantity::fraction && unit->quantity == Quantity::volume));
    if (!fits) {
        // Named either way, never taken silently as the dial's.
        const std::string why = unit == nullptr ? ", a unit the replay does not know"
                                                : ", not a unit of " + std::string(entry.variable->name);
        warning = "column " + quoted_word(column, "`") + " is in " + quoted_word(column_unit, "`") + why +
                  "; taken as " + std::string(fallback->name);
        return fallback;
    }
    return unit;
}

} // namespace

CellRule::CellRule(const MappingEntry& entry, std::string_view column, std::string_view column_unit,
                   const std::string& mapping_file, std::string& warning)
{
    // A switch leaves the members at their defaults, and the null unit_ makes dial_value hand its
    // cells back unchanged.
    if (is_switch(*entry.variable)) {
        return;
    }
    unit_ = column_unit_of(entry, column, column_unit, warning);
    dial_ = dial_unit(*entry.variable);
    if (unit_ != nullptr && unit_->quantity == Quantity::volume) {
        // The capacity must be above zero, as dial_value divides by it and takes a positive
        // capacity_ as the sign that cells are volumes.
        if (entry.capacity <= 0.0) {
            throw Error(mapping_file, entry.line,
                        std::string(entry.variable->name) + ": column " + quoted_word(column, "`") + " is in " +
                            quoted_word(column_unit, "`") + "; give the tank's `capacity`, the volume that reads full",
                        Error::BAD_INPUT);
        }
        // Converted once here to the column's unit, so each cell can be divided by it directly;
        // without a unit of its own it is taken to be in the column's already.
        capacity_ =
            entry.capacity_unit != nullptr ? convert(entry.capacity, *entry.capacity_unit, *unit_) : entry.capacity;
    }
}

double CellRule::dial_value(double cell) const
{
    if (unit_ == nullptr) {
        return cell;
    }
    // With a capacity of 60, a cell of 15 gives 25 percent. The share is not limited: 75 would
    // give 125.
    return capacity_ > 0.0 ? cell / capacity_ * PERCENT : convert(cell, *unit_, *dial_);
}

double combine_cells(Source source, std::span<const double> cells)
{
    if (cells.size() == 1) {
        return cells[0];
    }
    // Starting from NaN lets the largest be found among negative values too, and leaves NaN when
    // no column has a number.
    double v = source == Source::sum ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    for (const double c : cells) {
        if (source == Source::sum) {
            v += c; // NaN until every column has had a value
        } else if (!std::isnan(c) && !(c <= v)) {
            // The negated comparison is also true while v is still NaN, so the first number gets
            // in: NaN, 3, 2 skips the NaN, takes 3 and keeps it.
            v = c;
        }
    }
    return v;
}

bool switch_on(const MappingEntry& entry, double value)
{
    // The level itself counts as off in both directions, and `above` decides alone when both are
    // set.
    if (entry.above) {
        return value > *entry.above;
    }
    if (entry.below) {
        return value < *entry.below;
    }
    return value != 0.0;
}

double on_circle(double degrees, double low)
{
    // The floor counts whole turns from low, negative ones too: -190 with low -180 gives floor(-10
    // / 360) = -1, so one turn is added and 170 results.
    const double v = degrees - FULL_TURN * std::floor((degrees - low) / FULL_TURN);
    return v >= low + FULL_TURN ? low : v; // -1e-15 comes to 360 - 1e-15, rounded to 360
}

} // namespace velko::replay
