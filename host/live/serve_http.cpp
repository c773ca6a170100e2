// panelhost serve: the live preview behind an HTTP server (cpp-httplib),
// with its own clock running the host's panel updates. One LivePreview; the
// clock and every request take the same lock.
#include "live/serve_http.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "script/script.h"
#include "live/serve.h"

namespace velko {

namespace {

constexpr int DEFAULT_PORT = 8018;
constexpr const char* DEFAULT_ADDRESS = "127.0.0.1";
// The clock does not catch up more than this many updates after a stall
// (a long scenario): it starts counting again from now.
constexpr int MAX_CATCH_UP_UPDATES = 18;

struct ServeOptions {
    std::string address = DEFAULT_ADDRESS;
    int port = DEFAULT_PORT;
    LiveSource source;
};

ServeOptions read_options(const std::vector<std::string>& args)
{
    ServeOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                throw ServeUsage{arg + " needs a value"};
            }
            return args[++i];
        };
        if (arg == "--port") {
            const std::string text = next();
            auto port = parse_whole(text, 0, 65535);
            if (!port) {
                throw ServeUsage{"bad --port '" + text + "' (0 to 65535; 0 picks a free port)"};
            }
            options.port = int(*port);
        } else if (arg == "--address") {
            options.address = next();
        } else if (arg == "--module") {
            options.source.modules.push_back(resolve_module_path(next()));
        } else if (arg == "--panel") {
            if (!options.source.panel.empty()) {
                throw ServeUsage{"--panel is given twice"};
            }
            options.source.panel = next();
        } else if (arg == "--replay") {
            options.source.replay_log = next();
        } else if (arg == "--map") {
            options.source.replay_mapping = next();
        } else {
            throw ServeUsage{"unknown argument '" + arg + "'"};
        }
    }
    LiveSource& source = options.source;
    if (!source.replay_mapping.empty() && source.replay_log.empty()) {
        throw ServeUsage{"--map goes with --replay LOG.csv"};
    }
    if (!source.panel.empty() && !source.modules.empty()) {
        throw ServeUsage{"--panel and --module do not go together (the panel file names its modules)"};
    }
    // Neither: the default panel file, else the grid of every module beside
    // the program.
    if (source.panel.empty() && source.modules.empty()) {
        source.panel = default_live_panel();
    }
    if (source.panel.empty()) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(program_folder(), error)) {
            if (entry.path().extension() == ".gau") {
                source.modules.push_back(entry.path().string());
            }
        }
        std::sort(source.modules.begin(), source.modules.end());
    }
    return options;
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

int serve_command(const std::vector<std::string>& args)
{
    const ServeOptions options = read_options(args);
    LivePreview preview(options.source);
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
        std::fprintf(stderr, "panelhost: cannot listen on %s port %d\n", options.address.c_str(), options.port);
        return 1;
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
    if (!options.source.panel.empty()) {
        std::printf("panelhost: panel %s\n", options.source.panel.c_str());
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
