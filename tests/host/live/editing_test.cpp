// The live preview's panel file: /layout, following edits made elsewhere,
// and /save (serve --edit) with every refusal, on a small panel file of the
// built modules in a folder of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "live/serve.h"

namespace {

using velko::LiveAnswer;
using velko::LivePreview;
using velko::LiveRequest;
using velko::LiveSource;

// Drives a `LivePreview` through `handle` and `follow_panel_file`, without a network server, and
// checks both its JSON answers and the bytes left on disk. A test writes its panel file and
// bitmaps first, then calls `start`, which reads whatever path `panel` holds at that moment. The
// layout number ties the tests together: a new preview stands at 1, a save or a followed edit
// raises it, and a save must name the current number. The helpers work on raw bytes so that line
// endings and comments count in the comparisons.
std::string bin_dir()
{
    const char* dir = std::getenv("VELKO_BIN_DIR");
    // The fallback is a relative path, so it depends on the working directory the test is started
    // in.
    return dir != nullptr ? dir : "build/native/bin";
}

std::string read_bytes(const std::string& path)
{
    // Binary mode keeps the CRLF pairs as they are; a file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the new contents are on disk
    // before the next line of a test asks the preview to look.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A 24-bit bitmap of one grey, `width` x `height`.
std::string grey_bmp(int width, int height)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a
    // row of 16, while 400 gives 1200 and needs no padding.
    const int row = (width * 3 + 3) / 4 * 4;
    // The 54 bytes are the 14-byte file header and the 40-byte info header; 400 x 300 comes to 54
    // + 360000 = 360054 bytes.
    const uint32_t size = 54 + uint32_t(row * height);
    std::string out(size, '\0');
    // Writes the low `bytes` bytes of `value`, lowest first, as BMP fields are little-endian
    // whatever the machine. Fields not put here stay zero from the string's construction, among
    // them the compression field, where zero means uncompressed.
    const auto put = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out[at + size_t(i)] = char((value >> (8 * i)) & 0xff);
        }
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, size, 4);
    // Offset of the pixels from the start of the file, which must agree with the 54 used for the
    // size and for the fill below.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    // The same byte goes into blue, green and red, which makes the grey, and into any row padding,
    // where its value does not matter.
    for (size_t i = 54; i < out.size(); ++i) {
        out[i] = char(0x80);
    }
    return out;
}

// The panel: CRLF lines, a comment, a section the reader passes over, a
// gauge line without width and height. Its background is 400 x 300 pixels,
// its file_1024 800 x 600.
const char* const PANEL =
    "// a small panel\r\n"
    "[Window00]\r\n"
    "file=small.bmp\r\n"
    "file_1024=large.bmp\r\n"
    "\r\n"
    "gauge00=Velkogauges1!Velkoairspeed, 10, 20, 100, 100 // the airspeed\r\n"
    "gauge01=Velkogauges2!Velkowiskey,200,30\r\n"
    "\r\n"
    "[Vcockpit01]\r\n"
    "gauge00=Other!Thing, 1, 2\r\n";

// Gives a test a folder with the panel and both its bitmaps. googletest builds a new fixture
// object for each test, so a test may change `folder`'s files or repoint `panel` without affecting
// another.
class Editing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel test processes apart, and the test's name keeps tests
        // within one process apart.
        folder = (std::filesystem::temp_directory_path() /
                  ("velko_edit_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::create_directories(folder);
        panel = folder + "/panel.cfg";
        write_bytes(panel, PANEL);
        write_bytes(folder + "/small.bmp", grey_bmp(400, 300));
        write_bytes(folder + "/large.bmp", grey_bmp(800, 600));
    }
    // Runs after the test body has returned, also after a failed ASSERT, so the previews held in
    // the body's locals are already destroyed when the folder goes.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Reads `panel` when called, so a test that wants another file must assign it first. `large`
    // picks the file_1024 picture, and `edit` stands for serve --edit.
    std::unique_ptr<LivePreview> start(bool edit, bool large = false)
    {
        velko::PanelLoading loading;
        loading.gauge_folders = {bin_dir()};
        loading.resolution_1024 = large;
        LiveSource source{panel, {}, loading};
        source.edit = edit;
        return std::make_unique<LivePreview>(source);
    }
    // Builds a save that comes from this machine and leaves `origin` unset, so it passes the
    // checks on the sender; a test of a refusal then changes just the field it is about.
    static LiveRequest save_request(const std::string& body)
    {
        LiveRequest request{"POST", "/save", {}, "application/json", "127.0.0.1:8018", body};
        request.remote = "127.0.0.1";
        return request;
    }
    // The status check does not stop the test, so a refused request still reaches the parser; a
    // body that is not JSON then throws, which googletest reports as a failure.
    static nlohmann::json layout(LivePreview& preview)
    {
        const LiveAnswer answer = preview.handle(LiveRequest{"GET", "/layout", {}, "", "", ""});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return nlohmann::json::parse(answer.body);
    }
    // Looks in the first window and matches on the gauge's own number, not its place in the array.
    // A missing gauge is recorded as a failure and gives a null value back.
    static nlohmann::json gauge(const nlohmann::json& layout, int number)
    {
        for (const auto& g : layout["windows"][0]["gauges"]) {
            if (g["number"] == number) {
                return g;
            }
        }
        ADD_FAILURE() << "no gauge " << number;
        return {};
    }

    std::string folder, panel;
};

// Runs the same panel at both picture sizes: the places to draw at must scale while the numbers
// under "file" stay as written.
TEST_F(Editing, LayoutNamesEachGaugesLineInTheFilesPixels)
{
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "file_1024 shown" : "file= shown");
        auto preview = start(true, large);
        const nlohmann::json answer = layout(*preview);
        EXPECT_EQ(answer["file"], panel);
        EXPECT_TRUE(answer["owner"].is_null());
        EXPECT_TRUE(answer["error"].is_null());
        EXPECT_TRUE(answer["edit"].get<bool>());
        const nlohmann::json& window = answer["windows"][0];
        EXPECT_EQ(window["section"], "Window00");
        EXPECT_EQ(window["width"], large ? 800 : 400);
        // The scale is shown pixels per file= pixel: 800 / 400 and 600 / 300 both give 2.
        EXPECT_EQ(window["scale"], nlohmann::json::array({large ? 2 : 1, large ? 2 : 1}));
        const nlohmann::json airspeed = gauge(answer, 0);
        EXPECT_EQ(airspeed["line"], 6);
        EXPECT_EQ(airspeed["name"], "Velkogauges1!Velkoairspeed");
        // The shown place is the file's 10 times the scale, so 20 on the large picture.
        EXPECT_EQ(airspeed["x"], large ? 20 : 10);
        EXPECT_EQ(airspeed["file"], nlohmann::json::parse(R"({"x":10,"y":20,"width":100,"height":100})"));
        // A size left out of the line is reported as null, so a page can tell it from a size that
        // was written.
        EXPECT_EQ(gauge(answer, 1)["file"], nlohmann::json::parse(R"({"x":200,"y":30,"width":null,"height":null})"));
        // The section the reader passes over is warned of, and listed.
        ASSERT_FALSE(answer["warnings"].empty());
        EXPECT_EQ(answer["warnings"][0]["line"], 9);
    }
}

// Compares the whole file after the save, so a changed line ending, comment or neighbouring line
// would fail it as surely as a wrong number.
TEST_F(Editing, ASaveChangesOnlyTheMovedLineAndTheLayoutFollows)
{
    auto preview = start(true, true); // file_1024 shown: the move is in file= pixels all the same
    const LiveAnswer saved = preview->handle(
        save_request(R"({"layout":1,"moves":[{"window":0,"number":1,"x":250,"y":40,"width":60,"height":70}]})"));
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(nlohmann::json::parse(saved.body)["layout"], 2);
    std::string expected = PANEL;
    const std::string line = "gauge01=Velkogauges2!Velkowiskey,200,30";
    // The size is added although the line had none, and the line keeps its own style, without
    // spaces after the commas.
    expected.replace(expected.find(line), line.size(), "gauge01=Velkogauges2!Velkowiskey,250,40,60,70");
    EXPECT_EQ(read_bytes(panel), expected);
    const nlohmann::json after = layout(*preview);
    EXPECT_EQ(after["version"], 2);
    // The saved 250 and 60 are file= pixels; at a scale of 2 they are shown as 500 and 120.
    EXPECT_EQ(gauge(after, 1)["x"], 500);
    EXPECT_EQ(gauge(after, 1)["width"], 120);
    // The page's own save is no edit from elsewhere.
    EXPECT_FALSE(preview->follow_panel_file());
    // A page still on the old layout is refused.
    const LiveAnswer stale =
        preview->handle(save_request(R"({"layout":1,"moves":[{"window":0,"number":0,"x":0,"y":0}]})"));
    EXPECT_EQ(stale.status, 409) << stale.body;
    EXPECT_EQ(read_bytes(panel), expected);
}

// Each case gets a new preview, which starts at layout 1, and the file must stay as it was, so the
// cases do not depend on their order.
TEST_F(Editing, SavesAreRefusedAndNothingIsWritten)
{
    const std::string one_move = R"({"layout":1,"moves":[{"window":0,"number":0,"x":5,"y":6}]})";
    struct Case {
        const char* what;
        bool edit;
        std::string body;
        std::string remote, origin;
        int status;
        // A fragment the answer must contain; it shows that the request was refused for the reason
        // under test and not by some other check with the same status.
        const char* says;
    };
    // 403 answers who may save, 409 a layout that is out of date, and 400 a body that asks for
    // something impossible. The cases sent from "::1" get as far as 400, which shows that the IPv6
    // loopback counts as this machine too.
    const Case cases[] = {
        {"without --edit", false, one_move, "127.0.0.1", "", 403, "serve --edit"},
        {"from another machine", true, one_move, "192.168.1.20", "", 403, "only from this machine"},
        {"from another page", true, one_move, "127.0.0.1", "http://evil.example", 403, "own page"},
        {"an old layout", true, R"({"layout":7,"moves":[{"window":0,"number":0,"x":5,"y":6}]})", "127.0.0.1", "", 409,
         "changed on disk"},
        {"no such window", true, R"({"layout":1,"moves":[{"window":3,"number":0,"x":5,"y":6}]})", "::1", "", 400,
         "no window 3"},
        {"no such gauge", true, R"({"layout":1,"moves":[{"window":0,"number":9,"x":5,"y":6}]})", "::1", "", 400,
         "gauge09"},
        {"a width alone", true, R"({"layout":1,"moves":[{"window":0,"number":0,"x":5,"y":6,"width":9}]})", "::1", "",
         400, "both 'width' and 'height'"},
        {"a member it does not know", true, R"({"layout":1,"moves":[{"window":0,"number":0,"x":5,"y":6,"z":1}]})",
         "::1", "", 400, "no member 'z'"},
        {"no moves", true, R"({"layout":1,"moves":[]})", "::1", "", 400, "'moves'"},
        {"beyond the largest place", true, R"({"layout":1,"moves":[{"window":0,"number":0,"x":9000,"y":6}]})", "::1",
         "", 400, "'x' is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto preview = start(c.edit);
        LiveRequest request = save_request(c.body);
        request.remote = c.remote;
        request.origin = c.origin;
        const LiveAnswer answer = preview->handle(request);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_NE(answer.body.find(c.says), std::string::npos) << answer.body;
        EXPECT_EQ(read_bytes(panel), PANEL);
    }
}

// The save names layout 1, which is still the preview's current number, so the number alone cannot
// reveal the edit; the save has to compare with the disk.
TEST_F(Editing, AFileChangedOnDiskIsNotSavedOver)
{
    auto preview = start(true);
    const std::string edited = std::string(PANEL) + "// added elsewhere\r\n";
    write_bytes(panel, edited); // not looked at yet: the save itself sees it
    const LiveAnswer answer =
        preview->handle(save_request(R"({"layout":1,"moves":[{"window":0,"number":0,"x":5,"y":6}]})"));
    EXPECT_EQ(answer.status, 409) << answer.body;
    // Tells the page to fetch the layout anew before it tries again.
    EXPECT_TRUE(nlohmann::json::parse(answer.body)["reload"].get<bool>());
    EXPECT_EQ(read_bytes(panel), edited);
}

// Walks one preview through a good edit, an unreadable one, a repair and a removal. The order
// matters, because each step's expected version or kept place follows from the step before.
TEST_F(Editing, EditsMadeElsewhereAreFollowedAndABrokenOneKeepsTheLastLayout)
{
    auto preview = start(true);
    EXPECT_FALSE(preview->follow_panel_file());
    std::string moved = PANEL;
    // The 11 is the length of "10, 20, 100"; its first match is in the gauge00 line.
    moved.replace(moved.find("10, 20, 100"), 11, "15, 25, 100");
    write_bytes(panel, moved);
    EXPECT_TRUE(preview->follow_panel_file());
    nlohmann::json now = layout(*preview);
    EXPECT_EQ(now["version"], 2);
    EXPECT_EQ(gauge(now, 0)["x"], 15);

    // A main window that cannot be drawn (neither a bitmap nor a size).
    write_bytes(panel, "[Window00]\r\nident=MAIN\r\ngauge00=Velkogauges1!Velkoairspeed, 99, 99\r\n");
    // An edit that cannot be shown still counts as a change: the number rises to 3 and the layout
    // carries an error, while the gauges stay at 15 and not at the broken file's 99.
    EXPECT_TRUE(preview->follow_panel_file());
    now = layout(*preview);
    EXPECT_EQ(now["version"], 3);
    EXPECT_NE(now["error"].get<std::string>().find("neither a background bitmap"), std::string::npos) << now["error"];
    EXPECT_EQ(gauge(now, 0)["x"], 15); // the last layout that read
    // Layout 3 is the current number, yet the save is refused: the places on the page come from an
    // earlier file than the one now on disk.
    const LiveAnswer refused =
        preview->handle(save_request(R"({"layout":3,"moves":[{"window":0,"number":0,"x":5,"y":6}]})"));
    EXPECT_EQ(refused.status, 409) << refused.body;

    write_bytes(panel, PANEL);
    EXPECT_TRUE(preview->follow_panel_file());
    now = layout(*preview);
    EXPECT_TRUE(now["error"].is_null());
    EXPECT_EQ(gauge(now, 0)["x"], 10);
    // Removing the file is followed like an edit; /layout still answers with 200 and reports the
    // loss in "error".
    std::filesystem::remove(panel);
    EXPECT_TRUE(preview->follow_panel_file());
    EXPECT_FALSE(layout(*preview)["error"].is_null());
}

// The Floats panel.cfg holds just an alias to Trainer's, so a save would alter a panel that
// belongs to another aircraft.
TEST_F(Editing, AnotherAircraftsPanelIsSavedOverOnlyWhenTheSaveSaysSo)
{
    const std::string aircraft = folder + "/SIM/Aircraft";
    std::filesystem::create_directories(aircraft + "/Trainer/panel");
    std::filesystem::create_directories(aircraft + "/Floats/panel");
    const std::string trainer = aircraft + "/Trainer/panel/panel.cfg";
    const std::string floats = aircraft + "/Floats/panel/panel.cfg";
    write_bytes(trainer, PANEL);
    write_bytes(aircraft + "/Trainer/panel/small.bmp", grey_bmp(400, 300));
    write_bytes(aircraft + "/Trainer/panel/large.bmp", grey_bmp(800, 600));
    const std::string alias = "[fltsim]\r\nalias=Trainer\\panel\r\n";
    write_bytes(floats, alias);
    // Must come before `start`, which would otherwise open the fixture's own panel.
    panel = floats;
    auto preview = start(true);
    const nlohmann::json answer = layout(*preview);
    EXPECT_EQ(answer["owner"], "Trainer");
    // Compares the files and not the text, since a path reached through the alias may be spelt
    // differently.
    EXPECT_TRUE(std::filesystem::equivalent(answer["read"].get<std::string>(), trainer)) << answer["read"];

    // Left without its braces so that the second request can add "alias" to the very same move.
    const std::string move = R"("layout":1,"moves":[{"window":0,"number":0,"x":5,"y":6}])";
    const LiveAnswer refused = preview->handle(save_request("{" + move + "}"));
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_NE(refused.body.find("another aircraft's (Trainer)"), std::string::npos) << refused.body;
    EXPECT_EQ(read_bytes(trainer), PANEL);
    const LiveAnswer saved = preview->handle(save_request("{" + move + R"(,"alias":true})"));
    EXPECT_EQ(saved.status, 200) << saved.body;
    EXPECT_NE(read_bytes(trainer), PANEL);
    // The confirmed save goes to the file that holds the gauge lines; the alias file keeps its
    // bytes.
    EXPECT_EQ(read_bytes(floats), alias);
    // The file named is followed too: given windows of its own, it is the one shown.
    write_bytes(aircraft + "/Floats/panel/small.bmp", grey_bmp(400, 300));
    write_bytes(aircraft + "/Floats/panel/large.bmp", grey_bmp(800, 600));
    // Written after its bitmaps, so that the panel's pictures are there when the preview next
    // looks.
    write_bytes(floats, PANEL);
    EXPECT_TRUE(preview->follow_panel_file());
    const nlohmann::json own = layout(*preview);
    EXPECT_TRUE(own["owner"].is_null()) << own["owner"];
    EXPECT_EQ(own["read"], floats);
}

// Both previews are alive in one process, so an instance name made from the process alone would
// fail here.
TEST_F(Editing, EachRunHasItsOwnInstanceInTheState)
{
    auto first = start(false);
    auto second = start(false);
    const auto instance = [](LivePreview& preview) {
        const LiveAnswer answer = preview.handle(LiveRequest{"GET", "/state", {}, "", "", ""});
        return nlohmann::json::parse(answer.body)["instance"].get<std::string>();
    };
    EXPECT_EQ(instance(*first), first->instance());
    EXPECT_NE(first->instance(), second->instance());
    EXPECT_FALSE(first->instance().empty());
}

} // namespace
