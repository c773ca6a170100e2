// The live preview: one Simulation flown from a web page. This is the part
// without a network: the panel (a panel file's layout, or a grid of the
// modules' gauges), the routes and their answers, the held-button repeat;
// the request checks, /state and the pictures are in files of their own
// (request_checks.*, state.cpp, picture_cache.*). serve_http.cpp puts it
// behind an HTTP server and runs its clock; every call here must be
// serialised.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/panel_edit.h"
#include "core/host.h"
#include "draw/render.h"
#include "feed/live_source.h"
#include "live/json_text.h"
#include "live/live_flight.h"
#include "live/picture_cache.h"
#include "live/request.h"
#include "panel/layout.h"
#include "replay/variables.h"
#include "script/flight_replay.h"
#include "script/simulation.h"

namespace velko {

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

// A host variable that the page has a control for, in its dial's unit and
// range (the variable table's): the range the control offers is the range
// /set accepts.
struct LiveVariable {
    const replay::Variable* variable;
    const char* label;
    double step; // of the control, dial units
    std::optional<double> start; // dial units, set when the preview starts; none: left to the host
};

// A host variable the page only shows (the switches change it).
struct LiveReadout {
    const replay::Variable* variable;
    const char* label;
};

// A failure the page can switch: a key of the loaded gauges' failure lists.
struct LiveFailure {
    UINT32 key;
    std::string name;
};

// What the preview shows: the panel configuration `panel` (its modules, its
// windows with their backgrounds and gauges placed as `render panel` places
// them; the main window, the others opened over it), or when `panel` is
// empty the gauges of the modules `modules` (paths) in a grid.
struct LiveSource {
    std::string panel;
    std::vector<std::string> modules;
    PanelLoading loading; // of the panel file
    // A flight log to play (serve --replay) and its mapping file ("": the
    // built-in one).
    std::string replay_log = {};
    std::string replay_mapping = {};
    // A live source to fly (serve --live: feed::open_source's text, "":
    // none), its mapping file ("": the built-in one) and the address a UDP
    // source binds to. Not with a flight log.
    std::string live = {};
    std::string live_mapping = {};
    std::string live_address = "127.0.0.1";
    // serve --edit: the page's layout mode, and /save writing the panel
    // file's moved gauges back.
    bool edit = false;
};

// The speeds the flight log player takes: seconds of log a second.
constexpr double LIVE_MIN_REPLAY_SPEED = 0.1;
constexpr double LIVE_MAX_REPLAY_SPEED = 100.0;
// The player runs 18 host updates a second of log time at any speed: a tick
// of its clock runs speed of them (a fraction carried on to the next). At
// most this many in one tick (10 s of log): a player owed more falls behind
// the clock (the log plays slower than asked, none of it passed over)
// rather than hold the server.
constexpr uint64_t LIVE_MAX_REPLAY_UPDATES_PER_TICK = 180;

// The panel file `serve` shows when the command line names none: the first
// that exists of panel/panel.cfg in the current folder and the checkout's
// panel/panel.cfg for a program built into build/DIR/bin/ (the program's
// folder, then ../../../panel/panel.cfg); "" when neither does.
std::string default_live_panel();

class LivePreview {
public:
    // Reads the panel file and loads its modules, or loads the modules and
    // lays their gauges out in a grid; with a flight log, reads it and its
    // mapping, settles the panel on the log's start and plays it. Throws
    // Error.
    explicit LivePreview(const LiveSource& source);
    // With a live source already made (`source.live` is not read): before
    // each update its newest values are set, and the switches' changes are
    // asked of it (feed::LiveSource::command) instead of made on the host.
    LivePreview(const LiveSource& source, std::unique_ptr<feed::LiveSource> live);
    LivePreview(const LivePreview&) = delete;
    LivePreview& operator=(const LivePreview&) = delete;

    // Host header values that requests must carry ("127.0.0.1:8018"); empty:
    // any.
    void allow_hosts(std::vector<std::string> hosts) { allowed_hosts_ = std::move(hosts); }

    // Once a second: the panel file looked at again. Changed since it was
    // read, it is read again and laid out, its warnings and /layout's
    // version renewed; a file that no longer reads (or is gone) keeps the
    // last good layout, the reason shown on the page. Returns whether
    // /layout changed.
    bool follow_panel_file();
    // Names this run of the preview: a page that sees another one in /state
    // is looking at a server started anew.
    const std::string& instance() const { return instance_; }

    // The pictures drawn by `pool`'s drawers (PictureCache::draw_with).
    void draw_pictures_with(PicturePool* pool) { pictures_.draw_with(pool); }

    // Both steps at once (under the lock).
    LiveAnswer handle(const LiveRequest& request);
    LiveStep begin(const LiveRequest& request);

    // One tick of the preview's clock: a live source's newest values set,
    // the held-button repeat, then one panel update; while a flight log plays, instead the updates its speed
    // owes by now, each after the log's values 1/18 s on are set
    // (FlightReplay::play). Paused or played to its end, the panel holds
    // still as it stood at that moment of the log until a request changes
    // something (a seek, play, a control, a click, a scenario); from then it
    // runs on the values it holds.
    void tick();

    Host& host() { return simulation_.host(); }
    const FlightReplay* flight() const { return flight_ ? &*flight_ : nullptr; }
    // The live source flown (nullptr: none).
    const LiveFlight* live() const { return live_.get(); }
    // Its warnings since the last call ("WHERE: warning: ...").
    std::vector<std::string> take_live_warnings();
    // The main window; the grid is a panel without a background, one gauge
    // pixel a panel pixel.
    const WindowLayout& panel() const { return *simulation_.panel(); }
    // Every window, the main one first.
    const PanelLayout& panels() const { return *simulation_.panels(); }
    // What the panel file passed over, in line order ("FILE:LINE: warning: ...").
    const std::vector<PanelWarning>& warnings() const { return warnings_; }
    // "FILE: 11 of 14 gauges drawn, 3 placeholders: ..."; "" without a panel file.
    std::string panel_summary() const { return simulation_.panel_summary(); }
    Light light() const { return simulation_.light(); }
    // Every key of the loaded gauges' failure lists, in key order.
    const std::vector<LiveFailure>& failures() const { return failures_; }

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

    // The routes, one each.
    LiveStep get_state(const LiveRequest& request);
    LiveStep get_frame(const LiveRequest& request);
    LiveStep get_background(const LiveRequest& request);
    LiveStep post_set(const LiveRequest& request);
    LiveStep post_fail(const LiveRequest& request);
    LiveStep post_light(const LiveRequest& request);
    LiveStep post_click(const LiveRequest& request);
    LiveStep post_press(const LiveRequest& request);
    LiveStep post_hover(const LiveRequest& request);
    LiveStep post_release(const LiveRequest& request);
    LiveStep post_script(const LiveRequest& request);
    LiveStep post_replay(const LiveRequest& request);
    LiveStep get_layout(const LiveRequest& request); // editing.cpp
    LiveStep post_save(const LiveRequest& request); // editing.cpp

    // A click on the point a /click or /press body names; `press` holds the
    // button on an area that repeats.
    LiveAnswer click(const nlohmann::json& body, bool press);
    // Parts of /state (state.cpp).
    JsonArray gauges_json(const WindowLayout& window);
    std::string background_json(const WindowLayout& window);
    std::string replay_json() const;
    std::string live_json() const;
    // The window a request names with `window` (its number), else the main one.
    const WindowLayout& requested_window(const std::map<std::string, std::string>& params);
    // The panel file read and laid out (editing.cpp): `first` at the start,
    // where any fault stops it; later the layout is only replaced by one
    // that reads.
    void read_panel_file(bool first);
    // The stamp of the file named, where an alias led from it; none otherwise.
    std::optional<FileStamp> alias_file_stamp() const;

    // The panel file as the preview read it (editing.cpp).
    struct ShownFile {
        std::string named; // as the command line names it; "" for the grid
        std::string read; // the file its windows came from (an alias followed)
        std::shared_ptr<const PanelConfig> config; // of the layout shown
        FileStamp stamp; // of the file when the layout shown was read
        std::optional<FileStamp> seen; // when last looked at; none: it could not be
        // The file named, when an alias led from it to another: as read, and
        // when last looked at (an edit of it is followed too).
        std::optional<FileStamp> alias_stamp, alias_seen;
        std::string error; // why the file on disk is not what is shown; "" when it is
        uint64_t version = 1; // of /layout's answer
    };

    Simulation simulation_{LIVE_EVENT_LOG_SIZE};
    std::optional<Held> held_;
    PictureCache pictures_;
    std::vector<PanelWarning> warnings_;
    std::vector<LiveFailure> failures_;
    std::vector<std::string> allowed_hosts_;
    // The updates played since the speed was set or play began, against
    // the ticks that owe them.
    struct Pace {
        uint64_t ticks = 0;
        uint64_t played = 0;
    };
    // Plays the updates owed by this tick.
    void play_tick();
    // Changes the flight log player's state: pace counted anew, the panel
    // holding still while it does not play.
    void set_playing(bool playing);

    // A key event's change of a variable with a live source: asked of the
    // source when it takes commands for the variable, refused when it drives
    // it otherwise, else made on the host.
    void change_by_event(UINT32 token, double value);
    // Whether the live source drives the variable.
    bool driven(const replay::Variable& variable) const;

    std::optional<FlightReplay> flight_;
    std::unique_ptr<LiveFlight> live_;
    // What the click being answered asked of the live source, and why it
    // refused any of it.
    struct Asked {
        const replay::Variable* variable;
        double host;
    };
    std::vector<Asked> asked_;
    std::vector<std::string> refused_;
    std::string notice_; // the last refusal no click has cleared since, for /state ("": none)
    bool playing_ = false;
    bool still_ = false; // the panel held as the log left it (paused, or at the end)
    double speed_ = 1.0;
    Pace pace_;
    bool edit_ = false;
    std::string instance_;
    ShownFile file_;
};

// Whether a window has a picture under its gauges (/background.png).
bool has_background(const WindowLayout& window);

const std::vector<LiveVariable>& live_variables();
const std::vector<LiveReadout>& live_readouts();
// A host value as the page shows it, as JSON: a number in the dial's unit,
// or a choice's word.
std::string dial_json(const replay::Variable& variable, double host);

// The page's files, built into the program: nullptr for an unknown name.
struct WebFile {
    const char* path; // "/app.js"
    const char* content_type;
    const unsigned char* data;
    size_t size;
};
const WebFile* find_web_file(const std::string& path);

} // namespace velko
