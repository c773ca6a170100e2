// /state: everything the page shows, in one answer. Built here and nowhere
// else; /replay answers with its player part.
#include <algorithm>

#include "key_events.h"

#include "live/json_text.h"
#include "live/request_checks.h"
#include "live/serve.h"
#include "panel/screen.h"
#include "replay/log_summary.h"
#include "script/answers.h"

namespace velko {

namespace {

// A placed gauge, with the version of its picture and where that picture
// goes: the output pixels of its box on the window at one pixel a window
// pixel (x, y, width, height); a placeholder has its name and box only.
JsonObject placed_json(const PlacedGauge& placed, const PictureCache::Picture* picture)
{
    JsonObject out;
    if (placed.gauge != nullptr) {
        out.string("name", placed.gauge->name);
    } else {
        out.null("name").string("placeholder", placed.placeholder);
    }
    out.number("x", placed.x).number("y", placed.y).number("width", placed.width).number("height", placed.height);
    if (placed.gauge != nullptr && picture != nullptr) {
        const Box& box = picture->box->box;
        out.array("pixels", JsonArray().whole(placed.gauge->width).whole(placed.gauge->height))
            .array("picture", JsonArray()
                                  .whole(box.x.first)
                                  .whole(box.y.first)
                                  .whole(std::max(box.width(), 0))
                                  .whole(std::max(box.height(), 0)))
            .whole("frame", picture->version);
    }
    return out;
}

} // namespace

bool has_background(const WindowLayout& window)
{
    return window.background || window.background_color || window.placeholders() != 0;
}

JsonArray LivePreview::gauges_json(const WindowLayout& window)
{
    JsonArray list;
    for (size_t i = 0; i < window.gauges.size(); ++i) {
        const PlacedGauge& placed = window.gauges[i];
        list.object(placed_json(placed, placed.gauge != nullptr ? &pictures_.box_picture(window, i, light()) : nullptr));
    }
    return list;
}

std::string LivePreview::background_json(const WindowLayout& window)
{
    return has_background(window) ? std::to_string(pictures_.background_version(window, light())) : "null";
}

std::string LivePreview::replay_json() const
{
    if (!flight_) {
        return "null";
    }
    // The readings the log never gives: the bar names them.
    JsonArray no_data;
    for (const replay::VariableSummary& v : flight_->summary().variables) {
        if (v.kind == replay::VariableSummary::Kind::no_data) {
            no_data.raw(json::string(std::string(v.variable->name)));
        }
    }
    return JsonObject()
        .string("file", flight_->log_path())
        .number("duration", flight_->duration())
        .raw("time", json::rounded(flight_->time()))
        .string("clock", flight_->clock_text())
        .boolean("playing", playing_)
        .number("speed", speed_)
        .array("no_data", no_data)
        .text();
}

// A live source: where it is, its signal, what it drives and takes commands
// for, each driven variable as the host holds it now (what the gauges read,
// in dial units or a choice's word; `data` false while it is marked without
// data), and the last change it refused that no click has cleared since.
std::string LivePreview::live_json() const
{
    if (!live_) {
        return "null";
    }
    const Host& host = simulation_.host();
    JsonArray driven, commandable, values;
    for (const replay::Variable* variable : live_->driven()) {
        driven.raw(json::string(std::string(variable->name)));
        const double value = host.variable(variable->token);
        values.object(JsonObject()
                          .string("name", variable->name)
                          .whole("token", variable->token)
                          .boolean("data", host.has_data(variable->token))
                          .raw("value", dial_json(*variable, value))
                          .number("host", value));
    }
    for (const replay::Variable* variable : live_->source().commandable()) {
        commandable.raw(json::string(std::string(variable->name)));
    }
    return JsonObject()
        .string("source", live_->source().where())
        .string("signal", feed::signal_text(live_->signal()))
        .array("driven", driven)
        .array("commandable", commandable)
        .array("values", values)
        .raw("notice", notice_.empty() ? "null" : json::string(notice_))
        .text();
}

LiveStep LivePreview::get_state(const LiveRequest& request)
{
    const uint64_t since = whole_param(query_params(request, {"since"}), "since");
    const WindowLayout& panel = this->panel();
    JsonObject out;
    // The run and the version of /layout: a page seeing either change reads
    // the page or the layout anew.
    out.string("instance", instance_).whole("layout", file_.version).boolean("edit", edit_);
    out.whole("update", host().updates_done()).string("light", answers::light_name(light()));
    out.object("panel", JsonObject()
                            .string("title", panel.title)
                            .whole("width", panel.width)
                            .whole("height", panel.height)
                            .raw("background", background_json(panel)));
    out.array("gauges", gauges_json(panel));

    JsonArray windows;
    const std::vector<const WindowLayout*> stacked = screen_windows(panels(), true); // bottom first
    for (size_t i = 1; i < panels().windows.size(); ++i) {
        const WindowLayout& w = panels().windows[i];
        JsonObject window;
        window.whole("number", w.number)
            .string("ident", w.ident)
            .string("title", w.title)
            .string("name", w.name())
            .boolean("visible", w.visible);
        if (!w.unusable.empty()) {
            windows.object(window.string("problem", w.unusable));
            continue;
        }
        const ScreenBox place = place_over_main(panel, w);
        window.null("problem")
            .whole("stack", std::find(stacked.begin(), stacked.end(), &w) - stacked.begin())
            .whole("width", w.width)
            .whole("height", w.height)
            .object("place", JsonObject()
                                 .whole("x", place.x)
                                 .whole("y", place.y)
                                 .whole("width", place.width)
                                 .whole("height", place.height))
            .raw("background", background_json(w))
            .array("gauges", gauges_json(w));
        windows.object(window);
    }
    out.array("windows", windows);

    JsonArray variables;
    for (const LiveVariable& v : live_variables()) {
        const double value = host().variable(v.variable->token);
        variables.object(JsonObject()
                             .string("name", v.variable->name)
                             .string("label", v.label)
                             .whole("token", v.variable->token)
                             .string("unit", v.variable->unit)
                             .number("min", v.variable->min)
                             .number("max", v.variable->max)
                             .number("step", v.step)
                             .number("value", replay::from_host(*v.variable, value))
                             .number("host", value));
    }
    out.array("variables", variables);

    JsonArray readouts;
    for (const LiveReadout& r : live_readouts()) {
        const double value = host().variable(r.variable->token);
        readouts.object(JsonObject()
                            .string("name", r.variable->name)
                            .string("label", r.label)
                            .whole("token", r.variable->token)
                            .raw("value", answers::position(r.variable->token, value))
                            .number("host", value));
    }
    out.array("readouts", readouts);

    JsonArray failures;
    for (const LiveFailure& f : failures_) {
        failures.object(
            JsonObject().whole("key", f.key).string("name", f.name).boolean("on", host().failure_active(f.key)));
    }
    out.array("failures", failures);

    out.boolean("held", held_.has_value()).raw("replay", replay_json()).raw("live", live_json());
    JsonArray events;
    for (const LoggedEvent& logged : simulation_.events()) {
        if (logged.number > since) {
            events.raw(answers::event(logged.event, logged.number));
        }
    }
    out.array("events", events).whole("last", simulation_.events_logged());
    // Every key event's name (frame/key_events.h), its id as the events give it.
    JsonArray names;
    for (const KeyEventName& event : KEY_EVENT_NAMES) {
        names.object(JsonObject().raw("id", json::hex_id(event.id)).string("name", event.name));
    }
    out.array("event_names", names);
    return LiveAnswer{200, "application/json", out.text()};
}

} // namespace velko
