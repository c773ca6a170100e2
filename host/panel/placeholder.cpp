// The placeholder's picture: what a window shows where a gauge's module is
// missing.
#include "panel/placeholder.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/panel_config.h"
#include "draw/font.h"

namespace velko {

namespace {

// Hatching, frame and writing of a placeholder.
constexpr Rgb PLACEHOLDER_GROUND{58, 50, 40};
constexpr Rgb PLACEHOLDER_STRIPE{176, 124, 34};
constexpr Rgb PLACEHOLDER_FRAME{236, 184, 60};
constexpr Rgb PLACEHOLDER_PLATE{16, 14, 12};
constexpr Rgb PLACEHOLDER_TEXT{250, 236, 200};
constexpr int PLACEHOLDER_STRIPE_EVERY = 12; // pixels along a row
constexpr int PLACEHOLDER_STRIPE_WIDTH = 5;
constexpr int PLACEHOLDER_FRAME_WIDTH = 2;
constexpr int PLACEHOLDER_MAX_TEXT_SCALE = 4;

void put(Image& image, int x, int y, const Rgb& c)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return;
    }
    uint8_t* o = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    o[0] = c[0];
    o[1] = c[1];
    o[2] = c[2];
    o[3] = 255;
}

} // namespace

Image placeholder_picture(const std::string& name, int width, int height)
{
    Image image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool frame = x < PLACEHOLDER_FRAME_WIDTH || y < PLACEHOLDER_FRAME_WIDTH ||
                               x >= image.width - PLACEHOLDER_FRAME_WIDTH || y >= image.height - PLACEHOLDER_FRAME_WIDTH;
            const bool stripe = (x + y) % PLACEHOLDER_STRIPE_EVERY < PLACEHOLDER_STRIPE_WIDTH;
            put(image, x, y, frame ? PLACEHOLDER_FRAME : stripe ? PLACEHOLDER_STRIPE : PLACEHOLDER_GROUND);
        }
    }
    // The name on a dark plate: on one line at the largest scale that fits,
    // else broken after the '!', else at the smallest scale in pieces that fit.
    const int room = image.width - 2 * PLACEHOLDER_FRAME_WIDTH - 6;
    auto widest = [](const std::vector<std::string>& lines, int scale) {
        int w = 0;
        for (const std::string& line : lines) {
            w = std::max(w, text_width(line, scale));
        }
        return w;
    };
    auto largest_fitting = [&](const std::vector<std::string>& lines) {
        int scale = PLACEHOLDER_MAX_TEXT_SCALE;
        while (scale > 1 && widest(lines, scale) > room) {
            --scale;
        }
        return scale;
    };
    std::vector<std::string> lines{name};
    int text_scale = largest_fitting(lines);
    const size_t bang = name.find('!');
    if (widest(lines, text_scale) > room && bang != std::string::npos) {
        lines = {name.substr(0, bang + 1), name.substr(bang + 1)};
        text_scale = largest_fitting(lines);
    }
    if (widest(lines, text_scale) > room) {
        const size_t per_line = size_t(std::max(1, (room + 1) / GLYPH_ADVANCE));
        std::vector<std::string> pieces;
        for (const std::string& line : lines) {
            for (size_t at = 0; at < line.size(); at += per_line) {
                pieces.push_back(line.substr(at, per_line));
            }
        }
        lines = pieces;
    }
    const int line_height = (GLYPH_HEIGHT + 2) * text_scale;
    int plate_width = 0;
    for (const std::string& line : lines) {
        plate_width = std::max(plate_width, text_width(line, text_scale));
    }
    plate_width += 4 * text_scale;
    const int plate_height = line_height * int(lines.size()) + 2 * text_scale;
    const int px = (image.width - plate_width) / 2, py = (image.height - plate_height) / 2;
    for (int y = std::max(py, PLACEHOLDER_FRAME_WIDTH); y < std::min(py + plate_height, image.height - PLACEHOLDER_FRAME_WIDTH); ++y) {
        for (int x = std::max(px, PLACEHOLDER_FRAME_WIDTH); x < std::min(px + plate_width, image.width - PLACEHOLDER_FRAME_WIDTH); ++x) {
            put(image, x, y, PLACEHOLDER_PLATE);
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const int tx = (image.width - text_width(lines[i], text_scale)) / 2;
        const int ty = py + 2 * text_scale + int(i) * line_height;
        draw_text(image, tx, ty, lines[i], text_scale, PLACEHOLDER_TEXT[0], PLACEHOLDER_TEXT[1], PLACEHOLDER_TEXT[2]);
    }
    return image;
}

} // namespace velko
