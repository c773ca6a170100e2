// The panel file reader on files as real aircraft have them: a gauge line
// with empty fields anywhere and the gauge's parameter, window_size of one
// value, the host's own keys read without a word, windows named in messages
// as the file names them; and such a file drawn by panelhost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "common/error.h"
#include "common/panel_config.h"

namespace {

using namespace velko;
namespace fs = std::filesystem;

// A real file's quirks at once: CRLF, comments after // and at ;, sections
// that are not windows, keys in any case with spaces around =, a title in
// the Windows code page, the host's own keys, gauge lines with empty fields
// and parameters.
std::string real_file()
{
    std::string text = "; Trainer - panel configuration, 2D panel and virtual cockpit\n"
                       "// Screen 1024 x 768\n"
                       "\n"
                       "[Window Titles]\n"
                       "Window00=Fen\xEAtre principale\n" // "Fenêtre", code page 1252
                       "Window01 = Radio\n"
                       "Window02=GPS\n"
                       "Window07=Kneeboard\n"
                       "\n"
                       "[VIEWS]\n"
                       "VIEW_FORWARD_WINDOWS=MAIN_PANEL,RADIO\n"
                       "\n"
                       "[Window00]\n"
                       "FILE = velkopanel.BMP            // found in any case\n"
                       "File_1024 = Velkopanel.bmp\n"
                       "file_1024_night=Velkopanel.bmp\n"
                       "Size_MM = 640,425\n"
                       "windowsize_ratio=1.000\n"
                       "pixel_size=1024,768\n"
                       "position=7\n"
                       "Visible = 1\n"
                       "ident = MAIN_PANEL\n"
                       "window_size=1.0\n"
                       "gauge00=Velkogauges1!Velkoairspeed, 60,125,200,200\n"
                       "gauge01=Velkogauges1!Velkoaltimeter,  280,125,,\n"
                       "gauge17=Maker\\Module!Gauge,  766,172,221,,FO\n"
                       "Gauge03=Velkogauges2!Velkocht,790,,160\n"
                       "gauge04=Velkogauges2!Velkofuel, 1010, 115, 200, 263, , ,\n"
                       "\n"
                       "[Window01]\n"
                       "size_mm=320,212\n"
                       "BACKGROUND_COLOR = 16,16,16\n"
                       "window_size=0.32\n"
                       "window_pos=0.68,0.0\n"
                       "ident=RADIO\n"
                       "nomenu=0\n"
                       "gauge00=AcmeAvionics!NavCom_1, 0, 40, 320, 60, COM1,standby\n"
                       "\n"
                       "[window 02]\n"
                       "file=gps_missing.bmp\n"
                       "ident=GPS_PANEL\n"
                       "visible=0\n"
                       "\n"
                       "[Vcockpit01]\n"
                       "file=$VC01.bmp\n"
                       "pixel_size=512,512\n"
                       "texture=$VC01\n"
                       "gauge00=AcmeAvionics!NavCom_1,0,0,256,60\n"
                       "\n"
                       "[Color]\n"
                       "Day=255,255,255\n";
    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return crlf;
}

TEST(RealPanelFile, EveryWindowAndGaugeIsReadAndOnlyWhatIsNotAPanelIsWarnedOf)
{
    const PanelConfig c = parse_panel_config(real_file(), "panel.cfg");
    ASSERT_EQ(c.windows.size(), 3u);
    const PanelWindow& main = c.windows[0];
    EXPECT_EQ(main.title, "Fen\xC3\xAAtre principale");
    EXPECT_EQ(main.file, "velkopanel.BMP");
    EXPECT_EQ(main.file_1024_night, "Velkopanel.bmp");
    EXPECT_EQ(main.file_1024_night_line, 16);
    EXPECT_EQ(main.window_size->x, 1.0);
    EXPECT_EQ(main.window_size->y, 1.0);
    ASSERT_EQ(main.gauges.size(), 5u);
    // In gauge number order: 00, 01, 03, 04, 17.
    const PanelGaugeEntry& altimeter = main.gauges[1];
    EXPECT_EQ(altimeter.x, 280);
    EXPECT_FALSE(altimeter.width);
    EXPECT_FALSE(altimeter.height);
    const PanelGaugeEntry& cht = main.gauges[2];
    EXPECT_EQ(cht.number, 3);
    EXPECT_EQ(cht.y, 0);
    EXPECT_EQ(cht.width, 160);
    EXPECT_EQ(main.gauges[3].parameter, "");
    const PanelGaugeEntry& maker = main.gauges[4];
    EXPECT_EQ(maker.module, "Maker\\Module");
    EXPECT_EQ(maker.width, 221);
    EXPECT_FALSE(maker.height);
    EXPECT_EQ(maker.parameter, "FO");

    const PanelWindow& radio = c.windows[1];
    EXPECT_EQ(radio.window_size->x, 0.32);
    EXPECT_EQ(radio.window_size->y, 0.32);
    EXPECT_EQ(radio.gauges.at(0).parameter, "COM1,standby");
    EXPECT_EQ(c.windows[2].label(), "[window 02] (GPS_PANEL)");

    // The views, the empty y, the 3D cockpit, the colours, the title of a
    // window the file has not: nothing else (the host's own keys are no fault).
    std::string all;
    for (const PanelWarning& w : c.warnings) {
        all += w.text() + "\n";
    }
    EXPECT_EQ(all, "panel.cfg:8: warning: a title for Window07, which has no section: passed over\n"
                   "panel.cfg:10: warning: [VIEWS] is the host's views: the section is passed over\n"
                   "panel.cfg:27: warning: no y (Module!Gauge, x, y[, width[, height]]): y is taken as 0\n"
                   "panel.cfg:44: warning: [Vcockpit01] is a 3D cockpit texture, not a window on the screen: the "
                   "section is passed over\n"
                   "panel.cfg:50: warning: [Color] is the host's panel lighting colours: the section is passed over\n");
}

// gaugeNN= values: every field may be empty or missing after the name; what
// follows the height is the gauge's parameter, as written.
TEST(RealPanelFile, AGaugeLineWithEmptyFieldsIsReadAndItsParameterKept)
{
    struct Row {
        std::string value;
        int x, y;
        std::optional<int> width, height;
        std::string parameter;
        std::string warning; // "" none
    } rows[] = {
        {"M!G, 10, 20", 10, 20, {}, {}, "", ""},
        {"M!G,10,20,30", 10, 20, 30, {}, "", ""},
        {"M!G, 10, 20, , 40", 10, 20, {}, 40, "", ""},
        {"M!G,10,20,30,,FO", 10, 20, 30, {}, "FO", ""},
        {"M!G,10,20,,,FO", 10, 20, {}, {}, "FO", ""},
        {"M!G,10,20,30,40, a=1, b , c", 10, 20, 30, 40, "a=1, b , c", ""},
        {"M!G,10,20,30,40,,,", 10, 20, 30, 40, "", ""},
        {"M!G, 1, 2, 30, ,", 1, 2, 30, {}, "", ""},
        {"M!G,10,,20", 10, 0, 20, {}, "", "no y (Module!Gauge, x, y[, width[, height]]): y is taken as 0"},
        {"M!G,,5", 0, 5, {}, {}, "", "no x (Module!Gauge, x, y[, width[, height]]): x is taken as 0"},
        {"M!G", 0, 0, {}, {}, "", "no x and y (Module!Gauge, x, y[, width[, height]]): x and y are taken as 0"},
        {"M!G,,,,,FO", 0, 0, {}, {}, "FO", "no x and y"},
    };
    for (const Row& row : rows) {
        const std::string text = "[Window00]\nsize_mm=100\ngauge00=" + row.value + "\n";
        const PanelConfig c = parse_panel_config(text, "p.cfg");
        ASSERT_EQ(c.windows[0].gauges.size(), 1u) << row.value;
        const PanelGaugeEntry& g = c.windows[0].gauges[0];
        EXPECT_EQ(g.name(), "M!G") << row.value;
        EXPECT_EQ(g.x, row.x) << row.value;
        EXPECT_EQ(g.y, row.y) << row.value;
        EXPECT_EQ(g.width, row.width) << row.value;
        EXPECT_EQ(g.height, row.height) << row.value;
        EXPECT_EQ(g.parameter, row.parameter) << row.value;
        if (row.warning.empty()) {
            EXPECT_TRUE(c.warnings.empty()) << row.value << " -> " << c.warnings.front().text();
            continue;
        }
        ASSERT_EQ(c.warnings.size(), 1u) << row.value;
        EXPECT_EQ(c.warnings[0].line, 3);
        EXPECT_EQ(c.warnings[0].message.rfind(row.warning, 0), 0u) << row.value << " -> " << c.warnings[0].message;
        // Read strictly, the line is refused there.
        try {
            parse_panel_config(text, "p.cfg", PanelReading{true});
            ADD_FAILURE() << "accepted strictly: " << row.value;
        } catch (const Error& e) {
            EXPECT_EQ(e.line(), 3) << row.value;
        }
    }
    // A field that is there but no number still leaves the line out.
    for (const char* value : {"M!G,10,20,,abc", "M!G,x,20", "M!G,10,20,0"}) {
        const PanelConfig c = parse_panel_config(std::string("[Window00]\nsize_mm=100\ngauge00=") + value + "\n", "p.cfg");
        EXPECT_TRUE(c.windows[0].gauges.empty()) << value;
        ASSERT_EQ(c.warnings.size(), 1u) << value;
        EXPECT_EQ(c.warnings[0].message.rfind("bad ", 0), 0u) << c.warnings[0].message;
    }
}

// window_size=W,H is the window's share of the screen's width and of its
// height; one value is that share of both. window_pos always takes two.
TEST(RealPanelFile, WindowSizeOfOneValueIsTheSameShareOfWidthAndHeight)
{
    struct Row {
        std::string line;
        double x, y; // -1: refused
    } rows[] = {
        {"window_size=0.32", 0.32, 0.32},
        {"window_size= 1.000 ", 1, 1},
        {"window_size=0.5, 0.25", 0.5, 0.25},
        {"window_size=0", -1, -1},
        {"window_size=-0.3", -1, -1},
        {"window_size=0.3,0.2,0.1", -1, -1},
        {"window_size=0.3,", -1, -1},
        {"window_pos=0.3", -1, -1},
        {"window_pos=0.1,-0.2", 0.1, -0.2},
    };
    for (const Row& row : rows) {
        const PanelConfig c = parse_panel_config("[Window00]\nsize_mm=100\n" + row.line + "\n", "p.cfg");
        const PanelWindow& w = c.windows[0];
        const std::optional<ScreenFraction>& got = row.line.rfind("window_pos", 0) == 0 ? w.window_pos : w.window_size;
        if (row.x < 0) {
            EXPECT_FALSE(got) << row.line;
            ASSERT_EQ(c.warnings.size(), 1u) << row.line;
            EXPECT_EQ(c.warnings[0].message.rfind("bad window_", 0), 0u) << c.warnings[0].message;
            continue;
        }
        ASSERT_TRUE(got) << row.line;
        EXPECT_EQ(got->x, row.x) << row.line;
        EXPECT_EQ(got->y, row.y) << row.line;
        EXPECT_TRUE(c.warnings.empty()) << row.line;
    }
}

// A message names a window as the file's section does, the ident after it.
TEST(RealPanelFile, MessagesNameAWindowByItsSectionAsWritten)
{
    const PanelConfig c = parse_panel_config("[Window Titles]\nwindow03=Kneeboard\n"
                                             "[Window00]\nsize_mm=100\n[window 0]\nsize_mm=50\n[Window00]\nsize_mm=20\n",
                                             "p.cfg");
    ASSERT_EQ(c.warnings.size(), 3u);
    EXPECT_EQ(c.warnings[0].message, "a title for window03, which has no section: passed over");
    EXPECT_EQ(c.warnings[1].message, "[window 0] is there twice (first as [Window00] at line 3): the second is passed over");
    EXPECT_EQ(c.warnings[2].message, "[Window00] is there twice (first at line 3): the second is passed over");
    EXPECT_EQ(window_label(4, "", ""), "[Window04]");
    EXPECT_EQ(window_label(123, "WINDOW123", "GPS"), "[WINDOW123] (GPS)");
}

// The real file through panelhost: the main window, the screen, the 1024
// backgrounds at night and the contact sheet all drawn, status 0; the
// window whose bitmap is missing named as the file names it.
TEST(RealPanelFile, PanelhostDrawsItWithStatusZero)
{
    const char* bin = std::getenv("VELKO_BIN_DIR");
    const std::string panelhost = (bin ? std::string(bin) : std::string("build/native/bin")) + "/panelhost";
    const fs::path folder = fs::temp_directory_path() / ("velko_real_panel_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path cfg = folder / "panel.cfg";
    std::ofstream(cfg, std::ios::binary) << real_file();
    const std::string out = (folder / "out.png").string(), err = (folder / "stderr.txt").string();
    for (const char* args : {"render --panel CFG -o OUT", "render --panel CFG --screen 1024x768 --all-windows -o OUT",
                             "render --panel CFG --resolution 1024 --night --scale 0.5 -o OUT",
                             "sheet --panel CFG -o OUT --scale 0.25"}) {
        fs::remove(out);
        std::string command = panelhost + " " + args + " >/dev/null 2>'" + err + "'";
        command.replace(command.find("CFG"), 3, "'" + cfg.string() + "'");
        command.replace(command.find("OUT"), 3, "'" + out + "'");
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 0) << args << " said:\n" << said;
        EXPECT_TRUE(fs::exists(out)) << args;
        EXPECT_NE(said.find("[window 02] (GPS_PANEL)"), std::string::npos) << said;
        EXPECT_EQ(said.find("unknown key"), std::string::npos) << said;
    }
    fs::remove_all(folder);
}

} // namespace
