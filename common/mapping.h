// How the host turns an element's value into what is drawn: needle angles
// through calibration tables, icon pictures, strip offsets, sprite turns.
// The art generator draws the dials with these same functions, so a needle
// points at the figure it reads.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "gauge_host.h"

namespace velko {

// Angles are in degrees, 0 pointing right (3 o'clock), clockwise positive
// (y grows downwards): 90 is 6 o'clock, -90 is 12 o'clock.
struct NeedleScale {
    std::vector<double> values; // the table's values, in table order
    std::vector<double> angles; // the angle of each point seen from the pivot, unwrapped
};

// The angle of every table point seen from the pivot (the needle element's
// position on the gauge). Consecutive angles are unwrapped by their shortest
// difference, so a table whose first and last points coincide makes a full turn.
NeedleScale needle_scale(const NONLINEARITY* table, UINT32 count, PIXPOINT pivot);

// The angle for a value: piecewise linear between table entries (ascending or
// descending tables), held at the entry of the smallest or largest value
// beyond the ends. NaN gives the angle of the first entry.
double needle_angle(const NeedleScale& scale, double value);

// The update's way into a table, for values that move little between one
// update and the next: whether the table's values rise or fall strictly all
// along, and the segment the last value fell in.
struct NeedleSearch {
    bool strict = false;
    size_t segment = 0;
};
NeedleSearch needle_search(const NeedleScale& scale);

// Whether the value lies within segment i, between points i and i + 1; and
// the angle for a value within it. needle_angle's own steps.
inline bool needle_segment_holds(const NeedleScale& scale, size_t i, double value)
{
    const double v0 = scale.values[i];
    const double v1 = scale.values[i + 1];
    return value >= std::min(v0, v1) && value <= std::max(v0, v1);
}
inline double needle_segment_angle(const NeedleScale& scale, size_t i, double value)
{
    const double v0 = scale.values[i];
    const double v1 = scale.values[i + 1];
    if (v1 == v0) {
        return scale.angles[i];
    }
    const double t = (value - v0) / (v1 - v0);
    return scale.angles[i] + t * (scale.angles[i + 1] - scale.angles[i]);
}

// needle_angle(scale, value) when the search finds no shortcut, remembering
// the segment the value falls in.
double needle_angle_searched(const NeedleScale& scale, NeedleSearch& search, double value);

// needle_angle(scale, value), bit for bit, looking first in the segment the
// last value fell in. In a strictly monotonic table a value within segment i
// belongs to no earlier segment unless it equals the point the two share,
// so the segment that needle_angle's search finds first is known without
// the search. (Here rather than in mapping.cpp so that the update's many
// calls cost no call.)
inline double needle_angle(const NeedleScale& scale, NeedleSearch& search, double value)
{
    const size_t i = search.segment;
    if (search.strict && i + 1 < scale.values.size() && needle_segment_holds(scale, i, value) &&
        (i == 0 || value != scale.values[i])) {
        return needle_segment_angle(scale, i, value);
    }
    return needle_angle_searched(scale, search, value);
}

// The value at which the needle points at a given unwrapped angle, for
// drawing scales; the inverse of needle_angle within the table.
double needle_value_at(const NeedleScale& scale, double angle);

// Moves a drawn angle toward its target by at most max_degrees_per_second
// for one update of update_seconds; 0 jumps straight to the target. (Here
// for the update's many calls.)
inline double needle_step(double drawn, double target, double max_degrees_per_second, double update_seconds)
{
    if (!(max_degrees_per_second > 0.0) || std::isnan(drawn)) {
        return target;
    }
    const double step = max_degrees_per_second * update_seconds;
    if (std::fabs(target - drawn) <= step) {
        return target;
    }
    return target > drawn ? drawn + step : drawn - step;
}

// The picture an icon shows for a value: pictures 0 .. count-1.
//  - switch types 0 to 3: the value itself, truncated toward zero;
//  - switch type 4: the value scaled onto the pictures, round(value * (count-1) / scale).
// NaN shows picture 0; values beyond the ends show the first or last picture.
UINT32 icon_picture(SINT32 switch_type, UINT32 count, double scale, double value);

// icon_picture(...), the same picture for every value, without calls into
// libm where the value is the picture itself (switch types 0 to 3).
UINT32 icon_picture_quick(SINT32 switch_type, UINT32 count, double scale, double value);

// A moving image's strip offset in pixels along one axis: `min` puts the
// strip's start in the window, `max` its end; travel = strip length less
// window length (0 when the strip is not longer). The value is held within
// [min, max]; NaN and an empty range give 0.
double moving_offset(double value, double min, double max, int strip_length, int window_length);

// A sprite's turn in degrees, clockwise positive: value times the scale.
double sprite_degrees(double value, double rotation_scale);

} // namespace velko
