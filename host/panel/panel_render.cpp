// Drawing whole windows: the background, the placeholders and each gauge at
// the size its box shows it, at any scale, a band of rows at a time.
#include "panel/panel_render.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/error.h"
#include "common/json.h"
#include "draw/box_draw.h"
#include "draw/surface.h"
#include "panel/placeholder.h"

namespace velko {

namespace {

// A band of a large picture holds about this many pixels.
constexpr int64_t BAND_PIXELS = int64_t(1) << 20;

double background_dimming(Light light) { return light == Light::night ? NIGHT_DIMMING : 1.0; }

// A picture of width x height drawn a band of rows at a time: `draw_band`
// draws everything on each band.
template <typename DrawBand> Image banded_picture(int width, int height, const DrawBand& draw_band)
{
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    const int rows = int(std::max<int64_t>(1, BAND_PIXELS / std::max(width, 1)));
    for (int top = 0; top < height; top += rows) {
        Surface band(width, std::min(rows, height - top), top);
        draw_band(band);
        band.write_into(out);
    }
    return out;
}

// A placeholder's picture is made at most this many pixels a side; a larger
// one is drawn from that.
constexpr int PLACEHOLDER_MAX_PICTURE = 2048;

Image colour_picture(const Rgb& c)
{
    Image picture;
    picture.width = picture.height = 1;
    picture.rgba = {c[0], c[1], c[2], 255};
    return picture;
}

// Everything render_panel draws under the gauges, on a band of the output:
// the background bitmap, or the window's colour where it has none, then the
// placeholders (their pictures made once, `placeholders`).
void draw_base(Surface& band, const PanelPicture& picture, double scale, int width, int height,
               const std::vector<Image>& placeholders)
{
    const double dimming = background_dimming(picture.light);
    if (picture.background != nullptr) {
        band.draw(*picture.background, 0, 0, width, height, picture.background_dimming, true);
    } else if (picture.background_color) {
        band.draw(colour_picture(*picture.background_color), 0, 0, width, height, dimming, true);
    }
    for (size_t i = 0; i < picture.placeholders.size(); ++i) {
        const PanelPicture::Placeholder& p = picture.placeholders[i];
        band.draw(placeholders[i], p.x * scale, p.y * scale, p.width * scale, p.height * scale, dimming);
    }
}

// The placeholders' pictures at the output's size (at most a side of the
// output, and of PLACEHOLDER_MAX_PICTURE: a larger one is drawn from that).
std::vector<Image> placeholder_pictures(const PanelPicture& picture, double scale, int width, int height)
{
    std::vector<Image> out;
    for (const PanelPicture::Placeholder& p : picture.placeholders) {
        const auto side = [&](double v, int most) {
            return int(std::clamp(std::lround(v * scale), 1L, long(std::min(most, PLACEHOLDER_MAX_PICTURE))));
        };
        out.push_back(placeholder_picture(p.name, side(p.width, std::max(width, 1)), side(p.height, std::max(height, 1))));
    }
    return out;
}

bool base_is_background_alone(const WindowLayout& panel)
{
    return panel.placeholders() == 0 && (panel.background || !panel.background_color);
}

void check_drawable(const WindowLayout& panel)
{
    if (panel.problem) {
        throw *panel.problem;
    }
}

} // namespace

Image panel_background(const WindowLayout& panel, Light light)
{
    if (!panel.background && !panel.background_color && panel.placeholders() == 0) {
        return Image{};
    }
    const PanelPicture picture = panel_picture(panel, light);
    const std::vector<Image> placeholders = placeholder_pictures(picture, 1.0, panel.width, panel.height);
    return banded_picture(panel.width, panel.height, [&](Surface& band) {
        draw_base(band, picture, 1.0, panel.width, panel.height, placeholders);
    });
}

std::vector<Sample> panel_base_layer(const WindowLayout& panel, Light light, double scale)
{
    if (base_is_background_alone(panel)) {
        return {};
    }
    const PanelPicture picture = panel_picture(panel, light);
    const int width = int(std::lround(panel.width * scale)), height = int(std::lround(panel.height * scale));
    Surface surface(width, height);
    draw_base(surface, picture, scale, width, height, placeholder_pictures(picture, scale, width, height));
    return surface.samples();
}

PanelPicture panel_picture(const WindowLayout& panel, Light light)
{
    PanelPicture picture;
    picture.width = panel.width;
    picture.height = panel.height;
    picture.background = panel.background_in(light);
    picture.background_dimming = panel.background_dimming(light);
    picture.background_color = panel.background_color;
    picture.light = light;
    for (const PlacedGauge& placed : panel.gauges) {
        if (placed.gauge == nullptr) {
            picture.placeholders.push_back({placed.placeholder, placed.x, placed.y, placed.width, placed.height});
        } else {
            picture.gauges.push_back({gauge_looks(*placed.gauge, light), placed.x, placed.y, placed.width, placed.height});
        }
    }
    return picture;
}

std::string panel_scale_range() { return "above 0, at most " + json::number(MAX_PANEL_SCALE); }

void check_panel_scale(double scale)
{
    if (!panel_scale_allowed(scale)) {
        throw Error("a panel scale must lie above 0 and at most " + json::number(MAX_PANEL_SCALE));
    }
}

Image render_panel(const WindowLayout& panel, Light light, double scale)
{
    check_drawable(panel);
    return render_panel_picture(panel_picture(panel, light), scale);
}

Image render_panel_picture(const PanelPicture& panel, double scale)
{
    check_panel_scale(scale);
    check_picture_scale("the panel picture", panel.width, panel.height, scale);
    const int width = int(std::lround(panel.width * scale)), height = int(std::lround(panel.height * scale));
    // Each gauge's box, what it derives from the bitmaps and its looks in it.
    struct Boxed {
        Boxed(const PanelPicture::Gauge& placed, const Box& on_output)
            : box(on_output), cache(box), painter(placed.looks, cache)
        {
        }
        const Box box;
        BoxCache cache;
        BoxPainter painter;
    };
    std::vector<std::unique_ptr<Boxed>> boxes;
    for (const PanelPicture::Gauge& placed : panel.gauges) {
        boxes.push_back(std::make_unique<Boxed>(
            placed, make_box(placed.looks.width, placed.looks.height, placed.x * scale, placed.y * scale,
                             placed.width * scale, placed.height * scale, width, height)));
    }
    const std::vector<Image> placeholders = placeholder_pictures(panel, scale, width, height);
    std::vector<Sample> row;
    return banded_picture(width, height, [&](Surface& band) {
        draw_base(band, panel, scale, width, height, placeholders);
        for (const auto& boxed : boxes) {
            const Box& box = boxed->box;
            const BoxPainter* painter = &boxed->painter;
            row.resize(size_t(std::max(box.width(), 0)));
            const int y0 = std::max(box.y.first, band.top()), y1 = std::min(box.y.last, band.top() + band.height());
            for (int y = y0; y < y1; ++y) {
                painter->paint_row(y - box.y.first, row.data());
                band.blend_row(y, box.x.first, row.data(), box.width());
            }
        }
    });
}

Box panel_box(const PlacedGauge& placed, double scale, int out_width, int out_height)
{
    return make_box(*placed.gauge, placed.x * scale, placed.y * scale, placed.width * scale, placed.height * scale,
                    out_width, out_height);
}

} // namespace velko
