// The whole panel: reading panel configurations, laying gauges out, finding
// the gauge under a point, drawing the panel, the animation writer and the
// host's font. The layout tests load the built modules.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>
#include <fstream>
#include <functional>
#include <set>

#include "draw/apng.h"
#include "script/simulation.h"
#include "host_fixture.h"
#include "draw/font.h"
#include "draw/surface.h"
#include "panel/layout.h"
#include "panel/panel_compositor.h"
#include "panel/panel_render.h"
#include "panel/placeholder.h"
#include "script/script.h"

namespace {

using namespace velko;

std::string bin_dir()
{
    const char* dir = std::getenv("VELKO_BIN_DIR");
    return dir ? dir : "build/native/bin";
}

std::string module(const std::string& name) { return bin_dir() + "/" + name + ".gau"; }

// The built modules' folder as a gauges folder (--gauges), from where a
// panel file may load them.
PanelLoading built_modules_loading() { return PanelLoading{false, {bin_dir()}, false}; }

// Each test runs in a process of its own, side by side with the others: the
// process id keeps their files apart.
std::string temp_path(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)).string();
}

// panel/panel.cfg with its modules and background named by their paths in
// the build (the tests do not run beside the modules, whose folder they name
// as a gauges folder: built_modules_loading).
std::string shipped_panel()
{
    std::ifstream in("panel/panel.cfg");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string name : {"Velkogauges1", "Velkogauges2", "Velkoswitches"}) {
        for (size_t at = text.find("=" + name + "!"); at != std::string::npos; at = text.find("=" + name + "!", at + 1)) {
            text.replace(at + 1, name.size(), module(name));
        }
    }
    const std::string file = "file=Velkopanel.bmp";
    text.replace(text.find(file), file.size(), "file=" + bin_dir() + "/Velkopanel.bmp");
    const std::string path = temp_path("velko_shipped_panel.cfg");
    std::ofstream(path) << text;
    return path;
}

// Read strictly: what the reader passes over is an error.
Error parse_error(const std::string& text)
{
    try {
        parse_panel_config(text, "p.cfg", PanelReading{true});
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "accepted:\n" << text;
    return Error("accepted");
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

TEST(PanelConfig, ReadStrictlyRefusesWhatItCannotUnderstandWithItsLine)
{
    const std::string head = "[Window00]\nsize_mm=100\n";
    struct Row {
        std::string text;
        int line;
        std::string says;
    } rows[] = {
        {"gauge00=M!G,1,2\n", 1, "before any section"},
        {"[Window00\n", 1, "ends with ']'"},
        {"[Windows]\n", 1, "unknown section"},
        {head + "[window 0]\n", 3, "twice"},
        {head + "gauge00=M!G,1\n", 3, "no y (Module!Gauge, x, y"},
        {head + "gauge00=M!G,,2,3,4,5\n", 3, "no x (Module!Gauge, x, y"},
        {head + "gauge00=MG,1,2\n", 3, "not Module!Gauge"},
        {head + "gauge00=M!!G,1,2\n", 3, "not Module!Gauge"},
        {head + "gauge00=!G,1,2\n", 3, "not Module!Gauge"},
        {head + "gauge00=M!G,1.5,2\n", 3, "bad x"},
        {head + "gauge00=M!G,1,-8193\n", 3, "bad y"},
        {head + "gauge00=M!G,1,2,0\n", 3, "bad width"},
        {head + "gauge00=M!G,1,2,10,x\n", 3, "bad height"},
        {head + "gauge00=M!G,1,2\ngauge0=M!H,1,2\n", 4, "twice"},
        {head + "size_mm=20\n", 3, "given twice"},
        {"[Window00]\nsize_mm=0\n", 2, "bad size_mm"},
        {"[Window00]\nsize_mm=-4\n", 2, "bad size_mm"},
        {"[Window00]\nsize_mm=4,5,6\n", 2, "WIDTH[,HEIGHT]"},
        {"[Window00]\nsize_mm=1e8\n", 2, "bad size_mm '1e8' (millimetres, 0.01 to 819200)"},
        {"[Window00]\nsize_mm=1e9\n", 2, "bad size_mm"},
        {"[Window00]\nsize_mm=1e300\n", 2, "bad size_mm"},
        {"[Window00]\nsize_mm=1e-300\n", 2, "bad size_mm"},
        {"[Window00]\nsize_mm=0.0001\n", 2, "bad size_mm"},
        {"[Window00]\nsize_mm=100,819200.5\n", 2, "bad size_mm"},
        {"[Window00]\nsize_mm=" + std::string(100, '7') + "\n", 2, "bad size_mm '7777777777777777777777777777777777777777...'"},
        {head + "position=9\n", 3, "bad position"},
        {head + "visible=maybe\n", 3, "bad visible"},
        {head + "colour=red\n", 3, "unknown key"},
        {head + "file=\n", 3, "no value"},
        {head + "just words\n", 3, "KEY=VALUE"},
        {"[Window00]\nvisible=1\n", 1, "needs file="},
        {"[Window Titles]\nWindow01=Other\n" + head, 2, "no section"},
        {"[Window Titles]\nTitle=Other\n", 2, "unknown key"},
        {"// only a comment\n", 0, "no [WindowNN]"},
        {head + "ident=A\x01\n", 3, "control character"},
    };
    for (const Row& row : rows) {
        const Error e = parse_error(row.text);
        EXPECT_EQ(e.line(), row.line) << row.text;
        EXPECT_EQ(e.exit_status(), Error::BAD_INPUT) << row.text;
        EXPECT_NE(e.message().find(row.says), std::string::npos) << row.text << " -> " << e.message();
        // FILE:LINE: reason, or FILE: reason for the file as a whole.
        const std::string at = row.line != 0 ? "p.cfg:" + std::to_string(row.line) + ": " : "p.cfg: ";
        EXPECT_EQ(std::string(e.what()).rfind(at, 0), 0u) << e.what();
    }
}

TEST(PanelConfig, ReadsWhatUsersWriteInAnyCaseAndSpacing)
{
    const std::string plain = "[Window Titles]\nWindow00=Main Panel\n[Window00]\nfile=bg.bmp\nsize_mm=640,425\n"
                              "position=7\nvisible=1\nident=MAIN_PANEL\ngauge00=Mod!Gauge,10,20\n"
                              "gauge01=Mod!Other,30,40,50\ngauge02=Mod!Third,1,2,3,4\n";
    const std::string loose = "\xEF\xBB\xBF; a note\r\n[ window   titles ]\r\nWINDOW00 = Main Panel   // the panel\r\n"
                              "\r\n[WINDOW00]\r\n  FILE = bg.bmp\r\nSize_MM = 640 , 425\r\nPosition=7\r\nVisible=yes\r\n"
                              "Ident=MAIN_PANEL\r\nGauge02 = Mod ! Third , 1 , 2 , 3 , 4\r\n\tgauge00=Mod!Gauge, 10, 20\r\n"
                              "GAUGE01=Mod!Other ,30,40,50 // right\r\n";
    for (const std::string& text : {plain, loose}) {
        const PanelConfig c = parse_panel_config(text, "p.cfg");
        ASSERT_EQ(c.windows.size(), 1u);
        const PanelWindow& w = c.windows[0];
        EXPECT_EQ(w.title, "Main Panel");
        EXPECT_EQ(w.file, "bg.bmp");
        EXPECT_EQ(w.size_mm_width, 640.0);
        EXPECT_EQ(w.size_mm_height, 425.0);
        EXPECT_EQ(w.position, 7);
        EXPECT_TRUE(w.visible);
        EXPECT_EQ(w.ident, "MAIN_PANEL");
        ASSERT_EQ(w.gauges.size(), 3u);
        // Draw order is gauge number order, whatever the order of the lines.
        EXPECT_EQ(w.gauges[0].gauge, "Gauge");
        EXPECT_EQ(w.gauges[0].x, 10);
        EXPECT_FALSE(w.gauges[0].width);
        EXPECT_EQ(w.gauges[1].width, 50);
        EXPECT_FALSE(w.gauges[1].height);
        EXPECT_EQ(w.gauges[2].module, "Mod");
        EXPECT_EQ(w.gauges[2].height, 4);
    }
}

TEST(PanelConfig, TheShippedPanelReads)
{
    const PanelConfig c = read_panel_config("panel/panel.cfg", PanelReading{true});
    ASSERT_EQ(c.windows.size(), 1u);
    EXPECT_EQ(c.windows[0].file, "Velkopanel.bmp");
    std::set<std::string> gauges;
    for (const PanelGaugeEntry& e : c.windows[0].gauges) {
        gauges.insert(e.gauge);
    }
    EXPECT_EQ(gauges.size(), 11u); // every gauge of the three modules, once
}

// ---------------------------------------------------------------------------
// Layout and the mouse
// ---------------------------------------------------------------------------

// A background of 300 x 200 pixels of one grey.
std::string grey_background()
{
    const std::string background = temp_path("velko_panel_test.bmp");
    std::vector<uint8_t> bmp{'B', 'M'};
    bmp.resize(14, 0);
    const std::vector<uint8_t> dib = host_fixture::dib24(300, 200, [](int, int) { return host_fixture::Rgb{90, 90, 90}; });
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    std::ofstream(background, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    return background;
}

// The window `[Window00]` with the grey background (unless `bare`), the keys
// and the gauges, laid out on the host with its modules loaded.
WindowLayout lay_out_on(Host& host, ModuleCache& modules, PanelConfig& config, const std::string& keys,
                 const std::string& gauges, bool bare = false)
{
    const std::string text = "[Window00]\n" + (bare ? std::string() : "file=" + grey_background() + "\n") + keys + gauges;
    config = parse_panel_config(text, "test.cfg", PanelReading{true});
    PanelModules found(
        config, module_folders({bin_dir()}),
        [&](const std::string& path, std::string& error) { return modules.open(path, error); },
        true);
    found.load(host);
    return place_panel(config, host);
}

class PanelLayout : public ::testing::Test {
protected:
    // The grey background 150 mm wide: 2 pixels a millimetre.
    void lay_out(const std::string& gauges) { panel_ = lay_out_on(host_, modules_, config_, "size_mm=150,100\n", gauges); }
    ModuleCache modules_;
    Host host_;
    PanelConfig config_;
    WindowLayout panel_;
};

TEST_F(PanelLayout, SizesComeFromTheEntryOrFromTheGaugesMillimetres)
{
    const std::string switches = module("Velkoswitches") + "!Velkoswitches";
    const std::string cht = module("Velkogauges2") + "!velkoCHT";
    lay_out("gauge00=" + cht + ",0,0\ngauge01=" + cht + ",0,0,75\ngauge02=" + switches + ",5,6,120,30\n");
    ASSERT_EQ(panel_.gauges.size(), 3u);
    EXPECT_EQ(panel_.width, 300);
    EXPECT_DOUBLE_EQ(panel_.pixels_per_mm, 2.0);
    // The CHT gauge: 100 mm by default, at 2 pixels a millimetre; its height keeps its proportions.
    EXPECT_DOUBLE_EQ(panel_.gauges[0].width, 200.0);
    EXPECT_DOUBLE_EQ(panel_.gauges[0].height, 200.0);
    EXPECT_DOUBLE_EQ(panel_.gauges[1].width, 75.0);
    EXPECT_DOUBLE_EQ(panel_.gauges[1].height, 75.0);
    EXPECT_DOUBLE_EQ(panel_.gauges[2].width, 120.0);
    EXPECT_DOUBLE_EQ(panel_.gauges[2].height, 30.0);
}

TEST_F(PanelLayout, APointReachesTheTopmostGaugeScaledBackIntoItsPixels)
{
    const std::string switches = module("Velkoswitches") + "!Velkoswitches";
    const std::string cht = module("Velkogauges2") + "!Velkocht";
    // The switch panel (583 x 267) at its own size, the CHT gauge (150 x 150)
    // at twice its size over it: later gauge numbers are drawn on top.
    lay_out("gauge05=" + cht + ",200,100,300,300\ngauge01=" + switches + ",10,20,583,267\n");
    struct Row {
        int x, y;
        const char* gauge;
        SINT32 gx, gy;
    } rows[] = {
        {10, 20, "Velkoswitches", 0, 0},
        {90, 230, "Velkoswitches", 80, 210}, // the BATT switch
        {592, 286, "Velkoswitches", 583 - 1, 267 - 1}, // its last pixel
        {200, 100, "Velkocht", 0, 0}, // on top where both are
        {261, 141, "Velkocht", 30, 20}, // pixel centre 61.5, 41.5 in, at half a gauge pixel each
        {499, 399, "Velkocht", 149, 149},
        {500, 100, "Velkoswitches", 490, 80}, // beside the CHT gauge, the switch panel again
        {9, 20, nullptr, 0, 0},
        {593, 100, nullptr, 0, 0},
        {300, 400, nullptr, 0, 0},
    };
    for (const Row& row : rows) {
        SINT32 gx = -1, gy = -1;
        const PlacedGauge* placed = panel_.gauge_at(row.x, row.y, gx, gy);
        if (row.gauge == nullptr) {
            EXPECT_EQ(placed, nullptr) << row.x << "," << row.y;
            continue;
        }
        ASSERT_NE(placed, nullptr) << row.x << "," << row.y;
        EXPECT_EQ(placed->gauge->name, row.gauge) << row.x << "," << row.y;
        EXPECT_EQ(gx, row.gx) << row.x << "," << row.y;
        EXPECT_EQ(gy, row.gy) << row.x << "," << row.y;
    }
}

TEST_F(PanelLayout, AGaugeHangingOffTheTopLeftIsClickedWhereItShows)
{
    // The switch panel 100 pixels off the left edge and 50 off the top.
    lay_out("gauge00=" + module("Velkoswitches") + "!Velkoswitches,-100,-50,583,267\n");
    SINT32 gx = -1, gy = -1;
    const PlacedGauge* placed = panel_.gauge_at(0, 0, gx, gy);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(gx, 100);
    EXPECT_EQ(gy, 50);
    EXPECT_NE(panel_.gauge_at(482, 216, gx, gy), nullptr); // its last pixel
    EXPECT_EQ(panel_.gauge_at(483, 100, gx, gy), nullptr);
}

TEST_F(PanelLayout, AGaugeAtItsOwnSizeIsDrawnPixelForPixel)
{
    lay_out("gauge00=" + module("Velkogauges2") + "!Velkocht,7,9,150,150\n");
    host_.set_variable(364, 1);
    host_.set_variable(146, 400);
    host_.update(200);
    const Image gauge = render_gauge(*panel_.gauges[0].gauge, Light::day);
    const Image whole = render_panel(panel_, Light::day, 1.0);
    ASSERT_EQ(whole.width, 300);
    // Opaque gauge pixels come through as they are, see-through ones show the background.
    const uint8_t background[4] = {90, 90, 90, 255};
    int opaque = 0;
    for (int y = 0; y < gauge.height; ++y) {
        for (int x = 0; x < gauge.width; ++x) {
            const uint8_t* want = &gauge.rgba[(size_t(y) * size_t(gauge.width) + size_t(x)) * 4];
            const uint8_t* got = &whole.rgba[(size_t(y + 9) * size_t(whole.width) + size_t(x + 7)) * 4];
            if (want[3] == 255) {
                ++opaque;
                ASSERT_TRUE(std::equal(want, want + 4, got)) << x << "," << y;
            } else if (want[3] == 0) {
                ASSERT_TRUE(std::equal(background, background + 4, got)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(opaque, 150 * 150 / 2);
    // Twice the scale is drawn from the gauge's own pixels, not a blow-up of
    // the picture above: a new size, and pixels of the picture remain where
    // the gauge is flat.
    const Image twice = render_panel(panel_, Light::day, 2.0);
    EXPECT_EQ(twice.width, 600);
    EXPECT_EQ(twice.height, 400);
    EXPECT_EQ(twice.rgba[3], 255u); // the background fills the window
    EXPECT_EQ(twice.rgba[0], 90u);
    // At night the background is dimmed as an unlit element is.
    const Image night = render_panel(panel_, Light::night, 1.0);
    EXPECT_EQ(night.rgba[0], uint8_t(std::lround(90 * NIGHT_DIMMING)));
}

// Sizes no panel needs are refused before anything is drawn, quickly and
// with what would fit; the smallest that are allowed are drawn.
TEST(PanelSizes, BeyondTheLimitsAreRefusedQuickly)
{
    const std::string cht = module("Velkogauges2") + "!Velkocht"; // 150 x 150, 100 mm by default
    const std::string switches = module("Velkoswitches") + "!Velkoswitches"; // 583 x 267
    struct Case {
        const char* what;
        std::string keys, gauges;
        bool bare; // no background: size_mm is the window's pixels
        double scale;
        std::string refused; // part of the message; "" when it is drawn
        int width, height; // of the picture drawn
    };
    const Case cases[] = {
        {"a window below a pixel", "size_mm=0.3\n", "", true, 1, "1 to 8192 a side, not 0 x 0", 0, 0},
        {"a window beyond 8192 pixels", "size_mm=8192.5,10\n", "", true, 1, "not 8193 x 10", 0, 0},
        {"a window of one pixel", "size_mm=1\n", "", true, 1, "", 1, 1},
        {"the largest window at scale 2", "size_mm=8192\n", "", true, 2, "the largest scale that fits is 1.00", 0, 0},
        {"a window drawn below a pixel", "size_mm=100\n", "", true, 0.001, "the smallest scale that gives a picture is 0.01", 0, 0},
        {"a window drawn as large as may be", "size_mm=100\n", "", true, 16, "", 1600, 1600},
        {"300 pixels a millimetre", "size_mm=1\n", "", false, 1, "size_mm makes 300 pixels a millimetre", 0, 0},
        {"too few pixels a millimetre down", "size_mm=150,100000\n", "", false, 1, "pixels a millimetre", 0, 0},
        {"a hundredth of a pixel a millimetre", "size_mm=30000\n", "gauge00=" + cht + ",7,9\n", false, 1, "", 300, 200},
        {"a gauge's millimetres beyond 8192 pixels", "size_mm=3\n", "gauge00=" + cht + ",7,9\n", false, 1,
         "the gauge's box would be 10000 x 10000 pixels", 0, 0},
        {"a gauge's box below a pixel", "size_mm=150\n", "gauge00=" + switches + ",7,9,1\n", false, 1,
         "the gauge's box would be 1 x 0.457976 pixels", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        std::string refusal;
        try {
            ModuleCache modules;
            Host host;
            PanelConfig config;
            const WindowLayout panel = lay_out_on(host, modules, config, c.keys, c.gauges, c.bare);
            const Image picture = render_panel(panel, Light::day, c.scale);
            EXPECT_EQ(picture.width, c.width);
            EXPECT_EQ(picture.height, c.height);
        } catch (const Error& e) {
            refusal = e.what();
        }
        if (c.refused.empty()) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_NE(refusal.find(c.refused), std::string::npos) << refusal;
        }
        // Refused before anything is allocated, or drawn at its size: seconds
        // at most even on a small, busy machine under the sanitizers, where
        // an unchecked size took minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

// Every place that takes a panel scale (drawing, the retained compositor, a
// script's render, the command line's render and bench) takes the same ones
// and names them the same way when it refuses one.
TEST(PanelSizes, EveryScaleIsCheckedAgainstOneRangeAndRefusedInOneWording)
{
    ModuleCache modules;
    Host host;
    PanelConfig config;
    const WindowLayout panel = lay_out_on(host, modules, config, "size_mm=10\n", "", true); // 10 x 10 pixels
    const std::string cfg = shipped_panel();
    const auto first_line = [](const std::string& command) {
        const std::string err = temp_path("velko_scale.err");
        std::system((command + " >/dev/null 2>" + err).c_str());
        std::ifstream in(err);
        std::string line;
        std::getline(in, line);
        return line;
    };
    struct Case {
        const char* scale;
        bool allowed;
    };
    const Case cases[] = {{"16", true}, {"0.5", true}, {"0", false}, {"-1", false}, {"16.0001", false}, {"nan", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const double scale = std::strtod(c.scale, nullptr);
        EXPECT_EQ(panel_scale_allowed(scale), c.allowed);
        if (c.allowed) {
            EXPECT_EQ(render_panel(panel, Light::day, scale).width, int(std::lround(10 * scale)));
            EXPECT_NO_THROW(PanelCompositor(panel, scale));
            continue;
        }
        const std::string drawing = "a panel scale must lie above 0 and at most 16";
        for (const auto& refuse : std::vector<std::function<void()>>{
                 [&] { render_panel(panel, Light::day, scale); }, [&] { PanelCompositor(panel, scale); }}) {
            try {
                refuse();
                ADD_FAILURE() << "drawn";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), drawing);
            }
        }
        try {
            parse_script("panel " + cfg + "\nrender panel out.png " + c.scale + "\n", modules);
            ADD_FAILURE() << "a script accepted it";
        } catch (const Error& e) {
            EXPECT_NE(e.message().find(std::string("bad scale '") + c.scale + "' (above 0, at most 16)"),
                      std::string::npos)
                << e.message();
        }
        const std::string said = std::string("panelhost: --scale: bad value '") + c.scale + "' (above 0, at most 16)";
        const std::string panelhost = bin_dir() + "/panelhost ";
        EXPECT_EQ(first_line(panelhost + "render --panel " + cfg + " --scale " + c.scale + " -o /dev/null"), said);
        EXPECT_EQ(first_line(panelhost + "bench --panel " + cfg + " --frames 1 --scale " + c.scale), said);
    }
}

TEST(PanelPictures, NoEmptyPictureIsWritten)
{
    const std::string path = temp_path("velko_empty.png");
    EXPECT_THROW(write_png(Image{}, path), Error);
    Image tall;
    tall.width = 1;
    tall.height = MAX_PICTURE_SIDE + 1;
    EXPECT_THROW(write_png(tall, path), Error);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THROW(Surface(MAX_PICTURE_SIDE, MAX_PICTURE_SIDE), Error);
}

// The one event through the whole system: BATT clicked on the panel, then an
// update with the panel lights on, lights every lit gauge.
TEST(PanelScript, BattOnThePanelLightsEveryLitGaugeAtNight)
{
    ModuleCache modules;
    Simulation simulation(modules);
    simulation.set_loading(built_modules_loading());
    simulation.run("panel " + shipped_panel() + " strict\nset 10 1\nupdate 2\n");
    const Host& host = simulation.host();
    auto bright_shown = [&](const GaugeState& g) {
        for (const ElementState& e : g.elements) {
            if ((e.header->image_flags & IMAGE_USE_BRIGHT) != 0 && (e.header->image_flags & IMAGE_HIDDEN) == 0) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> lit;
    for (const auto& g : host.gauges()) {
        bool has_bright = false;
        for (const ElementState& e : g->elements) {
            has_bright = has_bright || (e.header->image_flags & IMAGE_USE_BRIGHT) != 0;
        }
        if (has_bright && g->name != "Velkolowfuel") { // the warning lamp follows its own power rule
            lit.push_back(g->name);
            EXPECT_FALSE(bright_shown(*g)) << g->name << " is lit before BATT";
        }
    }
    EXPECT_EQ(lit.size(), 8u); // the eight lit gauges

    // The same, then BATT on the panel (the panel is laid out per run, so the
    // whole script again).
    Simulation again(modules);
    again.set_loading(built_modules_loading());
    const std::string out2 =
        again.run("panel " + shipped_panel() + " strict\nset 10 1\nupdate 2\nclick panel 114 779\nupdate 2\n");
    EXPECT_NE(out2.find("\"gauge\":\"Velkoswitches\""), std::string::npos) << out2;
    EXPECT_NE(out2.find("0x102C1"), std::string::npos) << out2;
    EXPECT_EQ(again.host().variable(364), 1.0);
    for (const std::string& name : lit) {
        EXPECT_TRUE(bright_shown(*again.host().find_gauge(name))) << name << " is not lit";
    }
}

TEST(PanelScript, RefusesPanelWordsWithoutAPanelAndNamesTheConfigurationLine)
{
    ModuleCache modules;
    struct Row {
        std::string script;
        std::string says;
    } rows[] = {
        {"render panel out.png\n", "panel FILE' comes first"},
        {"frame\n", "panel FILE' comes first"},
        {"panel " + shipped_panel() + "\nrender panel out.png 0\n", "bad scale"},
        {"panel " + shipped_panel() + "\nclick panel 1\n", "missing argument"},
        {"panel no/such.cfg\n", "no/such.cfg: no such file"},
        {"panel\t.\n", ".: not a file (a folder)"},
        {"panel /dev/zero\n", "/dev/zero: not a file (a device)"},
    };
    for (const Row& row : rows) {
        try {
            parse_script(row.script, modules);
            ADD_FAILURE() << "accepted: " << row.script;
        } catch (const Error& e) {
            EXPECT_NE(e.message().find(row.says), std::string::npos) << row.script << " -> " << e.message();
        }
    }
    const std::string cfg = temp_path("velko_panel_test.cfg");
    std::ofstream(cfg) << "[Window00]\nsize_mm=100\ngauge00=" << module("Velkogauges2") << "!Velkonothing,0,0\n";
    try {
        ScriptContext context;
        context.panels = built_modules_loading();
        parse_script("panel " + cfg + " strict\n", modules, context);
        ADD_FAILURE() << "accepted an unknown gauge";
    } catch (const Error& e) {
        EXPECT_EQ(e.line(), 1);
        EXPECT_NE(e.message().find(cfg + ":3: "), std::string::npos) << e.message();
        EXPECT_NE(e.message().find("Velkonothing"), std::string::npos) << e.message();
    }
}

TEST(PanelCommandLine, AMalformedConfigurationExitsWithStatusTwoNamingFileAndLine)
{
    const std::string cfg = temp_path("velko_bad_panel.cfg");
    const std::string err = temp_path("velko_bad_panel.err");
    std::ofstream(cfg) << "[Window00]\nsize_mm=100\ngauge00=Velkogauges2!Velkocht,0\n";
    const std::string command = bin_dir() + "/panelhost render --strict --panel " + cfg + " -o /dev/null 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(err);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find(cfg + ":3: "), std::string::npos) << message;
}

// ---------------------------------------------------------------------------
// The animation writer and the font
// ---------------------------------------------------------------------------

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

std::vector<Chunk> chunks(const std::vector<uint8_t>& file)
{
    std::vector<Chunk> out;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = be32(&file[at]);
        Chunk c{std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8),
                std::vector<uint8_t>(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + length)};
        EXPECT_EQ(be32(&file[at + 8 + length]), png_crc(&file[at + 4], length + 4)) << c.type;
        out.push_back(c);
        at += 12 + length;
    }
    return out;
}

Image flat(int w, int h, uint8_t v)
{
    Image image;
    image.width = w;
    image.height = h;
    image.rgba.assign(size_t(w) * size_t(h) * 4, v);
    return image;
}

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporaries beside an output: ".NAME.<pid>-<n>.part".
std::vector<std::filesystem::path> temporaries_of(const std::string& path)
{
    const std::filesystem::path p(path);
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(p.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("." + p.filename().string() + ".", 0) == 0 && name.size() > 5 &&
            name.compare(name.size() - 5, 5, ".part") == 0) {
            out.push_back(entry.path());
        }
    }
    return out;
}

TEST(Animation, FramesStoreOnlyTheirChangedRectangleInSequence)
{
    EXPECT_EQ(png_crc(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
    const std::string path = temp_path("velko_animation.png");
    AnimationWriter writer(path);
    Image a = flat(8, 6, 40);
    writer.add(a, 100);
    writer.add(a, 50); // no change: the first frame shows longer
    Image b = a;
    b.rgba[(size_t(2) * 8 + 5) * 4] = 200; // pixel (5, 2)
    b.rgba[(size_t(4) * 8 + 3) * 4 + 3] = 0; // pixel (3, 4)
    writer.add(b, 70);
    EXPECT_THROW(writer.add(flat(4, 4, 0), 10), Error);
    EXPECT_EQ(writer.frames(), 2u);
    writer.finish();
    const std::vector<uint8_t> file = file_bytes(path);
    std::filesystem::remove(path);
    const std::vector<Chunk> list = chunks(file);
    std::vector<std::string> types;
    for (const Chunk& c : list) {
        types.push_back(c.type);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "IEND"}));
    EXPECT_EQ(be32(&list[1].data[0]), 2u); // frames, counted at the end
    const std::vector<uint8_t>& first = list[2].data;
    EXPECT_EQ(be32(&first[0]), 0u); // sequence
    EXPECT_EQ(be32(&first[4]), 8u);
    EXPECT_EQ(first[20] << 8 | first[21], 150); // 100 + 50 ms
    EXPECT_EQ(first[22] << 8 | first[23], 1000);
    const std::vector<uint8_t>& second = list[4].data;
    EXPECT_EQ(be32(&second[0]), 1u);
    EXPECT_EQ(be32(&second[4]), 3u); // width: x 3 to 5
    EXPECT_EQ(be32(&second[8]), 3u); // height: y 2 to 4
    EXPECT_EQ(be32(&second[12]), 3u); // x
    EXPECT_EQ(be32(&second[16]), 2u); // y
    EXPECT_EQ(second[20] << 8 | second[21], 70);
    EXPECT_EQ(be32(&list[5].data[0]), 2u); // fdAT's sequence follows
    EXPECT_EQ(second[25], 0); // a changed pixel is not opaque: the rectangle replaces what was there

    // Opaque changes are blended over the frame before; a delay beyond
    // 65535 ms is put in tenths of a second.
    const std::string over_path = temp_path("velko_animation_over.png");
    AnimationWriter opaque(over_path);
    Image c = flat(8, 6, 255);
    opaque.add(c, 100);
    c.rgba[(size_t(1) * 8 + 1) * 4] = 7;
    opaque.add(c, 70000);
    opaque.finish();
    const std::vector<Chunk> over = chunks(file_bytes(over_path));
    std::filesystem::remove(over_path);
    ASSERT_EQ(over.size(), 7u);
    EXPECT_EQ(be32(&over[1].data[0]), 2u);
    EXPECT_EQ(be32(&over[4].data[4]), 1u);
    EXPECT_EQ(over[4].data[20] << 8 | over[4].data[21], 700);
    EXPECT_EQ(over[4].data[22] << 8 | over[4].data[23], 10);
    EXPECT_EQ(over[4].data[25], 1);
}

// The frames go to the temporary beside the output as they come (the one
// before the last once the last differs), not into memory; the output
// appears whole at the end, and a writer that goes without finishing
// leaves the file that was there as it was and no temporary.
TEST(Animation, FramesGoToTheTemporaryAsTheyComeAndOnlyAWholeFileReplacesTheOutput)
{
    const std::string path = temp_path("velko_streamed.png");
    std::ofstream(path) << "an older file";
    {
        AnimationWriter writer(path);
        ASSERT_EQ(temporaries_of(path).size(), 1u);
        const std::filesystem::path part = temporaries_of(path)[0];
        std::vector<uintmax_t> sizes;
        for (int i = 0; i < 4; ++i) {
            Image frame = flat(64, 64, 255);
            frame.rgba[size_t(i) * 4] = uint8_t(i); // a changed pixel each frame
            writer.add(frame, 100);
            sizes.push_back(std::filesystem::file_size(part));
        }
        EXPECT_GT(sizes[0], 33u); // the signature, IHDR and acTL at least
        EXPECT_GT(sizes[1], sizes[0]);
        EXPECT_GT(sizes[3], sizes[2]);
        EXPECT_EQ(writer.frames(), 4u);
        std::ifstream old(path);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>()), "an older file");
    } // not finished
    EXPECT_TRUE(temporaries_of(path).empty());
    EXPECT_EQ(file_bytes(path).size(), std::string("an older file").size());

    AnimationWriter empty(path);
    EXPECT_THROW(empty.finish(), Error); // no frames
    std::filesystem::remove(path);
}

// The glyph drawn for one character, as the pixels of a 7 x 9 image.
std::vector<uint8_t> glyph_pixels(const std::u32string& c)
{
    Image image = flat(GLYPH_WIDTH + 2, GLYPH_HEIGHT + 2, 0);
    draw_text(image, 1, 1, c, 1, 255, 255, 255);
    return image.rgba;
}

TEST(Font, EveryCharacterItHasHasItsOwnShape)
{
    std::u32string alphabet = U"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:;-+=/\\|()[]{}!?#_<>%'\"`^~*@&$";
    // Latin-1's letters (their lower case drawn as these), the western code
    // page's own, and a few signs.
    for (char32_t c = 0xC0; c <= 0xDF; ++c) {
        alphabet += c;
    }
    alphabet += U"\u0160\u017D\u0152\u0178\u00F7\u00A1\u00BF\u00A3\u00A7\u00A9\u00AB\u00BB\u00B0\u00B1\u00B2\u00B3"
                U"\u00B5\u00B7";
    alphabet += CUT_MARK;
    std::set<std::vector<uint8_t>> shapes{glyph_pixels(U"\uFFFF")}; // the stand-in
    for (char32_t c : alphabet) {
        ASSERT_TRUE(font_has(c)) << uint32_t(c);
        const std::vector<uint8_t> pixels = glyph_pixels(std::u32string(1, c));
        // Ink only inside the glyph's box.
        for (int y = 0; y < GLYPH_HEIGHT + 2; ++y) {
            for (int x = 0; x < GLYPH_WIDTH + 2; ++x) {
                const bool inside = x >= 1 && y >= 1 && x <= GLYPH_WIDTH && y <= GLYPH_HEIGHT;
                if (!inside) {
                    EXPECT_EQ(pixels[(size_t(y) * size_t(GLYPH_WIDTH + 2) + size_t(x)) * 4 + 3], 0) << uint32_t(c);
                }
            }
        }
        EXPECT_TRUE(shapes.insert(pixels).second) << "U+" << std::hex << uint32_t(c) << " looks like another character";
    }
    // The small x of "0x" ids.
    Image id = flat(20, 9, 0), capital = flat(20, 9, 0);
    draw_text(id, 1, 1, "0x", 1, 255, 255, 255);
    draw_text(capital, 1, 1, "0X", 1, 255, 255, 255);
    EXPECT_NE(id.rgba, capital.rgba);
    EXPECT_EQ(text_width("AB", 2), (2 * GLYPH_ADVANCE - 1) * 2);
    EXPECT_FALSE(font_has(U'\x7F'));
    EXPECT_FALSE(font_has(U'\u4E2D'));
}

TEST(Font, TextIsUtf8AndLowerCaseIsDrawnAsCapitals)
{
    struct Row {
        std::string text; // UTF-8
        std::u32string drawn_as;
    } rows[] = {
        {"Fen\xC3\xAAtre", U"FEN\u00CATRE"},
        {"\xC3\xA5\xC3\xB8\xC3\xA6\xC3\xBC\xC3\xA9\xC3\xA7\xC3\xB1\xC3\xBF\xC3\x9F", U"\u00C5\u00D8\u00C6\u00DC\u00C9\u00C7\u00D1\u0178\u00DF"},
        {"\xC5\xA1\xC5\xBE\xC5\x93", U"\u0160\u017D\u0152"},
        {"0x1f", U"0x1F"}, // 'x' after '0' has its own glyph
        {"Box", U"BOX"},
        {"Maker\\Module!Gauge", U"MAKER\\MODULE!GAUGE"},
    };
    for (const Row& row : rows) {
        Image drawn = flat(200, 9, 0), want = flat(200, 9, 0);
        draw_text(drawn, 0, 1, row.text, 1, 255, 255, 255);
        draw_text(want, 0, 1, row.drawn_as, 1, 255, 255, 255);
        EXPECT_EQ(drawn.rgba, want.rgba) << row.text;
        EXPECT_EQ(text_width(row.text), text_width(row.drawn_as)) << row.text;
    }
    // A byte that is no character, a character the font lacks: one stand-in each.
    struct Bad {
        std::string text;
        size_t characters;
    } bad[] = {{"A\xE9Z", 3}, {"\xC3", 1}, {"\xE4\xB8\xAD", 1}, {"\xC0\xAF", 2}, {"\xED\xA0\x80", 3}};
    for (const Bad& b : bad) {
        const std::u32string characters = font_text(b.text);
        EXPECT_EQ(characters.size(), b.characters) << b.text;
        for (char32_t c : characters) {
            if (c != U'A' && c != U'Z') {
                EXPECT_EQ(glyph_pixels(std::u32string(1, c)), glyph_pixels(U"\uFFFF")) << b.text;
            }
        }
    }
}

TEST(PlaceholderLabel, WrapsAtSeparatorsSoTheGaugeShowsAndCutsOnlyWhatCannotFit)
{
    struct Row {
        std::string name;
        int width, height;
        std::vector<std::u32string> lines;
        int scale;
    } rows[] = {
        // One line at the largest scale that fits.
        {"AcmeAvionics!ADF", 320, 56, {U"AcmeAvionics!ADF"}, 3},
        {"A!B", 64, 64, {U"A!B"}, 3},
        // Wrapped after each '\' and before the '!', as full as lines go.
        {"Maker2010\\Versions\\Nav!Com_1", 72, 64, {U"Maker2010\\", U"Versions\\", U"Nav", U"!Com_1"}, 1},
        {"Maker2010\\Versions\\Nav!Com_1", 128, 128, {U"Maker2010\\", U"Versions\\", U"Nav", U"!Com_1"}, 2},
        {"AcmeAvionics!Audio_Panel", 100, 100, {U"AcmeAvionics", U"!Audio_Panel"}, 1},
        {"Sim Icons!Kneeboard Icon", 80, 64, {U"Sim Icons", U"!Kneeboard", U"Icon"}, 1},
        {"Sim Icons!Kneeboard Icon", 64, 64, {U"Sim Icons", U"!Kneeboa\u2026", U"rd Icon"}, 1},
        {"Ecole\\Instruments generaux!Altimetre", 120, 120, {U"Ecole\\Instruments", U"generaux", U"!Altimetre"}, 1},
        {"A\\B\\C!D", 40, 64, {U"A\\B\\C", U"!D"}, 1},
        // Code-page letters count as one character each.
        {"F\xC3\xB8rer\\M\xC3\xA5ler!Hj\xC3\xB8rne", 64, 64, {U"F\u00F8rer\\", U"M\u00E5ler", U"!Hj\u00F8rne"}, 1},
        // A part wider than the box at the smallest scale: cut with a mark.
        {"Module!Supercalifragilistic", 64, 64, {U"Module", U"!Superca\u2026", U"lifragil\u2026", U"istic"}, 1},
        // More lines than the box holds: the last ones, the gauge's name.
        {"A\\B\\C\\D\\E!Gauge", 64, 30, {U"A\\B\\C\\D\\E", U"!Gauge"}, 1},
        {"A\\B\\C\\D\\E!Gauge", 64, 20, {U"\u2026!Gauge"}, 1},
    };
    for (const Row& row : rows) {
        const Label label = placeholder_label(row.name, row.width, row.height);
        EXPECT_EQ(label.lines, row.lines) << row.name << " in " << row.width << " x " << row.height;
        EXPECT_EQ(label.scale, row.scale) << row.name << " in " << row.width << " x " << row.height;
    }
}

} // namespace
