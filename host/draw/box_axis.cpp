// How a gauge's pixels map onto its box's output pixels, axis by axis.
#include "draw/box_axis.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/host.h"

namespace velko {

// Both reach arrays never fall from one gauge pixel to the next, so the run's first pixel gives
// the least start and its last pixel the greatest end. When no box pixel reads the run, p1 can
// come out below p0, even as INT_MIN; callers must take that as empty.
void BoxAxis::reach(int i0, int i1, int& p0, int& p1) const
{
    p0 = std::max(reach_first[size_t(i0)], 0);
    p1 = std::min(reach_last[size_t(i1 - 1)], size());
}

BoxAxis box_axis_stepped(int gauge, double origin, double step, int first, int last)
{
    BoxAxis axis;
    axis.gauge = gauge;
    axis.origin = origin;
    axis.step = step;
    axis.first = first;
    axis.last = std::max(first, last);
    const int n = axis.size();
    axis.begin.assign(size_t(n) + 1, 0);
    axis.complete.assign(size_t(n), 0);
    axis.centre.assign(size_t(n), 0.0);
    axis.reach_first.assign(size_t(std::max(gauge, 0)), INT_MAX);
    axis.reach_last.assign(size_t(std::max(gauge, 0)), INT_MIN);
    axis.inside_first = n;
    axis.inside_last = 0;
    // A step of exactly 1 takes the linear branch: with a whole origin, a centre within the gauge
    // lands on a gauge pixel's centre and gives one tap of weight 1.
    const bool area = step > 1.0;
    for (int p = 0; p < n; ++p) {
        const double out = double(first + p);
        const double centre = (out + 0.5 - origin) * step;
        axis.centre[size_t(p)] = centre;
        axis.begin[size_t(p)] = int(axis.taps.size());
        bool whole = true;
        if (area) {
            // The share of the pixel's extent [a, b) on the gauge each gauge pixel covers.
            const double a = (out - origin) * step, b = (out + 1.0 - origin) * step;
            const double extent = b - a;
            whole = a >= 0.0 && b <= double(gauge);
            const int i0 = std::max(0, int(std::floor(std::max(a, -1.0)))),
                      i1 = std::min(gauge, int(std::ceil(std::min(b, double(gauge) + 1.0))));
            for (int i = i0; i < i1; ++i) {
                // The divisor is the whole extent, not the part inside the gauge, so weights at
                // the gauge's edge sum to less than 1. With origin 0 and step 1.5, output pixel 1
                // covers [1.5, 3): gauge pixel 1 weighs 0.5 / 1.5 = 1/3 and pixel 2 weighs 2/3.
                const double w = (std::min(double(i + 1), b) - std::max(double(i), a)) / extent;
                if (w > 0.0) {
                    axis.taps.push_back({i, w});
                }
            }
        } else if (centre >= 0.0 && centre < double(gauge)) {
            // Linear between the two gauge pixels either side of the centre.
            const double f = centre - 0.5;
            const double base = std::floor(f);
            const double t = f - base;
            const int i = int(base);
            if (1.0 - t > 0.0) {
                if (i >= 0) {
                    axis.taps.push_back({i, 1.0 - t});
                } else {
                    // The missing neighbour's weight is dropped, not given to the other one. With
                    // origin 0 and step 0.5, output pixel 0 has its centre at 0.25, so f is -0.25,
                    // base -1 and t 0.75: gauge pixel 0 alone is read, with weight 0.75.
                    whole = false;
                }
            }
            if (t > 0.0) {
                if (i + 1 < gauge) {
                    axis.taps.push_back({i + 1, t});
                } else {
                    whole = false;
                }
            }
        } else {
            whole = false;
        }
        if (int(axis.taps.size()) == axis.begin[size_t(p)]) {
            whole = false;
        }
        axis.complete[size_t(p)] = whole ? 1 : 0;
        for (size_t k = size_t(axis.begin[size_t(p)]); k < axis.taps.size(); ++k) {
            const size_t i = size_t(axis.taps[k].pixel);
            axis.reach_first[i] = std::min(axis.reach_first[i], p);
            axis.reach_last[i] = std::max(axis.reach_last[i], p + 1);
        }
        // Judged by the centre, not by the taps. With step 2 and origin 0.75, output pixel 0 spans
        // [-1.5, 0.5) and reads gauge pixel 0, yet its centre, -0.5, is outside.
        if (centre >= 0.0 && centre < double(gauge)) {
            axis.inside_first = std::min(axis.inside_first, p);
            axis.inside_last = std::max(axis.inside_last, p + 1);
        }
    }
    axis.begin[size_t(n)] = int(axis.taps.size());
    if (axis.inside_first >= axis.inside_last) {
        axis.inside_first = axis.inside_last = 0;
    }
    // Over runs: the least first from each pixel on, the greatest last up to it.
    for (int k = gauge - 2; k >= 0; --k) {
        // A gauge pixel that nothing reads still holds INT_MAX here and takes the value of the
        // next one that is read, which keeps the array in order for reach().
        axis.reach_first[size_t(k)] = std::min(axis.reach_first[size_t(k)], axis.reach_first[size_t(k) + 1]);
    }
    for (int k = 1; k < gauge; ++k) {
        axis.reach_last[size_t(k)] = std::max(axis.reach_last[size_t(k)], axis.reach_last[size_t(k) - 1]);
    }
    return axis;
}

BoxAxis box_axis(int gauge, double origin, double size, int out)
{
    // The negated test also catches a NaN size; the axis returned then has no box pixels.
    if (gauge <= 0 || !(size > 0)) {
        return box_axis_stepped(std::max(gauge, 0), origin, 1.0, 0, 0);
    }
    // Rounded outwards, so partly covered edge pixels belong to the box: origin 2.5 and size 3
    // give [2, 6). The step still comes from the exact size.
    const int first = std::max(0, int(std::floor(origin)));
    const int last = std::min(out, int(std::ceil(origin + size)));
    return box_axis_stepped(gauge, origin, gauge / size, first, last);
}

Box make_box(int gauge_width, int gauge_height, double x, double y, double width, double height, int out_width,
             int out_height)
{
    Box box;
    box.x = box_axis(gauge_width, x, width, out_width);
    box.y = box_axis(gauge_height, y, height, out_height);
    return box;
}

Box make_box(const GaugeState& gauge, double x, double y, double width, double height, int out_width, int out_height)
{
    return make_box(gauge.width, gauge.height, x, y, width, height, out_width, out_height);
}

Box own_size_box(int gauge_width, int gauge_height)
{
    return make_box(gauge_width, gauge_height, 0, 0, gauge_width, gauge_height, gauge_width, gauge_height);
}

Box own_size_box(const GaugeState& gauge) { return own_size_box(gauge.width, gauge.height); }

} // namespace velko
