// The no-data flag, as instruments show a warning flag when what drives
// them fails: red and white hatching round a white plate with "OFF".
#include <algorithm>

#include "draw/draw.h"
#include "draw/font.h"

namespace velko {

namespace {

constexpr const char* FLAG_TEXT = "OFF";
constexpr int TEXT_SCALE = 3; // gauge pixels a font pixel
constexpr int PLATE_MARGIN = 3; // round the text
constexpr int HATCHING = 5; // the hatched band's width, and each stripe's
constexpr int OUTLINE = 1;

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour RED{205, 28, 28};
constexpr Colour WHITE{246, 246, 240};
constexpr Colour INK{24, 24, 24}; // not pure black, which the artwork keeps for see-through

Bitmap make_flag()
{
    const int text_w = text_width(FLAG_TEXT, TEXT_SCALE), text_h = GLYPH_HEIGHT * TEXT_SCALE;
    const int inset = OUTLINE + HATCHING + OUTLINE; // outline, hatching, the plate's line
    Image image;
    image.width = text_w + 2 * (inset + PLATE_MARGIN);
    image.height = text_h + 2 * (inset + PLATE_MARGIN);
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 255);
    auto put = [&](int x, int y, Colour c) {
        uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int edge = std::min(std::min(x, y), std::min(image.width - 1 - x, image.height - 1 - y));
            if (edge < OUTLINE || edge == inset - 1) {
                put(x, y, INK);
            } else if (edge < inset - 1) {
                put(x, y, (x + y) / HATCHING % 2 == 0 ? RED : WHITE);
            } else {
                put(x, y, WHITE);
            }
        }
    }
    draw_text(image, inset + PLATE_MARGIN, inset + PLATE_MARGIN, FLAG_TEXT, TEXT_SCALE, INK.r, INK.g, INK.b);
    Bitmap flag;
    flag.width = image.width;
    flag.height = image.height;
    flag.rgb.resize(size_t(flag.width) * size_t(flag.height) * 3);
    for (size_t i = 0; i < size_t(flag.width) * size_t(flag.height); ++i) {
        for (size_t c = 0; c < 3; ++c) {
            flag.rgb[i * 3 + c] = image.rgba[i * 4 + c];
        }
    }
    return flag;
}

} // namespace

const Bitmap& no_data_flag()
{
    static const Bitmap flag = make_flag();
    return flag;
}

} // namespace velko
