// How a canvas becomes a picture, with pure black as its see-through colour.
#include <gtest/gtest.h>

#include <cstdint>

#include "art.h"

namespace {

// Each case owns one pixel of a one-row canvas, so pixel i of the picture answers for case i.
TEST(Canvas, CoverageBelowHalfIsSeeThroughAndDrawnBlackIsNot)
{
    struct Case {
        const char* what;
        double r, g, b, alpha; // alpha < 0: pixel left untouched
        uint32_t expected;
    };
    // Colour channels scale by 255, so 0.2 becomes 51, or 0x33. At 60% coverage red must come out
    // as 0xFF0000, not dimmed to 0x990000.
    const Case cases[] = {
        {"untouched", 0, 0, 0, -1, 0x000000},
        {"covered 40%", 1, 0, 0, 0.4, 0x000000},
        {"covered 60%: full colour", 1, 0, 0, 0.6, 0xFF0000},
        {"opaque", 0.2, 0.4, 0.6, 1, 0x336699},
        {"opaque black", 0, 0, 0, 1, 0x010101},
        {"half-covered black", 0, 0, 0, 0.6, 0x010101},
    };
    art::Canvas canvas(int(std::size(cases)), 1);
    cairo_t* cr = canvas.cr();
    // SOURCE replaces the pixel, alpha included, so its coverage is the case's alpha whatever the
    // canvas held before.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].alpha >= 0) {
            cairo_set_source_rgba(cr, cases[i].r, cases[i].g, cases[i].b, cases[i].alpha);
            cairo_rectangle(cr, double(i), 0, 1, 1);
            cairo_fill(cr);
        }
    }
    const art::Picture p = canvas.picture();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Packs the three bytes as 0xRRGGBB to match the table.
        const uint32_t got = uint32_t(p.rgb[i * 3]) << 16 | uint32_t(p.rgb[i * 3 + 1]) << 8 | p.rgb[i * 3 + 2];
        EXPECT_EQ(got, cases[i].expected) << cases[i].what;
    }
}

} // namespace
