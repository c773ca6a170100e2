// One preview per port: a port something already listens on is refused,
// whoever holds it, with a message that says so; a port given up is taken
// again at once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace
