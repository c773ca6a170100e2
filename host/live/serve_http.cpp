// panelhost serve: the live preview behind an HTTP server (cpp-httplib),
// with its own clock running the host's panel updates. One LivePreview; the
// clock and every request take the same lock.
#include "live/serve_http.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <httplib.h>

#include "common/error.h"
#include "common/json.h"
#include "common/output_file.h"
#include "common/warnings.h"
#include "live/flight_recorder.h"
#include "live/host_names.h"
#include "live/http_server.h"
#include "live/picture_pool.h"
#include "live/serve.h"
#include "live/stop_signal.h"
#include "script/simulation.h"

namespace velko {

namespace {

// The clock does not catch up more than this many updates after a stall
// (a long scenario): it starts counting again from now.
constexpr int MAX_CATCH_UP_UPDATES = 18;
// How often the panel file is looked at for edits made elsewhere.
constexpr std::chrono::seconds FOLLOW_FILE_EVERY{1};

// What the options name: the panel file, else the modules' grid; neither:
// the default panel file, else the grid of every module beside the program.
LiveSource live_source(const ServeOptions& options)
{
    LiveSource source;
    source.panel = options.panel;
    source.loading = options.loading;
    source.replay_log = options.replay_log;
    source.live = options.live;
    (options.live.empty() ? source.replay_mapping : source.live_mapping) = options.mapping;
    source.live_address = options.address;
    source.edit = options.edit;
    for (const std::string& name : options.modules) {
        const std::string found = options.loading.gauge_folders.empty()
                                      ? std::string()
                                      : find_module_file(name, module_folders(options.loading.gauge_folders));
        source.modules.push_back(found.empty() ? resolve_module_path(name) : found);
    }
    if (source.panel.empty() && source.modules.empty()) {
        source.panel = default_live_panel();
        if (source.panel.empty()) {
            source.modules = program_modules();
        }
    }
    return source;
}

int hex_digit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A query's key or value: %XX a byte, '+' a space.
std::string url_decoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            out += char(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

LiveRequest live_request(const httplib::Request& from)
{
    LiveRequest request;
    request.method = from.method;
    request.path = from.path;
    // Every pair of the query as sent: the server's own list keeps a pair
    // given twice only once, and a key given twice is refused.
    const size_t question = from.target.find('?');
    if (question != std::string::npos) {
        const std::string query = from.target.substr(question + 1);
        for (size_t at = 0; at <= query.size();) {
            size_t end = query.find('&', at);
            if (end == std::string::npos) {
                end = query.size();
            }
            const std::string pair = query.substr(at, end - at);
            if (!pair.empty()) {
                const size_t equals = pair.find('=');
                request.query.emplace(url_decoded(pair.substr(0, equals)),
                                      equals == std::string::npos ? std::string() : url_decoded(pair.substr(equals + 1)));
            }
            at = end + 1;
        }
    }
    const std::string type = from.get_header_value("Content-Type");
    request.content_type = type.substr(0, type.find(';'));
    request.host = from.get_header_value("Host");
    request.origin = from.get_header_value("Origin");
    request.remote = from.remote_addr;
    request.body = from.body;
    return request;
}

} // namespace

int serve_command(const ServeOptions& options)
{
    bound_allocator();
    const LiveSource source = live_source(options);
    if (!options.record.empty()) {
        check_output(options.record, {options.mapping, source.panel});
    }
    LivePreview preview(source);
    // With a record, Ctrl-C and SIGTERM stop the server and the record is
    // finished; without one they end the program as they always did.
    std::optional<StopOnSignal> stop;
    std::unique_ptr<FlightRecorder> recorder;
    std::string record_failure; // why the record stopped ("": it did not)
    if (!options.record.empty() && preview.live() != nullptr) {
        stop.emplace();
        recorder = std::make_unique<FlightRecorder>(options.record, preview.live()->source().driven());
    }
    for (const std::string& line : grouped_warnings(preview.warnings(), source.loading.verbose)) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    if (const std::string summary = preview.panel_summary(); !summary.empty()) {
        std::fprintf(stderr, "%s\n", summary.c_str());
    }
    std::mutex lock;
    PicturePool pool(live_picture_drawers(), LIVE_PICTURE_WAITING, std::chrono::seconds(LIVE_PICTURE_WAIT_SECONDS));
    preview.draw_pictures_with(&pool);

    PreviewServer server;
    server.set_payload_max_length(LIVE_MAX_BODY_BYTES);
    server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob:"},
        {"Referrer-Policy", "no-referrer"},
    });
    const auto answer = [&](const httplib::Request& request, httplib::Response& response) {
        const LiveRequest live = live_request(request);
        LiveStep step;
        {
            std::lock_guard<std::mutex> guard(lock);
            step = preview.begin(live);
        }
        LiveAnswer& result = step.answer;
        if (step.draw) {
            // Drawn without the lock, by one of the pool's drawers: the
            // clock and the other requests go on.
            try {
                result.body = step.draw();
            } catch (const PicturesBusy& busy) {
                result = LiveAnswer{503, "application/json", "{\"error\":" + json::string(busy.what()) + "}"};
                response.set_header("Retry-After", "1");
                step.keep = nullptr;
            } catch (const std::exception& e) {
                result = LiveAnswer{500, "application/json", "{\"error\":" + json::string(e.what()) + "}"};
                step.keep = nullptr;
            }
            if (step.keep) {
                std::lock_guard<std::mutex> guard(lock);
                step.keep(result.body);
            }
        }
        response.status = result.status;
        response.set_content(result.body, result.content_type.c_str());
    };
    for (const char* pattern : {R"(/.*)"}) {
        server.Get(pattern, answer);
        server.Post(pattern, answer);
        server.Put(pattern, answer);
        server.Patch(pattern, answer);
        server.Delete(pattern, answer);
        server.Options(pattern, answer);
    }

    const int port = server.bind_preview(options.address, options.port);
    // A page from another site that reaches this port through a name of its
    // own carries its own Host header: only the names the preview was
    // started with pass.
    preview.allow_hosts(allowed_host_headers(options.address, port, options.host_names));

    std::atomic<bool> running{true};
    std::thread clock([&] {
        using namespace std::chrono;
        const auto period = duration_cast<steady_clock::duration>(duration<double>(UPDATE_SECONDS));
        auto next = steady_clock::now() + period;
        auto look_at_file = steady_clock::now() + FOLLOW_FILE_EVERY;
        const auto start = steady_clock::now();
        while (running) {
            std::this_thread::sleep_until(next);
            {
                std::lock_guard<std::mutex> guard(lock);
                preview.tick();
                if (recorder) {
                    try {
                        recorder->add(duration<double>(steady_clock::now() - start).count(), preview.live()->values());
                    } catch (const Error& e) {
                        record_failure = e.what(); // the temporary goes with the recorder
                        recorder.reset();
                        server.stop();
                    }
                }
                for (const std::string& warning : preview.take_live_warnings()) {
                    std::fprintf(stderr, "%s\n", warning.c_str());
                }
                if (steady_clock::now() >= look_at_file) {
                    preview.follow_panel_file();
                    look_at_file = steady_clock::now() + FOLLOW_FILE_EVERY;
                }
            }
            if (stop && StopOnSignal::requested()) {
                server.stop();
            }
            // A burst of pictures over: their memory goes back.
            pool.give_back_when_quiet(std::chrono::milliseconds(LIVE_PICTURE_QUIET_MS));
            next += period;
            if (steady_clock::now() - next > period * MAX_CATCH_UP_UPDATES) {
                next = steady_clock::now() + period;
            }
        }
    });

    const std::string shown = options.address.find(':') != std::string::npos ? "[" + options.address + "]" : options.address;
    if (!source.panel.empty()) {
        std::printf("panelhost: panel %s\n", source.panel.c_str());
    } else {
        std::printf("panelhost: no panel file; the modules' gauges in a grid\n");
    }
    if (const FlightReplay* flight = preview.flight()) {
        for (const std::string& warning : flight->warnings()) {
            std::fprintf(stderr, "%s\n", warning.c_str());
        }
        std::printf("panelhost: playing the flight log %s (%s s)\n", flight->log_path().c_str(),
                    replay::format_number(flight->duration()).c_str());
    }
    if (const LiveFlight* live = preview.live()) {
        std::printf("panelhost: flying the live source: %s\n", live->source().where().c_str());
    }
    if (options.edit) {
        std::printf("panelhost: layout mode on the page; saving writes %s\n", source.panel.c_str());
    }
    std::printf("panelhost: live preview at http://%s:%d/ (Ctrl-C stops it)\n", shown.c_str(), port);
    std::fflush(stdout);
    const bool served = server.serve();
    running = false;
    clock.join();
    if (!record_failure.empty()) {
        throw Error(record_failure);
    }
    if (recorder) {
        recorder->finish();
        std::printf("{\"serve\":\"live\",\"record\":%s,\"rows\":%zu}\n", json::string(options.record).c_str(),
                    recorder->rows());
        std::fflush(stdout);
    }
    return served ? 0 : 1;
}

} // namespace velko
