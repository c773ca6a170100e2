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

// The largest picture the host draws or writes: at most this many pixels a
// side and in all (an 8192 x 8192 picture, the largest window, is 256 MiB of
// RGBA; the drawing needs more while it works).
constexpr int MAX_PICTURE_SIDE = 16384;
constexpr int64_t MAX_PICTURE_PIXELS = int64_t(8192) * 8192;

// Whether a picture of width x height pixels may be drawn: 1 to
// MAX_PICTURE_SIDE a side, MAX_PICTURE_PIXELS in all.
bool picture_size_allowed(int64_t width, int64_t height);
// The picture of a width x height panel (or sheet) at `scale` output pixels
// a panel pixel: its size rounded as the drawing rounds it. Throws Error
// when it is below a pixel or beyond the caps, naming `what` and the largest
// (or smallest) scale that gives a picture that may be drawn.
void check_picture_scale(const std::string& what, double width, double height, double scale);

Image render_gauge(const GaugeState& gauge, Light light);

// The picture as a PNG file at the PNG writer's defaults (draw/png.h),
// written whole or not at all (common/output_file.h). Throws Error when the
// file cannot be written, with the system's reason, and for an empty
// picture (never written) or one beyond the caps.
void write_png(const Image& image, const std::string& path);

} // namespace velko
