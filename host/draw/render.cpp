// The plain compositor: every element drawn over the whole gauge, through
// the element drawing that the retained compositor shares (draw.cpp).
#include "draw/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "draw/draw.h"
#include "draw/png.h"

namespace velko {

Image render_gauge(const GaugeState& gauge, Light light)
{
    SampleBuffer buffer(gauge.width, gauge.height);
    const Rect all{0, 0, gauge.width, gauge.height};
    DrawCache cache;
    Footprint footprint;
    for (const ElementState& state : gauge.elements) {
        const ElementLook look = element_look(state, light, gauge.width, gauge.height);
        element_footprint(look, cache, footprint);
        draw_element(buffer, look, footprint, cache, all);
    }
    Image out;
    out.width = gauge.width;
    out.height = gauge.height;
    out.rgba.resize(size_t(gauge.width) * size_t(gauge.height) * 4);
    write_rgba(buffer, all, out);
    return out;
}

void write_png(const Image& image, const std::string& path)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = png_file(image);
    } catch (const Error&) {
        throw Error(path + ": the picture could not be encoded");
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw Error(path + ": cannot be written");
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        throw Error(path + ": cannot be written");
    }
}

} // namespace velko
