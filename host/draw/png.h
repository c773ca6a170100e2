// PNG files of pictures: 8-bit RGBA, the rows filtered and compressed by the
// PNG encoder's zlib compressor (host/draw/stb_write.cpp). The settings are
// each call's own, so pictures written on different threads with different
// settings do not disturb each other. The animated PNG writer (apng.h)
// shares the pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/render.h"

namespace velko {

constexpr int PNG_ROW_FILTER_BEST = -1;

struct PngSettings {
    // The compressor's effort: 1 quickest; 8, the encoder's default, for
    // files.
    int level = 8;
    // Every row's filter type, 0 to 4, or PNG_ROW_FILTER_BEST: per row the
    // filter whose output has the smallest sum of magnitudes, the first
    // such type among equals.
    int filter = PNG_ROW_FILTER_BEST;
};

// The PNG file of the picture. Throws Error when it cannot be encoded.
std::vector<uint8_t> png_file(const Image& image, const PngSettings& settings = {});

// The pieces.
constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t PNG_BIT_DEPTH = 8;
constexpr uint8_t PNG_COLOUR_RGBA = 6;

// The CRC-32 of PNG chunks (ISO 3309), over a chunk's type and data.
uint32_t png_crc(const uint8_t* data, size_t size, uint32_t crc = 0);
void png_put32(std::vector<uint8_t>& out, uint32_t v); // big-endian
// Appends a chunk: length, type, data, CRC.
void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data);
// The rectangle's rows of the picture, each led by its filter type byte.
std::vector<uint8_t> png_filtered_rows(const Image& image, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height,
                                       int filter = PNG_ROW_FILTER_BEST);
// The zlib stream of the data; false when the compressor fails.
bool png_compress(std::vector<uint8_t>& data, int level, std::vector<uint8_t>& out);

} // namespace velko
