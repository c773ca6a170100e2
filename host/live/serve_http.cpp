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

#include "common/json.h"
#include "live/host_names.h"
#include "live/http_server.h"
#include "live/serve.h"
#include "script/script.h"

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
    std::vector<std::string> host_names; // more names the page may be reached by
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
        } else if (arg == "--host-name") {
            options.host_names.push_back(next());
        } else if (arg == "--module") {
            options.source.modules.push_back(resolve_module_path(next()));
        } else if (arg == "--panel") {
            if (!options.source.panel.empty()) {
                throw ServeUsage{"--panel is given twice"};
            }
            options.source.panel = next();
        } else {
            throw ServeUsage{"unknown argument '" + arg + "'"};
        }
    }
    LiveSource& source = options.source;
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
    request.body = from.body;
    return request;
}

} // namespace

int serve_command(const std::vector<std::string>& args)
{
    const ServeOptions options = read_options(args);
    LivePreview preview(options.source);
    std::mutex lock;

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
            // Drawn without the lock: the clock and the other requests go on.
            try {
                result.body = step.draw();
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

    const int port = options.port == 0 ? server.bind_to_any_port(options.address)
                                       : (server.bind_to_port(options.address, options.port) ? options.port : -1);
    if (port <= 0) {
        std::fprintf(stderr, "panelhost: cannot listen on %s port %d\n", options.address.c_str(), options.port);
        return 1;
    }
    server.widen_backlog();
    // A page from another site that reaches this port through a name of its
    // own carries its own Host header: only the names the preview was
    // started with pass.
    preview.allow_hosts(allowed_host_headers(options.address, port, options.host_names));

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
    std::printf("panelhost: live preview at http://%s:%d/ (Ctrl-C stops it)\n", shown.c_str(), port);
    std::fflush(stdout);
    const bool served = server.listen_after_bind();
    running = false;
    clock.join();
    return served ? 0 : 1;
}

} // namespace velko
