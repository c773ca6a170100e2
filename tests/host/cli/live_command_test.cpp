// panelhost live on a source the test scripts: the run ends at --seconds or
// at SIGINT with its files finished, the frames counted; the recorded
// session replays to the values the source gave; bad options are refused
// before anything runs.
#include "cli/live_command.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/json.h"
#include "fake_source.h"
#include "host_fixture.h"
#include "panelhost_run.h"
#include "replay/flight_log.h"
#include "replay/log_mapping.h"
#include "replay/replay.h"

namespace velko {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The folder is emptied once per process, when the first caller initialises the static; later
// calls only return the path, so the tests of one run share it and each needs names of its own
// inside it.
std::string work_dir()
{
    static const std::string dir = [] {
        const std::string path = host_fixture::private_dir(::testing::TempDir(), "live_command");
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return dir;
}

using velko::cli_test::Outcome;
using velko::cli_test::slurp;

// The result of the lookup is dereferenced unchecked, so `name` must be one that find_variable
// knows. The reference is to the looked-up entry itself, which lets the tests compare variables by
// address.
const replay::Variable& named(const char* name) { return *replay::find_variable(name); }

// How long an animated PNG plays, in milliseconds: its frames' delays (a
// frame like the one before lengthens that one instead).
uint32_t animation_ms(const std::string& path)
{
    // The whole file is read and its chunks are walked; no picture is decoded.
    const std::string png = slurp(path);
    // PNG stores its numbers with the high byte first, so each further byte shifts the earlier
    // ones up: the bytes 0, 26 give 26. The cast to uint8_t keeps a byte above 127 from being
    // sign-extended.
    const auto word = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v = v << 8 | uint8_t(png[at + size_t(i)]);
        }
        return v;
    };
    uint32_t ms = 0;
    // The walk starts after the 8-byte signature. A chunk takes 12 bytes besides its data (length,
    // type and checksum), so the loop goes on only while a whole empty chunk would still fit.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = word(at, 4);
        if (png.compare(at + 4, 4, "fcTL") == 0 && length >= 26) {
            // The delay is a fraction of a second, its two halves at offsets 20 and 22 of the fcTL
            // data, which itself starts 8 bytes into the chunk. A denominator of 0 counts as 100,
            // as the APNG format defines; 1/2 adds 500 ms. The division rounds down for each
            // frame, so delays that are not whole milliseconds lose a little every time.
            const uint32_t num = word(at + 8 + 20, 2), den = word(at + 8 + 22, 2);
            ms += num * 1000 / (den == 0 ? 100 : den);
        }
        at += 12 + length;
    }
    return ms;
}

// Looks at the folder's own entries only, not at subfolders. A name ending in .part is an output
// still being written, so the tests call this after a run to see that none is left behind.
bool temporaries_in(const std::string& dir)
{
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".part") {
            return true;
        }
    }
    return false;
}

// panel/panel.cfg with its background named by its path in the build (the
// tests do not run beside it); the modules are found in the build's folder.
std::string shipped_panel()
{
    // The copy is written by the first caller and shared by the rest, so a test that changed this
    // file would change the panel of the tests after it.
    static const std::string path = [] {
        std::string text = slurp("panel/panel.cfg");
        const std::string file = "file=Velkopanel.bmp";
        // The replacement relies on the line being in the shipped panel exactly as spelled in
        // `file`: if it is missing, find gives npos and replace throws std::out_of_range.
        text.replace(text.find(file), file.size(),
                     "file=" + fs::absolute(host_fixture::bin_dir() + "Velkopanel.bmp").string());
        const std::string at = work_dir() + "/panel.cfg";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is handed out.
        std::ofstream(at) << text;
        return at;
    }();
    return path;
}

// Each `name` gets its own folder, so a check for leftover temporaries sees one test's files
// alone. `out` is set by default; a test that wants only a record or a folder of frames clears it.
LiveOptions options_in(const std::string& name)
{
    LiveOptions o;
    o.source = "test";
    o.panel = shipped_panel();
    o.loading = PanelLoading{true, {host_fixture::bin_dir()}, false};
    const std::string dir = work_dir() + "/" + name;
    fs::create_directories(dir);
    o.out = dir + "/live.png";
    return o;
}

std::unique_ptr<testing::FakeSource> steady_source()
{
    auto source = std::make_unique<testing::FakeSource>();
    const replay::Variable& airspeed = named("airspeed");
    const replay::Variable& rpm = named("engine_rpm");
    source->drives = {&airspeed, &rpm};
    // The last member of each value is its data flag; both are true here, so every update has a
    // value for both variables.
    source->values = {{&airspeed, airspeed.token, 110.0, true}, {&rpm, rpm.token, 2300.0, true}};
    return source;
}

// A source whose values move with the wall time and that loses its signal
// for a stretch; each answer it gave is kept, in order, in `given` (the
// source goes with the run).
using Answers = std::vector<std::vector<replay::HostValue>>;
// latest() is called by the run and makes its values from the wall clock, so no two runs give the
// same numbers. The test therefore compares the record with the kept answers and not with
// constants.
class ScriptedSource : public feed::LiveSource {
public:
    explicit ScriptedSource(Answers& given) : given_(given) {}
    std::string where() const override { return "the test's script"; }
    void latest(std::vector<replay::HostValue>& out) override
    {
        if (given_.empty()) {
            start_ = Clock::now(); // the script starts with the run, however long the panel took to load
        }
        const double t = std::chrono::duration<double>(Clock::now() - start_).count();
        const replay::Variable& airspeed = named("airspeed");
        const replay::Variable& rpm = named("engine_rpm");
        const replay::Variable& heading = named("heading");
        const replay::Variable& battery = named("battery");
        // At t = 1 the airspeed is 100 and the heading 350 + 37 = 387, which fmod brings round to
        // 27, so the record also crosses the step from 360 to 0. The battery drops from 1 to 0 at
        // 0.8 s. to_host turns the first three from dial units into the units a HostValue carries.
        out = {{&airspeed, airspeed.token, replay::to_host(airspeed, 80.0 + 20.0 * t), true},
               {&rpm, rpm.token, replay::to_host(rpm, 2000.0 + 123.456789 * t), t > 0.3}, // no value at first
               {&heading, heading.token, replay::to_host(heading, std::fmod(350.0 + 37.0 * t, 360.0)), true},
               {&battery, battery.token, t < 0.8 ? 1.0 : 0.0, true}};
        std::lock_guard<std::mutex> hold(lock_);
        given_.push_back(out);
    }
    // The same four variables as latest() fills in; the test looks each of them up again in the
    // replay.
    std::vector<const replay::Variable*> driven() const override
    {
        return {&named("airspeed"), &named("engine_rpm"), &named("heading"), &named("battery")};
    }
    // The signal stays live even while the rpm has no value: the gap is in that one value's data
    // flag, not in the source's state.
    feed::Signal signal() const override { return feed::Signal::live; }

private:
    // A reference to the test's own list, because live_command takes the source over and the
    // answers must still be readable after it returns. The list has to outlive the run.
    Answers& given_;
    Clock::time_point start_;
    std::mutex lock_;
};

TEST(LiveCommand, RunsForTheSecondsGivenAndFinishesTheAnimation)
{
    LiveOptions o = options_in("seconds");
    o.seconds = 1.5;
    // At 18 updates a second, 2 frames a second means one frame every 9 updates. A run of 1.5 s
    // has updates 0 to 27, so updates 0, 9, 18 and 27 are drawn.
    o.fps = 2;
    const auto start = Clock::now();
    ASSERT_EQ(live_command(o, steady_source()), 0);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // Slightly under the 1.5 s asked for, so small timing differences do not fail the test, while
    // a run that did not keep to wall time would end far sooner.
    EXPECT_GE(took, 1.4) << "18 updates a second of wall time";
    EXPECT_EQ(animation_ms(o.out), 2000u) << "frames at 0, 0.5, 1 and 1.5 s, half a second each";
    EXPECT_FALSE(temporaries_in(fs::path(o.out).parent_path()));
}

TEST(LiveCommand, WritesAFrameEvery18OverNUpdatesIntoAFolder)
{
    // All three divide 18, giving a frame every 18, 6 and 1 updates. At 3 a second the frames fall
    // on updates 0, 6, 12 and 18: four of them, one more than the rate.
    for (const int fps : {1, 3, 18}) {
        LiveOptions o = options_in("folder" + std::to_string(fps));
        o.frames_dir = fs::path(o.out).parent_path() / "frames";
        // With `out` empty the folder is the only output of the run.
        o.out.clear();
        o.seconds = 1.0;
        o.fps = fps;
        o.scale = 0.1;
        ASSERT_EQ(live_command(o, steady_source()), 0);
        size_t frames = 0;
        for (const auto& entry : fs::directory_iterator(o.frames_dir)) {
            frames += entry.path().extension() == ".png";
        }
        EXPECT_EQ(frames, size_t(fps + 1)) << fps << " a second over 1 s, both ends";
        EXPECT_TRUE(fs::exists(o.frames_dir + "/frame-00000.png"));
    }
}

// The steady source, counting the updates that asked it for values.
class CountingSource : public testing::FakeSource {
public:
    explicit CountingSource(std::atomic<int>& asked) : asked_(asked)
    {
        // Assigning through a reference to the base copies just the FakeSource part, its driven
        // variables and values; a CountingSource cannot be assigned from a FakeSource directly.
        // The counter reference is left as it was.
        FakeSource& steady = *this;
        steady = *steady_source();
    }
    void latest(std::vector<replay::HostValue>& out) override
    {
        FakeSource::latest(out);
        // Counted after the base has answered, so a count of 20 means that 20 updates have had
        // their values.
        ++asked_;
    }

private:
    std::atomic<int>& asked_;
};

TEST(LiveCommand, ASignalEndsTheRunWithItsFilesFinished)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        LiveOptions o = options_in("signal" + std::to_string(signal));
        // Far longer than the test waits, so a run that ends within seconds was ended by the
        // signal.
        o.seconds = 600.0;
        o.record = fs::path(o.out).parent_path() / "flight.csv";
        // Atomic because the run increments it while the stopper thread reads it.
        std::atomic<int> asked{0};
        Clock::time_point sent;
        // The signal once the run has gone on for a second of updates.
        std::jthread stopper([&] {
            // The signal goes to the test's own process, so it must not be sent before
            // live_command is there to catch it; the 20 answers show that the run is under way.
            // After 6000 waits of 10 ms, about a minute, it is sent in any case, so that the run
            // cannot last its 600 s.
            for (int i = 0; i < 6000 && asked < 20; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            sent = Clock::now();
            ::kill(::getpid(), signal);
        });
        const int status = live_command(o, std::make_unique<CountingSource>(asked));
        const Clock::time_point ended = Clock::now();
        // `sent` is a plain variable written by the other thread; only after the join may it be
        // read. `ended` is taken before, so the join does not count as part of the run.
        stopper.join();
        const double took = std::chrono::duration<double>(ended - sent).count();
        ASSERT_EQ(status, 0);
        EXPECT_LT(took, 5.0) << "stopped by the signal, not by --seconds";
        // Twenty updates are numbers 0 to 19, which include the frames at updates 0, 9 and 18;
        // three frames of 500 ms make 1500.
        EXPECT_GE(animation_ms(o.out), 1500u) << "the frames at 0, 0.5 and 1 s at least";
        EXPECT_FALSE(temporaries_in(fs::path(o.out).parent_path()));
        const replay::FlightLog log = replay::FlightLog::read(o.record);
        // A row is written for each update, and 20 were answered before the signal.
        EXPECT_GE(log.rows(), 20u);
        EXPECT_EQ(log.columns().size(), 3u) << "time, airspeed, engine_rpm";
    }
}

TEST(LiveCommand, TheRecordReplaysToWhatTheSourceGave)
{
    LiveOptions o = options_in("record");
    o.out.clear();
    o.record = work_dir() + "/record/flight.csv";
    o.seconds = 1.5;
    // Declared outside the run and read only once live_command has returned, when nothing appends
    // to it any more.
    Answers given;
    ASSERT_EQ(live_command(o, std::make_unique<ScriptedSource>(given)), 0);

    const replay::FlightLog log = replay::FlightLog::read(o.record);
    const replay::Replay replay(log, replay::mapping_for(log));
    ASSERT_EQ(log.rows(), given.size()) << "a row an update";
    // 1.5 s at 18 a second is 27 steps, and the update at time 0 makes 28.
    ASSERT_EQ(log.rows(), 28u) << "updates 0 to 27 over 1.5 s";
    bool some_without_data = false;
    for (size_t row = 0; row < log.rows(); ++row) {
        const double t = log.times()[row];
        // Half a millisecond of tolerance leaves room for times kept to three decimals: 1/18 =
        // 0.05556 as 0.056 is off by 0.00044.
        EXPECT_NEAR(t, double(row) / 18.0, 0.0005);
        // Asked at the time the log holds, not at row / 18, so the lookup falls on the row itself
        // and not a little before or after it.
        const std::vector<replay::HostValue> back = replay.values_at(t);
        for (const replay::HostValue& value : given[row]) {
            // Variables are matched by address, so the order in which the replay lists them does
            // not matter.
            const auto found = std::find_if(back.begin(), back.end(),
                                            [&](const replay::HostValue& b) { return b.variable == value.variable; });
            ASSERT_NE(found, back.end()) << value.variable->name;
            EXPECT_EQ(found->data, value.data) << value.variable->name << " at " << t;
            if (value.data) {
                // The tolerance is relative above 1 and absolute below: a value of 2000 may be off
                // by 0.002, one of 0.5 by 0.000001. The value is compared only where there is
                // data; without it, the flag alone has to agree.
                EXPECT_NEAR(found->value, value.value, 1e-6 * std::max(1.0, std::abs(value.value)))
                    << value.variable->name << " at " << t;
            } else {
                some_without_data = true;
            }
        }
    }
    // Keeps the test honest about gaps: if the rpm had had data in every row, the comparison of
    // empty cells would never have been exercised.
    EXPECT_TRUE(some_without_data) << "the rpm's first rows";
}

Outcome panelhost(const std::string& args) { return velko::cli_test::run_panelhost(work_dir(), args); }

TEST(LiveCommand, BadOptionsAreRefusedBeforeAnythingRuns)
{
    const std::string out = work_dir() + "/bad.png";
    struct Case {
        std::string args, says;
    };
    // `says` is a part of the expected message, not all of it, so a case may name just the words
    // that matter, such as the allowed range.
    const Case cases[] = {
        {"live udp:5500", "-o OUT.png, --frames DIR, --video OUT.mp4 or --record LOG.csv is required"},
        {"live udp:5500 -o " + out + " --fps 0", "--fps: bad value '0' (a whole number, 1 to 18)"},
        {"live udp:5500 -o " + out + " --fps 19", "1 to 18"},
        {"live udp:5500 --record x.csv --fps 2", "--fps: needs frames"},
        {"live udp:5500 -o " + out + " --video x.mp4", "excludes"},
        {"live udp:5500 -o " + out + " --seconds 0", "--seconds: bad value '0' (above 0"},
        {"live udp:5500 -o " + out + " --seconds -1", "--seconds: bad value"},
        {"live nowhere -o " + out, "--live 'nowhere': not a live source"},
        {"live udp:70000 -o " + out, "the port must be a number from 1 to 65535"},
        {"live -o " + out, "SOURCE is required"},
    };
    for (const Case& c : cases) {
        const Outcome r = panelhost(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        // Refusals go to stderr alone; stdout has to stay empty for a caller that reads results
        // from it.
        EXPECT_EQ(r.out, "") << c.args;
    }
    // Most of the cases name this same file, so one check after the loop shows that none of them
    // created it.
    EXPECT_FALSE(fs::exists(out));
}

TEST(LiveCommand, AnOutputThatIsTheRecordOrAnInputIsRefused)
{
    LiveOptions o = options_in("same");
    o.record = o.out;
    EXPECT_THROW(live_command(o, steady_source()), Error);
    o.record.clear();
    // `panel` is the copy in the work folder, not the shipped file, but other tests load it too;
    // the refusal must come before anything is written to it.
    o.out = o.panel;
    try {
        live_command(o, steady_source());
        ADD_FAILURE() << "the panel file written over";
    } catch (const Error& e) {
        EXPECT_EQ(e.exit_status(), Error::BAD_INPUT);
        EXPECT_NE(std::string(e.what()).find("is the same file as the input"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace velko

namespace velko {
namespace {

// A port of this kind (SOCK_STREAM, SOCK_DGRAM) free on 127.0.0.1 a moment
// ago: for TCP, one nothing listens on (the simulator not started, its
// source waiting and trying again).
int free_port(int type)
{
    const int fd = ::socket(AF_INET, type, 0);
    // The port is left at 0, which makes bind choose a free one; getsockname then reads back
    // which. The socket is closed before the port is used, so nothing reserves it for the caller.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// panelhost with these arguments in a process group of its own, as a shell
// starts a command, its output in DIR/out.txt and DIR/err.txt.
pid_t spawn_panelhost(const std::vector<std::string>& words, const std::string& dir)
{
    std::vector<std::string> args = {fs::absolute(host_fixture::bin_dir() + "panelhost").string()};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // `argv` holds pointers into the strings of `args`, so `args` must be complete before this
    // loop and stay unchanged until posix_spawn returns. The const_cast only satisfies the
    // parameter's type.
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC empties what an earlier run left, so wait_for cannot find its text in old output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose number is its own pid. That is what
    // lets a test signal -pid and reach panelhost with its children, but not the test program.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The -1 must be caught by the caller's ASSERT_GT before the pid is used in kill, where a
    // negative number has another meaning.
    return failed == 0 ? pid : -1;
}

// Waits until `file` holds `text` (at most 10 s) or the process has ended;
// false when it ended (its status in `status`).
bool wait_for(pid_t pid, const std::string& file, const std::string& text, int& status)
{
    for (int i = 0; i < 200; ++i) {
        // The text is looked for before the process is, so one that wrote it and then ended at
        // once still counts as found and is left for the caller to wait for.
        if (slurp(file).find(text) != std::string::npos) {
            return true;
        }
        // A match here has reaped the process: its status is in `status` and the caller must not
        // wait for it again, which is why the tests do so only when this returns true.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Running out of time also gives true: the process is still there, so the caller goes on to
    // end it and collect its status.
    return true;
}

// Waits (at most 30 s) until the record being written beside DIR/NAME, its
// temporary, holds `rows` rows: the run has gone on that long, however slow
// the machine.
void wait_for_rows(const std::string& dir, const std::string& name, size_t rows)
{
    for (int i = 0; i < 600; ++i) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string file = entry.path().filename().string();
            // The temporary is named after the record with a dot in front and something of its own
            // before .part, so for flight.csv the name starts with ".flight.csv.".
            if (file.rfind("." + name + ".", 0) == 0 && entry.path().extension() == ".part") {
                const std::string text = slurp(entry.path().string());
                // The header takes one line end as well, so more than `rows` of them are needed:
                // 18 rows are there once 19 are counted.
                if (size_t(std::count(text.begin(), text.end(), '\n')) > rows) {
                    return;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A Ctrl-C at the terminal: SIGINT to panelhost's whole process group, ffmpeg
// under it included; the video and the record are finished all the same.
TEST(LiveCommandProcess, CtrlCAtTheTerminalFinishesTheVideoAndTheRecord)
{
    const std::string dir = work_dir() + "/ctrl-c";
    fs::create_directories(dir);
    const std::string video = dir + "/live.mp4", record = dir + "/flight.csv";
    // Nothing listens on this port, yet updates go on and rows are written while the source waits,
    // so the test needs no simulator.
    const std::string source = "flightgear:127.0.0.1:" + std::to_string(free_port(SOCK_STREAM));
    const pid_t pid = spawn_panelhost({"live", source, "--panel", shipped_panel(), "--gauges",
                                       host_fixture::bin_dir(), "--video", video, "--scale", "0.25", "--record", record},
                                      dir);
    ASSERT_GT(pid, 0);
    int status = 0;
    if (wait_for(pid, dir + "/err.txt", "live from", status)) {
        // Eighteen rows are one second of updates, enough for the video and the record to have
        // something in them when the signal comes.
        wait_for_rows(dir, "flight.csv", 18);
        ::kill(-pid, SIGINT);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    // Had SIGINT killed the process, it would have no exit status at all; this has to hold before
    // WEXITSTATUS means anything.
    ASSERT_TRUE(WIFEXITED(status)) << slurp(dir + "/err.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(dir + "/err.txt");
    const std::string out = slurp(dir + "/out.txt");
    // The path is passed through json::string so that it is compared as the JSON output spells it,
    // quotes and escapes included.
    EXPECT_NE(out.find("\"file\":" + json::string(video)), std::string::npos) << out;
    ASSERT_TRUE(fs::exists(video)) << slurp(dir + "/err.txt");
    EXPECT_GT(fs::file_size(video), 1000u);
    const replay::FlightLog log = replay::FlightLog::read(record);
    EXPECT_GE(log.rows(), 18u);
    EXPECT_FALSE(temporaries_in(dir));
}

// serve --live --record: Ctrl-C stops the preview and the record is finished.
TEST(ServeRecord, CtrlCEndsThePreviewWithTheRecordFinished)
{
    const std::string dir = work_dir() + "/serve-record";
    fs::create_directories(dir);
    const std::string record = dir + "/flight.csv";
    const std::string source = "flightgear:127.0.0.1:" + std::to_string(free_port(SOCK_STREAM));
    // Port 0 leaves the choice of the preview's port to the system, so it cannot clash with one in
    // use.
    const pid_t pid = spawn_panelhost({"serve", "--live", source, "--port", "0", "--panel",
                                       shipped_panel(), "--gauges", host_fixture::bin_dir(), "--record", record},
                                      dir);
    ASSERT_GT(pid, 0);
    int status = 0;
    // serve announces itself on stdout, where live does so on stderr, hence the other file.
    if (wait_for(pid, dir + "/out.txt", "live preview at", status)) {
        wait_for_rows(dir, "flight.csv", 18);
        EXPECT_FALSE(fs::exists(record)) << "renamed into place when the preview stops";
        ::kill(-pid, SIGINT);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFEXITED(status)) << slurp(dir + "/err.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(dir + "/err.txt");
    EXPECT_NE(slurp(dir + "/out.txt").find("\"record\":" + json::string(record)), std::string::npos)
        << slurp(dir + "/out.txt");
    const replay::FlightLog log = replay::FlightLog::read(record);
    EXPECT_GE(log.rows(), 18u);
    // Nothing came: every column the simulator's mapping drives, every cell empty.
    const std::string text = slurp(record);
    // Shows that the columns are there, which gives the check for empty cells below something to
    // look at.
    EXPECT_NE(text.find("engine_rpm[rpm]"), std::string::npos) << text.substr(0, 400);
    std::istringstream lines(text.substr(text.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) {
        // The first comma ends the time cell, and from there on only commas may follow: "0.056,,,"
        // passes, "0.056,,1," does not.
        EXPECT_EQ(line.find_first_not_of(',', line.find(',')), std::string::npos) << line;
    }
    EXPECT_FALSE(temporaries_in(dir));
}

TEST(ServeRecord, NeedsALiveSource)
{
    const Outcome r = panelhost("serve --record " + work_dir() + "/x.csv");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--record requires --live"), std::string::npos) << r.err;
}

// Lines of values to a UDP source, a header line first, 20 a second for `seconds`.
void send_lines(int port, const std::string& header, const std::string& line, double seconds)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    const auto send = [&](const std::string& text) {
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    // The header goes once, in a datagram of its own, and UDP does not send it again. The receiver
    // must therefore be listening before this function is called.
    send(header + "\n");
    // One line every 50 ms: 2.0 seconds make 40 lines. The time spent sending comes on top, so the
    // whole takes slightly longer than `seconds`.
    for (int i = 0; i < int(seconds * 20); ++i) {
        send(line + "\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
}

// Lines over UDP through the built-in mapping into the record, and the
// replay reading them back in the dials' units.
TEST(LiveCommandProcess, LinesOverUdpAreRecordedAsTheReplayReadsThem)
{
    const std::string dir = work_dir() + "/udp-record";
    fs::create_directories(dir);
    const std::string record = dir + "/flight.csv";
    const int port = free_port(SOCK_DGRAM);
    // Here --seconds ends the run, not a signal. The 4 s leave room for the 2 s of lines sent once
    // the source is announced.
    const pid_t pid = spawn_panelhost({"live", "udp:" + std::to_string(port), "--panel", shipped_panel(), "--gauges",
                                       host_fixture::bin_dir(), "--record", record, "--seconds", "4"},
                                      dir);
    ASSERT_GT(pid, 0);
    int status = 0;
    if (wait_for(pid, dir + "/err.txt", "live from", status)) {
        send_lines(port, "ias_kt,rpm", "100,2300", 2.0);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFEXITED(status)) << slurp(dir + "/err.txt");
    ASSERT_EQ(WEXITSTATUS(status), 0) << slurp(dir + "/err.txt");
    const replay::FlightLog log = replay::FlightLog::read(record);
    // 4 s at 18 a second is 72 steps, and the update at time 0 makes 73, with or without lines
    // arriving.
    EXPECT_EQ(log.rows(), 73u) << "updates 0 to 72 over 4 s";
    const replay::Replay replay(log, replay::mapping_for(log));
    int live_rows = 0;
    for (const double t : log.times()) {
        bool airspeed = false, rpm = false;
        for (const replay::HostValue& value : replay.values_at(t)) {
            if (value.variable == &named("airspeed") && value.data) {
                // The line gives knots and from_host gives the dial's unit, so 100 has to come
                // back as 115.0779448. A conversion lies in between, hence a tolerance, while the
                // rpm below is compared exactly.
                airspeed = std::abs(replay::from_host(*value.variable, value.value) - 100.0 * 1.150779448) < 1e-6;
            }
            if (value.variable == &named("engine_rpm") && value.data) {
                rpm = value.value == 2300.0;
            }
        }
        // Both values travel in the same line, so a row with only one of them right would mean
        // that a column was lost or wrongly converted.
        EXPECT_EQ(airspeed, rpm) << "both or neither at " << t;
        live_rows += airspeed && rpm;
    }
    // Two seconds of lines cover about 36 updates; asking for half of them allows for a slow
    // start.
    EXPECT_GE(live_rows, 18) << "a second of the lines at least\n" << slurp(record).substr(0, 600);
}

} // namespace
} // namespace velko
