// The pixel writer: premultiplied samples as RGBA bytes, for gauges,
// panels and sheets alike.
#include <cstdint>
#include <cstring>

#include "draw/draw.h"
#include "draw/simd.h"

namespace velko {

void write_rgba_row(const Sample* in, int y, int x0, int x1, Image& image)
{
    uint8_t* o = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x0)) * 4];
    for (int x = x0; x < x1; ++x, o += 4) {
        const double* p = &in[x].r;
        if (!(p[3] > 0.0)) {
            std::memset(o, 0, 4);
            continue;
        }
        const int bytes = simd::rgba_pair(_mm_loadu_pd(p), _mm_loadu_pd(p + 2), p[3]);
        std::memcpy(o, &bytes, 4);
    }
}

void write_rgba(const SampleBuffer& buffer, const Rect& r, Image& image)
{
    for (int y = r.y0; y < r.y1; ++y) {
        write_rgba_row(buffer.row(y), y, r.x0, r.x1, image);
    }
}

} // namespace velko
