// velko_load: clients of the live preview at once, for a bounded time, on a
// loopback address only: polling clients (GET /state, as the page polls),
// slow ones (a byte of a request a second), idle connections (open, nothing
// sent) and greedy ones (the whole-panel picture, again and again). Prints
// one JSON line: the polls made, polls a second, their p50, p99 and largest
// latency, errors, the pictures made (their p50 and p99, and the 503s that
// said to ask again), and the updates a second of the preview's clock as
// /state shows them; exits 1 when a --max-p99 or --min-updates is not met.
//
//   velko_load --port 8018 --pollers 50 --slow 20 --idle 50 --seconds 10
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// With these defaults 50 pollers ask at most 50 x 18 = 900 times a second together, and less as
// the answers take longer.
struct Options {
    std::string address = "127.0.0.1";
    int port = 8018;
    int pollers = 50, slow = 0, idle = 0, pictures = 0;
    double seconds = 5;
    double interval = 1.0 / 18.0; // between one poll's answer and the next poll; 0: at once
    double max_p99_ms = 0; // 0: not checked
    // As with max_p99_ms, 0 leaves it unchecked.
    double min_updates = 0;
};

[[noreturn]] void usage(const char* message)
{
    std::fprintf(stderr,
                 "velko_load: %s\nusage: velko_load [--address A] --port P [--pollers N] [--slow N] [--idle N] "
                 "[--pictures N] [--seconds S] [--interval S] [--max-p99 MS] [--min-updates R]\n",
                 message);
    // Status 2 keeps a wrong command line apart from status 1, which says that the run was made
    // but fell short.
    std::exit(2);
}

// Reads name and value in pairs. Text that is no number becomes 0: for the port or the seconds the
// checks at the end refuse that, while for a count it means no such clients.
Options read_options(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Asked before the name is looked at, so a last option without a value gets this message
        // even when its name is unknown.
        if (i + 1 >= argc) {
            usage("every option takes a value");
        }
        const char* value = argv[++i];
        if (arg == "--address") {
            o.address = value;
        } else if (arg == "--port") {
            o.port = std::atoi(value);
        } else if (arg == "--pollers") {
            o.pollers = std::atoi(value);
        } else if (arg == "--slow") {
            o.slow = std::atoi(value);
        } else if (arg == "--idle") {
            o.idle = std::atoi(value);
        } else if (arg == "--pictures") {
            o.pictures = std::atoi(value);
        } else if (arg == "--seconds") {
            o.seconds = std::atof(value);
        } else if (arg == "--interval") {
            o.interval = std::atof(value);
        } else if (arg == "--max-p99") {
            o.max_p99_ms = std::atof(value);
        } else if (arg == "--min-updates") {
            o.min_updates = std::atof(value);
        } else {
            usage("unknown option");
        }
    }
    // Only ever this machine.
    in_addr v4{};
    if (inet_pton(AF_INET, o.address.c_str(), &v4) != 1 || (ntohl(v4.s_addr) >> 24) != 127) {
        usage("the address must be a loopback address (127.x.y.z)");
    }
    // Written as !(seconds > 0) so that a NaN, which atof returns for "nan", is refused as well;
    // seconds <= 0 would let it through.
    if (o.port <= 0 || o.port > 65535 || !(o.seconds > 0) || o.seconds > 600) {
        usage("a port and at most 600 seconds");
    }
    return o;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int connect_to(const Options& o)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    // Bounds each wait at 5 s. The client threads look at the clock only between calls, so without
    // it a silent server could keep the final join from ending.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int on = 1;
    // Small writes leave at once. Held back to be merged, they would add to the measured latencies
    // and bunch up the slow clients' single bytes.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(o.port));
    inet_pton(AF_INET, o.address.c_str(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may take only part of the bytes, so it goes on from where it stopped. MSG_NOSIGNAL turns a
// connection closed by the other side into a false here instead of a SIGPIPE that ends the
// program.
bool send_all(int fd, const std::string& bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        at += size_t(sent);
    }
    return true;
}

// One answer on a keep-alive connection: its status and body; nothing when
// the connection failed.
struct Answer {
    int status = 0;
    std::string body;
};

// pending belongs to the connection, not to one answer: bytes received beyond this answer stay in
// it for the next call. Whoever opens a new connection has to clear it, or old bytes would be read
// as the start of a new answer.
std::optional<Answer> read_answer(int fd, std::string& pending)
{
    char buffer[65536];
    size_t header_end;
    while ((header_end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        pending.append(buffer, size_t(got));
    }
    Answer answer;
    // In "HTTP/1.1 200 OK" the first space is at 8, so the number is read from 9. With no space at
    // all, npos + 1 wraps to 0 and the text there gives status 0.
    answer.status = std::atoi(pending.c_str() + pending.find(' ') + 1);
    size_t length = 0;
    std::string head = pending.substr(0, header_end);
    // Header names may come in any case; lowered, one search finds them.
    for (char& c : head) {
        // Through unsigned char, because tolower is undefined for negative values other than EOF.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    const size_t field = head.find("content-length:");
    if (field != std::string::npos) {
        // 15 is the length of "content-length:"; atoll skips the blank after it. Without the
        // header the length stays 0 and the body is taken as empty.
        length = size_t(std::atoll(head.c_str() + field + 15));
    }
    // Drops the head and its blank line, 4 bytes. Part of the body may have come with them and
    // stays, so the loop below receives only what is still missing.
    pending.erase(0, header_end + 4);
    while (pending.size() < length) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        pending.append(buffer, size_t(got));
    }
    answer.body = pending.substr(0, length);
    pending.erase(0, length);
    return answer;
}

// The mutex guards the fields while the clients run. Counts and latencies of polls and pictures
// are gathered in each thread and added once at its end, to keep the lock short; main reads
// without it after joining the threads.
struct Shared {
    std::mutex mutex;
    std::vector<double> latencies_ms; // of the polls
    long errors = 0;
    long pictures = 0;
    long pictures_busy = 0; // 503 answers to pictures
    std::vector<double> picture_ms; // of the pictures made
    long slow_cut = 0; // slow connections the preview closed
    long idle_closed = 0; // idle connections the preview closed
    // Counted for the idle connections only: a poll answered 503 goes to errors, a picture to
    // pictures_busy.
    long refused = 0; // 503 answers
    // The clock: the first and the last update number seen, with their times.
    std::optional<std::pair<Clock::time_point, long long>> first_update, last_update;
};

long long update_of(const std::string& body)
{
    // 9 is the length of "update": with its quotes and colon, so {"update":1234} gives 1234. A
    // body without the field gives -1.
    const size_t at = body.find("\"update\":");
    return at == std::string::npos ? -1 : std::atoll(body.c_str() + at + 9);
}

void poller(const Options& o, Shared& shared, Clock::time_point end)
{
    const std::string host = "Host: " + o.address + ":" + std::to_string(o.port) + "\r\n";
    int fd = -1;
    std::string pending;
    std::vector<double> mine;
    long errors = 0;
    while (Clock::now() < end) {
        if (fd < 0) {
            fd = connect_to(o);
            pending.clear();
            if (fd < 0) {
                ++errors;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
        }
        // Taken once the connection stands: the latency runs from sending the request to the last
        // byte of the body and leaves connecting out.
        const auto start = Clock::now();
        std::optional<Answer> answer;
        if (send_all(fd, "GET /state?since=0 HTTP/1.1\r\n" + host + "\r\n")) {
            answer = read_answer(fd, pending);
        }
        const auto done = Clock::now();
        if (!answer) {
            // A connection the preview closed between polls (idle) is opened
            // again; the poll counts as an error only when a fresh one fails.
            ::close(fd);
            fd = -1;
            ++errors;
            continue;
        }
        if (answer->status != 200) {
            ++errors;
        } else {
            mine.push_back(std::chrono::duration<double, std::milli>(done - start).count());
            const long long update = update_of(answer->body);
            std::lock_guard<std::mutex> guard(shared.mutex);
            if (!shared.first_update) {
                shared.first_update = std::make_pair(done, update);
            }
            // Answers reach different pollers out of order, so only a higher number replaces the
            // last one. It therefore never steps back, and its time is that of the first answer
            // recorded with that number.
            if (!shared.last_update || shared.last_update->second < update) {
                shared.last_update = std::make_pair(done, update);
            }
        }
        if (o.interval > 0) {
            // Paced from the answer, not from a fixed beat: with 1/18 s, about 55.6 ms, and an
            // answer taking 10 ms, a poller makes about 15 polls a second, not 18.
            std::this_thread::sleep_until(done + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.interval)));
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    std::lock_guard<std::mutex> guard(shared.mutex);
    shared.latencies_ms.insert(shared.latencies_ms.end(), mine.begin(), mine.end());
    shared.errors += errors;
}

// A byte of a request a second, on a connection opened again when the
// preview closes it.
void slow_client(const Options& o, Shared& shared, Clock::time_point end)
{
    // The long header makes the request more than 200 bytes, so at a byte a second it stays
    // unfinished for over 200 s, longer than a short run lasts.
    const std::string request = "GET /state HTTP/1.1\r\nHost: " + o.address + ":" + std::to_string(o.port) +
                                "\r\nX-Slow: " + std::string(200, 'z') + "\r\n\r\n";
    while (Clock::now() < end) {
        const int fd = connect_to(o);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        bool cut = false;
        for (size_t i = 0; i < request.size() && Clock::now() < end; ++i) {
            // A close by the preview often shows only a byte later: the first send after it may
            // still succeed, and the reset that comes back fails the next one.
            if (::send(fd, &request[i], 1, MSG_NOSIGNAL) != 1) {
                cut = true;
                break;
            }
            // A second between bytes, in steps, so that the run ends on time.
            for (int step = 0; step < 10 && Clock::now() < end; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        ::close(fd);
        // Set only when a send failed. Neither the end of the run nor a request sent to its last
        // byte counts as a cut.
        if (cut) {
            std::lock_guard<std::mutex> guard(shared.mutex);
            ++shared.slow_cut;
        }
    }
}

// Connections that send nothing, opened again when the preview closes them.
void idle_clients(const Options& o, Shared& shared, Clock::time_point end, int count)
{
    // One thread holds all the idle connections: each round refills the list up to count, then
    // looks at every socket without waiting.
    std::vector<int> fds;
    while (Clock::now() < end) {
        while (int(fds.size()) < count) {
            const int fd = connect_to(o);
            if (fd < 0) {
                // No more attempts in this round; the missing ones are tried again after the sleep
                // below.
                break;
            }
            timeval poll{0, 1000};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &poll, sizeof poll);
            fds.push_back(fd);
        }
        for (size_t i = 0; i < fds.size();) {
            char byte;
            const ssize_t got = ::recv(fds[i], &byte, 1, MSG_DONTWAIT);
            // 0 is an orderly close by the other side. EAGAIN or EWOULDBLOCK means that the
            // connection is open with nothing to read, the state wanted here; other errors, such
            // as a reset, count as closed.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(fds[i]);
                // The next socket moves into place i, so i stays as it is; only a socket that is
                // kept moves it on.
                fds.erase(fds.begin() + long(i));
                std::lock_guard<std::mutex> guard(shared.mutex);
                ++shared.idle_closed;
            } else if (got > 0) {
                // A refusal (503) before the close.
                ::close(fds[i]);
                fds.erase(fds.begin() + long(i));
                std::lock_guard<std::mutex> guard(shared.mutex);
                ++shared.refused;
            } else {
                ++i;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int fd : fds) {
        ::close(fd);
    }
}

// Asks for the next picture as soon as one is in, over a connection kept open. A connection that
// fails is replaced without being counted, so the errors printed are those of the polls.
void greedy_client(const Options& o, Shared& shared, Clock::time_point end)
{
    const std::string host = "Host: " + o.address + ":" + std::to_string(o.port) + "\r\n";
    int fd = -1;
    std::string pending;
    long made = 0, busy = 0;
    std::vector<double> mine;
    while (Clock::now() < end) {
        // Connects only when no connection is open: the right side, which also assigns fd, is
        // skipped otherwise.
        if (fd < 0 && (fd = connect_to(o)) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        const auto start = Clock::now();
        std::optional<Answer> answer;
        if (send_all(fd, "GET /frame.png HTTP/1.1\r\n" + host + "\r\n")) {
            answer = read_answer(fd, pending);
        }
        if (!answer) {
            ::close(fd);
            fd = -1;
            // What is left of a broken answer must not be read as the start of the next
            // connection's.
            pending.clear();
            continue;
        }
        if (answer->status == 200) {
            ++made;
            mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        } else if (answer->status == 503) {
            ++busy; // the preview draws as many as it can: as a browser would, a moment later
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    std::lock_guard<std::mutex> guard(shared.mutex);
    shared.pictures += made;
    shared.pictures_busy += busy;
    shared.picture_ms.insert(shared.picture_ms.end(), mine.begin(), mine.end());
}

// Takes a copy, so sorting leaves the caller's list in order. Of 200 values a share of 0.50 picks
// index 100; a share of 1.0 would pick 200 and is held at 199, the largest. An empty list gives 0.
double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = read_options(argc, argv);
    Shared shared;
    const auto start = Clock::now();
    // One deadline for all the threads: those started later simply run for less time.
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    std::vector<std::thread> threads;
    if (o.idle > 0) {
        // std::thread copies its arguments, so the options and the shared results go by reference
        // wrapper. Both live in main until the threads are joined.
        threads.emplace_back(idle_clients, std::cref(o), std::ref(shared), end, o.idle);
    }
    for (int i = 0; i < o.slow; ++i) {
        threads.emplace_back(slow_client, std::cref(o), std::ref(shared), end);
    }
    for (int i = 0; i < o.pictures; ++i) {
        threads.emplace_back(greedy_client, std::cref(o), std::ref(shared), end);
    }
    // The others settle first: the polls are measured with them in place.
    std::this_thread::sleep_for(std::chrono::milliseconds(o.idle + o.slow + o.pictures > 0 ? 300 : 0));
    // The rate of polls is counted from here. With other clients present, a run of 0.3 s or less
    // leaves the pollers no time, and without a poll the exit status is 1.
    const auto polls_start = Clock::now();
    for (int i = 0; i < o.pollers; ++i) {
        threads.emplace_back(poller, std::cref(o), std::ref(shared), end);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    double updates = 0;
    // Two different moments are needed, or the division would be by zero. Numbers 100 and 280 seen
    // 10 s apart give 18 updates a second; with fewer than two sightings the rate stays 0 and
    // misses any --min-updates.
    if (shared.first_update && shared.last_update && shared.last_update->first > shared.first_update->first) {
        updates = double(shared.last_update->second - shared.first_update->second) /
                  std::chrono::duration<double>(shared.last_update->first - shared.first_update->first).count();
    }
    const double p50 = percentile(shared.latencies_ms, 0.50), p99 = percentile(shared.latencies_ms, 0.99);
    const double most = percentile(shared.latencies_ms, 1.0);
    std::printf("{\"pollers\":%d,\"slow\":%d,\"idle\":%d,\"pictures\":%d,\"seconds\":%.1f,\"polls\":%zu,"
                "\"polls_per_second\":%.0f,\"p50_ms\":%.2f,\"p99_ms\":%.2f,\"max_ms\":%.2f,\"errors\":%ld,"
                "\"pictures_made\":%ld,\"pictures_p50_ms\":%.0f,\"pictures_p99_ms\":%.0f,\"pictures_busy\":%ld,\"slow_cut\":%ld,\"idle_closed\":%ld,\"refused\":%ld,"
                "\"updates_per_second\":%.1f}\n",
                o.pollers, o.slow, o.idle, o.pictures, elapsed, shared.latencies_ms.size(),
                double(shared.latencies_ms.size()) / std::chrono::duration<double>(end - polls_start).count(), p50, p99, most, shared.errors, shared.pictures,
                percentile(shared.picture_ms, 0.50), percentile(shared.picture_ms, 0.99), shared.pictures_busy,
                shared.slow_cut, shared.idle_closed, shared.refused, updates);
    // A run without a single poll answered 200 fails even when no limit was given, and so does one
    // with --pollers 0.
    bool met = shared.latencies_ms.size() > 0;
    if (o.max_p99_ms > 0 && p99 > o.max_p99_ms) {
        std::fprintf(stderr, "velko_load: p99 %.1f ms is above %.1f ms\n", p99, o.max_p99_ms);
        met = false;
    }
    // Checked even after the p99 has failed, so that one run reports both misses.
    if (o.min_updates > 0 && updates < o.min_updates) {
        std::fprintf(stderr, "velko_load: the clock ran %.1f updates a second, below %.1f\n", updates, o.min_updates);
        met = false;
    }
    return met ? 0 : 1;
}
