// One preview per port: a port something already listens on is refused,
// whoever holds it, with a message that says so; a port given up is taken
// again at once. The limits on requests and connections, each at its edge
// and one past it: the 5 s a request has to arrive, its 1 MiB, the 256
// connections from one address.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "live/http_server.h"

namespace {

using velko::PreviewServer;

// A listening socket of another program, with no options of its own.
int plain_listener(const char* address)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = 0;
    ::inet_pton(AF_INET, address, &at.sin_addr);
    EXPECT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    EXPECT_EQ(::listen(sock, 4), 0);
    return sock;
}

int port_of(int sock)
{
    sockaddr_in at{};
    socklen_t size = sizeof at;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&at), &size);
    return ntohs(at.sin_port);
}

void expect_refused(const std::string& address, int port)
{
    PreviewServer second;
    try {
        second.bind_preview(address, port);
        FAIL() << "a second listener on " << address << " port " << port << " was let in";
    } catch (const velko::Error& e) {
        EXPECT_EQ(e.exit_status(), 1);
        const std::string message = e.what();
        EXPECT_NE(message.find("port " + std::to_string(port)), std::string::npos) << message;
        EXPECT_NE(message.find("the port is in use"), std::string::npos) << message;
        EXPECT_NE(message.find("--port"), std::string::npos) << message;
    }
}

TEST(OnePreviewPerPort, APortAnotherPreviewHoldsIsRefused)
{
    struct Case {
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{"127.0.0.1", "127.0.0.1"}, Case{"0.0.0.0", "127.0.0.1"}, Case{"127.0.0.1", "0.0.0.0"}}) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        PreviewServer first;
        const int port = first.bind_preview(c.first, 0);
        ASSERT_GT(port, 0);
        expect_refused(c.second, port);
    }
}

TEST(OnePreviewPerPort, APortAnotherProgramHoldsIsRefused)
{
    const int sock = plain_listener("127.0.0.1");
    expect_refused("127.0.0.1", port_of(sock));
    ::close(sock);
}

// A client's request answered and closed by the preview leaves the port's
// connection waiting out TIME_WAIT: a preview started again at once still
// takes the port. One that never served gives its port up as it goes.
TEST(OnePreviewPerPort, APortGivenUpIsTakenAgainAtOnce)
{
    for (const bool served : {true, false}) {
        SCOPED_TRACE(served ? "after serving a request" : "never served");
        int port = 0;
        {
            PreviewServer first;
            first.Get("/",
                [](const httplib::Request&, httplib::Response& response) { response.set_content("up", "text/plain"); });
            port = first.bind_preview("127.0.0.1", 0);
            if (served) {
                std::thread serving([&] { first.serve(); });
                while (!first.is_running()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                httplib::Client client("127.0.0.1", port);
                const auto answer = client.Get("/");
                ASSERT_TRUE(answer);
                EXPECT_EQ(answer->body, "up");
                first.stop();
                serving.join();
            }
        }
        PreviewServer again;
        EXPECT_EQ(again.bind_preview("127.0.0.1", port), port);
    }
}

TEST(OnePreviewPerPort, AnAddressThatIsNotThereIsNamedWithItsReason)
{
    PreviewServer server;
    try {
        // 192.0.2.1 is a documentation address: on no interface here.
        server.bind_preview("192.0.2.1", 8018);
        FAIL() << "bound to an address of no interface";
    } catch (const velko::Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("cannot listen on 192.0.2.1 port 8018 ("), std::string::npos) << message;
        EXPECT_EQ(message.find("in use"), std::string::npos) << message;
    }
}

// panelhost serve itself: ends at once with status 1 and the message,
// where it would otherwise listen beside the first and never end.
TEST(OnePreviewPerPort, ASecondServeEndsWithStatusOne)
{
    const char* dir = std::getenv("VELKO_BIN_DIR");
    const std::string panelhost = std::string(dir != nullptr ? dir : "build/native/bin") + "/panelhost";
    PreviewServer first;
    const int port = first.bind_preview("127.0.0.1", 0);
    const std::string command =
        "timeout 20 " + panelhost + " serve --address 127.0.0.1 --port " + std::to_string(port) + " 2>&1 >/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> run(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_NE(run, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, run.get()) != nullptr) {
        said += buffer;
    }
    const int status = ::pclose(run.release());
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_NE(said.find("cannot listen on 127.0.0.1 port " + std::to_string(port) + ": the port is in use"),
        std::string::npos)
        << said;
}

// The preview checks the names it answers on the Host header: a request
// that carries more than one is refused before any handler sees it, the
// same name twice too.
TEST(HostHeaders, ARequestWithMoreThanOneHostHeaderIsRefused)
{
    PreviewServer server;
    server.Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_content("up", "text/plain"); });
    const int port = server.bind_preview("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.serve(); });
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string here = "127.0.0.1:" + std::to_string(port);
    struct Case {
        std::vector<std::string> hosts;
        int status;
    };
    const std::vector<Case> cases = {
        {{here}, 200},
        {{here, "evil.example"}, 400},
        {{"evil.example", here}, 400},
        {{here, here}, 400},
        {{here, here, here}, 400},
    };
    httplib::Client client("127.0.0.1", port);
    for (const Case& c : cases) {
        std::string trace;
        httplib::Headers headers;
        for (const std::string& host : c.hosts) {
            headers.emplace("Host", host);
            trace += "Host: " + host + "; ";
        }
        SCOPED_TRACE(trace);
        const auto answer = client.Get("/", headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (c.status == 400) {
            EXPECT_NE(answer->body.find("this one carries " + std::to_string(c.hosts.size())), std::string::npos)
                << answer->body;
        } else {
            EXPECT_EQ(answer->body, "up");
        }
    }
    server.stop();
    serving.join();
}

// A preview server on 127.0.0.1 answering GET / with "up" and POST / with
// the size of the body it got, serving on a thread of its own.
class Served {
public:
    Served()
    {
        server_.Get("/", [](const httplib::Request&, httplib::Response& r) { r.set_content("up", "text/plain"); });
        server_.Post("/", [](const httplib::Request& q, httplib::Response& r) {
            r.set_content(std::to_string(q.body.size()), "text/plain");
        });
        port_ = server_.bind_preview("127.0.0.1", 0);
        thread_ = std::thread([this] { server_.serve(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Served()
    {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    PreviewServer& server() { return server_; }

private:
    PreviewServer server_;
    int port_ = 0;
    std::thread thread_;
};

int connect_to(int port)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    EXPECT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    return sock;
}

void send_all(int sock, const std::string& bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t sent = ::send(sock, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) {
            return; // the server closed it
        }
        at += size_t(sent);
    }
}

// What comes back until the server closes the connection or `seconds` pass
// without a byte.
std::string answer_of(int sock, int seconds = 10)
{
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, seconds * 1000) <= 0) {
            return got;
        }
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return got;
        }
        got.append(buffer, size_t(n));
    }
}

// A request must arrive whole within 5 s of its first byte: one whose last
// byte comes at 4.5 s is answered, one at 5.5 s is cut off at 5 s (400).
TEST(RequestLimits, ARequestArrivesWholeWithinFiveSeconds)
{
    Served served;
    const std::string head = "GET / HTTP/1.1\r\n";
    const std::string rest = "Host: 127.0.0.1:" + std::to_string(served.port()) + "\r\nConnection: close\r\n\r\n";
    struct Case {
        int last_byte_ms;
        bool answered;
    };
    const Case cases[] = {{4500, true}, {5500, false}};
    std::vector<std::thread> clients;
    std::string answers[2];
    for (size_t i = 0; i < 2; ++i) {
        clients.emplace_back([&, i] {
            const int sock = connect_to(served.port());
            send_all(sock, head);
            std::this_thread::sleep_for(std::chrono::milliseconds(cases[i].last_byte_ms));
            send_all(sock, rest);
            answers[i] = answer_of(sock, 3);
            ::close(sock);
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].last_byte_ms);
        // Cut off: answered 400 at the deadline, before its last byte.
        EXPECT_EQ(answers[i].rfind(cases[i].answered ? "HTTP/1.1 200" : "HTTP/1.1 400", 0), 0u) << answers[i];
    }
}

// A request's line, headers and body together may have 1 MiB: exactly that
// is answered, one byte more is not.
TEST(RequestLimits, ARequestOfOneMebibyteIsReadOneByteMoreIsNot)
{
    Served served;
    const size_t MOST = size_t(1) << 20;
    for (const size_t total : {MOST, MOST + 1}) {
        SCOPED_TRACE(total);
        // The head with a Content-Length of as many digits as the body's.
        std::string head;
        size_t body = 0;
        for (size_t guess = total; guess > 0;) {
            head = "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.port()) +
                   "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(guess) +
                   "\r\n\r\n";
            body = total - head.size();
            if (body == guess) {
                break;
            }
            guess = body;
        }
        ASSERT_EQ(head.size() + body, total);
        const int sock = connect_to(served.port());
        send_all(sock, head + std::string(body, 'x'));
        const std::string answer = answer_of(sock);
        ::close(sock);
        if (total == MOST) {
            EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
            EXPECT_EQ(answer.substr(answer.size() - std::to_string(body).size()), std::to_string(body));
        } else {
            EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer.substr(0, 200);
        }
    }
}

// At most 256 connections from one address: the 256th is served, the 257th
// answered 503 with the reason and closed.
TEST(RequestLimits, TwoHundredAndFiftySixConnectionsFromOneAddressNotMore)
{
    Served served;
    std::vector<int> open;
    auto wait_for = [&](size_t count) {
        for (int i = 0; i < 2000 && served.server().connections() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return served.server().connections();
    };
    for (int i = 0; i < 255; ++i) {
        open.push_back(connect_to(served.port()));
        send_all(open.back(), "GET"); // within a request (5 s), not idle (2 s)
    }
    ASSERT_EQ(wait_for(255), 255u);
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.port()) + "\r\n\r\n";
    const int last = connect_to(served.port()); // the 256th
    open.push_back(last);
    send_all(last, request);
    char buffer[512] = {};
    pollfd p{last, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 5000), 0);
    const ssize_t n = ::recv(last, buffer, sizeof buffer - 1, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer).rfind("HTTP/1.1 200", 0), 0u) << buffer;
    EXPECT_EQ(served.server().connections(), 256u);

    const int over = connect_to(served.port()); // the 257th
    send_all(over, request);
    const std::string refused = answer_of(over, 5);
    ::close(over);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_NE(refused.find("at most 256 connections from 127.0.0.1"), std::string::npos) << refused;
    for (const int sock : open) {
        ::close(sock);
    }
}

} // namespace
