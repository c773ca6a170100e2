// A gauge's picture at its own size: its box at identity, every element
// drawn over the whole box (box_draw.h), written through the pixel writer.
#include "draw/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/json.h"
#include "common/output_file.h"
#include "draw/box_draw.h"
#include "draw/draw.h"
#include "draw/png.h"

namespace velko {

// Resolves each element of a gauge to a look for the chosen light, composites the looks over a box
// of the gauge's own size, and writes finished pictures as PNG files. The size rule sits in one
// place, picture_size_allowed, which both the scale check and the PNG writer ask, so the two agree
// on what fits.
GaugeLooks gauge_looks(const GaugeState& gauge, Light light)
{
    GaugeLooks looks;
    looks.width = gauge.width;
    looks.height = gauge.height;
    looks.elements.reserve(gauge.elements.size());
    for (const ElementState& state : gauge.elements) {
        looks.elements.push_back(element_look(state, light, gauge.width, gauge.height));
    }
    return looks;
}

Image render_looks(const GaugeLooks& looks)
{
    return box_image(render_box(looks, own_size_box(looks.width, looks.height)));
}

Image render_gauge(const GaugeState& gauge, Light light) { return render_looks(gauge_looks(gauge, light)); }

bool picture_size_allowed(int64_t width, int64_t height)
{
    // The sides are tested before the product, so the product is at most 16384 x 16384 and cannot
    // overflow. 16384 x 4096 is exactly the pixel cap and passes; 16384 x 4097 does not.
    return width >= 1 && height >= 1 && width <= MAX_PICTURE_SIDE && height <= MAX_PICTURE_SIDE &&
           width * height <= MAX_PICTURE_PIXELS;
}

void check_picture_scale(const std::string& what, double width, double height, double scale)
{
    // The cap at 1e15 keeps a huge product within int64_t's range for llround, and is still far
    // too large to be allowed.
    const auto side = [](double length, double s) { return int64_t(std::llround(std::min(length * s, 1e15))); };
    const auto allowed = [&](double s) { return picture_size_allowed(side(width, s), side(height, s)); };
    if (allowed(scale)) {
        return;
    }
    const std::string size = std::to_string(side(width, scale)) + " x " + std::to_string(side(height, scale));
    char text[64];
    if (side(width, scale) < 1 || side(height, scale) < 1) {
        // The smallest scale, in hundredths, that gives a pixel a side.
        double least = std::ceil(std::max(0.5 / width, 0.5 / height) * 100.0) / 100.0;
        // Starts from half a pixel on the shorter side: 100 x 20 gives 0.025, rounded up to 0.03.
        // The loop makes up for floating-point error, and its bound ends it for shapes that no
        // scale fits.
        while (!allowed(least) && least < 1e6) {
            least += 0.01;
        }
        std::snprintf(text, sizeof text, "%.2f", least);
        throw Error(what + " at scale " + json::number(scale) + " would be " + size +
                        " pixels; the smallest scale that gives a picture is " + text);
    }
    // The largest scale, in hundredths, within the caps.
    const double side_limit = double(MAX_PICTURE_SIDE) / std::max(width, height);
    const double pixel_limit = std::sqrt(double(MAX_PICTURE_PIXELS) / (width * height));
    // Rounded down to stay within the caps: 1000 x 1000 gives min(16.384, 8.192), so 8.19. Sides
    // rounded up to whole pixels can still pass a cap, hence the steps down.
    double most = std::floor(std::min(side_limit, pixel_limit) * 100.0) / 100.0;
    while (most > 0.0 && !allowed(most)) {
        most -= 0.01;
    }
    std::snprintf(text, sizeof text, "%.2f", most);
    throw Error(what + " at scale " + json::number(scale) + " would be " + size + " pixels, beyond the " +
                    std::to_string(MAX_PICTURE_PIXELS) + " pixels (" + std::to_string(MAX_PICTURE_SIDE) +
                    " a side) a picture may have; the largest scale that fits is " + text);
}

void write_png(const Image& image, const std::string& path)
{
    if (!picture_size_allowed(image.width, image.height)) {
        throw Error(path + ": no picture is written of " + std::to_string(image.width) + " x " +
                        std::to_string(image.height) + " pixels (1 to " + std::to_string(MAX_PICTURE_SIDE) +
                        " a side, " + std::to_string(MAX_PICTURE_PIXELS) + " in all)");
    }
    std::vector<uint8_t> bytes;
    try {
        // Encoded wholly in memory first, so a failure here leaves the file at the path untouched.
        bytes = png_file(image);
    } catch (const Error&) {
        throw Error(path + ": the picture could not be encoded");
    }
    write_output_file(path, bytes.data(), bytes.size());
}

} // namespace velko
