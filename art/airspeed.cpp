// The artwork of "Velkoairspeed": the case, and in each layer the dial
// lettered in miles per hour and the long needle.
#include <string>

#include "velkogauges1.h"

namespace art::gauges1 {

namespace {

constexpr const char* GAUGE = "Velkoairspeed";

// List positions within a layer (night 1-2, day 3-4).
constexpr UINT32 LAYER_SIZE = 2;
constexpr UINT32 POS_CASE = 0;
constexpr UINT32 POS_DIAL = 1;
constexpr UINT32 POS_NEEDLE = 2;

// The dial picture.
constexpr int DIAL_SIZE = 296;
constexpr double DIAL_CENTRE = DIAL_SIZE / 2.0; // the case opening's centre
constexpr double DIAL_RADIUS = 147.5;

// Graduation, in pixels from the pivot; mph.
constexpr double MARK_OUTER = 141.0;
constexpr double MAJOR_MARK_LENGTH = 19.0;
constexpr double MINOR_MARK_LENGTH = 10.0;
constexpr double MAJOR_MARK_WIDTH = 3.2;
constexpr double MINOR_MARK_WIDTH = 1.8;
constexpr int FIRST_MARK = 20;
constexpr int LAST_MARK = 200;
constexpr int MINOR_STEP = 5;
constexpr int MAJOR_STEP = 10;
// The figures; 20 and 30 stand close together at the top, so they are
// smaller and a little further out.
struct Figure {
    int value;
    double size;
    double radius;
};
constexpr double FIGURE_SIZE = 21.0;
constexpr double FIGURE_RADIUS = 106.0;
constexpr double CLOSE_FIGURE_SIZE = 16.0;
constexpr double CLOSE_FIGURE_RADIUS = 111.0;
constexpr Figure FIGURES[] = {
    {20, CLOSE_FIGURE_SIZE, CLOSE_FIGURE_RADIUS}, {30, CLOSE_FIGURE_SIZE, CLOSE_FIGURE_RADIUS},
    {40, FIGURE_SIZE, FIGURE_RADIUS},             {60, FIGURE_SIZE, FIGURE_RADIUS},
    {80, FIGURE_SIZE, FIGURE_RADIUS},             {100, FIGURE_SIZE, FIGURE_RADIUS},
    {120, FIGURE_SIZE, FIGURE_RADIUS},            {140, FIGURE_SIZE, FIGURE_RADIUS},
    {160, FIGURE_SIZE, FIGURE_RADIUS},            {200, FIGURE_SIZE, FIGURE_RADIUS},
};

// The white band with its cross marks, the yellow arc and the red line.
constexpr double BAND_INNER = 133.0;
constexpr double BAND_OUTER = MARK_OUTER;
constexpr double CROSS_MARK_WIDTH = 1.4;
constexpr double WHITE_BAND_FROM = 60.0;
constexpr double WHITE_BAND_TO = 140.0;
constexpr double YELLOW_ARC_FROM = 140.0;
constexpr double YELLOW_ARC_TO = 195.0;
constexpr double RED_LINE_AT = 195.0;
constexpr double RED_LINE_INNER = 124.0;
constexpr double RED_LINE_OUTER = 145.0;
constexpr double RED_LINE_WIDTH = 4.0;

// The legend, below the centre.
constexpr double LEGEND_DROP = 44.0;
constexpr double LEGEND_SIZE = 16.0;

bool in_band(double value)
{
    return (value >= WHITE_BAND_FROM && value <= WHITE_BAND_TO) || (value >= YELLOW_ARC_FROM && value <= YELLOW_ARC_TO);
}

Picture dial_picture(const DialScale& dial, Light light)
{
    const DialColours colours = dial_colours(light, DAY_PURPLE_GREY);
    return draw_picture(DIAL_SIZE, DIAL_SIZE, [&](cairo_t* cr) {
        dial_disc(cr, DIAL_CENTRE, DIAL_CENTRE, DIAL_RADIUS, colours.ground);

        set_colour(cr, colours.ink);
        for (int v = FIRST_MARK; v <= LAST_MARK; v += MINOR_STEP) {
            const bool major = v % MAJOR_STEP == 0;
            radial_mark(cr, dial, v, MARK_OUTER - (major ? MAJOR_MARK_LENGTH : MINOR_MARK_LENGTH), MARK_OUTER,
                        major ? MAJOR_MARK_WIDTH : MINOR_MARK_WIDTH);
        }
        for (const Figure& f : FIGURES) {
            figure(cr, dial, f.value, f.radius, std::to_string(f.value), f.size, Font::condensed_bold);
        }

        set_colour(cr, colours.ink);
        arc_band(cr, dial, WHITE_BAND_FROM, WHITE_BAND_TO, BAND_INNER, BAND_OUTER);
        set_colour(cr, ARC_YELLOW);
        arc_band(cr, dial, YELLOW_ARC_FROM, YELLOW_ARC_TO, BAND_INNER, BAND_OUTER);
        // The marks cross the bands in the ground's colour.
        set_colour(cr, colours.ground);
        for (int v = FIRST_MARK; v <= LAST_MARK; v += MINOR_STEP) {
            if (in_band(v)) {
                radial_mark(cr, dial, v, BAND_INNER, BAND_OUTER, CROSS_MARK_WIDTH);
            }
        }
        set_colour(cr, ARC_RED);
        radial_mark(cr, dial, RED_LINE_AT, RED_LINE_INNER, RED_LINE_OUTER, RED_LINE_WIDTH);

        set_colour(cr, colours.ink);
        draw_text_centered(cr, "MPH", dial.pivot_x(), dial.pivot_y() + LEGEND_DROP, LEGEND_SIZE, Font::sans_bold);
    });
}

} // namespace

void draw_airspeed(ModuleArt& art, const SharedPictures& shared)
{
    art.add(art.element(GAUGE, POS_CASE)->resource_id, shared.round_case, Depth::palette8);
    for (Light light : {Light::day, Light::night}) {
        const PELEMENT_HEADER dial = layer_element(art, GAUGE, LAYER_SIZE, light, POS_DIAL);
        const PELEMENT_HEADER needle = layer_element(art, GAUGE, LAYER_SIZE, light, POS_NEEDLE);
        art.add(dial->resource_id, dial_picture(DialScale(needle, dial->position, DIAL_BEYOND), light),
                Depth::palette8);
        art.add(needle->resource_id, light == Light::day ? shared.long_needle_day : shared.long_needle_night,
                Depth::palette8);
    }
}

} // namespace art::gauges1
