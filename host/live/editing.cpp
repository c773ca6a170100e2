// The panel file behind the live preview: read and laid out, followed while
// it is edited elsewhere, and with serve --edit written back with the gauges
// the page moved. /layout tells the page what it needs to lay the panel out
// (each window's section and line scale, each gauge's number and line as
// the file writes them, the file's warnings); /save takes the moves.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/error.h"
#include "common/panel_edit.h"
#include "common/text.h"
#include "live/json_text.h"
#include "live/request_checks.h"
#include "live/serve.h"

namespace velko {

namespace {

// The most moves one save takes.
constexpr size_t MAX_MOVES = 10000;
// A move's place and size, as common/panel_edit.h takes them.
constexpr int64_t MOST_PLACE = 8192;
// A width or height runs from 1 to this, while a place may also be as far below zero as MOST_PLACE
// is above it.
constexpr int64_t MOST_SIDE = 8192;

// Answers here are returned, not thrown, so the status can be chosen. The member `reload` is
// written only when true, and goes with the 409 answers whose layout no longer matches the disk.
LiveAnswer refusal(int status, const std::string& message, bool reload = false)
{
    JsonObject out;
    out.string("error", message);
    if (reload) {
        out.boolean("reload", true);
    }
    return LiveAnswer{status, "application/json", out.text()};
}

// Whether a request came from this machine.
bool loopback(const std::string& address)
{
    // Each rfind from position 0 is a "starts with" test on the address's text. The last form is
    // how an IPv4 client appears on an IPv6 socket.
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// The aircraft whose panel folder holds `path` (SIM/Aircraft/NAME/panel/panel.cfg: NAME).
std::string aircraft_of(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path().parent_path();
    return folder.filename().string();
}

// The first window of that number, or nullptr. The pointer leads into `config` and is good only as
// long as that config lives.
const PanelWindow* config_window(const PanelConfig& config, int number)
{
    for (const PanelWindow& window : config.windows) {
        if (window.number == number) {
            return &window;
        }
    }
    return nullptr;
}

// The file's line number is what a placed gauge and its entry in the config have in common, so it
// joins the two; nullptr when no entry has it.
const PanelGaugeEntry* config_entry(const PanelWindow& window, int line)
{
    for (const PanelGaugeEntry& entry : window.gauges) {
        if (entry.line == line) {
            return &entry;
        }
    }
    return nullptr;
}

std::string section_name(int number)
{
    char name[24];
    // At least two digits: 0 gives Window00 and 7 gives Window07. The longest int still fits in
    // the 24 bytes.
    std::snprintf(name, sizeof name, "Window%02d", number);
    return name;
}

// JSON text for JsonObject::raw: a line that gives no size becomes null, which keeps it apart from
// a written 0.
std::string optional_whole(const std::optional<int>& value) { return value ? std::to_string(*value) : "null"; }

// One move of a /save body: {"window": N, "number": NN, "x": X, "y": Y} and,
// for a new size, "width" and "height"; in the pixels of the file's lines.
GaugeMove move_of(const nlohmann::json& item, const PanelConfig& config)
{
    if (!item.is_object()) {
        throw BadRequest("each of 'moves' must be an object");
    }
    for (const auto& [name, value] : item.items()) {
        static const char* const KNOWN[] = {"window", "number", "x", "y", "width", "height"};
        if (std::none_of(std::begin(KNOWN), std::end(KNOWN), [&](const char* known) { return name == known; })) {
            throw BadRequest("a move has no member " + quoted_word(name));
        }
    }
    const int window = int(whole_member(item, "window", 0, 99));
    // Only the window is looked up here; whether it has a gauge of the number given is not checked
    // in this function.
    if (config_window(config, window) == nullptr) {
        throw BadRequest("the panel file has no window " + std::to_string(window));
    }
    GaugeMove move;
    move.section = section_name(window);
    move.number = int(whole_member(item, "number", 0, 9999));
    move.x = int(whole_member(item, "x", -MOST_PLACE, MOST_PLACE));
    move.y = int(whole_member(item, "y", -MOST_PLACE, MOST_PLACE));
    // After this test, asking for one of the two members is enough. A move with neither leaves the
    // width and height of GaugeMove untouched.
    if (item.contains("width") != item.contains("height")) {
        throw BadRequest("a move gives both 'width' and 'height' or neither");
    }
    if (item.contains("width")) {
        move.width = int(whole_member(item, "width", 1, MOST_SIDE));
        move.height = int(whole_member(item, "height", 1, MOST_SIDE));
    }
    return move;
}

} // namespace

// Reads the named file again, lays it out and records which state of the disk that layout stands
// for. Faults are thrown; one found in the trial layout leaves the shown layout, warnings_ and
// file_ as they were. The caller raises file_.version and sets file_.error.
void LivePreview::read_panel_file(bool first)
{
    const PanelLoading& loading = simulation_.loading();
    // Taken before the read: an edit made while it reads is seen next time.
    std::optional<FileStamp> before;
    if (!first) {
        before = FileStamp::of(file_.read);
    }
    PanelFile file = open_panel_file(file_.named, loading, [this](const std::string& module, std::string& error) {
        return simulation_.modules().open(module, error);
    });
    if (first) {
        simulation_.load_panel(file, loading); // any fault stops the start
    } else {
        // Laid out on the side first: the layout shown is replaced only by
        // one whose main window can be drawn.
        std::vector<PanelWarning> warnings = file.warnings;
        const PanelLayout trial = load_panel_file(file, host(), loading, warnings);
        if (trial.main().problem) {
            throw *trial.main().problem;
        }
        simulation_.load_panel(file, loading);
        // Sorted by line for the page; the stable sort keeps warnings on one line in the order
        // they were found.
        std::stable_sort(warnings.begin(), warnings.end(),
                         [](const PanelWarning& a, const PanelWarning& b) { return a.line < b.line; });
        warnings_ = warnings;
        pictures_.layout_changed();
        held_.reset();
    }
    // `before` was taken of the file read last time. If the named file now leads to another one,
    // that stamp belongs to the wrong file and a new one is taken below.
    const bool same_file = file_.read == file.config->path;
    file_.read = file.config->path;
    file_.config = file.config;
    // Keeping the earlier stamp means an edit made during the read leaves the disk different from
    // `stamp` and `seen`, so the next follow_panel_file() reads again.
    file_.stamp = before && same_file ? *before : FileStamp::of(file_.read);
    file_.seen = file_.stamp;
    file_.alias_stamp = alias_file_stamp();
    file_.alias_seen = file_.alias_stamp;
    file_.error.clear();
}

// Empty when the named file is itself the one read, and also when it cannot be stamped. An alias
// file that disappears therefore compares as a change against its earlier stamp.
std::optional<FileStamp> LivePreview::alias_file_stamp() const
{
    if (file_.read == file_.named) {
        return std::nullopt;
    }
    try {
        return FileStamp::of(file_.named);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Compares the disk with two records: `seen` is what the last check found, `stamp` is what the
// shown layout was read from. Say the layout is from state A and an edit B does not load: `seen`
// becomes B, `stamp` stays A and the error is kept. Further checks find B again and return false.
// When A comes back, the error is cleared without a read. Returns true when the version was
// raised.
bool LivePreview::follow_panel_file()
{
    if (file_.named.empty()) {
        return false;
    }
    std::optional<FileStamp> now;
    std::string why;
    try {
        now = FileStamp::of(file_.read);
    } catch (const Error& e) {
        why = e.what();
    }
    const std::optional<FileStamp> alias = alias_file_stamp();
    if (now == file_.seen && alias == file_.alias_seen) {
        return false;
    }
    // Recorded before the read is tried, so a file that fails to load is read once for each change
    // and not at every check. A successful read sets both again.
    file_.seen = now;
    file_.alias_seen = alias;
    if (!now) {
        file_.error = why;
    } else if (*now == file_.stamp && alias == file_.alias_stamp) {
        file_.error.clear(); // back to the file shown
    } else {
        try {
            read_panel_file(false);
        } catch (const Error& e) {
            file_.error = e.what();
        }
    }
    // Raised for a new or cleared error too, not just for a new layout, so the number stands for
    // all that the file's state shows.
    ++file_.version;
    return true;
}

LiveStep LivePreview::get_layout(const LiveRequest& request)
{
    query_params(request, {});
    follow_panel_file(); // a page that asks has the file as it is now
    JsonObject out;
    // The page sends this version back as `layout` in /save, where it must still be the current
    // one.
    out.string("instance", instance_).whole("version", file_.version).boolean("edit", edit_);
    // Without a panel file the answer keeps the same members, as nulls and empty lists.
    if (file_.named.empty()) {
        out.null("file").null("read").null("owner").null("error");
        return LiveAnswer{200, "application/json",
                          out.array("warnings", JsonArray()).array("windows", JsonArray()).text()};
    }
    out.string("file", file_.named).string("read", file_.read);
    if (file_.read != file_.named) {
        out.string("owner", aircraft_of(file_.read)); // another aircraft's panel, through alias=
    } else {
        out.null("owner");
    }
    if (file_.error.empty()) {
        out.null("error");
    } else {
        out.string("error", file_.error);
    }
    JsonArray warnings;
    for (const PanelWarning& warning : warnings_) {
        warnings.object(JsonObject()
                            .string("file", warning.file)
                            .whole("line", warning.line)
                            .string("message", warning.message)
                            .string("text", warning.text()));
    }
    out.array("warnings", warnings);

    JsonArray windows;
    for (const WindowLayout& w : panels().windows) {
        // The layout says where things are drawn, the config what the file writes. With no
        // matching config window the section name is built from the number, and the gauges are
        // left out below.
        const PanelWindow* written = config_window(*file_.config, w.number);
        JsonObject window;
        window.whole("number", w.number)
            .boolean("main", &w == &panels().main())
            .string("section", written != nullptr && !written->section.empty() ? written->section
                                                                                 : section_name(w.number))
            .string("name", w.name());
        // An unusable window carries its problem and has no size, scale or gauges.
        if (!w.unusable.empty()) {
            windows.object(window.string("problem", w.unusable));
            continue;
        }
        window.null("problem")
            .whole("width", w.width)
            .whole("height", w.height)
            .raw("scale", "[" + json::number(w.line_scale_x) + "," + json::number(w.line_scale_y) + "]");
        JsonArray gauges;
        for (size_t place = 0; place < w.gauges.size(); ++place) {
            const PlacedGauge& placed = w.gauges[place];
            const PanelGaugeEntry* entry = written != nullptr ? config_entry(*written, placed.line) : nullptr;
            // A gauge without an entry has no line to write back. `place` still counts it: if the
            // second of three is skipped, the others have places 0 and 2.
            if (entry == nullptr) {
                continue;
            }
            JsonObject gauge;
            // The outer x, y, width and height are those of the layout; the ones under `file` are
            // the numbers on the gauge's line.
            gauge.whole("place", place)
                .whole("number", entry->number)
                .whole("line", entry->line)
                .string("name", entry->name())
                .boolean("placeholder", placed.gauge == nullptr)
                .number("x", placed.x)
                .number("y", placed.y)
                .number("width", placed.width)
                .number("height", placed.height)
                .object("file", JsonObject()
                                    .whole("x", entry->x)
                                    .whole("y", entry->y)
                                    .raw("width", optional_whole(entry->width))
                                    .raw("height", optional_whole(entry->height)));
            gauges.object(gauge);
        }
        windows.object(window.array("gauges", gauges));
    }
    return LiveAnswer{200, "application/json", out.array("windows", windows).text()};
}

// Checks who asks first, then the body, then that the page's layout is still the file's; only
// after all of them is save_moved_gauges() called. Refusals are returned, while a malformed body
// is thrown as BadRequest.
LiveStep LivePreview::post_save(const LiveRequest& request)
{
    if (!edit_) {
        return refusal(403, "this preview does not save: start it with serve --edit --panel FILE");
    }
    if (!loopback(request.remote)) {
        return refusal(403, "the panel file is saved only from this machine");
    }
    if (!request.origin.empty() && request.origin != "http://" + request.host) {
        return refusal(403, "the panel file is saved only from the preview's own page");
    }
    const nlohmann::json body = object_body(request, {"layout", "moves", "alias"});
    const uint64_t layout = uint64_t(whole_member(body, "layout", 1, INT64_MAX));
    const nlohmann::json& list = member(body, "moves");
    if (!list.is_array() || list.empty() || list.size() > MAX_MOVES) {
        throw BadRequest("'moves' must be a list of 1 to " + std::to_string(MAX_MOVES) + " moves");
    }
    if (body.contains("alias") && !body["alias"].is_boolean()) {
        throw BadRequest("'alias' must be true or false");
    }
    // A pending error refuses the save even at the right version, because the layout shown is then
    // not what the file on disk holds.
    if (layout != file_.version || !file_.error.empty()) {
        return refusal(409, file_.read + ": changed on disk since the page read it; reload the layout before saving",
                       true);
    }
    const PanelConfig& config = *file_.config;
    std::vector<GaugeMove> moves;
    // All moves are converted before any is written, so one bad move refuses the whole list. They
    // are checked against the config the page's layout came from, which the version test above has
    // settled.
    for (const nlohmann::json& item : list) {
        moves.push_back(move_of(item, config));
    }
    // `contains` is asked first because a const json must not be indexed with a key it lacks.
    if (file_.read != file_.named && !(body.contains("alias") && body["alias"].get<bool>())) {
        throw BadRequest("the panel is another aircraft's (" + aircraft_of(file_.read) + "): saving writes " +
                         file_.read + ", and only with \"alias\": true");
    }
    // The version only counts changes already noticed by follow_panel_file(), so the disk itself
    // is asked here. A file that cannot be stamped counts as changed.
    const auto changed = [&] {
        try {
            return FileStamp::of(file_.read) != file_.stamp;
        } catch (const Error&) {
            return true;
        }
    };
    if (changed()) {
        return refusal(409, file_.read + ": changed on disk since the page read it; reload the layout before saving",
                       true);
    }
    try {
        save_moved_gauges(file_.read, file_.stamp, moves);
    } catch (const Error& e) {
        // Asked again because the file may have changed after the check above; the page then needs
        // a reload, not an error about its moves. Otherwise bad input gives 400 and other failures
        // 500.
        if (changed()) {
            return refusal(409, e.what(), true);
        }
        return refusal(e.exit_status() == Error::BAD_INPUT ? 400 : 500, e.what());
    }
    // The file as saved is the layout shown from now on.
    try {
        // Takes the stamp of the file just written, so the preview's own save is not later taken
        // for an edit from elsewhere. If this read fails the save still stands and is answered
        // with 200, but the error blocks further saves until it clears.
        read_panel_file(false);
    } catch (const Error& e) {
        file_.error = e.what();
    }
    ++file_.version;
    // With the new `layout` number the page can save again; one still holding the old number gets
    // a 409.
    return LiveAnswer{200, "application/json",
                      JsonObject()
                          .string("saved", file_.read)
                          .whole("moved", moves.size())
                          .whole("layout", file_.version)
                          .text()};
}

} // namespace velko
