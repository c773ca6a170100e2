// A module's records as the art sees them, and the stored forms of its
// resources: BMP files, the .res file of the native module and the resource
// script of the Windows build.
#include <libimagequant.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "art.h"

namespace art {

namespace {

constexpr uint32_t BITMAPINFOHEADER_SIZE = 40;
constexpr int32_t PIXELS_PER_METRE = 2835; // 72 dots per inch
constexpr size_t PALETTE_MAX = 256;
constexpr size_t DRAWN_COLOURS_MAX = PALETTE_MAX - 1; // entry 0 is the see-through black

constexpr uint16_t RES_NUMERIC = 0xFFFF;
constexpr uint16_t RT_BITMAP_TYPE = 2;
constexpr uint16_t RES_MEMORY_FLAGS = 0x1030; // moveable, pure, discardable
constexpr uint32_t RES_HEADER_SIZE = 32;

[[noreturn]] void die(const std::string& message)
{
    std::fprintf(stderr, "velko_art: %s\n", message.c_str());
    std::exit(1);
}

void put_u16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

void pad_to_4(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

uint32_t pack(const uint8_t* rgb) { return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]); }

bool is_black(const uint8_t* rgb) { return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0; }

// An 8-bit picture: palette (packed 0xRRGGBB, entry 0 black) and one index a
// pixel, rows top to bottom.
struct Indexed {
    std::vector<uint32_t> palette;
    std::vector<uint8_t> index;
};

// At most 255 drawn colours: every colour kept exactly, in ascending order.
bool index_exactly(const Picture& picture, Indexed& out)
{
    std::vector<uint32_t> colours;
    const size_t count = size_t(picture.width) * size_t(picture.height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &picture.rgb[i * 3];
        if (!is_black(p)) {
            colours.push_back(pack(p));
        }
    }
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    if (colours.size() > DRAWN_COLOURS_MAX) {
        return false;
    }
    out.palette.assign(1, 0);
    out.palette.insert(out.palette.end(), colours.begin(), colours.end());
    out.index.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &picture.rgb[i * 3];
        out.index[i] = is_black(p) ? 0 : uint8_t(std::lower_bound(colours.begin(), colours.end(), pack(p)) - colours.begin() + 1);
    }
    return true;
}

// More colours: quantised onto 255 by libimagequant, the black pixels left
// out of the colour choice (importance 0) and mapped to entry 0 afterwards.
void index_quantised(const Picture& picture, Indexed& out)
{
    const size_t count = size_t(picture.width) * size_t(picture.height);
    std::vector<uint8_t> rgba(count * 4);
    std::vector<uint8_t> importance(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &picture.rgb[i * 3];
        rgba[i * 4 + 0] = p[0];
        rgba[i * 4 + 1] = p[1];
        rgba[i * 4 + 2] = p[2];
        rgba[i * 4 + 3] = 255;
        importance[i] = is_black(p) ? 0 : 255;
    }
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, int(DRAWN_COLOURS_MAX));
    liq_set_speed(attr, 1);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), picture.width, picture.height, 0);
    if (image == nullptr) {
        die("cannot quantise a " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + " picture");
    }
    liq_image_set_importance_map(image, importance.data(), importance.size(), LIQ_COPY_PIXELS);
    liq_result* result = nullptr;
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
        die("quantising a picture failed");
    }
    liq_set_dithering_level(result, 0.0f);
    std::vector<uint8_t> remapped(count);
    if (liq_write_remapped_image(result, image, remapped.data(), remapped.size()) != LIQ_OK) {
        die("remapping a picture failed");
    }
    const liq_palette* palette = liq_get_palette(result);
    out.palette.assign(1, 0);
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color c = palette->entries[i];
        uint32_t colour = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
        if (colour == 0) {
            colour = 0x010101; // a drawn pixel never becomes see-through
        }
        out.palette.push_back(colour);
    }
    out.index.resize(count);
    for (size_t i = 0; i < count; ++i) {
        out.index[i] = is_black(&picture.rgb[i * 3]) ? 0 : uint8_t(remapped[i] + 1);
    }
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
}

// BITMAPFILEHEADER and BITMAPINFOHEADER.
void put_headers(std::vector<uint8_t>& out, const Picture& picture, uint16_t bits, uint32_t palette_count,
                 uint32_t image_size)
{
    const uint32_t bits_offset = uint32_t(BMP_FILE_HEADER_SIZE) + BITMAPINFOHEADER_SIZE + palette_count * 4;
    out.push_back('B');
    out.push_back('M');
    put_u32(out, bits_offset + image_size);
    put_u32(out, 0);
    put_u32(out, bits_offset);

    put_u32(out, BITMAPINFOHEADER_SIZE);
    put_u32(out, uint32_t(picture.width));
    put_u32(out, uint32_t(picture.height)); // positive: rows bottom-up
    put_u16(out, 1);
    put_u16(out, bits);
    put_u32(out, 0); // BI_RGB
    put_u32(out, image_size);
    put_u32(out, uint32_t(PIXELS_PER_METRE));
    put_u32(out, uint32_t(PIXELS_PER_METRE));
    put_u32(out, palette_count);
    put_u32(out, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// The module's records
// ---------------------------------------------------------------------------

const GAUGESLINKAGE& load_module(const std::string& path)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        die("cannot load the module " + path + ": " + dlerror());
    }
    const auto* linkage = static_cast<const GAUGESLINKAGE*>(dlsym(library, LINKAGE_SYMBOL));
    if (linkage == nullptr) {
        die("the module " + path + " exports no " LINKAGE_SYMBOL);
    }
    if (linkage->module_id != MODULE_ID_GAUGES) {
        die("the " LINKAGE_SYMBOL " of " + path + " has module id " + std::to_string(linkage->module_id));
    }
    return *linkage;
}

PGAUGEHDR ModuleArt::gauge(const std::string& name) const
{
    for (PGAUGEHDR gauge : linkage_.gauge_table) {
        if (gauge == nullptr) {
            break;
        }
        if (gauge->gauge_name != nullptr && name == gauge->gauge_name) {
            return gauge;
        }
    }
    die("the module has no gauge \"" + name + "\"");
}

PELEMENT_HEADER ModuleArt::element(const std::string& gauge_name, UINT32 position) const
{
    PGAUGEHDR header = gauge(gauge_name);
    PELEMENT_HEADER element = header->elements_list != nullptr ? header->elements_list[0] : nullptr;
    for (UINT32 at = 0; element != nullptr && at < position; ++at) {
        element = element->next_element != nullptr ? element->next_element[0] : nullptr;
    }
    if (element == nullptr) {
        die("gauge \"" + gauge_name + "\" has no element at list position " + std::to_string(position));
    }
    return element;
}

void ModuleArt::add(UINT32 id, const Picture& picture, Depth depth)
{
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3) {
        die("bitmap " + resource_file_name(id) + " has a broken picture");
    }
    if (!resources_.emplace(id, Entry{picture, depth}).second) {
        die("bitmap " + resource_file_name(id) + " is drawn twice");
    }
}

// ---------------------------------------------------------------------------
// Stored forms
// ---------------------------------------------------------------------------

std::vector<uint8_t> bmp_file(const Picture& picture, Depth depth)
{
    std::vector<uint8_t> out;
    if (depth == Depth::rgb24) {
        const size_t stride = (size_t(picture.width) * 3 + 3) / 4 * 4;
        put_headers(out, picture, 24, 0, uint32_t(stride * size_t(picture.height)));
        for (int y = picture.height - 1; y >= 0; --y) {
            const uint8_t* row = &picture.rgb[size_t(y) * size_t(picture.width) * 3];
            for (int x = 0; x < picture.width; ++x) {
                out.push_back(row[x * 3 + 2]);
                out.push_back(row[x * 3 + 1]);
                out.push_back(row[x * 3 + 0]);
            }
            out.resize(out.size() + stride - size_t(picture.width) * 3, 0);
        }
        return out;
    }

    Indexed indexed;
    if (!index_exactly(picture, indexed)) {
        index_quantised(picture, indexed);
    }
    // Every 8-bit bitmap carries a full palette of 256 colours. The entries
    // past the ones in use are never indexed; they hold near-black, so that
    // pure black stays entry 0 alone.
    indexed.palette.resize(PALETTE_MAX, 0x010101);
    const size_t stride = (size_t(picture.width) + 3) / 4 * 4;
    put_headers(out, picture, 8, uint32_t(indexed.palette.size()), uint32_t(stride * size_t(picture.height)));
    for (uint32_t colour : indexed.palette) {
        out.push_back(uint8_t(colour)); // blue, green, red, reserved
        out.push_back(uint8_t(colour >> 8));
        out.push_back(uint8_t(colour >> 16));
        out.push_back(0);
    }
    for (int y = picture.height - 1; y >= 0; --y) {
        const uint8_t* row = &indexed.index[size_t(y) * size_t(picture.width)];
        out.insert(out.end(), row, row + picture.width);
        out.resize(out.size() + stride - size_t(picture.width), 0);
    }
    return out;
}

std::vector<uint8_t> res_file(const std::map<UINT32, std::vector<uint8_t>>& bmp_files)
{
    std::vector<uint8_t> out;
    // The empty entry every .res file begins with.
    put_u32(out, 0);
    put_u32(out, RES_HEADER_SIZE);
    put_u16(out, RES_NUMERIC);
    put_u16(out, 0);
    put_u16(out, RES_NUMERIC);
    put_u16(out, 0);
    out.resize(RES_HEADER_SIZE, 0);

    for (const auto& [id, bmp] : bmp_files) {
        if (bmp.size() <= BMP_FILE_HEADER_SIZE || id > 0xFFFF) {
            die("bitmap " + resource_file_name(id) + " cannot be stored");
        }
        put_u32(out, uint32_t(bmp.size() - BMP_FILE_HEADER_SIZE));
        put_u32(out, RES_HEADER_SIZE);
        put_u16(out, RES_NUMERIC);
        put_u16(out, RT_BITMAP_TYPE);
        put_u16(out, RES_NUMERIC);
        put_u16(out, id);
        put_u32(out, 0); // data version
        put_u16(out, RES_MEMORY_FLAGS);
        put_u16(out, GAUGE_RESOURCE_LANGUAGE);
        put_u32(out, 0); // version
        put_u32(out, 0); // characteristics
        out.insert(out.end(), bmp.begin() + BMP_FILE_HEADER_SIZE, bmp.end());
        pad_to_4(out);
    }
    return out;
}

std::vector<uint8_t> version_entry(const std::string& version)
{
    uint32_t parts[4] = {0, 0, 0, 0};
    size_t at = 0;
    for (uint32_t& part : parts) {
        while (at < version.size() && version[at] >= '0' && version[at] <= '9') {
            part = part * 10 + uint32_t(version[at++] - '0');
        }
        if (at < version.size() && version[at] == '.') {
            ++at;
        }
    }
    const uint32_t most = (parts[0] & 0xFFFF) << 16 | (parts[1] & 0xFFFF);
    const uint32_t least = (parts[2] & 0xFFFF) << 16 | (parts[3] & 0xFFFF);
    // VS_VERSIONINFO: length, value length, type, its key, padding, then
    // VS_FIXEDFILEINFO (13 fields) as frame/version.rc gives it.
    std::vector<uint8_t> block;
    constexpr uint32_t FIXED_SIZE = 52;
    put_u16(block, 0); // the length, set below
    put_u16(block, FIXED_SIZE);
    put_u16(block, 0);
    for (char c : std::string("VS_VERSION_INFO")) {
        put_u16(block, uint8_t(c));
    }
    put_u16(block, 0);
    pad_to_4(block);
    for (uint32_t field : {0xFEEF04BDu, 0x00010000u, most, least, most, least, 0x3Fu, 0u, 0x10004u, 1u, 0u, 0u, 0u}) {
        put_u32(block, field);
    }
    block[0] = uint8_t(block.size());
    block[1] = uint8_t(block.size() >> 8);

    constexpr uint16_t RT_VERSION_TYPE = 16;
    std::vector<uint8_t> out;
    put_u32(out, uint32_t(block.size()));
    put_u32(out, RES_HEADER_SIZE);
    put_u16(out, RES_NUMERIC);
    put_u16(out, RT_VERSION_TYPE);
    put_u16(out, RES_NUMERIC);
    put_u16(out, 1);
    put_u32(out, 0); // data version
    put_u16(out, 0); // memory flags: none, as the resource compiler writes a version block
    put_u16(out, GAUGE_RESOURCE_LANGUAGE);
    put_u32(out, 0); // version
    put_u32(out, 0); // characteristics
    out.insert(out.end(), block.begin(), block.end());
    pad_to_4(out);
    return out;
}

std::string rc_script(const std::map<UINT32, std::string>& bmp_paths)
{
    std::string out = "// Generated by velko_art from the module's drawings: do not edit.\n";
    out += "LANGUAGE 0x09, 0x02\n";
    for (const auto& [id, path] : bmp_paths) {
        out += std::to_string(id) + " BITMAP \"" + path + "\"\n";
    }
    return out;
}

Picture bmp_pixels(const std::vector<uint8_t>& bmp)
{
    auto u32 = [&](size_t at) { return uint32_t(bmp[at]) | uint32_t(bmp[at + 1]) << 8 | uint32_t(bmp[at + 2]) << 16 | uint32_t(bmp[at + 3]) << 24; };
    const size_t info = BMP_FILE_HEADER_SIZE;
    Picture out;
    out.width = int(u32(info + 4));
    out.height = int(u32(info + 8));
    const uint32_t bits = bmp[info + 14];
    const uint32_t palette_count = u32(info + 32);
    const size_t pixels = u32(10);
    const size_t stride = (size_t(out.width) * bits / 8 + 3) / 4 * 4;
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    for (int y = 0; y < out.height; ++y) {
        const size_t row = pixels + size_t(out.height - 1 - y) * stride;
        for (int x = 0; x < out.width; ++x) {
            size_t bgr = row + size_t(x) * 3;
            if (bits == 8) {
                const uint32_t index = bmp[row + size_t(x)];
                if (index >= palette_count) {
                    die("palette index beyond the palette");
                }
                bgr = info + BITMAPINFOHEADER_SIZE + index * 4;
            }
            uint8_t* dst = &out.rgb[(size_t(y) * size_t(out.width) + size_t(x)) * 3];
            dst[0] = bmp[bgr + 2];
            dst[1] = bmp[bgr + 1];
            dst[2] = bmp[bgr + 0];
        }
    }
    return out;
}

std::string resource_file_name(UINT32 id)
{
    char name[32];
    std::snprintf(name, sizeof name, "0x%04X.bmp", unsigned(id));
    return name;
}

// ---------------------------------------------------------------------------
// Writing the files
// ---------------------------------------------------------------------------

namespace {

void write_file(const std::filesystem::path& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (!out) {
        die("cannot write " + path.string());
    }
}

} // namespace

void write_module_art(const ModuleArt& art, const std::string& dir, const std::string& name,
                      const std::string& res_path, const std::string& png_dir, const std::string& module_version)
{
    namespace fs = std::filesystem;
    const fs::path bmp_dir = fs::absolute(fs::path(dir) / name);
    std::error_code error;
    fs::create_directories(bmp_dir, error);
    if (error) {
        die("cannot make " + bmp_dir.string() + ": " + error.message());
    }
    // No bitmap of an earlier drawing stays behind.
    for (const fs::directory_entry& file : fs::directory_iterator(bmp_dir)) {
        if (file.is_regular_file() && file.path().extension() == ".bmp") {
            fs::remove(file.path());
        }
    }

    std::map<UINT32, std::vector<uint8_t>> bmp_files;
    std::map<UINT32, std::string> bmp_paths;
    for (const auto& [id, entry] : art.resources()) {
        const fs::path path = bmp_dir / resource_file_name(id);
        std::vector<uint8_t> bmp = bmp_file(entry.picture, entry.depth);
        write_file(path, bmp.data(), bmp.size());
        if (!png_dir.empty()) {
            fs::create_directories(png_dir, error);
            const std::string stem = resource_file_name(id).substr(0, resource_file_name(id).size() - 4);
            write_png(bmp_pixels(bmp), (fs::path(png_dir) / (name + "_" + stem + ".png")).string());
        }
        bmp_files.emplace(id, std::move(bmp));
        bmp_paths.emplace(id, path.string());
    }
    const std::string rc = rc_script(bmp_paths);
    write_file(fs::path(dir) / (name + ".rc"), rc.data(), rc.size());
    std::vector<uint8_t> res = res_file(bmp_files);
    const std::vector<uint8_t> version = version_entry(module_version);
    res.insert(res.end(), version.begin(), version.end());
    if (fs::path(res_path).has_parent_path()) {
        fs::create_directories(fs::path(res_path).parent_path(), error);
    }
    write_file(res_path, res.data(), res.size());
}

} // namespace art
