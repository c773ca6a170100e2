// The PNG writer against the PNG encoder it replaces: the same file, byte
// for byte, at the encoder's defaults and at the live preview's settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/png.h"

#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

namespace {

// Depends on its arguments alone, so a mismatch between the two writers comes up again on the next
// run.
velko::Image picture(int width, int height, uint32_t seed, bool noise)
{
    velko::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * size_t(height) * 4);
    uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            state = state * 1664525u + 1013904223u;
            if (noise) {
                p[0] = uint8_t(state >> 24);
                p[1] = uint8_t(state >> 16);
                p[2] = uint8_t(state >> 8);
                // Three of the four values of these two bits make the pixel opaque; the fourth
                // keeps the low byte as alpha, so noise mixes full and partial alpha.
                p[3] = (state & 0x30) != 0 ? 255 : uint8_t(state);
            } else {
                // A dial: a plain face, a ring shading across it, nothing drawn outside.
                const int dx = x - width / 2, dy = y - height / 2;
                // At 120 by 90, outer is 60 * 60 = 3600 and the ring begins above 2700, about 52
                // pixels from the centre; the picture's top and bottom cut the circle.
                const int r2 = dx * dx + dy * dy, outer = (width / 2) * (width / 2);
                const bool inside = r2 < outer;
                // The ring's red wraps at 256: x = 100 gives 30 + 300 = 330, stored as 74.
                p[0] = inside ? uint8_t(30 + (r2 > outer * 3 / 4 ? x * 3 : 0)) : 0;
                p[1] = inside ? uint8_t(30 + y) : 0;
                p[2] = inside ? uint8_t(34 + ((x + y) & 1)) : 0;
                p[3] = inside ? 255 : 0;
            }
        }
    }
    return image;
}

std::vector<uint8_t> encoder_file(const velko::Image& image, int level, int filter)
{
    // stb_image_write takes its level and filter from globals, so they are put back after the call
    // and one comparison does not change the settings of the next.
    const int level_before = stbi_write_png_compression_level;
    const int filter_before = stbi_write_force_png_filter;
    stbi_write_png_compression_level = level;
    stbi_write_force_png_filter = filter;
    std::vector<uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            // Appends, so the file comes out whole however many pieces the encoder hands over.
            auto bytes = static_cast<const uint8_t*>(data);
            static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(),
                                                                 bytes, bytes + size);
        },
        &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    stbi_write_png_compression_level = level_before;
    stbi_write_force_png_filter = filter_before;
    return out;
}

TEST(PngWriter, WritesTheEncodersFiles)
{
    struct Picture {
        const char* what;
        velko::Image image;
    };
    const Picture pictures[] = {
        {"noise", picture(37, 23, 7, true)},
        {"dial", picture(120, 90, 0, false)},
        {"one pixel", picture(1, 1, 3, true)},
        {"one column", picture(1, 40, 5, true)},
        {"one row", picture(64, 1, 9, false)},
    };
    struct Setting {
        int level, filter;
    };
    // Filter -1 lets the encoder choose one for each row; 0 to 4 force that filter on every row.
    const Setting settings[] = {{8, -1}, {1, 0}, {1, -1}, {5, 2}, {8, 3}, {8, 4}, {2, 1}};
    for (const Picture& p : pictures) {
        for (const Setting& s : settings) {
            EXPECT_EQ(velko::png_file(p.image, velko::PngSettings{s.level, s.filter}), encoder_file(p.image, s.level, s.filter))
                << p.what << " at level " << s.level << ", filter " << s.filter;
        }
    }
    EXPECT_EQ(velko::png_file(pictures[1].image), encoder_file(pictures[1].image, 8, -1)); // the defaults
}

TEST(PngWriter, RefusesAPictureWhosePixelsDoNotFitItsSize)
{
    velko::Image short_of_pixels = picture(4, 4, 1, true);
    // A 4 by 4 picture needs 64 bytes; 10 are left.
    short_of_pixels.rgba.resize(10);
    EXPECT_THROW(velko::png_file(short_of_pixels), velko::Error);
    // The pixels fit here, so the filter is what must be refused: 5 is one past the last PNG
    // filter type.
    EXPECT_THROW(velko::png_file(picture(4, 4, 1, true), velko::PngSettings{8, 5}), velko::Error);
}

} // namespace
