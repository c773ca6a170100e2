// How values become needle angles, pictures and offsets.
#include "common/mapping.h"

#include <algorithm>
#include <cmath>

namespace velko {

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// With y growing downwards, atan2 comes out clockwise positive. A point on the pivot itself gives
// 0.
double point_angle(PIXPOINT point, PIXPOINT pivot)
{
    return std::atan2(double(point.y - pivot.y), double(point.x - pivot.x)) * DEGREES_PER_RADIAN;
}

// The shortest signed difference b - a, in (-180, 180].
double shortest_difference(double a, double b)
{
    // fmod leaves a value between -360 and 360, so one correction by a full turn is enough: from
    // 170 to -170 is -340, which becomes 20.
    double d = std::fmod(b - a, 360.0);
    if (d > 180.0) {
        d -= 360.0;
    } else if (d <= -180.0) {
        d += 360.0;
    }
    return d;
}

} // namespace

NeedleScale needle_scale(const NONLINEARITY* table, UINT32 count, PIXPOINT pivot)
{
    NeedleScale scale;
    for (UINT32 i = 0; i < count; ++i) {
        scale.values.push_back(table[i].value);
        double angle = point_angle(table[i].pt, pivot);
        if (i > 0) {
            // Continues from the previous unwrapped angle, so 170 followed by -170 is stored as
            // 190 and interpolation does not swing back through 0. Neighbouring points must
            // therefore lie less than half a turn apart for the direction to be the intended one;
            // exactly half counts as clockwise.
            angle = scale.angles.back() + shortest_difference(scale.angles.back(), angle);
        }
        scale.angles.push_back(angle);
    }
    return scale;
}

namespace {

// The first segment holding the value; none (the count of points) when no
// segment does, NaN among them.
size_t first_segment(const NeedleScale& scale, double value)
{
    const size_t n = scale.values.size();
    // Written as i + 1 < n because n - 1 would wrap round for an empty table.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (needle_segment_holds(scale, i, value)) {
            return i;
        }
    }
    return n;
}

} // namespace

double needle_angle(const NeedleScale& scale, double value)
{
    const size_t n = scale.values.size();
    if (n == 0) {
        return 0.0;
    }
    if (std::isnan(value) || n == 1) {
        return scale.angles[0];
    }
    const size_t i = first_segment(scale, value);
    if (i + 1 < n) {
        return needle_segment_angle(scale, i, value);
    }
    // Beyond the ends: the entry with the smallest or the largest value.
    const auto [lowest, highest] = std::minmax_element(scale.values.begin(), scale.values.end());
    // Chosen by value and not by position, so descending tables work: with values 100, 50, 0, a
    // value of 120 is held at the first entry's angle.
    const auto held = value < *lowest ? lowest : highest;
    return scale.angles[size_t(held - scale.values.begin())];
}

NeedleSearch needle_search(const NeedleScale& scale)
{
    const std::vector<double>& values = scale.values;
    // Equal neighbours clear both flags, and a table of fewer than two points is never strict;
    // such tables take the full search each time.
    bool rising = values.size() >= 2, falling = values.size() >= 2;
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        rising = rising && values[i] < values[i + 1];
        falling = falling && values[i] > values[i + 1];
    }
    return NeedleSearch{rising || falling, 0};
}

double needle_angle_searched(const NeedleScale& scale, NeedleSearch& search, double value)
{
    const size_t n = scale.values.size();
    // Without strict order i is n, which fails the test below and leaves the work to needle_angle.
    // So does a value beyond the ends, and the remembered segment then stays as it was.
    const size_t i = search.strict ? first_segment(scale, value) : n;
    if (i + 1 < n) {
        search.segment = i;
        return needle_segment_angle(scale, i, value);
    }
    return needle_angle(scale, value);
}

double needle_value_at(const NeedleScale& scale, double angle)
{
    const size_t n = scale.values.size();
    if (n == 0) {
        return 0.0;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        const double a0 = scale.angles[i];
        const double a1 = scale.angles[i + 1];
        if (angle >= std::min(a0, a1) && angle <= std::max(a0, a1)) {
            // A segment without any sweep would divide zero by zero below.
            if (a1 == a0) {
                return scale.values[i];
            }
            const double t = (angle - a0) / (a1 - a0);
            return scale.values[i] + t * (scale.values[i + 1] - scale.values[i]);
        }
    }
    // Outside the sweep the nearer end wins; a tie goes to the last entry.
    return std::fabs(angle - scale.angles.front()) < std::fabs(angle - scale.angles.back()) ? scale.values.front()
                                                                                             : scale.values.back();
}

UINT32 icon_picture(SINT32 switch_type, UINT32 count, double scale, double value)
{
    if (count == 0 || std::isnan(value)) {
        return 0;
    }
    double index = value;
    if (switch_type == ICON_SWITCH_TYPE_SCALED && scale != 0.0) {
        // With 5 pictures and a scale of 100, a value of 60 gives 60 * 4 / 100 = 2.4, so picture
        // 2. A scale of 0 takes the other branch and avoids the division.
        index = std::nearbyint(value * double(count - 1) / scale);
    } else {
        index = std::trunc(value);
    }
    // Negated so that a NaN index ends here as well. Both ends are settled while the index is
    // still a double, because converting one that is out of range to UINT32 is undefined.
    if (!(index > 0.0)) {
        return 0;
    }
    if (index >= double(count - 1)) {
        return count - 1;
    }
    return UINT32(index);
}

// For a whole number n, trunc(v) >= n exactly when v >= n, and the
// conversion to a whole number truncates as trunc does.
UINT32 icon_picture_quick(SINT32 switch_type, UINT32 count, double scale, double value)
{
    if (switch_type == ICON_SWITCH_TYPE_SCALED || count == 0) {
        return icon_picture(switch_type, count, scale, value);
    }
    if (!(value >= 1.0)) {
        return 0; // NaN too
    }
    const UINT32 last = count - 1;
    return value >= double(last) ? last : UINT32(value);
}

double moving_offset(double value, double min, double max, int strip_length, int window_length)
{
    const int travel = strip_length - window_length;
    if (travel <= 0 || !(max != min) || std::isnan(value)) {
        return 0.0;
    }
    // A strip of 300 in a window of 100 can travel 200; value 5 in a range of 0 to 20 gives 0.25,
    // so an offset of 50. A range with min above max works too and runs the other way.
    double t = (value - min) / (max - min);
    // Infinite inputs can still produce NaN here, and clamp would let it through.
    if (std::isnan(t)) {
        return 0.0;
    }
    t = std::clamp(t, 0.0, 1.0);
    return t * double(travel);
}

double sprite_degrees(double value, double rotation_scale) { return value * rotation_scale; }

} // namespace velko
