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

// A window whose bitmap is missing: cooler and wider hatching than a
// gauge's placeholder, so that those over it stand out.
constexpr Rgb MISSING_GROUND{38, 42, 50};
constexpr Rgb MISSING_STRIPE{54, 60, 72};
constexpr Rgb MISSING_FRAME{120, 134, 160};
constexpr Rgb MISSING_PLATE{20, 22, 28};
constexpr Rgb MISSING_TEXT{200, 212, 236};
constexpr int MISSING_STRIPE_EVERY = 32;
constexpr int MISSING_STRIPE_WIDTH = 12;
constexpr int MISSING_FRAME_WIDTH = 3;
constexpr int MISSING_INSET = 6; // between the frame and the plate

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

// A part of the name and how it joins the part before it on a line.
struct Part {
    std::u32string text;
    bool after_space = false; // else straight after the part before ('\\' ends one, '!' begins one)
};

// The name cut into parts: after each '\\', before each '!', at spaces.
std::vector<Part> name_parts(const std::u32string& name)
{
    std::vector<Part> parts;
    Part part;
    bool space = false; // a space since the last character
    for (const char32_t c : name) {
        if (c == U' ') {
            space = true;
            continue;
        }
        if ((space || c == U'!') && !part.text.empty()) {
            parts.push_back(part);
            part = Part{};
        }
        part.after_space = part.after_space || (space && !parts.empty() && part.text.empty());
        space = false;
        part.text.push_back(c);
        if (c == U'\\') {
            parts.push_back(part);
            part = Part{};
        }
    }
    if (!part.text.empty()) {
        parts.push_back(part);
    }
    return parts;
}

// The parts on lines of at most `most` characters, each line as full as it
// goes and the gauge's name on a line of its own; a part longer than a line is broken with CUT_MARK at the end of
// each line it fills (`cut` then says so).
std::vector<std::u32string> wrap_parts(const std::vector<Part>& parts, size_t most, bool& cut)
{
    std::vector<std::u32string> lines;
    std::u32string line;
    cut = false;
    for (const Part& part : parts) {
        const std::u32string joined = line + (part.after_space ? U" " : U"") + part.text;
        // The gauge's name ('!' and after) begins a line of its own.
        if (line.empty() || (joined.size() <= most && part.text.front() != U'!')) {
            line = line.empty() ? part.text : joined;
        } else {
            lines.push_back(line);
            line = part.text;
        }
        while (line.size() > most) {
            cut = true;
            const size_t keep = std::max<size_t>(most, 2) - 1;
            lines.push_back(line.substr(0, keep) + CUT_MARK);
            line = line.substr(keep);
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

Label placeholder_label(const std::string& name, int width, int height)
{
    const std::u32string text = font_text(name);
    const std::vector<Part> parts = name_parts(text);
    const int room = width - 2 * PLACEHOLDER_FRAME_WIDTH - 6;
    const int tall = height - 2 * PLACEHOLDER_FRAME_WIDTH;
    const auto most = [&](int scale) { return size_t(std::max(1, (room / scale + 1) / GLYPH_ADVANCE)); };
    const auto fits_height = [&](size_t lines, int scale) {
        return int(lines) * (GLYPH_HEIGHT + 2) * scale + 2 * scale <= tall;
    };
    // At the largest scale at which it fits: on one line, else wrapped with
    // no part cut; at the smallest scale, wrapped and cut as need be.
    for (int scale = PLACEHOLDER_MAX_TEXT_SCALE; scale >= 1; --scale) {
        if (text.size() <= most(scale) && fits_height(1, scale)) {
            return Label{{text}, scale};
        }
        bool cut = false;
        std::vector<std::u32string> lines = wrap_parts(parts, most(scale), cut);
        if ((!cut && fits_height(lines.size(), scale)) || scale == 1) {
            // At the smallest scale, the lines that fit: the last ones (the
            // gauge's name), the first of them marked as cut.
            size_t shown = lines.size();
            while (shown > 1 && !fits_height(shown, 1)) {
                --shown;
            }
            if (shown < lines.size()) {
                lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(shown));
                lines.front() = CUT_MARK + lines.front().substr(lines.front().size() >= most(1) ? 1 : 0);
            }
            return Label{lines, scale};
        }
    }
    return Label{{text}, 1}; // not reached
}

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
    const Label label = placeholder_label(name, image.width, image.height);
    const int text_scale = label.scale;
    const std::vector<std::u32string>& lines = label.lines;
    const int line_height = (GLYPH_HEIGHT + 2) * text_scale;
    int plate_width = 0;
    for (const std::u32string& line : lines) {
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

Bitmap missing_background_picture(const std::string& file, int width, int height)
{
    Image image;
    image.width = std::max(width, 1);
    image.height = std::max(height, 1);
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool frame = x < MISSING_FRAME_WIDTH || y < MISSING_FRAME_WIDTH ||
                               x >= image.width - MISSING_FRAME_WIDTH || y >= image.height - MISSING_FRAME_WIDTH;
            const bool stripe = (x + y) % MISSING_STRIPE_EVERY < MISSING_STRIPE_WIDTH;
            put(image, x, y, frame ? MISSING_FRAME : stripe ? MISSING_STRIPE : MISSING_GROUND);
        }
    }
    // "NO BITMAP" and the name on a plate in the top left corner, at twice
    // the font's size where that fits.
    const std::u32string lines[] = {U"NO BITMAP", font_text(file)};
    const int room = image.width - 2 * (MISSING_FRAME_WIDTH + MISSING_INSET);
    const int widest = std::max(text_width(lines[0]), text_width(lines[1]));
    const int scale = widest * 2 + 8 <= room ? 2 : 1;
    const int line_height = (GLYPH_HEIGHT + 3) * scale;
    const int left = MISSING_FRAME_WIDTH + MISSING_INSET, top = MISSING_FRAME_WIDTH + MISSING_INSET;
    const int plate_width = widest * scale + 4 * scale, plate_height = 2 * line_height + 3 * scale;
    for (int y = top; y < std::min(top + plate_height, image.height - MISSING_FRAME_WIDTH); ++y) {
        for (int x = left; x < std::min(left + plate_width, image.width - MISSING_FRAME_WIDTH); ++x) {
            put(image, x, y, MISSING_PLATE);
        }
    }
    for (int i = 0; i < 2; ++i) {
        draw_text(image, left + 2 * scale, top + 2 * scale + i * line_height, lines[i], scale, MISSING_TEXT[0],
                  MISSING_TEXT[1], MISSING_TEXT[2]);
    }
    Bitmap bitmap;
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    for (size_t i = 0, n = size_t(image.width) * size_t(image.height); i < n; ++i) {
        std::copy(&image.rgba[i * 4], &image.rgba[i * 4] + 3, &bitmap.rgb[i * 3]);
    }
    return bitmap;
}

} // namespace velko
