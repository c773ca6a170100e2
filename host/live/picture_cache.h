// The live preview's pictures as PNG bytes, each made once a change however
// many pages ask: a gauge at its own size, a gauge in a box of a window, a
// window's background. Each picture has a version that goes up when what it
// shows changes (the elements' hidden flags, mapped values, the light); the
// page asks for a version it has not drawn.
#pragma once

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
#include "live/request.h"
#include "panel/panel.h"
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
    struct Picture {
        std::string signature; // what the picture depends on
        uint64_t version = 0;
        std::string png; // empty until asked for
        std::shared_ptr<BoxPictures> box; // a box's picture: the box on its window
    };

    // The picture of the gauge in box `place` of the window, its version
    // brought up to date (/state lists it).
    const Picture& box_picture(const Panel& window, size_t place, Light light);
    uint64_t background_version(const Panel& window, Light light) { return background(window, light).version; }

    // The steps of /frame.png and /background.png: the picture's bytes when
    // they are kept, else a step that makes them without the lock and keeps
    // them for the next request of the same version.
    LiveStep gauge_step(const GaugeState& gauge, Light light);
    LiveStep box_step(const Panel& window, size_t place, Light light);
    LiveStep background_step(const Panel& window, Light light);

private:
    Picture& box(const Panel& window, size_t place, Light light);
    Picture& background(const Panel& window, Light light);
    static LiveStep step(Picture& picture, std::function<std::string()> draw);

    std::map<const GaugeState*, Picture> gauges_;
    // Per box of a window (window number, place in its list).
    std::map<std::pair<int, size_t>, Picture> boxes_;
    std::map<int, Picture> backgrounds_; // by window number
};

} // namespace velko
