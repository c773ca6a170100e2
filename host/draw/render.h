// The host's software compositor: draws a gauge's element chain as it
// stands after the last update, and writes it as an RGBA PNG. Portable C++
// with the same pixels on every target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"

namespace velko {

enum class Light { day, night };

// Elements without IMAGE_USE_BRIGHT are drawn at this share of their colour at night.
constexpr double NIGHT_DIMMING = 0.3;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // rows top to bottom; alpha 0 where nothing is drawn
};

Image render_gauge(const GaugeState& gauge, Light light);

// The picture as a PNG file at the PNG writer's defaults (draw/png.h).
// Throws Error when the file cannot be written.
void write_png(const Image& image, const std::string& path);

} // namespace velko
