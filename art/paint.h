// Colours given in 0..255 and the small painting helpers that the case,
// needle, switch panel, low fuel light and panel background drawings share.
#pragma once

#include <cairo.h>

#include <cmath>

namespace art::paint {

struct Rgb {
    double r, g, b; // 0 .. 255
};

inline void set(cairo_t* cr, Rgb c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r / 255, c.g / 255, c.b / 255, alpha);
}

inline void add_stop(cairo_pattern_t* pattern, double at, Rgb c, double alpha = 1.0)
{
    cairo_pattern_add_color_stop_rgba(pattern, at, c.r / 255, c.g / 255, c.b / 255, alpha);
}

// A closed sub-path: the rectangle x, y, w, h with corners of radius r.
inline void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace art::paint
