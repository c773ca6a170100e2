// The live preview's pictures, kept until what they show changes.
#include "live/picture_cache.h"

#include "draw/png.h"
#include "script/answers.h"

namespace velko {

namespace {

// Deflate level 1 and no row filter take a 349 x 349 gauge in about 6 ms
// (the encoder's defaults, level 8 and the best filter per row, take several
// times as long).
constexpr int LIVE_PNG_LEVEL = 1;
constexpr int LIVE_PNG_FILTER = 0;

template <typename T>
void append_raw(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Everything the gauge's picture depends on besides its bitmaps: two equal
// signatures draw the same pixels.
std::string gauge_signature(const GaugeState& gauge, Light light)
{
    std::string out;
    append_raw(out, light);
    for (const ElementState& e : gauge.elements) {
        append_raw(out, e.header->image_flags);
        append_raw(out, e.updated);
        append_raw(out, e.picture);
        append_raw(out, e.angle);
        append_raw(out, e.dx);
        append_raw(out, e.dy);
        append_raw(out, e.degrees);
        append_raw(out, e.value);
        append_raw(out, e.effective);
    }
    return out;
}

// The picture as of `signature`: a new version, its bytes to be made, when
// that differs from the last.
PictureCache::Picture& refreshed(PictureCache::Picture& picture, std::string signature)
{
    if (picture.version == 0 || signature != picture.signature) {
        picture.signature = std::move(signature);
        ++picture.version;
        picture.png.clear();
    }
    return picture;
}

} // namespace

std::string png_bytes(const Image& image)
{
    const std::vector<uint8_t> file = png_file(image, PngSettings{LIVE_PNG_LEVEL, LIVE_PNG_FILTER});
    return std::string(file.begin(), file.end());
}

std::function<std::string()> PictureCache::pooled(std::function<std::string()> draw) const
{
    if (pool_ == nullptr) {
        return draw;
    }
    return [pool = pool_, draw = std::move(draw)] { return pool->drawn(draw); };
}

LiveStep PictureCache::step(Picture& picture, std::function<std::string()> draw)
{
    LiveStep step{LiveAnswer{200, "image/png", picture.png}};
    if (picture.png.empty()) {
        step.draw = std::move(draw);
        // The pictures are never dropped, so the picture is still there;
        // a newer version than the one drawn keeps its own.
        step.keep = [&picture, version = picture.version](const std::string& png) {
            if (picture.version == version && picture.png.empty()) {
                picture.png = png;
            }
        };
    }
    return step;
}

PictureCache::Picture& PictureCache::box(const WindowLayout& window, size_t place, Light light)
{
    Picture& picture = boxes_[{window.number, place}];
    if (!picture.box) {
        // The windows do not change once laid out.
        picture.box = std::make_shared<BoxPictures>(panel_box(window.gauges[place], 1.0, window.width, window.height));
    }
    return refreshed(picture, gauge_signature(*window.gauges[place].gauge, light));
}

PictureCache::Picture& PictureCache::background(const WindowLayout& window, Light light)
{
    return refreshed(backgrounds_[window.number], answers::light_name(light));
}

void PictureCache::layout_changed()
{
    const auto forget = [](Picture& picture) {
        picture.signature.clear(); // never a picture's own: the next one is a new version
        picture.png.clear();
        picture.box.reset();
    };
    for (auto& [place, picture] : boxes_) {
        forget(picture);
    }
    for (auto& [number, picture] : backgrounds_) {
        forget(picture);
    }
    for (auto& [number, picture] : windows_) {
        forget(picture);
    }
}

const PictureCache::Picture& PictureCache::box_picture(const WindowLayout& window, size_t place, Light light)
{
    return box(window, place, light);
}

LiveStep PictureCache::gauge_step(const GaugeState& gauge, Light light)
{
    Picture& picture = refreshed(gauges_[&gauge], gauge_signature(gauge, light));
    return step(picture, pooled([looks = gauge_looks(gauge, light)] { return png_bytes(render_looks(looks)); }));
}

LiveStep PictureCache::box_step(const WindowLayout& window, size_t place, Light light)
{
    Picture& picture = box(window, place, light);
    // Pages that ask for the same version while it is drawn wait for it
    // and take it: it is made once.
    // The drawer is taken with the box held: a page waiting for the box
    // holds no drawer.
    return step(picture, [looks = gauge_looks(*window.gauges[place].gauge, light), box = picture.box,
                          version = picture.version, pool = pool_] {
        const std::lock_guard<std::mutex> hold(box->drawing);
        if (box->version != version || box->png.empty()) {
            const auto draw = [&] { return png_bytes(box_image(render_box(looks, box->cache))); };
            box->png = pool != nullptr ? pool->drawn(draw) : draw();
            box->version = version;
        }
        return box->png;
    });
}

LiveStep PictureCache::window_step(const WindowLayout& window, bool whole, Light light, std::function<std::string()> draw)
{
    // Every gauge's signature in draw order; the placeholders, the
    // background and the layout do not change once laid out.
    std::string signature;
    append_raw(signature, light);
    for (const PlacedGauge& placed : window.gauges) {
        if (placed.gauge != nullptr) {
            signature += gauge_signature(*placed.gauge, light);
        }
    }
    Picture& picture = refreshed(windows_[{window.number, whole}], std::move(signature));
    if (!picture.window) {
        picture.window = std::make_shared<WindowPictures>();
    }
    // The bytes are kept with the drawing, not in the picture: a whole
    // window's PNG is large, and copied for each page without the lock, so
    // that many pages asking at once do not hold up the clock and /state.
    LiveStep answer{LiveAnswer{200, "image/png", ""}};
    answer.draw = [draw = pooled(std::move(draw)), shared = picture.window, version = picture.version] {
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (;;) {
            if (shared->version >= version && !shared->png.empty()) {
                return shared->png; // this version, or one drawn since
            }
            if (shared->drawing < version) {
                break;
            }
            // This version or a newer one is being drawn: its picture will do.
            shared->drawn.wait(lock);
        }
        shared->drawing = version;
        lock.unlock();
        std::string png;
        try {
            png = draw();
        } catch (...) {
            lock.lock();
            if (shared->drawing == version) {
                shared->drawing = 0; // the pages waiting draw it themselves
            }
            shared->drawn.notify_all();
            throw;
        }
        lock.lock();
        if (version > shared->version) {
            shared->version = version;
            shared->png = png;
        }
        if (shared->drawing == version) {
            shared->drawing = 0;
        }
        shared->drawn.notify_all();
        return png;
    };
    return answer;
}

LiveStep PictureCache::background_step(const WindowLayout& window, Light light)
{
    // The windows and their backgrounds do not change once laid out.
    return step(background(window, light), pooled([&window, light] { return png_bytes(panel_background(window, light)); }));
}

} // namespace velko
