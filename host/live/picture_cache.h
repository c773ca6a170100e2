// The live preview's pictures as PNG bytes, each made once a change however
// many pages ask: a gauge at its own size, a gauge in a box of a window, a
// window's background. Each picture has a version that goes up when what it
// shows changes (the elements' hidden flags, mapped values, the light); the
// page asks for a version it has not drawn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/host.h"
#include "draw/box_draw.h"
#include "draw/render.h"
#include "live/picture_pool.h"
#include "live/request.h"
#include "panel/layout.h"
#include "panel/panel_render.h"

namespace velko {

// An RGBA image as PNG bytes, quick rather than small: the pictures go to a
// browser on this machine.
std::string png_bytes(const Image& image);

class PictureCache {
public:
    // A gauge's box on a window and what its pictures derive from the
    // bitmaps, kept for every picture of it; drawn in one at a time.
    struct BoxPictures {
        explicit BoxPictures(Box on_window) : box(std::move(on_window)), cache(box) {}
        const Box box;
        BoxCache cache;
        std::mutex drawing; // held while a picture is made; guards the cache and the last picture
        uint64_t version = 0; // of the last picture made
        std::string png;
    };
    // A whole window's newest picture; pictures of different versions are
    // drawn side by side, a page asking for one being drawn (or older) waits
    // for it.
    struct WindowPictures {
        std::mutex mutex; // guards the rest
        std::condition_variable drawn;
        uint64_t version = 0; // of the newest picture made
        uint64_t drawing = 0; // the newest version being drawn; 0: none
        std::string png;
    };
    struct Picture {
        std::string signature; // what the picture depends on
        uint64_t version = 0;
        std::string png; // empty until asked for
        std::shared_ptr<BoxPictures> box; // a box's picture: the box on its window
        std::shared_ptr<WindowPictures> window; // a whole window's picture
    };

    // The picture of the gauge in box `place` of the window, its version
    // brought up to date (/state lists it).
    const Picture& box_picture(const WindowLayout& window, size_t place, Light light);
    uint64_t background_version(const WindowLayout& window, Light light) { return background(window, light).version; }

    // The steps of /frame.png and /background.png: the picture's bytes when
    // they are kept, else a step that makes them without the lock and keeps
    // them for the next request of the same version.
    LiveStep gauge_step(const GaugeState& gauge, Light light);
    LiveStep box_step(const WindowLayout& window, size_t place, Light light);
    LiveStep background_step(const WindowLayout& window, Light light);
    // A whole window's picture, `draw` making its bytes: one kept for the
    // main window as the page shows it (`whole`, /frame.png) and one for each
    // window as `render panel` draws it (/frame.png?window=N). Pages that ask
    // while one is drawn wait for it and take it.
    LiveStep window_step(const WindowLayout& window, bool whole, Light light, std::function<std::string()> draw);

    // The windows laid out anew (the panel file read again): every box and
    // background is made again, each at a version above any given before,
    // so a page never takes an old picture for a new one.
    void layout_changed();

    // The pictures are drawn by `pool`'s drawers from now on (nullptr: on the
    // asking thread, as many at once as ask); it must outlive the steps.
    void draw_with(PicturePool* pool) { pool_ = pool; }

private:
    Picture& box(const WindowLayout& window, size_t place, Light light);
    Picture& background(const WindowLayout& window, Light light);
    static LiveStep step(Picture& picture, std::function<std::string()> draw);
    // `draw` as the pool draws it.
    std::function<std::string()> pooled(std::function<std::string()> draw) const;

    PicturePool* pool_ = nullptr;

    std::map<const GaugeState*, Picture> gauges_;
    // Per box of a window (window number, place in its list).
    std::map<std::pair<int, size_t>, Picture> boxes_;
    std::map<int, Picture> backgrounds_; // by window number
    std::map<std::pair<int, bool>, Picture> windows_; // by window number, whole
};

} // namespace velko
