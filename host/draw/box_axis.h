// A gauge's box on the output: how its pixels map onto the box's output
// pixels, axis by axis (the taps each output pixel reads and their weights).
#pragma once

#include <cstdint>
#include <vector>

namespace velko {

struct GaugeState;

// How a gauge's pixels map onto the output pixels of its box along one axis.
struct BoxAxis {
    struct Tap {
        int pixel; // gauge pixel
        double weight;
    };
    int first = 0, last = 0; // the output pixels [first, last) the box touches within the output
    int gauge = 0; // gauge pixels along the axis
    double origin = 0; // the output coordinate of the gauge's edge
    double step = 1; // gauge pixels per output pixel
    // Box pixel p (output pixel first + p) reads gauge pixels
    // taps[begin[p]] .. taps[begin[p + 1] - 1], none of weight 0: the share
    // of the pixel each one covers where the gauge is drawn smaller (step
    // above 1), else the two of a linear interpolation at the pixel's
    // centre (none when the centre lies outside the gauge).
    std::vector<Tap> taps;
    std::vector<int> begin;
    // Whether the taps weigh all of the pixel (none fell outside the gauge).
    std::vector<uint8_t> complete;
    // The gauge coordinate of each box pixel's centre.
    std::vector<double> centre;
    // Box pixels [inside_first, inside_last) have their centres within the gauge.
    int inside_first = 0, inside_last = 0;
    // Gauge pixel i is read by no box pixel outside [reach_first[i],
    // reach_last[i]); over a run of gauge pixels [i0, i1) the box pixels
    // [reach_first[i0], reach_last[i1 - 1]) hold every one that reads any.
    std::vector<int> reach_first, reach_last;

    int size() const { return last - first; }
    // Box pixels [p0, p1) that read any of gauge pixels [i0, i1) (i0 < i1, within the gauge).
    void reach(int i0, int i1, int& p0, int& p1) const;
};

// `gauge` pixels at output coordinates [origin, origin + size) of an axis
// of `out` pixels; `size` above 0.
BoxAxis box_axis(int gauge, double origin, double size, int out);
// The same with the step given: `first` and `last` the output pixels kept.
BoxAxis box_axis_stepped(int gauge, double origin, double step, int first, int last);

// A gauge's box on the output.
struct Box {
    BoxAxis x, y;
    int width() const { return x.size(); }
    int height() const { return y.size(); }
    bool empty() const { return width() <= 0 || height() <= 0; }
};

// The box of a gauge placed at (x, y) with (width, height) output pixels,
// on an output of out_width x out_height.
Box make_box(const GaugeState& gauge, double x, double y, double width, double height, int out_width, int out_height);
// The same for a gauge of gauge_width x gauge_height pixels.
Box make_box(int gauge_width, int gauge_height, double x, double y, double width, double height, int out_width,
             int out_height);
// A gauge at its own size, its box pixels its own pixels: the box at identity.
Box own_size_box(int gauge_width, int gauge_height);
Box own_size_box(const GaugeState& gauge);

} // namespace velko
