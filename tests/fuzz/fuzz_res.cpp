// libFuzzer target: the .res reader on any bytes, then the DIB decoder on
// every bitmap it finds, as the host does when it opens a module.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::map<uint32_t, std::vector<uint8_t>> bitmaps;
    std::string error;
    if (!velko::parse_res(data, size, bitmaps, error)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    for (const auto& [id, dib] : bitmaps) {
        if (id > 0xFFFF) {
            std::abort(); // names are 16-bit
        }
        velko::Bitmap bitmap;
        velko::decode_dib(dib.data(), dib.size(), bitmap, error);
    }
    return 0;
}
