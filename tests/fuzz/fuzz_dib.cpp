// libFuzzer target: the bitmap decoder on any bytes, as a .bmp file where
// they begin with its "BM", else as a resource's DIB. It must refuse or
// decode, never read outside its input, and a decoded bitmap must be whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    velko::Bitmap bitmap;
    std::string error;
    const bool file = size >= 2 && data[0] == 'B' && data[1] == 'M';
    if (file ? velko::decode_bmp_file(data, size, bitmap, error) : velko::decode_dib(data, size, bitmap, error)) {
        const bool whole = bitmap.width > 0 && bitmap.height > 0 && bitmap.width <= velko::MAX_BITMAP_SIDE &&
                           bitmap.height <= velko::MAX_BITMAP_SIDE &&
                           bitmap.rgb.size() == size_t(bitmap.width) * size_t(bitmap.height) * 3;
        if (!whole) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort(); // a refusal always says why
    }
    return 0;
}
