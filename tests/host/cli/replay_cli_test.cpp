// panelhost replay end to end: a frame at a time of the sample flight shows
// the same pixels as the panel set to what the log says then (but for the
// clock in its corner); the number of frames follows --from, --to and
// --speed; a video comes through ffmpeg; files that are not flight logs and
// times beyond the log are refused with one message and status 2.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include "host_fixture.h"
#include "panelhost_run.h"
#include "replay/replay.h"
#include "replay/variables.h"
#include "script/flight_replay.h"

namespace {

namespace fs = std::filesystem;

const std::string SAMPLE = "panel/sample-flight.csv"; // the tests run in the source folder
const std::string PANEL = "panel/panel.cfg";

std::string work_dir()
{
    static const std::string dir = [] {
        const std::string path = host_fixture::private_dir(::testing::TempDir(), "replay_cli");
        fs::remove_all(path); // a run that ended early under the same process id left it
        fs::create_directories(path);
        return path;
    }();
    return dir;
}

using velko::cli_test::Outcome;
using velko::cli_test::slurp;

// panelhost with these arguments (already quoted where needed).
Outcome panelhost(const std::string& args, const std::string& in_dir = "")
{
    return velko::cli_test::run_panelhost(work_dir(), args, in_dir);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Picture load(const std::string& path)
{
    Picture picture;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
    if (pixels != nullptr) {
        picture.rgba.assign(pixels, pixels + size_t(picture.width) * picture.height * 4);
        stbi_image_free(pixels);
    }
    return picture;
}

// The values the replay sets at t as `--set TOKEN=VALUE` options: those
// without data too, as they stand, then marked so (`--set TOKEN=nodata`).
std::string settings_at(double t)
{
    velko::Host host;
    velko::FlightReplay flight(SAMPLE);
    flight.start(host, t);
    std::string options;
    for (const velko::replay::Variable& variable : velko::replay::variables()) {
        char text[64];
        std::snprintf(text, sizeof text, " --set %u=%.17g", variable.token, host.variable(variable.token));
        options += text;
        if (!host.has_data(variable.token)) {
            options += " --set " + std::to_string(variable.token) + "=nodata";
        }
    }
    return options;
}

TEST(ReplayCommand, AFrameShowsThePanelSetToWhatTheLogSays)
{
    // Engine start, taxi, take-off, the climbing turn, the left turn, the
    // gap in the log, the last row.
    for (const double t : {0.0, 90.0, 185.0, 300.0, 450.0, 492.0, 600.0}) {
        const std::string frames = work_dir() + "/at-" + std::to_string(int(t));
        const Outcome replay = panelhost("replay " + SAMPLE + " --from " + std::to_string(t) + " --to " +
                                     std::to_string(t) + " --frames " + frames + " --scale 1");
        ASSERT_EQ(replay.status, 0) << replay.err;
        const std::string set = work_dir() + "/set.png";
        const Outcome render = panelhost("render --panel " + PANEL + settings_at(t) + " --update " +
                                     std::to_string(velko::SETTLE_UPDATES) + " -o " + set);
        ASSERT_EQ(render.status, 0) << render.err;

        const Picture frame = load(frames + "/frame-00000.png");
        const Picture expected = load(set);
        ASSERT_EQ(frame.width, expected.width);
        ASSERT_EQ(frame.height, expected.height);
        ASSERT_FALSE(fs::exists(frames + "/frame-00001.png"));
        // The clock's label: the top right corner, within 300 x 40 pixels.
        size_t elsewhere = 0, in_label = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const size_t at = (size_t(y) * frame.width + x) * 4;
                if (std::equal(&frame.rgba[at], &frame.rgba[at + 4], &expected.rgba[at])) {
                    continue;
                }
                (x >= frame.width - 300 && y < 40 ? in_label : elsewhere) += 1;
            }
        }
        EXPECT_EQ(elsewhere, 0u) << "at " << t;
        EXPECT_GT(in_label, 500u) << "at " << t;
    }
}

TEST(ReplayCommand, FramesFollowFromToAndSpeed)
{
    struct Case {
        const char* options;
        size_t frames; // two a second of output
    };
    const Case cases[] = {
        {"--from 100 --to 110", 21},
        {"--from 100 --to 110 --speed 5", 5},
        {"--from 100 --to 100", 1},
        {"--from 590 --speed 20", 2},
        {"--from 599.5 --speed 0.5", 3},
    };
    for (const Case& c : cases) {
        const std::string frames = work_dir() + "/speed";
        fs::remove_all(frames);
        const Outcome run = panelhost("replay " + SAMPLE + " " + c.options + " --scale 0.1 --frames " + frames);
        ASSERT_EQ(run.status, 0) << c.options << ": " << run.err;
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(frames)) {
            count += entry.path().extension() == ".png";
        }
        EXPECT_EQ(count, c.frames) << c.options;
        EXPECT_EQ(load(frames + "/frame-00000.png").width, 128) << c.options;
        // The warning of the log's gap, once.
        EXPECT_NE(run.err.find("sample-flight.csv:485: warning: no rows for 10 s"), std::string::npos) << run.err;
    }
}

// The frames are drawn and encoded on several threads a batch at a time:
// at any number of threads the same files, byte for byte, in the same order.
// The stretches span several batches and end within one; the first holds
// frames that show no change (the animated PNG lengthens the one before).
TEST(ReplayCommand, TheSameFramesAtAnyNumberOfThreads)
{
    const struct {
        std::string stretch;
        size_t frames;
    } cases[] = {{"--from 0 --to 20", 41}, {"--from 170 --to 213.5", 88}};
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> folders;
        std::vector<std::string> animations;
        for (const int threads : {1, 2, 7}) {
            const std::string name = work_dir() + "/threads-" + std::to_string(threads);
            fs::remove_all(name);
            const std::string common =
                "replay " + SAMPLE + " " + c.stretch + " --scale 0.25 --threads " + std::to_string(threads);
            const Outcome folder = panelhost(common + " --frames " + name);
            ASSERT_EQ(folder.status, 0) << folder.err;
            const Outcome animation = panelhost(common + " -o " + name + ".png");
            ASSERT_EQ(animation.status, 0) << animation.err;
            std::vector<std::string> frames;
            for (char file[32];;) {
                std::snprintf(file, sizeof file, "/frame-%05zu.png", frames.size());
                if (!fs::exists(name + file)) {
                    break;
                }
                frames.push_back(slurp(name + file));
            }
            EXPECT_EQ(frames.size(), c.frames) << c.stretch << " at " << threads << " threads";
            folders.push_back(frames);
            animations.push_back(slurp(name + ".png"));
            ASSERT_GT(animations.back().size(), 100u);
        }
        for (size_t i = 1; i < folders.size(); ++i) {
            EXPECT_TRUE(folders[i] == folders[0]) << c.stretch << ": the frames differ from one thread's";
            EXPECT_TRUE(animations[i] == animations[0]) << c.stretch << ": the animation differs from one thread's";
        }
        // Not all alike: the frames show the flight.
        EXPECT_NE(folders[0].front(), folders[0].back()) << c.stretch;
    }
}

// Without an output named: an animated PNG named after the log, here.
TEST(ReplayCommand, WritesAnAnimatedPngNamedAfterTheLog)
{
    const std::string dir = work_dir() + "/default";
    fs::create_directories(dir);
    std::ofstream(dir + "/short.csv") << "time,airspeed[kt],rpm,battery\n0,0,0,on\n1,20,1200,on\n2,40,2400,on\n";
    const Outcome run = panelhost("replay short.csv --panel " + fs::absolute(PANEL).string(), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string png = slurp(dir + "/short.png");
    ASSERT_GT(png.size(), 100u);
    EXPECT_NE(png.find("acTL"), std::string::npos);
    EXPECT_EQ(load(dir + "/short.png").width, 640);
}

TEST(ReplayCommand, AVideoThroughFfmpeg)
{
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no ffmpeg on PATH";
    }
    const std::string video = work_dir() + "/flight.mp4";
    const Outcome run = panelhost("replay " + SAMPLE + " --from 180 --to 181 --scale 0.25 --video " + video);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = slurp(video);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(4, 4), "ftyp");
    const Outcome missing = panelhost("replay " + SAMPLE + " --from 180 --to 181 --video " + work_dir() + "/none/x.mp4");
    EXPECT_EQ(missing.status, 1);
}

// A video's name is a file path and nothing else: what ffmpeg would take as
// a protocol or an option is a file of that name here, and a name without one
// of the containers is refused, listing them.
TEST(ReplayCommand, AVideosNameIsAFilePath)
{
    const std::string dir = work_dir() + "/video-names";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string flight = "replay " + fs::absolute(SAMPLE).string() + " --from 180 --to 180.5 --scale 0.25 --panel " +
                               fs::absolute(PANEL).string() + " --video ";
    const std::string containers = "not a video container (.mp4, .mkv, .mov or .webm)";
    struct Case {
        std::string name;
        int status;
        std::string message; // on stderr; "" for none
    };
    const Case cases[] = {
        {"x.avi", 2, "x.avi: " + containers},
        {"-report", 2, "-report: " + containers},
        {"x.mp4.txt", 2, "x.mp4.txt: " + containers},
        {"http://127.0.0.1:9/x.mp4", 1, "http://127.0.0.1:9/x.mp4: cannot be written (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const Outcome run = panelhost(flight + "'" + c.name + "'", dir);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message + "\n"), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_TRUE(fs::is_empty(dir)) << c.name;
    }
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no ffmpeg on PATH";
    }
    for (const std::string name : {"pipe:1.mkv", "file:x.MP4"}) {
        const Outcome run = panelhost(flight + name, dir);
        ASSERT_EQ(run.status, 0) << name << "\n" << run.err;
        // ffmpeg wrote the file, not stdout: only the line naming it is there.
        const std::string line = "{\"replay\":" + nlohmann::json(fs::absolute(SAMPLE).string()).dump() +
                                 ",\"file\":\"" + name + "\",\"frames\":";
        EXPECT_EQ(run.out.rfind(line, 0), 0u) << name << "\n" << run.out;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << name << "\n" << run.out;
        EXPECT_GT(fs::file_size(dir + "/" + name), 100u) << name;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"file:x.MP4", "pipe:1.mkv"})); // no log of ffmpeg's, no temporary
}

// When ffmpeg fails, the video that was there stays as it was and no
// temporary is left beside it.
TEST(ReplayCommand, AFailedVideoLeavesTheOldOne)
{
    const std::string dir = work_dir() + "/video-fails";
    fs::remove_all(dir);
    fs::create_directories(dir + "/bin");
    std::ofstream(dir + "/bin/ffmpeg") << "#!/bin/sh\ncat >/dev/null\nexit 3\n";
    fs::permissions(dir + "/bin/ffmpeg", fs::perms::owner_all);
    std::ofstream(dir + "/good.mp4") << "a good video";
    const Outcome run = panelhost("replay " + fs::absolute(SAMPLE).string() + " --from 180 --to 180.5 --scale 0.25 --panel " +
                                      fs::absolute(PANEL).string() + " --video good.mp4",
                                  dir + " && export PATH=" + dir + "/bin:$PATH");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("good.mp4: ffmpeg failed with status 3"), std::string::npos) << run.err;
    EXPECT_EQ(slurp(dir + "/good.mp4"), "a good video");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bin", "good.mp4"}));
}

// A frames folder that holds frames already is refused unless --overwrite,
// which removes those frames (one beyond the new run's count too), and never
// a file that is not one of them.
TEST(ReplayCommand, AFramesFolderInUseNeedsOverwrite)
{
    const std::string dir = work_dir() + "/frames-again";
    const std::string run_args = "replay " + SAMPLE + " --from 180 --to 181 --scale 0.25 --frames " + dir;
    const std::vector<std::string> others = {"frame-1.png", "frame-00001.txt", "notes.txt", "frame-000001.png"};
    struct Case {
        std::string extra; // the earlier run's leftovers, beside its frames
        bool overwrite;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"", false, 2, dir + ": holds frames already (frame-00000.png and 3 more); name an empty folder, or add --overwrite"},
        {"", true, 0, ""},
        {"frame-00007.png", true, 2, dir + "/frame-00007.png: not a frame panelhost wrote"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        ASSERT_EQ(panelhost(run_args).status, 0);
        std::ofstream(dir + "/frame-00003.png", std::ios::binary) << slurp(dir + "/frame-00000.png"); // an older, longer run
        for (const std::string& name : others) {
            std::ofstream(dir + "/" + name) << "kept";
        }
        if (!c.extra.empty()) {
            std::ofstream(dir + "/" + c.extra) << "not a picture";
        }
        const Outcome run = panelhost(run_args + (c.overwrite ? " --overwrite" : ""));
        EXPECT_EQ(run.status, c.status) << c.extra << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.extra << "\n" << run.err;
        for (const std::string& name : others) {
            EXPECT_EQ(slurp(dir + "/" + name), "kept") << name;
        }
        EXPECT_EQ(fs::exists(dir + "/frame-00003.png"), c.status != 0) << c.extra;
        EXPECT_TRUE(fs::exists(dir + "/frame-00002.png")) << c.extra;
    }
}

TEST(ReplayCommand, RefusesFilesThatAreNotLogsAndTimesBeyondTheLog)
{
    const std::string notes = work_dir() + "/notes.csv";
    std::ofstream(notes) << "Date,Speed,Height\n2024-05-18,3,4\n";
    struct Case {
        std::string args;
        std::string message; // the whole of stderr's first line, or its start
    };
    const Case cases[] = {
        {"replay " + notes, notes + ": not a flight log: its header (line 1) has neither"},
        {"replay " + PANEL, PANEL + ": not a flight log"},
        {"replay " + work_dir() + "/none.csv", work_dir() + "/none.csv: no such file"},
        {"replay " + SAMPLE + " --map " + notes, notes + ":1: "},
        {"replay " + SAMPLE + " --from 700", "panelhost: --from 700 is not within the log (0 to 600 s)"},
        {"replay " + SAMPLE + " --panel " + notes, notes + ":"},
        // Bad usage: the message, then the command's usage.
        {"replay " + SAMPLE + " --from 20 --to 10", "panelhost: --to: 10 comes before --from 20"},
        {"replay " + SAMPLE + " --speed 0", "panelhost: --speed: bad value '0' (above 0, at most 3600)"},
        {"replay " + SAMPLE + " --speed 5000", "panelhost: --speed: bad value '5000' (above 0, at most 3600)"},
        {"replay " + SAMPLE + " --speed -1", "panelhost: --speed: bad value '-1' (above 0, at most 3600)"},
        {"replay " + SAMPLE + " --speed 1e-400", "panelhost: --speed: bad value '1e-400' (above 0, at most 3600)"},
        {"replay " + SAMPLE + " --to -1", "panelhost: --to: bad value '-1' (0 to 1000000000)"},
        {"replay " + SAMPLE + " -o a.png --frames b", "panelhost: -o excludes --frames"},
        {"replay " + SAMPLE + " --video a.mp4 --frames b", "panelhost: --frames excludes --video"},
        {"replay", "panelhost: LOG is required"},
    };
    for (const Case& c : cases) {
        const Outcome run = panelhost(c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        // The message is a line of its own, after the log's warnings.
        EXPECT_TRUE(run.err.rfind(c.message, 0) == 0 || run.err.find("\n" + c.message) != std::string::npos)
            << c.args << "\n" << run.err;
    }
    const Outcome notes_run = panelhost("replay " + notes);
    EXPECT_EQ(std::count(notes_run.err.begin(), notes_run.err.end(), '\n'), 1) << notes_run.err;
}

// An output that is an input of the run, however it is named, is refused
// before anything is written: every input keeps its bytes and nothing else
// appears beside them.
TEST(ReplayCommand, RefusesAnOutputThatIsAnInputOfTheRun)
{
    const std::string dir = work_dir() + "/same";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string log = "time,airspeed[kt],rpm,battery\n0,0,0,on\n1,20,1200,on\n";
    std::ofstream(dir + "/flight.png") << log;
    std::ofstream(dir + "/a.csv") << log;
    fs::copy_file(PANEL, dir + "/p.cfg");
    fs::copy_file(PANEL, dir + "/p.mkv");
    fs::create_hard_link(dir + "/a.csv", dir + "/hard.png");
    fs::create_symlink("a.csv", dir + "/soft.png");
    const std::string before_panel = slurp(dir + "/p.cfg");
    struct Case {
        std::string args;
        std::string message; // stderr's last line
    };
    const Case cases[] = {
        {"replay flight.png", "flight.png: is the same file as the input flight.png"}, // the default output
        {"replay a.csv -o a.csv", "a.csv: is the same file as the input a.csv"},
        {"replay a.csv -o ./a.csv", "./a.csv: is the same file as the input a.csv"},
        {"replay a.csv -o hard.png", "hard.png: is the same file as the input a.csv"},
        {"replay a.csv -o soft.png", "soft.png: is the same file as the input a.csv"},
        {"replay a.csv --panel p.cfg -o p.cfg", "p.cfg: is the same file as the input p.cfg"},
        {"replay a.csv --panel p.mkv --video p.mkv", "p.mkv: is the same file as the input p.mkv"},
        {"render --panel p.cfg -o p.cfg", "p.cfg: is the same file as the input p.cfg"},
        {"sheet --panel p.cfg -o p.cfg", "p.cfg: is the same file as the input p.cfg"},
    };
    for (const Case& c : cases) {
        const Outcome run = panelhost(c.args, dir);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message + "; name another output\n"), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_EQ(slurp(dir + "/flight.png"), log) << c.args;
        EXPECT_EQ(slurp(dir + "/a.csv"), log) << c.args;
        EXPECT_EQ(slurp(dir + "/p.cfg"), before_panel) << c.args;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.csv", "flight.png", "hard.png", "p.cfg", "p.mkv", "soft.png"})) << c.args;
    }
}

// An output that cannot be written is found before the first frame is drawn,
// with the system's reason.
TEST(ReplayCommand, RefusesAnUnwritableOutputBeforeDrawing)
{
    const std::string plain = work_dir() + "/plain-file";
    std::ofstream(plain) << "not a folder";
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        {"-o " + work_dir() + "/none/x.png", work_dir() + "/none/x.png: cannot be written (No such file or directory)"},
        {"-o " + work_dir(), work_dir() + ": cannot be written (Is a directory)"},
        {"--frames " + plain, plain + "/frame-00000.png: cannot be written (Not a directory)"},
    };
    for (const Case& c : cases) {
        const Outcome run = panelhost("replay " + SAMPLE + " --from 180 --to 200 " + c.args);
        EXPECT_EQ(run.status, 1) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find("panelhost: " + c.message + "\n"), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_EQ(run.err.find("frames"), std::string::npos) << c.args << "\n" << run.err; // no progress: nothing drawn
    }
    EXPECT_EQ(slurp(plain), "not a folder");
}

// Two hours or a year between two rows are passed over: the first row's
// frame, then the row after the gap, the clock jumping; --keep-gaps plays
// them (a year is refused above, too many frames).
TEST(ReplayCommand, FramesPassOverTwoHoursOrAYearBetweenRows)
{
    for (const long gap : {7200L, 31536000L}) {
        const std::string log = work_dir() + "/gap-" + std::to_string(gap) + ".csv";
        std::ofstream(log) << "time,airspeed[kt]\n0,0\n1,10\n" << gap + 1 << ",20\n" << gap + 2 << ",30\n";
        const std::string frames = work_dir() + "/gap-frames";
        fs::remove_all(frames);
        const Outcome run = panelhost("replay " + log + " --frames " + frames);
        ASSERT_EQ(run.status, 0) << run.err;
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(frames)) {
            ++count;
        }
        EXPECT_EQ(count, 6u) << gap; // at 0, 0.5 and 1 s, then at gap + 1, gap + 1.5 and gap + 2 s
    }
    const std::string frames = work_dir() + "/gap-frames";
    fs::remove_all(frames);
    const Outcome kept = panelhost("replay " + work_dir() + "/gap-7200.csv --keep-gaps --speed 600 --frames " + frames);
    ASSERT_EQ(kept.status, 0) << kept.err;
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(frames)) {
        ++count;
    }
    EXPECT_EQ(count, 25u); // 7202 s at 300 s a frame: 0, 300, ..., 7200
}

// More frames than a replay draws are refused before anything is drawn or
// written, with a --to and a --speed that keep within the limit (each within
// it indeed); a tiny speed no longer overflows the count.
TEST(ReplayCommand, RefusesMoreFramesThanTheLimit)
{
    const std::string year = work_dir() + "/year.csv";
    std::ofstream(year) << "time,airspeed[kt]\n0,0\n1000000000,20\n";
    struct Case {
        std::string args;
        double from, to, fps, speed;
        std::string message;
    };
    const std::string most = " makes more than the 1000000 frames a replay draws: end sooner with --to (at most ";
    const Case cases[] = {
        {SAMPLE + " --speed 1e-5", 0, 600, 2, 1e-5,
         "--speed 0.00001 from 0 to 600 s" + most + "4.99 s after --from at this speed) or play faster with --speed 0.00121 or more"},
        {SAMPLE + " --speed 1e-17 --from 100", 100, 600, 2, 1e-17,
         "--speed 1e-17 from 100 to 600 s" + most + "4.99e-12 s after --from at this speed) or play faster with --speed 0.00101 or more"},
        {SAMPLE + " --speed 0.0001 --video " + work_dir() + "/never.mp4", 0, 600, 18, 1e-4,
         "--speed 0.0001 from 0 to 600 s" + most + "5.55 s after --from at this speed) or play faster with --speed 0.0109 or more"},
        // Not even the fastest speed keeps a year in: only --to does.
        {year + " --keep-gaps --video " + work_dir() + "/never.mp4", 0, 1e9, 18, 1,
         "--speed 1 from 0 to 1000000000 s" + most + "55500 s after --from at this speed)"},
    };
    for (const Case& c : cases) {
        const std::string frames = work_dir() + "/limit";
        fs::remove_all(frames);
        const Outcome run = panelhost("replay " + c.args + (c.fps == 2 ? " --frames " + frames : ""));
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find("panelhost: " + c.message + "\n"), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_FALSE(fs::exists(frames)) << c.args;
        EXPECT_FALSE(fs::exists(work_dir() + "/never.mp4")) << c.args;
        // What the message offers is within the limit.
        const std::size_t at_most = run.err.find("at most ") + 8;
        const double span = std::strtod(run.err.c_str() + at_most, nullptr);
        EXPECT_TRUE(velko::replay::frame_count(c.from, c.from + span, c.fps, c.speed)) << c.args;
        if (const std::size_t faster = run.err.find("--speed ", at_most); faster != std::string::npos) {
            const double speed = std::strtod(run.err.c_str() + faster + 8, nullptr);
            EXPECT_TRUE(velko::replay::frame_count(c.from, c.to, c.fps, speed)) << c.args;
        }
    }
}

// A mapping nested too deep (here a header of 35,000 parts, 70 KB) is refused
// at its line, not a crash in the TOML library, wherever a mapping is read:
// replay --map, a script's `replay LOG MAP`, serve --replay --map. So is an
// integer that cannot be read exactly.
TEST(ReplayCommand, RefusesMappingsNestedTooDeepAndInexactIntegers)
{
    std::string header = "[a";
    for (int i = 1; i < 35000; ++i) {
        header += ".a";
    }
    const std::string deep = work_dir() + "/deep.toml", big = work_dir() + "/big.toml";
    const std::string script = work_dir() + "/deep.txt", picture = work_dir() + "/never.png";
    std::ofstream(deep) << "# nested\n" << header << "]\n";
    std::ofstream(big) << "[initial]\naltitude = 9007199254740993\n";
    std::ofstream(script) << "panel " << PANEL << "\nreplay " << SAMPLE << " " << deep << "\nframe\n";
    const std::string nested = deep + ":2: nested more than 16 deep (table headers, dotted keys, inline tables and arrays)\n";
    const std::pair<std::string, std::string> cases[] = {
        {"replay " + SAMPLE + " --map " + deep + " -o " + picture, nested},
        {"run " + script, script + ":2: " + nested},
        {"serve --port 0 --replay " + SAMPLE + " --map " + deep, nested},
        {"replay " + SAMPLE + " --map " + big + " -o " + picture,
         big + ":2: `altitude` 9007199254740993 is beyond 2^53 (9007199254740992), past which integers are not read "
               "exactly\n"},
    };
    for (const auto& [args, message] : cases) {
        const Outcome run = panelhost(args);
        EXPECT_EQ(run.status, 2) << args << "\n" << run.err;
        EXPECT_EQ(run.err, message) << args;
        EXPECT_FALSE(fs::exists(picture)) << args;
    }
}

} // namespace
