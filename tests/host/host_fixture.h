// Hand-made bitmaps and .res files for the host's tests: small DIBs of one
// colour or a pattern, and the Win32 .res container around them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "gauge_host.h"

namespace host_fixture {

struct Rgb {
    uint8_t r, g, b;
};

inline void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}
inline void put_u16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline std::vector<uint8_t> info_header(int32_t width, int32_t height, uint16_t bits, uint32_t colours)
{
    std::vector<uint8_t> out;
    put_u32(out, 40);
    put_u32(out, uint32_t(width));
    put_u32(out, uint32_t(height));
    put_u16(out, 1);
    put_u16(out, bits);
    put_u32(out, 0); // BI_RGB
    put_u32(out, 0);
    put_u32(out, 2835);
    put_u32(out, 2835);
    put_u32(out, colours);
    put_u32(out, 0);
    return out;
}

// A bottom-up 24-bit DIB; `colour(x, y)` with y counted from the top.
inline std::vector<uint8_t> dib24(int width, int height, const std::function<Rgb(int, int)>& colour)
{
    std::vector<uint8_t> out = info_header(width, height, 24, 0);
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    for (int row = height - 1; row >= 0; --row) {
        const size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, row);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        out.resize(start + stride, 0);
    }
    return out;
}

// A bottom-up 8-bit DIB with a 256-colour palette; `index(x, y)` from the top.
inline std::vector<uint8_t> dib8(int width, int height, const std::vector<Rgb>& palette,
                                 const std::function<uint8_t(int, int)>& index)
{
    std::vector<uint8_t> out = info_header(width, height, 8, 0);
    for (int i = 0; i < 256; ++i) {
        const Rgb c = i < int(palette.size()) ? palette[size_t(i)] : Rgb{0, 0, 0};
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    const size_t stride = (size_t(width) + 3) / 4 * 4;
    for (int row = height - 1; row >= 0; --row) {
        const size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            out.push_back(index(x, row));
        }
        out.resize(start + stride, 0);
    }
    return out;
}

inline std::vector<uint8_t> solid(int width, int height, Rgb colour)
{
    return dib24(width, height, [colour](int, int) { return colour; });
}

// A .res file: the empty first entry, then one RT_BITMAP entry per DIB.
inline std::vector<uint8_t> res_file(const std::map<uint32_t, std::vector<uint8_t>>& bitmaps,
                                     uint16_t language = GAUGE_RESOURCE_LANGUAGE)
{
    std::vector<uint8_t> out;
    put_u32(out, 0);
    put_u32(out, 32);
    put_u16(out, 0xFFFF);
    put_u16(out, 0);
    put_u16(out, 0xFFFF);
    put_u16(out, 0);
    for (int i = 0; i < 16; ++i) {
        out.push_back(0);
    }
    for (const auto& [id, dib] : bitmaps) {
        put_u32(out, uint32_t(dib.size()));
        put_u32(out, 32);
        put_u16(out, 0xFFFF);
        put_u16(out, 2);
        put_u16(out, 0xFFFF);
        put_u16(out, uint16_t(id));
        put_u32(out, 0); // data version
        put_u16(out, 0x1030);
        put_u16(out, language);
        put_u32(out, 0);
        put_u32(out, 0);
        out.insert(out.end(), dib.begin(), dib.end());
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
    }
    return out;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Colours of the switch panel fixture: every picture of its own colour, so
// that a rendered pixel tells which picture was drawn.
constexpr Rgb PANEL_COLOUR{40, 60, 80};
constexpr Rgb LEVER_DOWN{200, 0, 0}; // 0x1100 and 0x1200
constexpr Rgb LEVER_UP{0, 200, 0}; // 0x1101 and 0x1202
constexpr Rgb LEVER_CENTRE{0, 0, 200}; // 0x1201
constexpr Rgb PLACARD{90, 90, 90};
constexpr Rgb LAMP_LIT{250, 160, 20};

// The bitmaps of the switch panel module, at their sizes, in plain colours.
// The lamp strip's upper half is pure black (see-through); its window is
// near-black all over.
inline std::map<uint32_t, std::vector<uint8_t>> switches_bitmaps()
{
    return {
        {0x1000, solid(583, 267, PANEL_COLOUR)},
        {0x1100, solid(39, 61, LEVER_DOWN)},
        {0x1101, solid(39, 61, LEVER_UP)},
        {0x1200, solid(39, 61, LEVER_DOWN)},
        {0x1201, solid(39, 61, LEVER_CENTRE)},
        {0x1202, solid(39, 61, LEVER_UP)},
        {0x2000, solid(118, 153, PLACARD)},
        {0x2100, dib24(80, 160, [](int, int y) { return y < 80 ? Rgb{0, 0, 0} : LAMP_LIT; })},
        {0x2101, solid(85, 80, Rgb{1, 1, 1})},
    };
}

// A folder of this test process's own (tests run in parallel processes).
inline std::string private_dir(const std::string& testing_temp, const std::string& name)
{
    return testing_temp + "/" + name + "_" + std::to_string(::getpid());
}

// The built switch panel module (VELKO_BIN_DIR is set by the test runner).
inline std::string bin_dir()
{
    const char* dir = std::getenv("VELKO_BIN_DIR");
    return dir ? std::string(dir) + "/" : std::string("build/native/bin/");
}

} // namespace host_fixture
