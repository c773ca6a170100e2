// The live preview's HTTP server: connections kept by the preview itself,
// each request read against a deadline, cpp-httplib's request handling on
// top (Server::process_request).
#include "live/http_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "common/error.h"
#include "common/text.h"
#include "live/json_text.h"

namespace velko {

namespace {

using Clock = std::chrono::steady_clock;

// A request's line, headers and body together; the body alone is held to
// LIVE_MAX_BODY_BYTES by the server before it is read.
constexpr size_t MAX_REQUEST_BYTES = 1 << 20;
constexpr size_t READ_BUFFER_BYTES = 4096;

// A worker for every connection: a thread is started whenever a connection
// comes and none is free, up to `most`; beyond that connections wait for
// one (the connection limits keep them below it). A thread left idle for
// LIVE_THREAD_IDLE_SECONDS ends, down to LIVE_THREADS_KEPT, so the threads
// of a burst of clients (and what they hold) go when the clients do.
class GrowingPool : public httplib::TaskQueue {
public:
    explicit GrowingPool(size_t most) : most_(most) {}

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        jobs_.push_back(std::move(fn));
        if (jobs_.size() > idle_ && threads_ < most_) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        }
        cond_.notify_one();
    }

    void shutdown() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        cond_.notify_all();
        ended_.wait(lock, [&] { return threads_ == 0; });
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woken = cond_.wait_for(lock, std::chrono::seconds(LIVE_THREAD_IDLE_SECONDS),
                                              [&] { return !jobs_.empty() || stopping_; });
            --idle_;
            if (jobs_.empty() && (stopping_ || (!woken && threads_ > LIVE_THREADS_KEPT))) {
                --threads_;
                ended_.notify_all(); // the last use of the pool by this thread
                return;
            }
            if (jobs_.empty()) {
                continue;
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr; // what the connection held goes with it
            lock.lock();
        }
    }

    const size_t most_;
    std::mutex mutex_;
    std::condition_variable cond_, ended_;
    std::deque<std::function<void()>> jobs_;
    size_t threads_ = 0, idle_ = 0;
    bool stopping_ = false;
};

// Gives the numeric address and sets the port; for a family other than IPv4 and IPv6 the text
// stays empty and the port -1.
std::string address_text(const sockaddr_storage& address, int& port)
{
    char text[INET6_ADDRSTRLEN] = "";
    port = -1;
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    return text;
}

// One connection: reads through a buffer, each request against its
// deadline, each answer against its own.
class ConnectionStream : public httplib::Stream {
public:
    explicit ConnectionStream(socket_t sock) : sock_(sock)
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            remote_ = address_text(address, remote_port_);
        }
        length = sizeof address;
        if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            local_ = address_text(address, local_port_);
        }
    }

    const std::string& remote() const { return remote_; }

    // Waits up to `seconds` for the next request's first byte (or the end of
    // the connection, which the request then reads).
    bool wait_for_request(int seconds)
    {
        // Bytes already in the buffer count first: a client may send two requests together, and
        // poll() no longer sees what recv() has taken.
        return at_ < have_ || wait(POLLIN, Clock::now() + std::chrono::seconds(seconds));
    }

    // The request's deadline starts now.
    void start_request()
    {
        read_deadline_ = Clock::now() + std::chrono::seconds(LIVE_REQUEST_SECONDS);
        answering_ = false;
        // The unread buffer is left alone, as it may hold the start of this request.
        consumed_ = 0;
    }

    bool is_readable() const override { return at_ < have_ || wait(POLLIN, read_deadline_); }

    bool is_writable() const override { return wait(POLLOUT, answer_deadline()); }

    // Serves what is buffered and calls recv() only when the buffer is empty, so it may return
    // less than asked. 0 means the peer has ended the connection, -1 a timeout, an error or a
    // request over its size.
    ssize_t read(char* ptr, size_t size) override
    {
        if (at_ == have_) {
            if (!wait(POLLIN, read_deadline_)) {
                return -1; // the request did not arrive in time
            }
            ssize_t got;
            do {
                got = ::recv(sock_, buffer_, sizeof buffer_, 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                return got;
            }
            at_ = 0;
            have_ = size_t(got);
        }
        const size_t n = std::min(size, have_ - at_);
        // Tested before copying: with 1,048,000 bytes taken, 600 more would make 1,048,600, above
        // the limit of 1,048,576, and the read fails.
        if (consumed_ + n > MAX_REQUEST_BYTES) {
            return -1;
        }
        std::copy(buffer_ + at_, buffer_ + at_ + n, ptr);
        at_ += n;
        consumed_ += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!wait(POLLOUT, answer_deadline())) {
            return -1; // the client does not take the answer
        }
        ssize_t sent;
        do {
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
            // SIGPIPE, which would end the process by default.
            sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = remote_;
        port = remote_port_;
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = local_;
        port = local_port_;
    }

    socket_t socket() const override { return sock_; }

private:
    // The first call after start_request() fixes the instant; later writes share it, so a client
    // taking the answer in small bites gains no time, and the work done before the first write
    // does not count.
    Clock::time_point answer_deadline() const
    {
        if (!answering_) {
            answering_ = true;
            write_deadline_ = Clock::now() + std::chrono::seconds(LIVE_ANSWER_SECONDS);
        }
        return write_deadline_;
    }

    // Whether the socket is ready for `events` before `deadline` (an error or
    // the peer's end count as ready: the read or write then says so).
    bool wait(short events, Clock::time_point deadline) const
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                return false;
            }
            pollfd p{sock_, events, 0};
            // Waits in slices of at most a second; a slice that ends with nothing ready, or is cut
            // short by a signal, goes round and measures the time left anew.
            const int ready = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                return false;
            }
        }
    }

    socket_t sock_;
    std::string remote_, local_;
    int remote_port_ = -1, local_port_ = -1;
    char buffer_[READ_BUFFER_BYTES];
    size_t at_ = 0, have_ = 0;
    size_t consumed_ = 0; // of this request
    Clock::time_point read_deadline_ = Clock::now();
    mutable bool answering_ = false;
    mutable Clock::time_point write_deadline_;
};

// Writes the whole answer by hand, as no request has been read. The reason goes into the JSON as
// it is, so it must hold no quotes or backslashes.
void refuse_connection(socket_t sock, const std::string& reason)
{
    const std::string body = "{\"error\":\"" + reason + "\"}";
    const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
    // Sent without waiting: a client that does not read cannot hold the thread, and the connection
    // closes whatever was sent.
    [[maybe_unused]] const ssize_t sent = ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Only SO_REUSEADDR, so that a preview stopped a moment ago can be started
// again on its port; never SO_REUSEPORT, which would let a second socket
// listen beside this one.
void exclusive_socket_options(socket_t sock)
{
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Why `address` and `port` cannot be bound, tried again on a socket of our
// own (the library keeps the reason to itself): errno of the bind, or 0 with
// `unknown` set when the address does not resolve.
int bind_error(const std::string& address, int port, std::string& unknown)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        unknown = ::gai_strerror(resolved);
        return 0;
    }
    int error = 0;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        const int sock = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (sock < 0) {
            error = errno;
            continue;
        }
        exclusive_socket_options(sock);
        const bool bound = ::bind(sock, at->ai_addr, at->ai_addrlen) == 0 && ::listen(sock, 1) == 0;
        error = bound ? 0 : errno;
        ::close(sock);
        if (bound || error == EADDRINUSE) {
            break;
        }
    }
    ::freeaddrinfo(found);
    return error;
}

} // namespace

PreviewServer::PreviewServer()
{
    set_socket_options(exclusive_socket_options);
    new_task_queue = [] { return new GrowingPool(LIVE_MAX_CONNECTIONS + 64); };
    set_tcp_nodelay(true);
    set_keep_alive_timeout(LIVE_IDLE_SECONDS);
    set_keep_alive_max_count(LIVE_MAX_REQUESTS_PER_CONNECTION);
    set_read_timeout(LIVE_REQUEST_SECONDS, 0);
    set_write_timeout(LIVE_ANSWER_SECONDS, 0);
    // The preview checks a request's Host header against the names it
    // answers; a request carrying two could pass the check on one and be
    // taken by a proxy or a browser for the other, so it is refused whole.
    set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        const size_t hosts = request.get_header_value_count("Host");
        if (hosts <= 1) {
            return HandlerResponse::Unhandled;
        }
        response.status = 400;
        response.set_content(JsonObject()
                                 .string("error", "a request carries one Host header; this one carries " +
                                                      std::to_string(hosts))
                                 .text(),
                             "application/json");
        return HandlerResponse::Handled;
    });
}

PreviewServer::~PreviewServer()
{
    // A port bound but never served (the preview stopped before it began) is
    // given up here; the library closes it only once it has served.
    if (!served_) {
        const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
        if (sock != INVALID_SOCKET) {
            ::close(sock);
        }
    }
}

int PreviewServer::bind_preview(const std::string& address, int port)
{
    const int bound = port == 0 ? bind_to_any_port(address) : (bind_to_port(address, port) ? port : -1);
    if (bound > 0) {
        widen_backlog();
        return bound;
    }
    const std::string where = quoted_word(address, "", QUOTED_PATH_MOST_BYTES) + " port " + std::to_string(port);
    std::string unknown;
    const int error = bind_error(address, port, unknown);
    if (error == EADDRINUSE) {
        throw Error("cannot listen on " + where +
                        ": the port is in use (another preview or another program listens there); stop it, or "
                        "choose another port with --port",
                    Error::FAILED);
    }
    const std::string reason = !unknown.empty() ? "the address is not known: " + unknown
                               : error != 0     ? std::string(std::strerror(error))
                                                : std::string("the server refused it");
    throw Error("cannot listen on " + where + " (" + reason + ")", Error::FAILED);
}

bool PreviewServer::serve()
{
    served_ = true;
    return listen_after_bind();
}

void PreviewServer::widen_backlog()
{
    if (svr_sock_ != INVALID_SOCKET) {
        ::listen(svr_sock_, LIVE_LISTEN_BACKLOG); // on a listening socket: a new backlog
    }
}

size_t PreviewServer::connections() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return open_;
}

bool PreviewServer::admit(const std::string& address, std::string& refusal)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (open_ >= LIVE_MAX_CONNECTIONS) {
        refusal = "the preview serves at most " + std::to_string(LIVE_MAX_CONNECTIONS) + " connections at once";
        return false;
    }
    // Makes an entry at 0 for a new address. The limit is above 0, so a refusal here concerns an
    // address already counted and leaves no empty entry.
    size_t& from_address = per_address_[address];
    if (from_address >= LIVE_MAX_CONNECTIONS_PER_ADDRESS) {
        refusal = "at most " + std::to_string(LIVE_MAX_CONNECTIONS_PER_ADDRESS) + " connections from " + address;
        return false;
    }
    ++from_address;
    ++open_;
    return true;
}

// Must be called once for each admit() that returned true, with the same address. Entries that
// reach 0 are dropped, so the map does not grow with past clients.
void PreviewServer::release(const std::string& address)
{
    std::lock_guard<std::mutex> guard(mutex_);
    --open_;
    auto found = per_address_.find(address);
    if (found != per_address_.end() && --found->second == 0) {
        per_address_.erase(found);
    }
}

// Takes a connection through its whole life: admit, serve requests in turn, release, close. The
// result is the last request's, and false when none was served.
bool PreviewServer::process_and_close_socket(socket_t sock)
{
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ConnectionStream stream(sock);
    std::string refusal;
    bool served = false;
    if (!admit(stream.remote(), refusal)) {
        refuse_connection(sock, refusal);
    } else {
        for (size_t left = LIVE_MAX_REQUESTS_PER_CONNECTION; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            if (!stream.wait_for_request(LIVE_IDLE_SECONDS)) {
                break; // idle too long
            }
            stream.start_request();
            bool closed = false;
            // On the last permitted request `left` is 1, which tells the library to close after
            // the answer.
            served = process_request(stream, left == 1, closed, [](httplib::Request&) {});
            if (!served || closed) {
                break;
            }
        }
        release(stream.remote());
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

} // namespace velko
