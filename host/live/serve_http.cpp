// panelhost serve: the live preview behind an HTTP server (cpp-httplib),
// with its own clock running the host's panel updates. One LivePreview; the
// clock and every request take the same lock.
#include "live/serve_http.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "script/simulation.h"
#include "live/serve.h"

namespace velko {

namespace {

// The clock does not catch up more than this many updates after a stall
// (a long scenario): it starts counting again from now.
constexpr int MAX_CATCH_UP_UPDATES = 18;

// What the options name: the panel file, else the modules' grid; neither:
// the default panel file, else the grid of every module beside the program.
LiveSource live_source(const ServeOptions& options)
{
    LiveSource source;
    source.panel = options.panel;
    source.replay_log = options.replay_log;
    source.replay_mapping = options.replay_mapping;
    for (const std::string& name : options.modules) {
        source.modules.push_back(resolve_module_path(name));
    }
    if (source.panel.empty() && source.modules.empty()) {
        source.panel = default_live_panel();
        if (source.panel.empty()) {
            source.modules = program_modules();
        }
    }
    return source;
}

bool is_loopback(const std::string& address) { return address == "127.0.0.1" || address == "localhost" || address == "::1"; }

LiveRequest live_request(const httplib::Request& from)
{
    LiveRequest request;
    request.method = from.method;
    request.path = from.path;
    for (const auto& [key, value] : from.params) {
        request.query.emplace(key, value);
    }
    const std::string type = from.get_header_value("Content-Type");
    request.content_type = type.substr(0, type.find(';'));
    request.host = from.get_header_value("Host");
    request.body = from.body;
    return request;
}

} // namespace

int serve_command(const ServeOptions& options)
{
    const LiveSource source = live_source(options);
    LivePreview preview(source);
    std::mutex lock;

    httplib::Server server;
    server.set_payload_max_length(LIVE_MAX_BODY_BYTES);
    server.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob:"},
        {"Referrer-Policy", "no-referrer"},
    });
    const auto answer = [&](const httplib::Request& request, httplib::Response& response) {
        LiveAnswer result;
        {
            std::lock_guard<std::mutex> guard(lock);
            result = preview.handle(live_request(request));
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

    const int port = options.port == 0 ? server.bind_to_any_port(options.address)
                                       : (server.bind_to_port(options.address, options.port) ? options.port : -1);
    if (port <= 0) {
        throw Error("cannot listen on " + options.address + " port " + std::to_string(options.port));
    }
    // A page from another site that reaches this port through a name of its
    // own carries its own Host header: only the loopback names pass.
    if (is_loopback(options.address)) {
        const std::string suffix = ":" + std::to_string(port);
        preview.allow_hosts({"127.0.0.1" + suffix, "localhost" + suffix, "[::1]" + suffix});
    }

    std::atomic<bool> running{true};
    std::thread clock([&] {
        using namespace std::chrono;
        const auto period = duration_cast<steady_clock::duration>(duration<double>(UPDATE_SECONDS));
        auto next = steady_clock::now() + period;
        while (running) {
            std::this_thread::sleep_until(next);
            {
                std::lock_guard<std::mutex> guard(lock);
                preview.tick();
            }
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
    std::printf("panelhost: live preview at http://%s:%d/ (Ctrl-C stops it)\n", shown.c_str(), port);
    std::fflush(stdout);
    const bool served = server.listen_after_bind();
    running = false;
    clock.join();
    return served ? 0 : 1;
}

} // namespace velko
