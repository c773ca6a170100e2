// What the artwork tests share: a built module loaded and drawn once per test
// program, its bitmaps as stored (after quantising), the check of every
// bitmap's size and depth, and the pixel readers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "art.h"

namespace art_support {

// The built module `name`: VELKO_BIN_DIR/name.gau (build/native/bin when the
// variable is not set).
inline const GAUGESLINKAGE& built_module(const std::string& name)
{
    const char* bin = std::getenv("VELKO_BIN_DIR");
    return art::load_module(std::string(bin != nullptr ? bin : "build/native/bin") + "/" + name + ".gau");
}

// The artwork of the built module `name`, drawn with `draw` the first time it
// is asked for; it lives as long as the test program.
inline const art::ModuleArt& drawn_module(const std::string& name, void (*draw)(art::ModuleArt&))
{
    static std::map<std::string, std::unique_ptr<art::ModuleArt>> drawn;
    std::unique_ptr<art::ModuleArt>& module_art = drawn[name];
    if (module_art == nullptr) {
        module_art = std::make_unique<art::ModuleArt>(built_module(name));
        draw(*module_art);
    }
    return *module_art;
}

// Every bitmap of a module's artwork as a BMP file, by resource id.
inline std::map<UINT32, std::vector<uint8_t>> bmp_files(const art::ModuleArt& module_art)
{
    std::map<UINT32, std::vector<uint8_t>> files;
    for (const auto& [id, entry] : module_art.resources()) {
        files.emplace(id, art::bmp_file(entry.picture, entry.depth));
    }
    return files;
}

// A bitmap as it is stored, decoded again: what the host sees.
inline art::Picture stored(const art::ModuleArt& module_art, UINT32 id)
{
    const auto& entry = module_art.resources().at(id);
    return art::bmp_pixels(art::bmp_file(entry.picture, entry.depth));
}

// A bitmap a module's artwork must hold: its id, size in pixels and depth.
struct ExpectedBitmap {
    UINT32 id;
    int width, height;
    art::Depth depth;
};

// The artwork holds exactly the expected bitmaps, each of its size and depth.
inline void expect_bitmaps(const art::ModuleArt& module_art, std::span<const ExpectedBitmap> expected)
{
    const auto& resources = module_art.resources();
    ASSERT_EQ(resources.size(), std::size(expected));
    for (const ExpectedBitmap& e : expected) {
        SCOPED_TRACE(art::resource_file_name(e.id));
        const auto found = resources.find(e.id);
        ASSERT_NE(found, resources.end());
        EXPECT_EQ(found->second.picture.width, e.width);
        EXPECT_EQ(found->second.picture.height, e.height);
        EXPECT_EQ(found->second.depth, e.depth);
    }
}

// The red, green and blue bytes of the pixel at x, y.
inline const uint8_t* pixel(const art::Picture& p, int x, int y)
{
    return &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
}

} // namespace art_support
