// The live preview: one Host flown from a web page. This is the part without
// a network: the panel (a panel file's layout, or a grid of the modules'
// gauges), the request checking and answers, the event log, the held-button
// repeat and the frames. serve_http.cpp puts it behind
// an HTTP server and runs its clock; every call here must be serialised.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "panel.h"
#include "render.h"
#include "script.h"

namespace velko {

class BoxCompositor;

// Bodies larger than this are refused before they are read.
constexpr size_t LIVE_MAX_BODY_BYTES = 64 * 1024;
// The update counts of one scenario add up to at most this.
constexpr uint64_t LIVE_MAX_SCENARIO_UPDATES = 100000;
// The event log keeps the latest events only.
constexpr size_t LIVE_EVENT_LOG_SIZE = 1000;
// A held button on a MOUSE_DOWN_REPEAT area: the first repeat comes this many
// updates after the press, then one every LIVE_REPEAT_EVERY updates.
constexpr uint64_t LIVE_REPEAT_FIRST = 9;
constexpr uint64_t LIVE_REPEAT_EVERY = 6;

// A host variable that the page has a control for: the range the control
// offers is the range /set accepts.
struct LiveVariable {
    UINT32 token;
    const char* name;
    const char* unit;
    double min, max, step;
    double start; // set when the preview starts
};

// A host variable the page only shows (the switches change it).
struct LiveReadout {
    UINT32 token;
    const char* name;
};

struct LiveFailure {
    UINT32 key;
    const char* name;
};

struct LiveRequest {
    std::string method; // "GET", "POST", ...
    std::string path; // without the query
    std::multimap<std::string, std::string> query; // decoded
    std::string content_type; // without parameters ("application/json")
    std::string host; // the Host header; checked when allowed_hosts is not empty
    std::string body;
};

struct LiveAnswer {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

// What the preview shows: the panel configuration `panel` (its modules, its
// background and its gauges placed as `render panel` places them), or when
// `panel` is empty the gauges of the modules `modules` (paths) in a grid.
struct LiveSource {
    std::string panel;
    std::vector<std::string> modules;
};

// The panel file `serve` shows when the command line names none: the first
// that exists of panel/panel.cfg in the current folder and the checkout's
// panel/panel.cfg for a program built into build/DIR/bin/ (the program's
// folder, then ../../../panel/panel.cfg); "" when neither does.
std::string default_live_panel();

class LivePreview {
public:
    // Reads the panel file and loads its modules, or loads the modules and
    // lays their gauges out in a grid. Throws PanelError and HostError.
    explicit LivePreview(const LiveSource& source);
    ~LivePreview();
    LivePreview(const LivePreview&) = delete;
    LivePreview& operator=(const LivePreview&) = delete;

    // Host header values that requests must carry ("127.0.0.1:8018"); empty:
    // any.
    void allow_hosts(std::vector<std::string> hosts) { allowed_hosts_ = std::move(hosts); }

    LiveAnswer handle(const LiveRequest& request);

    // One tick of the preview's clock: the held-button repeat, then one
    // panel update.
    void tick();

    Host& host() { return host_; }
    // The grid is a panel without a background, one gauge pixel a panel pixel.
    const Panel& panel() const { return panel_; }
    Light light() const { return light_; }

    // The whole panel as it stands, as `render panel` draws it; the grid on
    // the page's panel colour (opaque).
    Image panel_image() const;

private:
    struct Held {
        GaugeState* gauge;
        const MouseArea* area;
        SINT32 x, y;
        uint64_t updates; // since the press
    };
    struct LoggedEvent {
        uint64_t number; // 1, 2, ... in the order raised
        EventRecord event;
    };
    struct Frame {
        std::string signature; // what the picture depends on
        uint64_t version = 0;
        std::string png; // empty until asked for
    };

    LiveAnswer get_state(const LiveRequest& request);
    LiveAnswer get_frame(const LiveRequest& request);
    LiveAnswer get_background(const LiveRequest& request);
    LiveAnswer post(const LiveRequest& request);
    LiveAnswer run_scenario(const std::string& script);
    void log_host_events();
    Frame& frame_of(size_t placed); // of panel_.gauges[placed]
    Frame& background_frame();

    ModuleCache modules_;
    Host host_;
    Panel panel_;
    Light light_ = Light::day;
    std::optional<Held> held_;
    std::vector<LoggedEvent> log_;
    uint64_t events_logged_ = 0;
    // Per placed gauge: its picture at the size its box shows it, drawn
    // again only where it changed, and the frame made from it.
    std::vector<std::unique_ptr<BoxCompositor>> boxes_;
    std::vector<Frame> frames_;
    Frame background_;
    std::vector<std::string> allowed_hosts_;
};

const std::vector<LiveVariable>& live_variables();
const std::vector<LiveReadout>& live_readouts();
const std::vector<LiveFailure>& live_failures();

// The page's files, built into the program: nullptr for an unknown name.
struct WebFile {
    const char* path; // "/app.js"
    const char* content_type;
    const unsigned char* data;
    size_t size;
};
const WebFile* find_web_file(const std::string& path);

// An RGBA image as PNG bytes.
std::string png_bytes(const Image& image);

} // namespace velko
