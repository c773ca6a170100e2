// The live preview's HTTP server: cpp-httplib's request handling on
// connections of its own keeping, so that idle, slow and greedy clients
// cannot stop it serving everyone else.
//
// - Every connection has a thread of its own from a pool that grows as
//   connections come (up to the connection limits below), so idle sockets
//   never leave a request waiting for a worker, and shrinks again when they
//   go (LIVE_THREAD_IDLE_SECONDS, LIVE_THREADS_KEPT).
// - A connection waits at most LIVE_IDLE_SECONDS for its next request
//   (keep-alive); a request must arrive whole within LIVE_REQUEST_SECONDS of
//   its first byte (a client sending a byte a second is cut off), and its
//   answer must be taken within LIVE_ANSWER_SECONDS.
// - At most LIVE_MAX_CONNECTIONS at once, LIVE_MAX_CONNECTIONS_PER_ADDRESS
//   from one client address; beyond, the connection is answered 503 with
//   the reason and closed.
// - A request with more than one Host header is answered 400: the names
//   it may be reached by are checked on the one Host header a request has.
// - TCP_NODELAY: an answer is sent at once, not held back for more.
// - One preview per port: the listening socket is not shared (the library
//   would set SO_REUSEPORT, letting a second preview, or any program of the
//   same user, listen on the port too and take a share of its requests).
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

namespace velko {

constexpr int LIVE_IDLE_SECONDS = 2;
constexpr int LIVE_REQUEST_SECONDS = 5;
constexpr int LIVE_ANSWER_SECONDS = 10;
constexpr size_t LIVE_MAX_CONNECTIONS = 512;
constexpr size_t LIVE_MAX_CONNECTIONS_PER_ADDRESS = 256;
// Requests on one connection before it is closed (the client opens another).
constexpr size_t LIVE_MAX_REQUESTS_PER_CONNECTION = 100000;
constexpr int LIVE_LISTEN_BACKLOG = 512;
// A connection's thread left without a connection this long ends, down to
// LIVE_THREADS_KEPT threads.
constexpr int LIVE_THREAD_IDLE_SECONDS = 2;
constexpr size_t LIVE_THREADS_KEPT = 8;

class PreviewServer : public httplib::Server {
public:
    PreviewServer();
    ~PreviewServer() override;

    // Binds to `address` and `port` (0: any free port) and widens the
    // backlog: the port bound. Throws velko::Error (status 1) when it cannot,
    // a port in use named as such.
    int bind_preview(const std::string& address, int port);
    // listen_after_bind: serves until stopped.
    bool serve();

    // After bind_to_port: room for LIVE_LISTEN_BACKLOG connections not yet
    // accepted (the library's own 5 would drop a burst of them, which then
    // wait a second or more to try again).
    void widen_backlog();

    // The connections open now.
    size_t connections() const;

private:
    bool process_and_close_socket(socket_t sock) override;

    // Counts a connection from `address` in; false (and why) beyond a limit.
    bool admit(const std::string& address, std::string& refusal);
    void release(const std::string& address);

    std::atomic<bool> served_{false}; // serve() began: the library closes the port
    mutable std::mutex mutex_;
    size_t open_ = 0;
    std::map<std::string, size_t> per_address_;
};

} // namespace velko
