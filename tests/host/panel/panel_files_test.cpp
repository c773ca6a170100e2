// Panel files as users have them: the keys and sections of real aircraft's
// files (understood, or passed over with a warning; read strictly, refused
// at their line), gauges of modules that are not there drawn as
// placeholders, the windows named by number, ident or title, and where the
// screen shows each window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <sys/stat.h>
#include <sys/wait.h>

#include "built_modules.h"
#include "common/panel_config.h"
#include "host_fixture.h"
#include "panel/layout.h"
#include "panel/panel_render.h"
#include "panel/placeholder.h"
#include "panel/panel_compositor.h"
#include "panel/panel_modules.h"
#include "panel/screen.h"
#include "panel/sheet.h"
#include "script/script.h"
#include "script/simulation.h"

namespace {

using namespace velko;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// Lines of real panel files after "[Window00]\nsize_mm=100\n" (line 3 on):
// each is understood (`says` empty, `check` holds) or passed over with one
// warning at `line` saying `says`, which read strictly is the error there.
TEST(PanelFileReading, KeysAndSectionsOfRealFilesAreUnderstoodOrPassedOverWithAWarning)
{
    using Check = std::function<bool(const PanelConfig&)>;
    // For rows where the warning is the whole point: the configuration that comes back is not
    // looked at further.
    const Check any = [](const PanelConfig&) { return true; };
    // Needs at least one window, which the head put before each row's lines provides. The written
    // return type keeps it a reference into the configuration; without it the lambda would return
    // a copy of the window.
    auto main = [](const PanelConfig& c) -> const PanelWindow& { return c.windows.front(); };
    struct Row {
        std::string lines;
        int line; // of the warning
        std::string says; // "" understood
        Check check;
    } rows[] = {
        {"file_1024=Panel_1024.bmp\n", 0, "", [&](const PanelConfig& c) { return main(c).file_1024 == "Panel_1024.bmp"; }},
        {"Background_color=10, 20 ,30\n", 0, "",
         [&](const PanelConfig& c) { return main(c).background_color == Rgb{10, 20, 30}; }},
        {"WINDOW_SIZE= 0.500, 0.250\n", 0, "",
         [&](const PanelConfig& c) { return main(c).window_size->x == 0.5 && main(c).window_size->y == 0.25; }},
        {"Window_Pos=0.1,-0.2\n", 0, "",
         [&](const PanelConfig& c) { return main(c).window_pos->x == 0.1 && main(c).window_pos->y == -0.2; }},
        {"zorder=3\n", 0, "", [&](const PanelConfig& c) { return main(c).zorder == 3; }},
        {"gauge00=AcmeAvionics!ADF, 1, 2, 30, ,\ngauge01=M!G, 3, 4, , \n", 0, "",
         [&](const PanelConfig& c) {
             // A blank field counts as not given, which is different from 0. In gauge00 the fields
             // after x and y are 30 and blank, so it has a width and no height; in gauge01 both
             // are blank, so it has no width either. Both lines must still count as gauges,
             // trailing commas and spaces included.
             return main(c).gauges.size() == 2 && main(c).gauges[0].width == 30 && !main(c).gauges[0].height &&
                    !main(c).gauges[1].width;
         }},
        {"position=4\nvisible=0\nident=GPS_PANEL\n", 0, "",
         [&](const PanelConfig& c) { return main(c).position == 4 && !main(c).visible && main(c).ident == "GPS_PANEL"; }},
        // The host's own keys that change nothing drawn here: read without a word.
        {"window_size_ratio=1.000\nWindowSize_Ratio=1.000\nnomenu=1\nchild_3d=1\nalpha_blend=0.70\n"
         "render_3d_window=0\ntype=SPECIAL\nPixel_Size=512,512\nsizeable=1\nalways_visible=0\n",
         0, "", any},
        {"[Vcockpit01]\nfile=$VC01.bmp\ngauge00=AcmeAvionics!Nav_Com_1, 0, 0, 256, 60\n", 3,
         "[Vcockpit01] is a 3D cockpit texture",
         [&](const PanelConfig& c) { return c.windows.size() == 1 && main(c).gauges.empty(); }},
        {"[VIEWS]\nVIEW_FORWARD_WINDOWS=MAIN_PANEL,GPS_PANEL\n", 3, "[VIEWS] is the host's views", any},
        {"[Default View]\nX=0\nSIZE_X=8192\n", 3, "[Default View] is the host's view", any},
        {"[Color]\nDay=255,255,255\nNight=255,64,64\n", 3, "[Color] is the host's panel lighting", any},
        {"[fltsim.0]\ntitle=Trainer\n", 3, "unknown section [fltsim.0]", any},
        {"[fltsim]\nalias=Other\\panel\n", 4, "alias= in a file with windows of its own", any},
        {"[fltsim]\ntitle=Trainer\n", 4, "unknown key 'title' in [fltsim]", any},
        {"gauge00=AcmeAvionics!ADF, ten, 20\ngauge01=M!G, 1, 2\n", 3, "bad x 'ten'",
         [&](const PanelConfig& c) { return main(c).gauges.size() == 1 && main(c).gauges[0].gauge == "G"; }},
        {"gauge00=AcmeAvionics!ADF, 1, 2, 30, 40, mode=1\n", 0, "",
         [&](const PanelConfig& c) {
             // What follows the height is kept as text in the gauge's parameter, without the blank
             // before it: "mode=1" here. The comma after 40 must not spoil the height.
             return main(c).gauges.size() == 1 && main(c).gauges[0].height == 40 && main(c).gauges[0].parameter == "mode=1";
         }},
        {"gauge00=Kneeboard Icon, 1, 2\n", 3, "is not Module!Gauge", any},
        {"[Window Titles]\nWindow05=Kneeboard\n", 4, "a title for Window05, which has no section", any},
        {"size_mm=20\n", 3, "'size_mm' is given twice", [&](const PanelConfig& c) { return main(c).size_mm_width == 100.0; }},
        {"position=9\n", 3, "bad position '9'", [&](const PanelConfig& c) { return !main(c).position; }},
        {"Background_color=white\n", 3, "bad background_color 'white'", any},
        {"window_size=0,0.3\n", 3, "bad window_size '0,0.3'", any},
        {"ident=\n", 3, "'ident' has no value", any},
        {"ident=A\x1A\n", 3, "control character 26", any},
        {"just words\n", 3, "expected KEY=VALUE", any},
        {"[Window00]\nfile=other.bmp\n", 3, "[Window00] is there twice",
         [&](const PanelConfig& c) { return main(c).file.empty(); }},
        {"[Window01]\nvisible=0\n", 3, "needs file= (its background bitmap) or size_mm=: it cannot be drawn",
         [](const PanelConfig& c) { return c.windows.size() == 2 && !c.windows[1].drawable(); }},
    };
    const std::string head = "[Window00]\nsize_mm=100\n";
    for (const Row& row : rows) {
        const std::string text = head + row.lines;
        // The default reading does not throw on these rows: it returns what it could understand
        // and puts the rest into c.warnings. The check runs on that result, so a row can also show
        // what survives, such as the first size_mm=100 staying when size_mm=20 follows it.
        const PanelConfig c = parse_panel_config(text, "p.cfg");
        EXPECT_TRUE(row.check(c)) << text;
        if (row.says.empty()) {
            // The text after << is evaluated only when the expectation fails, so front() is not
            // called on an empty list when the row passes. The same pattern is used wherever this
            // file prints the first warning.
            EXPECT_TRUE(c.warnings.empty()) << text << " -> " << c.warnings.front().text();
            EXPECT_NO_THROW(parse_panel_config(text, "p.cfg", PanelReading{true})) << text;
            continue;
        }
        // One warning for the whole row, even where several lines are passed over: [Color] has two
        // keys below it and still gives a single warning at its header. It is an ASSERT because
        // the next lines read element 0.
        ASSERT_EQ(c.warnings.size(), 1u) << text;
        const std::string warning = c.warnings[0].text();
        EXPECT_EQ(warning.rfind("p.cfg:" + std::to_string(row.line) + ": warning: ", 0), 0u) << warning;
        EXPECT_NE(warning.find(row.says), std::string::npos) << text << " -> " << warning;
        try {
            // The same text again, now read strictly, must throw. Reaching the next line means it
            // was accepted, and ADD_FAILURE records that without ending the loop over the rows.
            parse_panel_config(text, "p.cfg", PanelReading{true});
            ADD_FAILURE() << "accepted strictly: " << text;
        } catch (const Error& e) {
            EXPECT_EQ(e.line(), row.line) << text;
            EXPECT_EQ(e.exit_status(), Error::BAD_INPUT) << text;
            // Only the part of `says` before its first colon and space is asked of the error. A
            // warning may go on to tell what is done about the trouble, which does not hold for an
            // error: "needs file= (its background bitmap) or size_mm=: it cannot be drawn" is cut
            // after "size_mm=". Where there is no such colon, find gives npos and substr keeps the
            // whole text.
            EXPECT_NE(e.message().find(row.says.substr(0, row.says.find(": "))), std::string::npos)
                << text << " -> " << e.message();
            EXPECT_EQ(e.message().find("warning"), std::string::npos) << e.message();
        }
    }
}

// A tab inside a section name is a space, as in the host's reading: a run
// of tabs and spaces is one, so "[Window\t01]" is window 1 and
// "[Window\tTitles]" the titles; a section that is something else with a
// tab in it stays unknown.
TEST(PanelFileReading, ATabInsideASectionNameIsASpace)
{
    // A window of -1 means the header opened no second window: it was either the titles section or
    // an unknown one. The title is that of the main window, which comes before the section in the
    // text, so a title must also reach a window already read.
    struct Row {
        std::string header;
        int window; // the second window's number, -1 none
        std::string title; // of the main window
        std::string warning;
    } rows[] = {
        {"[Window\t01]\nsize_mm=50\n", 1, "", ""},
        {"[Window \t 01]\nsize_mm=50\n", 1, "", ""},
        {"[Window\tTitles]\nWindow00=Main\n", -1, "Main", ""},
        {"[Window\t\tTitles]\nWindow00=Main\n", -1, "Main", ""},
        {"[Win\tdow01]\nsize_mm=50\n", -1, "", "unknown section [Win\\tdow01]"},
    };
    for (const Row& row : rows) {
        const std::string text = "[Window00]\nsize_mm=100\n" + row.header;
        const PanelConfig c = parse_panel_config(text, "p.cfg");
        ASSERT_FALSE(c.windows.empty()) << text;
        // The expected count tells a window section from the others: "[Window\t01]" gives two
        // windows, "[Window\tTitles]" leaves one. The tab in "[Win\tdow01]" splits the word, so
        // that section adds no window and its size_mm line goes to no window.
        EXPECT_EQ(c.windows.size(), row.window < 0 ? 1u : 2u) << text;
        // The size is tested again because EXPECT_EQ above does not stop the test; with a single
        // window, element 1 would be out of range.
        if (row.window >= 0 && c.windows.size() == 2) {
            EXPECT_EQ(c.windows[1].number, row.window) << text;
        }
        EXPECT_EQ(c.windows[0].title, row.title) << text;
        if (row.warning.empty()) {
            EXPECT_TRUE(c.warnings.empty()) << text << " -> " << c.warnings.front().text();
        } else {
            ASSERT_FALSE(c.warnings.empty()) << text;
            // The tab is shown in the message as a backslash and a t, hence the doubled backslash
            // in the row, so a reader can tell it from a space.
            EXPECT_NE(c.warnings[0].text().find(row.warning), std::string::npos) << c.warnings[0].text();
        }
    }
}

TEST(PanelFileReading, AnUnknownKeyIsNamedOncePerFileAndAWindowsFileInItsOwnCodePageReads)
{
    // The byte EA is an e with a circumflex in the Windows code page and is not valid UTF-8 in
    // this place, so the reader has to convert it. Foo and foo stand in two windows and differ in
    // case, and nomenu likewise, so the text tests both how keys are compared and that a key once
    // warned of is not warned of again.
    const PanelConfig c = parse_panel_config("[Window Titles]\nWindow00=Fen\xEAtre principale\n"
                                             "[Window00]\nsize_mm=100\nnomenu=1\nFoo=1\n"
                                             "[Window01]\nsize_mm=50\nNOMENU=0\nfoo=2\n",
                                             "p.cfg");
    ASSERT_EQ(c.warnings.size(), 1u); // nomenu, the host's own, without a word
    EXPECT_NE(c.warnings[0].message.find("foo"), std::string::npos);
    // The single byte EA has become the two bytes C3 AA. The literal may run straight on into
    // "tre", because t is not a hexadecimal digit and so ends the escape.
    EXPECT_EQ(c.windows[0].title, "Fen\xC3\xAAtre principale"); // in UTF-8
    EXPECT_EQ(c.windows.size(), 2u);

    // Saved as "Unicode" by a Windows editor: UTF-16 after its byte order mark, either way round.
    const std::u16string text = u"[Window Titles]\r\nWindow00=Fen\u00EAtre \U0001F6E9\r\n[Window00]\r\nsize_mm=100\r\n";
    // The same text in both byte orders must give the same result. The byte order mark is the only
    // thing that tells them apart: FF FE for low byte first, FE FF for high byte first.
    for (const bool big_endian : {false, true}) {
        std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : text) {
            // Each 16-bit unit is split into its two bytes. The picture character in the title
            // needs two units, D83D then DEE9; their order stays the same in both forms and only
            // the bytes within each are swapped. The braces build a string of exactly two
            // characters, so the zero byte of a plain letter is kept.
            const char high = char(unit >> 8), low = char(unit & 0xFF);
            bytes += big_endian ? std::string{high, low} : std::string{low, high};
        }
        const PanelConfig u = parse_panel_config(bytes, "p.cfg");
        EXPECT_TRUE(u.warnings.empty()) << big_endian;
        ASSERT_EQ(u.windows.size(), 1u) << big_endian;
        EXPECT_EQ(u.windows[0].size_mm_width, 100.0) << big_endian;
        // The surrogate pair has to be joined into one character before it is written as UTF-8,
        // which gives the four bytes F0 9F 9B A9. Converting the two units separately would give
        // six bytes.
        EXPECT_EQ(u.windows[0].title, "Fen\xC3\xAAtre \xF0\x9F\x9B\xA9") << big_endian;
    }
}

// ---------------------------------------------------------------------------
// Modules and placeholders
// ---------------------------------------------------------------------------

// A gauges folder of the test's own holding a file that is not a module,
// as another maker's Windows module is to the native host.
std::string foreign_gauges_folder()
{
    // The process number in the name keeps test programs that run at the same time out of each
    // other's folders. Within one program the function is called many times and gives the same
    // folder, writing the same file again.
    const fs::path folder = fs::temp_directory_path() / ("velko_gauges_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The two letters MZ open a Windows program, which is enough for the file to be recognised as
    // one; the rest is plain text. The stream is a temporary, so the file is closed at the end of
    // this statement, before the path is handed to a caller.
    std::ofstream(folder / "AcmeNav.gau", std::ios::binary) << "MZ\x90 not a module of this system";
    return folder.string();
}

// The opener handed to PanelModules. It returns a module or, when that fails, null with the reason
// in `error`, and does not let the Error out. A path that belongs to one of the built modules
// gives the copy already open; anything else is opened here.
const LoadedModule* open_built(const std::string& path, std::string& error)
{
    for (const auto& module : host_fixture::built_modules()) {
        // Both paths are normalised before they are compared, so "bin/./x.gau" and "bin/x.gau"
        // count as equal. This works on the text alone: links are not followed, and upper and
        // lower case stay different.
        if (fs::path(module->path).lexically_normal() == fs::path(path).lexically_normal()) {
            return module.get();
        }
    }
    try {
        // The list is static because the caller gets a bare pointer and does not own the module:
        // what is opened here stays open until the program ends. Growing the vector moves the
        // unique_ptrs but not the modules, so pointers returned earlier stay good.
        static std::vector<std::unique_ptr<LoadedModule>> others;
        others.push_back(open_module(path));
        return others.back().get();
    } catch (const Error& e) {
        error = e.what();
        return nullptr;
    }
}

// What one layout leaves behind, kept together so that the modules and the configuration live as
// long as the panels made from them while a test looks at the result.
struct Laid {
    PanelConfig config;
    PanelModules modules;
    PanelLayout panels;
    std::vector<PanelWarning> warnings;
};

// Lays out "[Window00]\nsize_mm=400,300\n" + the lines, modules found in
// the foreign folder, then beside the built modules.
void lay_out(const std::string& lines, Host& host, Laid& laid, bool strict = false)
{
    // Read strictly, the parse can already throw, and then the later members keep whatever they
    // held before. The two lines in front of `lines` make its first line number 3, which is the
    // line the tests expect in messages.
    laid.config = parse_panel_config("[Window00]\nsize_mm=400,300\n" + lines, "p.cfg", PanelReading{strict});
    // The foreign folder comes first in the search and holds nothing but AcmeNav.gau. So AcmeNav
    // is found there and turns out not to be usable, the Velko modules are found in the second
    // folder, and AcmeAvionics is in neither.
    laid.modules =
        PanelModules(laid.config, module_folders({foreign_gauges_folder(), host_fixture::bin_dir()}), open_built, strict);
    // Warnings are gathered in the order of the work: finding the modules, loading them into the
    // host, then placing the gauges. load must come before place_panels, since a gauge can be
    // placed as itself only once the host has it.
    laid.warnings = laid.modules.warnings();
    const std::vector<PanelWarning> more = laid.modules.load(host);
    laid.warnings.insert(laid.warnings.end(), more.begin(), more.end());
    laid.panels = place_panels(laid.config, host, laid.modules, PanelLoading{strict, {}, false}, laid.warnings);
}

TEST(PanelModuleFiles, AModuleInAMakersFolderUnderTheGaugesFolderIsFoundAsWindowsFindsIt)
{
    // SIM/Gauges/Velko/VELKOGAUGES1.GAU, named `velko\Velkogauges1` in the panel file.
    const fs::path gauges = fs::temp_directory_path() / ("velko_maker_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process number may have left, as copy_file fails
    // when its target exists.
    fs::remove_all(gauges);
    fs::create_directories(gauges / "Velko");
    // A module and its resource file are renamed alike: the second is the module's full file name
    // with .res added, so the two still belong together after the change of case.
    fs::copy_file(host_fixture::bin_dir() + "Velkogauges1.gau", gauges / "Velko" / "VELKOGAUGES1.GAU");
    fs::copy_file(host_fixture::bin_dir() + "Velkogauges1.gau.res", gauges / "Velko" / "VELKOGAUGES1.GAU.res");
    const PanelConfig config =
        parse_panel_config("[Window00]\nsize_mm=400,300\ngauge00=velko\\Velkogauges1!Velkoairspeed, 10, 20\n", "p.cfg");
    // Only the test's own folder is searched, so the module cannot be found in its usual place by
    // chance. The panel file writes a folder, a backslash and a name without extension in another
    // case; all three differences have to be bridged.
    const PanelModules modules(config, module_folders({gauges.string()}), open_built, false);
    EXPECT_TRUE(modules.warnings().empty()) << modules.warnings().front().text();
    ASSERT_EQ(modules.paths().size(), 1u);
    // Asks whether both names lead to the same file on the disk, so the test does not depend on
    // how the path found is spelled.
    EXPECT_TRUE(fs::equivalent(modules.paths()[0], gauges / "Velko" / "VELKOGAUGES1.GAU"));
    fs::remove_all(gauges);
}

TEST(PanelPlaceholders, AGaugeWhoseModuleIsMissingBrokenOrWithoutItIsAPlaceholderNamedInAWarning)
{
    // Each line is placed at 10, 20 and differs in what is missing. The sizes follow the line
    // where it gives them: 200, 60 is taken as it is, a width alone gives a square (80 becomes 80
    // x 80), and a placeholder without either gets PLACEHOLDER_SIDE both ways. The second row also
    // shows that module and gauge names match in any case and with the extension written out.
    struct Row {
        std::string line;
        const char* gauge; // nullptr: a placeholder
        double width, height;
        std::string says; // of the warning (and, read strictly, the error)
    } rows[] = {
        {"Velkogauges1!Velkoairspeed, 10, 20, 100, 100", "Velkoairspeed", 100, 100, ""},
        {"velkogauges1.GAU!velkoAIRSPEED, 10, 20, 50", "Velkoairspeed", 50, 50, ""},
        {"AcmeAvionics!Nav_Com_1, 10, 20, 200, 60", nullptr, 200, 60, "no module 'AcmeAvionics' (looked in "},
        {"AcmeNav!GPS_500, 10, 20, 160, 120", nullptr, 160, 120,
         "AcmeNav.gau is a Windows module, and beside panelhost ("},
        {"Velkogauges1!Velkoradio, 10, 20", nullptr, PLACEHOLDER_SIDE, PLACEHOLDER_SIDE,
         "the module Velkogauges1 has no gauge 'Velkoradio'"},
        {"Velkogauges1!Velkoradio, 10, 20, 80", nullptr, 80, 80, "has no gauge 'Velkoradio'"},
    };
    for (const Row& row : rows) {
        // A new host for each row, so gauges loaded for one row cannot serve the next.
        Host host;
        Laid laid;
        lay_out("gauge00=" + row.line + "\n", host, laid);
        const WindowLayout& window = laid.panels.main();
        ASSERT_EQ(window.gauges.size(), 1u) << row.line;
        const PlacedGauge& placed = window.gauges[0];
        EXPECT_EQ(placed.x, 10);
        EXPECT_EQ(placed.width, row.width) << row.line;
        EXPECT_EQ(placed.height, row.height) << row.line;
        // A row with a real gauge is done here; what follows is about placeholders. The name
        // compared is the gauge's own spelling, so velkoAIRSPEED in the line still gives
        // Velkoairspeed.
        if (row.gauge != nullptr) {
            ASSERT_NE(placed.gauge, nullptr) << row.line;
            EXPECT_EQ(placed.gauge->name, row.gauge);
            EXPECT_TRUE(laid.warnings.empty()) << laid.warnings.front().text();
            continue;
        }
        EXPECT_EQ(placed.gauge, nullptr) << row.line;
        // Everything before the first comma, such as "AcmeNav!GPS_500": the placeholder keeps the
        // module and gauge as the line wrote them, and the warning repeats the same text.
        const std::string name = row.line.substr(0, row.line.find(','));
        EXPECT_EQ(placed.placeholder, name);
        // A missing module or gauge is reported once, although finding, loading and placing each
        // have a chance to say something about it.
        ASSERT_EQ(laid.warnings.size(), 1u) << row.line;
        const std::string warning = laid.warnings[0].text();
        EXPECT_EQ(warning.rfind("p.cfg:3: warning: ", 0), 0u) << warning;
        EXPECT_NE(warning.find(row.says), std::string::npos) << warning;
        EXPECT_NE(warning.find(name + " is drawn as a placeholder"), std::string::npos) << warning;
        // Nothing under a placeholder answers the mouse.
        SINT32 gx = -1, gy = -1;
        // The point 12, 22 lies 2 pixels inside the box at 10, 20, so it hits whatever the row's
        // size. gauge_at does return the placeholder's entry; it is that entry's null gauge which
        // leaves nothing to click. The addresses can be compared because the result points into
        // window.gauges.
        EXPECT_EQ(window.gauge_at(12, 22, gx, gy), &placed);
        // Read strictly it is the error at its line.
        Host strict_host;
        Laid strict;
        try {
            lay_out("gauge00=" + row.line + "\n", strict_host, strict, true);
            ADD_FAILURE() << "accepted strictly: " << row.line;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("p.cfg:3: ", 0), 0u) << e.what();
            EXPECT_NE(e.message().find(row.says), std::string::npos) << e.what();
            EXPECT_EQ(e.exit_status(), Error::BAD_INPUT);
        }
    }
}

// Pixels of a picture.
const uint8_t* at(const Image& image, int x, int y) { return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4]; }

TEST(PanelPlaceholders, AreDrawnHatchedWithTheirNameOverTheWindowColourUnderTheGauges)
{
    Host host;
    Laid laid;
    // The lines are written out of order: gauge01 and gauge02 come before gauge00. What lies on
    // top must follow the numbers and not the order of the lines, which the overlap checked
    // further down depends on.
    lay_out("background_color=0,0,120\ngauge01=Velkogauges2!Velkocht, 150, 20, 150, 150\n"
            "gauge02=AcmeAvionics!Nav_Com_1, 10, 200, 250, 60\ngauge00=AcmeAvionics!ADF, 200, 100, 150, 150\n",
            host, laid);
    const WindowLayout& window = laid.panels.main();
    const Image picture = render_panel(window, Light::day, 1.0);
    ASSERT_EQ(picture.width, 400);
    // The window's colour where nothing is.
    EXPECT_EQ(std::vector<uint8_t>(at(picture, 5, 5), at(picture, 5, 5) + 4), (std::vector<uint8_t>{0, 0, 120, 255}));
    // The placeholder: its frame, its stripes, dark writing plate in the middle.
    const Image alone = placeholder_picture("AcmeAvionics!Nav_Com_1", 250, 60);
    // Placeholder pixel 0, 0 must be at panel pixel 10, 200, the place its line gives. Comparing
    // against placeholder_picture avoids repeating its colours here.
    EXPECT_EQ(std::vector<uint8_t>(at(picture, 10, 200), at(picture, 10, 200) + 4),
              std::vector<uint8_t>(at(alone, 0, 0), at(alone, 0, 0) + 4));
    // The two kinds of pixel are told apart by their red value alone: above 240 counts as
    // lettering, exactly 176 as a stripe. Each comparison adds 0 or 1.
    int lettering = 0, stripes = 0;
    // The whole box of 250 x 60 pixels is compared. Its right end, from x 200 to 260 and y 200 to
    // 250, also lies within ADF's box, so equality there shows that the placeholder with the
    // higher number covers the one with the lower.
    for (int y = 0; y < alone.height; ++y) {
        for (int x = 0; x < alone.width; ++x) {
            lettering += at(alone, x, y)[0] > 240;
            stripes += at(alone, x, y)[0] == 176;
            ASSERT_EQ(std::memcmp(at(alone, x, y), at(picture, 10 + x, 200 + y), 4), 0) << x << "," << y;
        }
    }
    EXPECT_GT(lettering, 100);
    EXPECT_GT(stripes, 1000);
    // ADF (gauge00) lies under the CHT gauge (gauge01) where they meet: the
    // gauge's pixels, not the placeholder's.
    const Image cht = render_gauge(*host.find_gauge("Velkocht"), Light::day);
    // The chosen pixel of the gauge must be opaque, or the placeholder beneath would rightly show
    // through and the comparison would prove nothing. Panel pixel 225, 120 less the gauge's corner
    // 150, 20 is gauge pixel 75, 100; this holds because the box of 150 x 150 draws the bitmap at
    // its own size.
    ASSERT_EQ(at(cht, 75, 100)[3], 255);
    EXPECT_EQ(std::memcmp(at(picture, 225, 120), at(cht, 75, 100), 4), 0);
    // At night the placeholder is dimmed like the background.
    const Image night = render_panel(window, Light::night, 1.0);
    // Channel 2 is blue, the one part of the colour 0, 0, 120 that is not zero and so the one
    // where dimming can be seen. The product is rounded to the nearest value, not cut off.
    EXPECT_EQ(at(night, 5, 5)[2], uint8_t(std::lround(120 * NIGHT_DIMMING)));
    // The window's background picture holds the placeholders too.
    const Image background = panel_background(window, Light::day);
    EXPECT_EQ(std::memcmp(at(background, 10, 200), at(alone, 0, 0), 4), 0);
    EXPECT_EQ(window.placeholders(), 2u);
}

// A BMP file of one colour.
std::string write_bmp(const std::string& name, int width, int height, host_fixture::Rgb colour)
{
    // Process number and name together make the path, so two calls with the same name write to the
    // same file. A caller that needs two pictures has to give two names.
    const std::string path = (fs::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)).string();
    std::vector<uint8_t> bmp{'B', 'M'};
    // The file header is 14 bytes: the letters BM, then zeros, with the size and the offset of the
    // pixels left at 0. The bitmap header and the pixels from dib24 follow directly after it.
    bmp.resize(14, 0);
    const std::vector<uint8_t> dib = host_fixture::dib24(width, height, [&](int, int) { return colour; });
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    return path;
}

TEST(PanelResolution, File1024IsTheBackgroundAt1024AndTheLinesPixelsAreFilesPixels)
{
    // The second picture has twice the width and height of the first, so going from one to the
    // other gives a scale of exactly 2, and the colours tell which of them was taken.
    const std::string small = write_bmp("small.bmp", 320, 200, {10, 20, 30});
    const std::string large = write_bmp("large.bmp", 640, 400, {40, 50, 60});
    Host host;
    const PanelConfig config = parse_panel_config("[Window00]\nfile=" + small + "\nfile_1024=" + large +
                                                      "\ngauge00=Velkogauges2!Velkocht, 10, 20, 100, 50\n"
                                                      "gauge01=AcmeNav!GPS_500, 200, 100, 40\n",
                                                  "p.cfg");
    PanelModules modules(config, module_folders({host_fixture::bin_dir()}), open_built, false);
    // The modules are found and loaded once and serve both layouts below: the resolution is an
    // argument of place_panels and changes nothing in the configuration or the host.
    modules.load(host);
    struct Row {
        bool resolution_1024;
        int width;
        double scale; // of the lines' pixels
        uint8_t red; // of the background
    } rows[] = {{false, 320, 1.0, 10}, {true, 640, 2.0, 40}};
    for (const Row& row : rows) {
        std::vector<PanelWarning> warnings;
        const PanelLayout panels = place_panels(config, host, modules, PanelLoading{false, {}, row.resolution_1024}, warnings);
        const WindowLayout& main = panels.main();
        EXPECT_EQ(main.width, row.width);
        EXPECT_EQ(main.background->rgb[0], row.red);
        ASSERT_EQ(main.gauges.size(), 2u);
        EXPECT_EQ(main.gauges[0].x, 10 * row.scale);
        EXPECT_EQ(main.gauges[0].height, 50 * row.scale);
        EXPECT_EQ(main.gauges[1].y, 100 * row.scale);
        EXPECT_EQ(main.gauges[1].height, 40 * row.scale); // a placeholder, square in the file's pixels
    }
}

// file_1024_night: with --resolution 1024 the night picture is the
// background at night, drawn as it is (a picture of the night already); by
// day, or at 640, the day pictures, dimmed at night. A night picture of
// another size than its day one, or missing, is passed over with a warning
// naming the window (read strictly: refused at its line).
TEST(PanelResolution, File1024NightIsTheBackgroundAtNightDrawnAsItIs)
{
    const std::string small = write_bmp("small.bmp", 320, 200, {10, 20, 30});
    const std::string large = write_bmp("large.bmp", 640, 400, {40, 50, 60});
    const std::string night = write_bmp("night.bmp", 640, 400, {100, 110, 120});
    Host host;
    const auto config_with = [&](const std::string& night_file) {
        return parse_panel_config("[Window00]\nfile=" + small + "\nfile_1024=" + large + "\nfile_1024_night=" +
                                      night_file + "\ngauge00=Velkogauges2!Velkocht, 10, 20, 100, 50\n",
                                  "p.cfg");
    };
    // Where a day picture is used at night its colours are multiplied by about 0.3: 10, 20, 30
    // becomes 3, 6, 9 and 40, 50, 60 becomes 12, 15, 18. The night picture's 100, 110, 120 must
    // arrive unchanged, since dimming it as well would give 30, 33, 36. A night picture that
    // cannot be used falls back to the large day picture, not to the small one.
    struct Row {
        std::string night_file;
        bool resolution_1024;
        Light light;
        Rgb corner; // the bottom right pixel, off the gauge
        std::string warning; // "" none
    } rows[] = {
        {night, true, Light::night, {100, 110, 120}, ""},
        {night, true, Light::day, {40, 50, 60}, ""},
        {night, false, Light::night, {3, 6, 9}, ""},
        {night, false, Light::day, {10, 20, 30}, ""},
        {small, true, Light::night, {12, 15, 18},
         "p.cfg:4: warning: the night picture '" + small + "' is 320 x 200, its day picture '" + large +
             "' 640 x 400: [Window00] is drawn at night from its day picture, dimmed"},
        {"no_such_night.bmp", true, Light::night, {12, 15, 18}, "p.cfg:4: warning: the background bitmap 'no_such_night.bmp'"},
    };
    for (const Row& row : rows) {
        // The same night file appears in several rows, so each failure below carries the file, the
        // resolution and the light.
        SCOPED_TRACE(row.night_file + (row.resolution_1024 ? " at 1024" : " at 640") +
                     (row.light == Light::night ? " by night" : " by day"));
        const PanelConfig config = config_with(row.night_file);
        PanelModules modules(config, module_folders({host_fixture::bin_dir()}), open_built, false);
        modules.load(host);
        std::vector<PanelWarning> warnings;
        const PanelLayout panels = place_panels(config, host, modules, PanelLoading{false, {}, row.resolution_1024}, warnings);
        const WindowLayout& main = panels.main();
        ASSERT_TRUE(main.unusable.empty()) << main.unusable;
        ASSERT_EQ(main.gauges.size(), 1u);
        if (row.warning.empty()) {
            EXPECT_TRUE(warnings.empty()) << warnings.front().text();
        } else {
            // The check stops the row if there is not exactly one warning, because the next line
            // reads element 0. The rows that expect a warning all use the 1024 pictures, which is
            // why the strict settings below set that too.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].text().rfind(row.warning, 0), 0u) << warnings[0].text();
            PanelLoading strict{true, {}, true};
            // Read strictly, the night picture that does not fit is an error even for a panel that
            // could be drawn from its day picture.
            EXPECT_THROW(place_panels(config, host, modules, strict, warnings), Error);
        }
        // render_panel and the live preview's compositor alike.
        const Image drawn = render_panel(main, row.light);
        // The compositor draws in steps and keeps a picture for each light; compose has to run for
        // this light before image returns something to compare. The night picture must be chosen
        // the same way as in render_panel.
        PanelCompositor compositor(main, 1.0);
        compositor.compose(row.light);
        for (const Image* image : {&drawn, &compositor.image(row.light)}) {
            // Index of the last pixel's first byte: rows above it times the width, plus the last
            // column, times 4 bytes. For 640 x 400 that is (399 x 640 + 639) x 4 = 1023996. The
            // gauge reaches at most x 220 and y 140, so this pixel is background.
            const size_t at = (size_t(image->height - 1) * size_t(image->width) + size_t(image->width - 1)) * 4;
            for (int c = 0; c < 3; ++c) {
                // One step of difference is allowed per channel for rounding when a colour is
                // dimmed.
                EXPECT_NEAR(image->rgba[at + c], row.corner[c], 1) << c;
            }
            EXPECT_EQ(image->rgba[at + 3], 255);
        }
    }
}

TEST(PanelResolution, BackgroundsSavedAtOtherDepthsByOtherProgramsReadAsTheirColours)
{
    // 32 bits with alpha, 16 bits 5-6-5 with masks (its pixels after them,
    // where the file header says), 1 bit: 7 x 5 each, the first pixel at the top left.
    struct Row {
        const char* file;
        uint8_t top_left[3];
    } rows[] = {{"rich-bgra.bmp", {0, 7, 100}}, {"corners-rgb565le.bmp", {0, 0, 0}}, {"bw-monob.bmp", {0, 0, 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        // The path is made absolute because a plain name would be looked for beside the
        // configuration or beside panelhost, and "p.cfg" names no folder. The bitmaps themselves
        // are found from the directory the tests run in.
        const std::string file = fs::absolute(fs::path("tests/host/core/bitmaps") / row.file).string();
        Host host;
        const PanelConfig config = parse_panel_config("[Window00]\nfile=" + file + "\n", "p.cfg");
        PanelModules modules(config, module_folders({host_fixture::bin_dir()}), open_built, false);
        modules.load(host);
        std::vector<PanelWarning> warnings;
        const PanelLayout panels = place_panels(config, host, modules, PanelLoading{}, warnings);
        const WindowLayout& main = panels.main();
        EXPECT_EQ(main.width, 7);
        EXPECT_EQ(main.height, 5);
        // Without a background the pixel read below would go through an empty optional, so the row
        // stops here.
        ASSERT_TRUE(main.background);
        // Compares the three colour bytes at the top left. Bitmap files commonly store their
        // bottom row first, so this also shows that the rows have been put the right way up.
        EXPECT_EQ(std::memcmp(main.background->pixel(0, 0), row.top_left, 3), 0);
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(PanelResolution, ABackgroundNamedAsOnWindowsIsFoundInAnyCaseThroughBackslashes)
{
    // An aircraft copied from Windows: the file says "Bitmaps\\main.bmp",
    // the disk has bitmaps/MAIN.BMP.
    const fs::path panel_folder = fs::temp_directory_path() / (std::to_string(::getpid()) + "_windows_names") / "panel";
    fs::create_directories(panel_folder / "bitmaps");
    // write_bmp makes the file in the temporary folder and rename moves it to its place. Both lie
    // below the same temporary folder, which matters because rename cannot move a file from one
    // file system to another.
    fs::rename(write_bmp("MAIN.BMP", 64, 48, {70, 80, 90}), panel_folder / "bitmaps" / "MAIN.BMP");
    Host host;
    // The full path of the configuration is passed although no such file is written: only its
    // folder is used, as the place to look for the bitmap. Both the folder Bitmaps and the file
    // name differ in case from the disk.
    const PanelConfig config =
        parse_panel_config("[Window00]\nfile=Bitmaps\\main.bmp\n", (panel_folder / "panel.cfg").string());
    PanelModules modules(config, module_folders({host_fixture::bin_dir()}), open_built, false);
    modules.load(host);
    std::vector<PanelWarning> warnings;
    const PanelLayout panels = place_panels(config, host, modules, PanelLoading{}, warnings);
    ASSERT_TRUE(panels.main().background);
    EXPECT_EQ(panels.main().width, 64);
    EXPECT_EQ(panels.main().background->rgb[0], 70);
    EXPECT_TRUE(warnings.empty());
    // Removes the folder above "panel" too, which was made for this test alone.
    fs::remove_all(panel_folder.parent_path());
}

// ---------------------------------------------------------------------------
// Windows and the screen
// ---------------------------------------------------------------------------

const char* const WINDOWS = R"(
[Window Titles]
Window00=Main Panel
Window01=Radio Stack
Window03=GPS

[Window00]
size_mm=640,480
ident=MAIN_PANEL
position=7

[Window01]
size_mm=200,300
ident=RADIO_STACK_PANEL
visible=0

[Window03]
size_mm=300,200
visible=1
zorder=1

[Window04]
size_mm=100,100
ident=10
)";

TEST(PanelWindows, AreNamedByNumberIdentOrTitleInAnyCase)
{
    Host host;
    PanelModules none;
    std::vector<PanelWarning> warnings;
    // The configuration is a temporary that is gone after this statement, so the layout has to
    // hold what it needs, such as the idents and titles that find compares below.
    const PanelLayout panels = place_panels(parse_panel_config(WINDOWS, "p.cfg"), host, none, PanelLoading{}, warnings);
    // A string of digits is a number and nothing else: "00" is window 0, and "10" finds nothing
    // although window 4 has the ident 10. Names must match in full, so "Radio" is not enough for
    // Radio Stack, while case, a run of spaces and a space at the end do not count.
    struct Row {
        const char* id;
        int number; // -1: none
    } rows[] = {
        {"0", 0},  {"00", 0}, {"1", 1}, {"3", 3}, {"4", 4}, {"2", -1}, {"main_panel", 0}, {"Radio_Stack_Panel", 1},
        {"radio   stack", 1}, {"GPS", 3}, {"gps ", 3}, {"Radio", -1}, {"10", -1}, {"", -1},
    };
    for (const Row& row : rows) {
        const WindowLayout* found = panels.find(row.id);
        if (row.number < 0) {
            EXPECT_EQ(found, nullptr) << row.id;
        } else {
            ASSERT_NE(found, nullptr) << row.id;
            EXPECT_EQ(found->number, row.number) << row.id;
        }
    }
    // Window 1 has both an ident and a title, and the ident is the name. Window 3 has only a
    // title, which then stands in for it.
    EXPECT_EQ(panels.find("1")->name(), "RADIO_STACK_PANEL");
    EXPECT_EQ(panels.find("3")->name(), "GPS");
}

TEST(PanelWindows, AWindowWithoutBitmapOrSizeCannotBeDrawnAndOneWithAMissingBitmapIsAPlaceholder)
{
    Host host;
    PanelModules none;
    std::vector<PanelWarning> warnings;
    const PanelConfig config = parse_panel_config(
        "[Window00]\nsize_mm=100\n[Window01]\nident=GPS\n[Window02]\nfile=no_such_bitmap.bmp\n", "p.cfg");
    // Three kinds of window in one file: one with a size, one with neither bitmap nor size, and
    // one whose bitmap does not exist. All three stay in the layout, so that windows keep their
    // numbers and can be reported on.
    const PanelLayout panels = place_panels(config, host, none, PanelLoading{}, warnings);
    ASSERT_EQ(panels.windows.size(), 3u);
    EXPECT_TRUE(panels.windows[0].unusable.empty());
    EXPECT_NE(panels.windows[1].unusable.find("p.cfg:3: [Window01] (GPS) has neither a background bitmap"), std::string::npos)
        << panels.windows[1].unusable;
    ASSERT_EQ(warnings.size(), 1u); // the first was warned of while reading
    EXPECT_EQ(warnings[0].text(), "p.cfg:6: warning: the background bitmap 'no_such_bitmap.bmp' is neither beside the "
                                  "configuration nor beside panelhost: [Window02] is drawn as a placeholder of "
                                  "256 x 256 pixels");
    // A window marked unusable is still in the list, but drawing it throws. Code that goes through
    // the windows has to look at `unusable` first, as the missing bitmap of window 2 does not set
    // it.
    EXPECT_THROW(render_panel(panels.windows[1], Light::day), Error);
    EXPECT_TRUE(panels.windows[2].unusable.empty());
    const Image missing = render_panel(panels.windows[2], Light::day);
    EXPECT_EQ(missing.width, MISSING_WINDOW_SIDE);
    EXPECT_EQ(missing.rgba[3], 255); // opaque: no pure black in it
    // The missing bitmap, a warning above, is an error when the placing is strict, even though the
    // configuration itself was read leniently.
    EXPECT_THROW(place_panels(config, host, none, PanelLoading{true, {}, false}, warnings), Error);
}

// A window whose bitmap is missing takes size_mm's shape at one pixel a
// millimetre, or at as many as its gauges' lines need; without size_mm the
// box around its gauges (a line without a width 64 pixels square).
TEST(PanelWindows, AMissingBitmapIsAPlaceholderOfTheWindowsSize)
{
    // The scale grows only as far as the gauges need. In the second row the gauge ends at 1000 +
    // 280 = 1280 and 700 + 150 = 850, twice 640 and 425, so 2 pixels a millimetre. In the fourth,
    // 300 + 100 = 400 over 200 millimetres is 2 again, and the height comes from the gauge, 100 +
    // 50 = 150. Without size_mm the fifth row takes 400 + 64 = 464 by 100 + 64 = 164.
    struct Row {
        std::string keys;
        int width, height;
        double pixels_per_mm;
    } rows[] = {
        {"size_mm=640,425\n", 640, 425, 1.0},
        {"size_mm=640,425\ngauge00=A!B, 1000, 700, 280, 150\n", 1280, 850, 2.0},
        {"size_mm=640,425\ngauge00=A!B, 10, 10, 100, 100\n", 640, 425, 1.0},
        {"size_mm=200\ngauge00=A!B, 300, 100, 100, 50\n", 400, 150, 2.0},
        {"gauge00=A!B, 10, 20, 300, 40\ngauge01=A!C, 400, 100\n", 464, 164, 1.0},
        {"", MISSING_WINDOW_SIDE, MISSING_WINDOW_SIDE, 1.0},
    };
    for (const Row& row : rows) {
        Host host;
        PanelModules none;
        std::vector<PanelWarning> warnings;
        const PanelConfig config = parse_panel_config("[Window00]\nfile=gone.bmp\n" + row.keys, "p.cfg");
        const PanelLayout panels = place_panels(config, host, none, PanelLoading{}, warnings);
        const WindowLayout& window = panels.main();
        EXPECT_EQ(window.width, row.width) << row.keys;
        EXPECT_EQ(window.height, row.height) << row.keys;
        EXPECT_EQ(window.pixels_per_mm, row.pixels_per_mm) << row.keys;
        EXPECT_EQ(window.background_missing,
                  "the background bitmap 'gone.bmp' is neither beside the configuration nor beside panelhost");
        // The window does get a background: the placeholder's picture, of the window's full size.
        // Code that draws a window with a background therefore needs no special case;
        // background_missing is what tells the two apart.
        ASSERT_TRUE(window.background);
        EXPECT_EQ(window.background->width, row.width);
        EXPECT_FALSE(warnings.empty());
    }
}

// The main window's bitmap missing, and a pop-up's: every command goes on.
TEST(PanelWindows, AMissingMainBitmapStopsNoCommand)
{
    // A path relative to the directory the tests run in; it is passed on to panelhost and comes
    // back unchanged in its messages, which the expectations below rely on.
    const std::string cfg = "tests/panels/missing-bitmap.cfg";
    const std::string out = (fs::temp_directory_path() / (std::to_string(::getpid()) + "_missing_bitmap.png")).string();
    const std::string err = out + ".txt";
    // One row for each way of drawing the panel. The sheet's size depends on the gauges it shows,
    // so its row has 0 and skips the size check.
    struct Row {
        std::string args;
        int width, height;
    } rows[] = {
        {"render --panel " + cfg, 1253, 832},
        {"render --panel " + cfg + " --window 1", 320, 160},
        {"render --panel " + cfg + " --screen 1280x1024", 1280, 1024},
        {"render --panel " + cfg + " --screen 1280x1024 --all-windows --night", 1280, 1024},
        {"sheet --panel " + cfg, 0, 0},
    };
    for (const Row& row : rows) {
        // The picture of the row before is removed first. Otherwise the test that the file exists
        // could pass on an old picture when this command wrote none.
        fs::remove(out);
        // Messages go to a file where the test can read them, and ordinary output is thrown away.
        // The commands run one after another, so one file for messages is enough.
        const std::string command = host_fixture::bin_dir() + "panelhost " + row.args + " -o " + out + " >/dev/null 2>" + err;
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not the program's own. The exit status can be taken
        // from it only if the program ended by itself and not by a signal.
        ASSERT_TRUE(WIFEXITED(status)) << row.args;
        EXPECT_EQ(WEXITSTATUS(status), 0) << row.args;
        std::ifstream in(err);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(said.find(cfg + ":8: warning: the background bitmap 'Bitmaps\\cockpit_main.bmp' is neither beside "
                                  "the configuration nor beside panelhost: [Window00] (MAIN_PANEL) is drawn as a "
                                  "placeholder of 1253 x 832 pixels"),
                  std::string::npos)
            << row.args << " said:\n" << said;
        EXPECT_NE(said.find(cfg + ":19: warning: the background bitmap 'engine.bmp'"), std::string::npos) << said;
        ASSERT_TRUE(fs::exists(out)) << row.args;
        if (row.width != 0) {
            std::ifstream png(out, std::ios::binary);
            // The first 24 bytes of a PNG file are enough for its size: 8 of signature, 4 of
            // length and 4 of chunk name, then the width at byte 16 and the height at byte 20.
            unsigned char header[24] = {};
            png.read(reinterpret_cast<char*>(header), sizeof header);
            // PNG numbers have their highest byte first. The bytes are unsigned, so a value above
            // 127 is not spread into the upper bits when they are put together.
            const auto be32 = [&](int at) {
                return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 | header[at + 3];
            };
            EXPECT_EQ(be32(16), row.width) << row.args;
            EXPECT_EQ(be32(20), row.height) << row.args;
        }
    }
    fs::remove(out);
    fs::remove(err);
    // The live preview's start (a Simulation's panel) takes it too.
    Simulation simulation;
    // The simulation loads the same file inside the test's own process and must not throw on it.
    // The width of 1253 is the one the rendering commands gave for the main window.
    EXPECT_EQ(simulation.load_panel(cfg).width, 1253);
}

// A window of W x H pixels with the screen keys given.
WindowLayout window_of(int w, int h, std::optional<int> position, std::optional<ScreenFraction> pos,
                std::optional<ScreenFraction> size)
{
    // Sets only what the screen functions in the tests below need; gauges and background stay
    // empty. An absent optional stands for a key the panel file does not have, which is different
    // from a fraction of 0.
    WindowLayout p;
    p.width = w;
    p.height = h;
    p.position = position;
    p.window_pos = pos;
    p.window_size = size;
    return p;
}

TEST(PanelWindows, TheContactSheetHasTheGaugesOfEveryWindowAndListsThePlaceholders)
{
    // Lays out one panel with a host of its own and returns only the height, so nothing refers to
    // the host or the layout after they are gone. The sheets are compared by their differences,
    // which leaves out the parts they share.
    auto sheet_height = [](const std::string& lines) {
        Host host;
        Laid laid;
        lay_out(lines, host, laid);
        return contact_sheet(host, laid.panels, 0.25).height;
    };
    const int one = sheet_height("gauge00=Velkogauges2!Velkocht, 0, 0\n");
    const int two = sheet_height("gauge00=Velkogauges2!Velkocht, 0, 0\n[Window01]\nsize_mm=100\n"
                                 "gauge00=Velkogauges2!Velkowiskey, 0, 0\n");
    // The same panel as the first, plus a window holding two placeholders and no gauge. Neither
    // line gives a size, so both boxes are 64 pixels square, and the sheet must grow by 38 for the
    // heading and 2 x 102 for the entries, 242 in all.
    const int listed = sheet_height("gauge00=Velkogauges2!Velkocht, 0, 0\n[Window01]\nsize_mm=100\n"
                                    "gauge00=AcmeNav!GPS_500, 0, 0\ngauge01=AcmeAvionics!ADF, 0, 0\n");
    EXPECT_GT(two, one); // a row more
    // A heading, then each placeholder's line and its picture at its box's
    // size (64 pixels square): lines of 22 pixels, margins of 16.
    EXPECT_EQ(listed - one, (22 + 16) + 2 * (22 + 64 + 16));
}

// A panel whose gauges are all placeholders (as real aircraft's are where
// other makers' modules are missing) has a sheet of them: each with its
// line (name, window, line, box, why) and its picture at its box's size.
TEST(PanelWindows, AContactSheetOfPlaceholdersAloneShowsEachWithItsNameAndBox)
{
    Host host;
    PanelModules none;
    std::vector<PanelWarning> warnings;
    const PanelConfig config = read_panel_config("tests/panels/placeholders.cfg", PanelReading{false});
    const PanelLayout panels = place_panels(config, host, none, PanelLoading{}, warnings);
    ASSERT_EQ(panels.main().placeholders(), 9u);
    // The gauges' scale of 0.5 does not apply to the placeholders: the first is expected at its
    // full 300 x 80, which the two pixels looked at below depend on.
    const Image sheet = contact_sheet(host, panels, 0.5);
    // The first placeholder's picture (300 x 80) below the three heading
    // lines, a margin and its line: its frame, amber, at its top left.
    const int top = 16 + 3 * 22 + 16 + 22;
    // The first pixel of the picture: the margin of 16 from the left, in the row worked out above,
    // 16 + 66 + 16 + 22 = 120. If the heading gets another line, this row has to move with it.
    const uint8_t* frame = &sheet.rgba[(size_t(top) * size_t(sheet.width) + 16) * 4];
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 4), (std::vector<uint8_t>{236, 184, 60, 255}));
    // 300 pixels further on is the first pixel past the right edge of the frame. Together the two
    // checks fix where the picture starts and that it is no wider than its box.
    const uint8_t* beyond = &sheet.rgba[(size_t(top) * size_t(sheet.width) + 16 + 300) * 4];
    EXPECT_NE(std::vector<uint8_t>(beyond, beyond + 3), (std::vector<uint8_t>{236, 184, 60}));
    // Nothing at all: no sheet.
    const PanelConfig empty = parse_panel_config("[Window00]\nsize_mm=100\n", "empty.cfg");
    EXPECT_THROW(contact_sheet(host, place_panels(empty, host, none, PanelLoading{}, warnings), 0.5), Error);
}

// The lines that list the placeholders count in the sheet's size: a sheet
// they would make too wide is refused as a sheet before anything is drawn.
TEST(PanelWindows, AContactSheetTooWideForItsPlaceholderLinesIsRefusedAsASheet)
{
    Host host;
    Laid laid;
    // A gauge name of 1400 letters makes the line that lists the placeholder far wider than any
    // picture on the sheet. The real gauge is there as well, so the sheet has something to draw
    // and is refused for its width alone.
    lay_out("gauge00=Velkogauges2!Velkocht, 0, 0\ngauge01=AcmeNav!" + std::string(1400, 'G') + ", 0, 0\n", host, laid);
    try {
        contact_sheet(host, laid.panels, 0.25);
        ADD_FAILURE() << "drawn";
    } catch (const Error& e) {
        // The message must begin with the sheet and its scale, which shows that the size was
        // worked out first and the refusal did not come from deeper in the drawing.
        EXPECT_EQ(std::string(e.what()).rfind("the contact sheet at scale 0.25 would be ", 0), 0u) << e.what();
        // The lines are lettered at one size whatever the scale: no scale fits.
        EXPECT_EQ(std::string(e.what()).find("largest scale"), std::string::npos) << e.what();
    }
}

// Pure black in a window's bitmap is see-through: on the screen what lies
// beneath shows there (the screen's colour, a window below); a window drawn
// alone is transparent there. Near-black (1, 1, 1) is opaque.
TEST(Screen, PureBlackInAWindowsBitmapShowsWhatLiesBeneath)
{
    Host host;
    for (const auto& module : host_fixture::built_modules()) {
        host.load(*module);
    }
    PanelModules none;
    std::vector<PanelWarning> warnings;
    const PanelConfig config = read_panel_config("tests/panels/see-through/panel.cfg", PanelReading{true});
    const PanelLayout panels = place_panels(config, host, none, PanelLoading{}, warnings);
    // The screen is 320 x 240 and the main window starts at row 40, so a screen point is 40 rows
    // lower than the same point of the window. Screen 10, 50 is window pixel 10, 10, which is
    // checked again below with the window drawn alone.
    const Image screen = render_screen(panels, Light::day, 320, 240, false);
    // Returns the four channels as ints, so they compare with the lists of ints below and print as
    // numbers when they differ.
    const auto pixel = [](const Image& image, int x, int y) {
        const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<int> screen_colour{SCREEN_COLOUR[0], SCREEN_COLOUR[1], SCREEN_COLOUR[2], 255};
    const std::vector<int> main_panel{90, 94, 100, 255}, yoke{150, 150, 155, 255}, near_black{1, 1, 1, 255};
    // The rows cover each combination of layers: nothing but the screen, one opaque layer, the
    // upper layer see-through over an opaque one, and both see-through, where the screen's colour
    // has to come through two windows. The near-black row shows that only 0, 0, 0 counts as a
    // hole.
    struct Row {
        int x, y; // screen pixels; the main window from row 40, the yoke at (80, 120)
        std::vector<int> want;
        const char* what;
    } rows[] = {
        {10, 10, screen_colour, "above the main window"},
        {10, 50, screen_colour, "the main window's black above its glare shield"},
        {10, 200, main_panel, "the main window"},
        {100, 145, yoke, "the yoke"},
        {230, 200, main_panel, "the yoke's black over the main window"},
        {85, 125, screen_colour, "the yoke's black over the main window's opening"},
        {150, 130, near_black, "the yoke's black over the main window's near-black"},
        {40, 150, screen_colour, "the main window's opening"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pixel(screen, row.x, row.y), row.want) << row.what;
    }
    // Alone, the main window is transparent where it is black.
    const WindowLayout& main = panels.main();
    const Image alone = render_panel(main, Light::day);
    EXPECT_EQ(pixel(alone, 10, 10)[3], 0);
    EXPECT_EQ(pixel(alone, 40, 110)[3], 0);
    EXPECT_EQ(pixel(alone, 10, 70), (std::vector<int>{90, 94, 100, 255}));
    EXPECT_EQ(pixel(alone, 130, 90), near_black);
    // Drawn smaller, the mask is resampled with the picture: the edge of
    // the black is partly see-through, with no black fringe.
    const Image small = render_panel(main, Light::day, 1.0 / 3.0);
    // At a third of the size, row 13 is made from about rows 39 to 41 of the bitmap, where the
    // black ends. The pixel must be partly see-through and still have the full colour of the part
    // below: mixing the black in would have made it darker than 40, 40, 44.
    const std::vector<int> edge = pixel(small, 5, 13);
    EXPECT_GT(edge[3], 0);
    EXPECT_LT(edge[3], 255);
    EXPECT_EQ(std::vector<int>(edge.begin(), edge.begin() + 3), (std::vector<int>{40, 40, 44}));
    // At night the colours dim; the see-through stays.
    EXPECT_EQ(pixel(render_panel(main, Light::night), 10, 10)[3], 0);
}

// A screen on which no window shows is written all the same (the
// screen's colour), with a warning saying why.
TEST(Screen, AScreenThatShowsNoWindowSaysSo)
{
    // Absolute, because the configurations below are either only text under the name "p.cfg" or a
    // file in the temporary folder, and the bitmap is beside neither.
    const std::string bitmap = fs::absolute("tests/panels/see-through/main.bmp").string();
    struct Row {
        std::string windows;
        bool all_windows;
        std::string says; // "" for nothing
    } rows[] = {
        {"[Window00]\nfile=" + bitmap + "\nvisible=0\n[Window01]\nsize_mm=10\nvisible=0\n", false,
         "p.cfg: warning: the screen shows no window: every window starts hidden (visible=0; --all-windows draws "
         "them all); it is drawn in the screen's colour alone"},
        {"[Window00]\nfile=" + bitmap + "\nvisible=0\n", true, ""},
        {"[Window00]\nfile=" + bitmap + "\nvisible=0\n[Window01]\nsize_mm=10\n", false, ""},
        {"[Window00]\nvisible=1\n", false,
         "p.cfg: warning: the screen shows no window: no window it shows can be drawn; it is drawn in the screen's "
         "colour alone"},
    };
    for (const Row& row : rows) {
        Host host;
        PanelModules none;
        std::vector<PanelWarning> warnings;
        const PanelLayout panels = place_panels(parse_panel_config(row.windows, "p.cfg"), host, none, PanelLoading{}, warnings);
        // The notice names the file without a line number, as it is about the screen as a whole.
        // It is returned as text, empty when there is nothing to say, and is not added to
        // `warnings`.
        EXPECT_EQ(screen_notice(panels, row.all_windows), row.says) << row.windows;
    }
    // On the command line: the warning, the picture written, status 0.
    const std::string cfg = (fs::temp_directory_path() / (std::to_string(::getpid()) + "_hidden.cfg")).string();
    // The first row's windows are written to a real file, which then gives the warning through the
    // program instead of the function.
    std::ofstream(cfg) << rows[0].windows;
    const std::string out = cfg + ".png", err = cfg + ".txt";
    const std::string command =
        host_fixture::bin_dir() + "panelhost render --panel " + cfg + " --screen 64x48 -o " + out + " >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(err);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(cfg + ": warning: the screen shows no window: every window starts hidden"), std::string::npos)
        << said;
    EXPECT_TRUE(fs::exists(out));
    // The configuration, the picture and the messages each lie directly in the temporary folder,
    // so they are removed one by one.
    for (const std::string& path : {cfg, out, err}) {
        fs::remove(path);
    }
}

TEST(Screen, WindowsArePlacedByTheirFractionsElseAtTheirOwnSizeByTheirPositionCode)
{
    // The position code counts through a grid of three by three, row by row from the top left. A
    // 200 x 100 window leaves 800 and 700 pixels free, so its x is 0, 400 or 800 and its y 0, 350
    // or 700. With a width of 201 the half is 799 / 2 = 399.5, rounded to 400. A window too large
    // leaves a negative rest: (1000 - 1280) / 2 = -140.
    struct Row {
        WindowLayout window;
        ScreenBox want; // on a 1000 x 800 screen
    } rows[] = {
        {window_of(200, 100, 0, {}, {}), {0, 0, 200, 100}},
        {window_of(200, 100, 1, {}, {}), {400, 0, 200, 100}},
        {window_of(200, 100, 2, {}, {}), {800, 0, 200, 100}},
        {window_of(200, 100, 3, {}, {}), {0, 350, 200, 100}},
        {window_of(200, 100, 4, {}, {}), {400, 350, 200, 100}},
        {window_of(200, 100, 5, {}, {}), {800, 350, 200, 100}},
        {window_of(200, 100, 6, {}, {}), {0, 700, 200, 100}},
        {window_of(200, 100, 7, {}, {}), {400, 700, 200, 100}},
        {window_of(200, 100, 8, {}, {}), {800, 700, 200, 100}},
        {window_of(201, 101, 4, {}, {}), {400, 350, 201, 101}}, // halves away from 0
        {window_of(200, 100, {}, {}, {}), {0, 0, 200, 100}}, // no position: the top left
        {window_of(1280, 850, 7, {}, {}), {-140, -50, 1280, 850}}, // larger than the screen: hangs over
        {window_of(200, 100, 8, ScreenFraction{0.25, 0.5}, {}), {250, 400, 200, 100}}, // window_pos wins
        {window_of(200, 100, 8, {}, ScreenFraction{0.5, 0.25}), {500, 600, 500, 200}}, // sized, placed by position
        {window_of(200, 100, 0, ScreenFraction{0.1, 0.2}, ScreenFraction{0.3, 0.4}), {100, 160, 300, 320}},
        {window_of(200, 100, 0, ScreenFraction{-0.05, 0.9}, ScreenFraction{0.2, 0.2}), {-50, 720, 200, 160}},
    };
    for (const Row& row : rows) {
        // Size is settled before place: with window_size 0.5, 0.25 the box is 500 x 200, and
        // position 8 then puts it at 1000 - 500 and 800 - 200. window_pos replaces the position
        // code but leaves the size alone.
        const ScreenBox got = screen_box(row.window, 1000, 800);
        EXPECT_TRUE(got == row.want) << got.x << "," << got.y << " " << got.width << "x" << got.height;
    }
}

TEST(Screen, TheLivePreviewOpensAWindowOverTheMainOneWhereTheScreenHasIt)
{
    // The main window 1000 x 500 along the bottom: fractions 1 x 0.625 of a
    // 1000 x 800 screen.
    const WindowLayout main = window_of(1000, 500, 7, {}, ScreenFraction{1.0, 0.625});
    // The main window's box on that screen starts at y 800 - 500 = 300, which is taken off each
    // place. The first row's window is at 800, 700 on the screen and so at 800, 400 here. A window
    // that would stick out is moved in: 0.9 x 1000 = 900 becomes 1000 - 200 = 800. One larger than
    // the main window cannot fit and starts at 0, 0.
    struct Row {
        WindowLayout window;
        ScreenBox want; // main window pixels
    } rows[] = {
        {window_of(200, 100, 8, {}, {}), {800, 400, 200, 100}}, // the screen's bottom right is the window's
        {window_of(200, 100, 5, {}, {}), {800, 50, 200, 100}}, // the screen's middle: 350 - 300
        {window_of(200, 100, 2, {}, {}), {800, 0, 200, 100}}, // above the main window: moved down onto it
        {window_of(200, 100, 0, ScreenFraction{0.9, 0.5}, {}), {800, 100, 200, 100}}, // beyond the right edge: moved in
        {window_of(200, 100, 0, {}, ScreenFraction{1.2, 1.0}), {0, 0, 1200, 800}}, // larger: at the top left
    };
    for (const Row& row : rows) {
        const ScreenBox got = place_over_main(main, row.window);
        EXPECT_TRUE(got == row.want) << got.x << "," << got.y << " " << got.width << "x" << got.height;
    }
    // Without fractions the screen is the main window's size.
    const ScreenBox corner = place_over_main(window_of(600, 400, 7, {}, {}), window_of(100, 50, 8, {}, {}));
    EXPECT_TRUE(corner == (ScreenBox{500, 350, 100, 50}));
}

TEST(Screen, ShowsTheVisibleWindowsInWindowOrderWithZorderOnTop)
{
    Host host;
    PanelModules none;
    std::vector<PanelWarning> warnings;
    const PanelLayout panels = place_panels(parse_panel_config(WINDOWS, "p.cfg"), host, none, PanelLoading{}, warnings);
    // Turns the windows into their numbers, which compare and print more clearly than pointers.
    auto numbers = [](const std::vector<const WindowLayout*>& windows) {
        std::vector<int> out;
        for (const WindowLayout* w : windows) {
            out.push_back(w->number);
        }
        return out;
    };
    // The list goes from the bottom to the top, in the order of drawing. Window 3 has zorder 1 and
    // comes after window 4, which has none. Window 1 is hidden and comes in only when all windows
    // are asked for, then at its own number's place and not at the end.
    EXPECT_EQ(numbers(screen_windows(panels, false)), (std::vector<int>{0, 4, 3}));
    EXPECT_EQ(numbers(screen_windows(panels, true)), (std::vector<int>{0, 1, 4, 3}));
}

TEST(Screen, IsTheScreenColourWithEachWindowDrawnAtItsPlace)
{
    Host host;
    PanelModules none;
    std::vector<PanelWarning> warnings;
    // On a screen of 400 x 300 the first window, placed bottom right, covers x 200 to 399 and y
    // 200 to 299. The second starts at half of each side, 200, 150, and is a quarter of each, 100
    // x 75, so it overlaps the first and has to win there by its zorder. The third is hidden at
    // the top left.
    const PanelLayout panels =
        place_panels(parse_panel_config("[Window00]\nsize_mm=200,100\nposition=8\nbackground_color=200,0,0\n"
                                        "[Window01]\nsize_mm=100,100\nbackground_color=0,200,0\n"
                                        "window_pos=0.5,0.5\nwindow_size=0.25,0.25\nzorder=5\n"
                                        "[Window02]\nsize_mm=50,50\nbackground_color=0,0,200\nvisible=0\n",
                                        "p.cfg"),
                     host, none, PanelLoading{}, warnings);
    const Image screen = render_screen(panels, Light::day, 400, 300, false);
    ASSERT_EQ(screen.width, 400);
    // Leaves out the alpha byte, as only the colours are of interest here.
    auto rgb = [&](const Image& image, int x, int y) {
        return std::vector<uint8_t>(at(image, x, y), at(image, x, y) + 3);
    };
    EXPECT_EQ(rgb(screen, 10, 10), (std::vector<uint8_t>{SCREEN_COLOUR[0], SCREEN_COLOUR[1], SCREEN_COLOUR[2]}));
    EXPECT_EQ(rgb(screen, 399, 299), (std::vector<uint8_t>{200, 0, 0})); // the bottom right corner
    EXPECT_EQ(rgb(screen, 350, 250), (std::vector<uint8_t>{200, 0, 0}));
    // One pixel left of the first window, so still the screen. Pairs of points on either side of
    // an edge, like this one and the two around 299, 224, would catch a box that is one pixel off.
    EXPECT_EQ(rgb(screen, 199, 250), rgb(screen, 10, 10));
    EXPECT_EQ(rgb(screen, 200, 150), (std::vector<uint8_t>{0, 200, 0})); // window 1 over it, 100 x 75 from the middle
    EXPECT_EQ(rgb(screen, 299, 224), (std::vector<uint8_t>{0, 200, 0}));
    EXPECT_EQ(rgb(screen, 300, 225), (std::vector<uint8_t>{200, 0, 0}));
    EXPECT_EQ(rgb(screen, 25, 25), rgb(screen, 10, 10)); // the hidden window is not there
    const Image all = render_screen(panels, Light::day, 400, 300, true);
    EXPECT_EQ(rgb(all, 25, 25), (std::vector<uint8_t>{0, 0, 200}));
}

// ---------------------------------------------------------------------------
// An aircraft's folder as the host lays it out
// ---------------------------------------------------------------------------

std::string json_quoted(const std::string& text) { return "\"" + text + "\""; }

// tests/aircraft copied into a folder of the test's own as a user installs
// the panel: the built modules put into its SIM/Gauges (under names in
// another case), the background beside the configuration.
fs::path aircraft_copy()
{
    // Several tests of one program use this same name, so the folder is cleared before it is
    // filled and each test starts from an unchanged copy. A test that needs two copies at once
    // could not use this function twice.
    const fs::path root = fs::temp_directory_path() / ("velko_aircraft_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::copy("tests/aircraft", root, fs::copy_options::recursive);
    fs::copy_file(host_fixture::bin_dir() + "Velkopanel.bmp",
                  root / "SIM" / "Aircraft" / "Velko Trainer" / "panel" / "Velkopanel.bmp");
    for (const std::string name : {"Velkogauges1", "Velkogauges2", "Velkoswitches"}) {
        // The file names are put in capitals while the panel file writes them differently, so
        // finding them depends on a search that ignores case. The ending .res stays in small
        // letters.
        std::string upper = name;
        for (char& c : upper) {
            // toupper is defined only for values of an unsigned char, so the character is
            // converted first; a negative char would be outside its range.
            c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        fs::copy_file(host_fixture::bin_dir() + name + ".gau", root / "SIM" / "Gauges" / (upper + ".GAU"));
        fs::copy_file(host_fixture::bin_dir() + name + ".gau.res", root / "SIM" / "Gauges" / (upper + ".GAU.res"));
    }
    return root;
}

TEST(AircraftFolder, APanelThatIsAnothersAliasReadsThatOne)
{
    // A variant of the aircraft (floats) whose panel folder only says whose panel it is.
    const fs::path root = aircraft_copy();
    const fs::path aircraft = root / "SIM" / "Aircraft";
    // Writes a panel folder that holds only the given text and returns the path of its panel.cfg.
    // The file is written in binary so that line ends arrive as given, and calling it again with
    // the same name replaces the text, which the loop over the cases uses.
    auto alias_panel = [&](const std::string& name, const std::string& text) {
        fs::create_directories(aircraft / name / "panel");
        std::ofstream(aircraft / name / "panel" / "panel.cfg", std::ios::binary) << text;
        return (aircraft / name / "panel" / "panel.cfg").string();
    };
    // The alias differs from the disk in case, both in "velko trainer" and in "Panel", uses a
    // backslash and ends its lines the Windows way. A comment line stands before the section.
    const std::string floats = alias_panel("Velko Floats", "// Floats: the trainer's panel\r\n[fltsim]\r\nalias=velko trainer\\Panel\r\n");
    const PanelConfig config = read_panel_config(floats);
    const PanelConfig trainer = read_panel_config((aircraft / "Velko Trainer" / "panel" / "panel.cfg").string());
    EXPECT_EQ(config.windows.size(), trainer.windows.size());
    EXPECT_EQ(fs::path(config.path).filename(), "panel.cfg");
    // The configuration's path is that of the file finally read and not of the one asked for.
    // Backgrounds and the simulator's Gauges folder are looked for from that path, so they are the
    // trainer's.
    EXPECT_TRUE(fs::equivalent(config.path, aircraft / "Velko Trainer" / "panel" / "panel.cfg"));
    // Through two aliases, and laid out with the trainer's background and the simulator's gauges.
    const std::string amphibian = alias_panel("Velko Amphibian", "[fltsim]\nalias=Velko Floats\\panel\n");
    // Declared before the file, the host and the layout, so it is destroyed after them: the
    // modules it holds have to stay loaded while gauges made from them exist.
    ModuleCache cache;
    const ModuleOpener open = [&](const std::string& path, std::string& error) { return cache.open(path, error); };
    PanelFile file = open_panel_file(amphibian, PanelLoading{}, open);
    Host host;
    // Starts with a copy of the warnings from opening the file, and placing the panels adds its
    // own. Passing an empty list would lose the first ones.
    std::vector<PanelWarning> warnings = file.warnings;
    const PanelLayout panels = load_panel_file(file, host, PanelLoading{}, warnings);
    ASSERT_TRUE(panels.main().background);
    // The trainer's background is 1280 pixels wide, so this width shows that the bitmap beside the
    // trainer's file was found although the reading began in another folder.
    EXPECT_EQ(panels.main().width, 1280);

    // Aliases that cannot be followed. The second one is written into "Velko Loop" and names that
    // same folder, the shortest circle there is; without a check for it, reading would never end.
    struct Case {
        const char* what;
        std::string text;
        std::string says;
    };
    const Case cases[] = {
        {"a folder that is not there", "[fltsim]\nalias=Nowhere\\panel\n", "alias=Nowhere\\panel), but "},
        {"round in a circle", "[fltsim]\nalias=Velko Loop\\panel\n", "which leads back to"},
        {"a folder where its file should be", "[fltsim]\nalias=Velko Folder\\panel\n",
         "alias=Velko Folder\\panel), but " + (aircraft / "Velko Folder" / "panel" / "panel.cfg").string() +
             " is a folder"},
        {"a FIFO where its file should be", "[fltsim]\nalias=Velko Pipe\\panel\n",
         "alias=Velko Pipe\\panel), but " + (aircraft / "Velko Pipe" / "panel" / "panel.cfg").string() +
             " is not a regular file"},
    };
    fs::create_directories(aircraft / "Velko Folder" / "panel" / "panel.cfg");
    fs::create_directories(aircraft / "Velko Pipe" / "panel");
    // Opening a FIFO to read waits until something writes to it. The reader therefore has to look
    // at the kind of file before it opens it, or this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((aircraft / "Velko Pipe" / "panel" / "panel.cfg").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cfg = alias_panel("Velko Loop", c.text);
        // An alias that leads nowhere is an error even in the lenient reading, since no panel is
        // left to draw. The line is 2, where alias= stands in the file that holds it, and the
        // status is the one for a failure, not for bad input.
        try {
            read_panel_config(cfg);
            ADD_FAILURE() << "followed";
        } catch (const Error& e) {
            EXPECT_NE(e.message().find(c.says), std::string::npos) << e.message();
            EXPECT_EQ(e.line(), 2);
            EXPECT_EQ(e.exit_status(), Error::FAILED);
        }
    }
    // From its bytes alone an alias cannot be followed: no window, as a file without one.
    try {
        parse_panel_config("[fltsim]\nalias=Velko Trainer\\panel\n", "p.cfg");
        ADD_FAILURE() << "read an alias from its bytes";
    } catch (const Error& e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_NE(e.message().find("no [WindowNN] section (the panel is another's"), std::string::npos) << e.message();
    }
    fs::remove_all(root);
}

// Aliases are followed 8 in a row, not 9: A0's alias leads to A1's, and so
// on, to a panel of its own.
TEST(AircraftFolder, EightAliasesInARowAreFollowedNotNine)
{
    // Laid out like a simulator's aircraft folder, since an alias names a folder next to the one
    // it stands in. The tests' own folder is the one above, which is what the last line removes.
    const fs::path aircraft = fs::temp_directory_path() / ("velko_aliases_" + std::to_string(::getpid())) / "Aircraft";
    auto panel = [&](int n) { return aircraft / ("A" + std::to_string(n)) / "panel" / "panel.cfg"; };
    for (const int aliases : {8, 9}) {
        fs::remove_all(aircraft);
        // Writes one file more than there are aliases: with 8, A0 to A7 each point to the next and
        // A8 has the window. The files are made anew for each count, as A8 is a panel in the first
        // round and an alias in the second.
        for (int n = 0; n <= aliases; ++n) {
            fs::create_directories(panel(n).parent_path());
            std::ofstream(panel(n), std::ios::binary)
                << (n < aliases ? "[fltsim]\nalias=A" + std::to_string(n + 1) + "\\panel\n"
                                : std::string("[Window00]\nsize_mm=100\n"));
        }
        SCOPED_TRACE(aliases);
        if (aliases == 8) {
            const PanelConfig config = read_panel_config(panel(0).string());
            // Eight steps from A0 end at A8, and its path is the one reported.
            EXPECT_TRUE(fs::equivalent(config.path, panel(8)));
            ASSERT_EQ(config.windows.size(), 1u);
            continue;
        }
        try {
            // A9 exists and is a proper panel, so nothing but the limit can refuse this chain. The
            // error belongs to A8, whose alias would be the ninth, and not to the file the reading
            // started with.
            read_panel_config(panel(0).string());
            ADD_FAILURE() << "followed 9";
        } catch (const Error& e) {
            EXPECT_NE(e.message().find("alias=A9\\panel): more than 8 aliases in a row"), std::string::npos)
                << e.message();
            EXPECT_EQ(std::string(e.what()).rfind(panel(8).string() + ":2: ", 0), 0u) << e.what(); // the ninth alias's line
            EXPECT_EQ(e.line(), 2);
        }
    }
    fs::remove_all(aircraft.parent_path());
}

TEST(AircraftFolder, FindsTheSimulatorsGaugesAndLaysOutEveryWindowWithWarningsInsteadOfRefusals)
{
    const fs::path root = aircraft_copy();
    const std::string cfg = (root / "SIM" / "Aircraft" / "Velko Trainer" / "panel" / "panel.cfg").string();
    // The folder is worked out from where the panel file lies and is returned with a slash at its
    // end. A panel file that does not lie in an aircraft's panel folder, like the one asked about
    // next, gives an empty string.
    EXPECT_EQ(host_gauges_folder(cfg), (root / "SIM" / "Gauges").string() + "/");
    EXPECT_EQ(host_gauges_folder((root / "SIM" / "Gauges" / "panel.cfg").string()), "");

    ModuleCache cache;
    const ModuleOpener open = [&](const std::string& path, std::string& error) { return cache.open(path, error); };
    PanelFile file = open_panel_file(cfg, PanelLoading{}, open);
    Host host;
    std::vector<PanelWarning> warnings = file.warnings;
    const PanelLayout panels = load_panel_file(file, host, PanelLoading{}, warnings);

    // Our modules come from the simulator's Gauges folder, in any case.
    for (const std::string& path : file.modules.paths()) {
        // Built modules of the same names also lie beside panelhost, so a path starting with the
        // simulator's folder shows that this folder is searched first.
        EXPECT_EQ(path.rfind((root / "SIM" / "Gauges").string(), 0), 0u) << path;
    }
    // The three modules that can be opened. AcmeNav.gau is in the same folder but cannot be used,
    // so it is not among the paths.
    EXPECT_EQ(file.modules.paths().size(), 3u);
    // Every window, the 3D cockpit's not among them.
    std::vector<std::string> names;
    for (const WindowLayout& w : panels.windows) {
        // The gauges of a window include its placeholders, so they are taken off to get the number
        // of real ones. Each window becomes one text such as "MAIN_PANEL 11+3", and the comparison
        // below checks names, order and counts together. They add up to 16 gauges and 9
        // placeholders.
        names.push_back(w.name() + (w.unusable.empty() ? "" : " (cannot be drawn)") + " " +
                        std::to_string(w.gauges.size() - w.placeholders()) + "+" + std::to_string(w.placeholders()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MAIN_PANEL 11+3", "RADIO_STACK_PANEL 0+4", "GPS_PANEL 0+1",
                                               "OVERHEAD 2+0", "MINI_PANEL 3+0",
                                               "THROTTLE_QUADRANT 0+1"}));
    // Its bitmap is missing: a placeholder of the box around its gauge.
    EXPECT_EQ(panels.find("5")->width, PLACEHOLDER_SIDE);
    EXPECT_NE(panels.find("5")->background_missing.find("'throttle.bmp' is neither beside"), std::string::npos);
    EXPECT_EQ(panels.find("Overhead")->width, 240); // its own bitmap, beside the file
    EXPECT_EQ(panels.find("radio stack")->background_color, (Rgb{16, 16, 16}));
    // A warning for each thing passed over, each at its line.
    std::string all;
    // Joined into one text, so that each expected piece can be looked for without knowing its
    // place in the list.
    for (const PanelWarning& w : warnings) {
        all += w.text() + "\n";
    }
    const std::string acme_nav = (root / "SIM" / "Gauges" / "AcmeNav.gau").string();
    // The warnings come from different steps: titles and sections from reading the file, modules
    // from the search, the bitmap from placing the windows. Finding all of them here shows that
    // the list was carried through the steps.
    for (const std::string& says : std::vector<std::string>{
             ":15: warning: a title for Window09", ":43: warning: no module 'SimIcons'",
             "SimIcons!Kneeboard Icon is drawn as a placeholder",
             ":75: warning: " + acme_nav + " is a Windows module, and beside panelhost",
             ":104: warning: the background bitmap 'throttle.bmp'",
             "[Window05] (THROTTLE_QUADRANT) is drawn as a placeholder of 64 x 64 pixels", ":111: warning: [Vcockpit01]",
             ":122: warning: [Views]", ":126: warning: [Default View]", ":132: warning: [Color]"}) {
        EXPECT_NE(all.find(says), std::string::npos) << says << " not in\n" << all;
    }
    // The gauges of the 3D cockpit are not read: no warning at their lines; nor
    // at the host's own keys (window_size_ratio, nomenu).
    for (const char* line : {":118:", ":22:", ":56:"}) {
        EXPECT_EQ(all.find(line), std::string::npos) << line << " in\n" << all;
    }

    // Read strictly, the first thing passed over refuses it.
    try {
        open_panel_file(cfg, PanelLoading{true, {}, false}, open);
        ADD_FAILURE() << "accepted strictly";
    } catch (const Error& e) {
        EXPECT_EQ(e.line(), 111);
        EXPECT_EQ(e.exit_status(), Error::BAD_INPUT);
    }
    fs::remove_all(root);
}

// The windows in a script: `show panel` lists them, `render window`,
// `click window` and `hover window` reach any of them, placeholders too.
TEST(AircraftFolder, ScriptsReachEveryWindowByNumberIdentOrTitle)
{
    const fs::path root = aircraft_copy();
    const std::string cfg = (root / "SIM" / "Aircraft" / "Velko Trainer" / "panel" / "panel.cfg").string();
    const std::string png = (root / "overhead.png").string();
    // Shared by the simulation and the scripts parsed at the end, and declared first so that it
    // outlives the simulation that refers to it.
    ModuleCache modules;
    Simulation simulation(modules);
    std::vector<std::string> warnings;
    // Warnings reach this function one at a time while the script runs and are kept as text, apart
    // from what run returns.
    simulation.on_warning([&](const PanelWarning& w) { warnings.push_back(w.text()); });
    // Six commands, each of which answers with one line, so the answers can be checked by their
    // index. The windows are named in three ways: by ident in another case, by title and by
    // number.
    const std::string out = simulation.run("panel " + cfg +
                                           "\n"
                                           "click window OVERHEAD 34 76\n" // BATT, on the overhead console
                                           "hover window gps_panel 100 100\n"
                                           "click window 1 10 10\n"
                                           "render window Overhead " + png + " 2\n"
                                           "show panel\n");
    const Host& host = simulation.host();
    std::vector<std::string> lines;
    // Cuts the answers at their line ends. It relies on the last one ending in a line break as
    // well: `at` then becomes out.size() and the loop ends.
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u) << out;
    // The count of 14 takes in the main window's 11 gauges and its 3 placeholders.
    EXPECT_EQ(lines[0], "{\"panel\":" + json_quoted(cfg) + ",\"title\":\"Main Panel\",\"width\":1280,\"height\":850,\"gauges\":14}");
    EXPECT_EQ(lines[1], "{\"click\":\"window\",\"window\":3,\"x\":34,\"y\":76,\"gauge\":\"Velkoswitches\",\"gauge_x\":81,"
                        "\"gauge_y\":208,\"button\":\"left\",\"events\":[\"0x102C1\"]}");
    // The overhead window starts hidden, yet the click on it works the battery switch: whether a
    // window shows on the screen does not matter to a script. The answer gives both the window's
    // point 34, 76 and the gauge's own 81, 208, as the gauge is drawn there at another size.
    EXPECT_EQ(host.variable(364), 1.0);
    EXPECT_EQ(lines[2], "{\"hover\":\"window\",\"window\":2,\"x\":100,\"y\":100,\"gauge\":null,"
                        "\"placeholder\":\"AcmeNav!GPS_500\",\"help\":null,\"cursor\":null}");
    // A click on a placeholder is no error: it is answered with the placeholder's name and an
    // empty list of events.
    EXPECT_NE(lines[3].find("\"placeholder\":\"AcmeAvionics!Audio_Panel\",\"button\":\"left\",\"events\":[]"),
              std::string::npos)
        << lines[3];
    EXPECT_NE(lines[4].find("{\"render\":\"window\",\"window\":3,"), std::string::npos) << lines[4];
    EXPECT_TRUE(fs::exists(png));
    // `show panel` puts all windows into one line, so each is looked for as a piece of it. Gauges
    // and placeholders are counted apart here, unlike in the answer to `panel`. The missing bitmap
    // of window 5 is no problem in this sense, as the window can still be drawn.
    for (const std::string window :
         {"{\"window\":0,\"ident\":\"MAIN_PANEL\",\"title\":\"Main Panel\",\"visible\":true,\"width\":1280,\"height\":850,"
          "\"gauges\":11,\"placeholders\":[\"SimIcons!Kneeboard Icon\",\"SimIcons!GPS Icon\",\"SimIcons!Radio Stack Icon\"],"
          "\"problem\":null}",
          "{\"window\":3,\"ident\":\"OVERHEAD\",\"title\":\"Overhead\",\"visible\":false,\"width\":240,\"height\":100,"
          "\"gauges\":2,\"placeholders\":[],\"problem\":null}",
          "{\"window\":5,\"ident\":\"THROTTLE_QUADRANT\",\"title\":\"Throttle Quadrant\",\"visible\":false,\"width\":64,"
          "\"height\":64,\"gauges\":0,\"placeholders\":[\"Trainer_Controls!Throttle\"],\"problem\":null}"}) {
        EXPECT_NE(lines[5].find(window), std::string::npos) << window << " not in " << lines[5];
    }
    EXPECT_FALSE(warnings.empty());
    // The first warning is the one from reading the file, so they arrive in the order the steps
    // find them.
    EXPECT_EQ(warnings.front().rfind(cfg + ":15: warning: ", 0), 0u) << warnings.front();

    // A window that is not there, and the file read strictly, refuse the script.
    struct Row {
        std::string script;
        int line;
        std::string says;
    } rows[] = {
        {"panel " + cfg + "\nclick window RADIO 1 1\n", 2,
         "no window 'RADIO' in " + cfg + " (0 MAIN_PANEL, 1 RADIO_STACK_PANEL"},
        {"render window 0 x.png\n", 1, "no panel yet"},
        {"panel " + cfg + "\nhover window 1 1\n", 2, "missing argument: hover window ID X Y"},
        {"panel " + cfg + " strict\n", 1, cfg + ":111: [Vcockpit01]"},
        {"panel " + cfg + " loosely\n", 1, cfg + " loosely: no such file"},
    };
    for (const Row& row : rows) {
        try {
            // Parsing alone must refuse these scripts. Whether a window exists is thus known
            // before anything runs, which means the panel file is read while the script is parsed.
            parse_script(row.script, modules);
            ADD_FAILURE() << "accepted: " << row.script;
        } catch (const Error& e) {
            EXPECT_EQ(e.line(), row.line) << row.script;
            EXPECT_NE(e.message().find(row.says), std::string::npos) << row.script << " -> " << e.message();
        }
    }
    fs::remove_all(root);
}

// The first bytes of a module built for another system: a Windows DLL's DOS
// and PE headers (`machine`, an optional header of `magic`) with a version
// block after them; or a Linux shared object's ELF header of `elf_class`.
std::string pe_stub(uint16_t machine, uint16_t magic, uint32_t version_high, uint32_t version_low)
{
    // All zeros to begin with, so a field that is not set below reads as 0. The headers hold no
    // code and no sections: the file can be recognised but not loaded.
    std::string bytes(256, '\0');
    // Both helpers write the lowest byte first, as these headers have it, and put32 is made of two
    // calls of put16. They write through operator[] without a check, so an offset has to stay
    // below 256.
    auto put16 = [&](size_t at, uint32_t v) {
        bytes[at] = char(v & 0xFF);
        bytes[at + 1] = char(v >> 8 & 0xFF);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    bytes.replace(0, 2, "MZ");
    // The four bytes at 3C hex hold the offset of the PE header, here 64. The machine follows its
    // 4-byte signature at 68, and the optional header starts after another 20 bytes, at 64 + 24 =
    // 88.
    put32(0x3C, 64);
    // The length is given because the signature ends in two zero bytes, which a string made from
    // the literal alone would lose.
    bytes.replace(64, 4, std::string("PE\0\0", 4));
    put16(68, machine);
    put16(88, magic);
    // VS_VERSIONINFO at 128: length, value length, type, the key, then the
    // fixed part (its signature, structure version, file version).
    put16(128, 92);
    // 52 is the length of the fixed part: thirteen numbers of 4 bytes. It starts at 168, so the
    // block ends at 220, which is 128 + 92 and agrees with the total length before it.
    put16(130, 52);
    const std::string key = "VS_VERSION_INFO";
    for (size_t i = 0; i < key.size(); ++i) {
        // The key is UTF-16, so each letter takes two bytes and the second stays 0. Fifteen
        // letters and their ending zero fill 134 to 165, and the fixed part begins at the next
        // multiple of 4, 168.
        put16(134 + 2 * i, uint8_t(key[i]));
    }
    put32(168, 0xFEEF04BD);
    put32(172, 0x00010000);
    // A version is four 16-bit numbers in two words, the more important one in each upper half.
    // 0x00000009 and 0x00020000 are 0, 9, 2 and 0, which the test below expects as 0.9.2.
    put32(176, version_high);
    put32(180, version_low);
    return bytes;
}

std::string elf_stub(char elf_class, uint16_t machine)
{
    std::string bytes(64, '\0');
    // The literal is split after 7F because E is a hexadecimal digit: written together, it would
    // be read as part of the escape.
    bytes.replace(0, 4, "\x7F" "ELF");
    bytes[4] = elf_class;
    // Says that the file's numbers have their lowest byte first, and the machine at bytes 18 and
    // 19 is written to match.
    bytes[5] = 1;
    bytes[18] = char(machine & 0xFF);
    bytes[19] = char(machine >> 8);
    return bytes;
}

// A module in the simulator's Gauges folder built for another system than
// panelhost's: panelhost's own build of that file name, beside it, draws its
// gauges, said once with both versions; without an own build, its gauges
// are placeholders, said plainly.
TEST(AircraftFolder, AModuleBuiltForAnotherSystemIsDrawnWithPanelhostsOwnBuildBesideIt)
{
    const fs::path root = aircraft_copy();
    const std::string cfg = (root / "SIM" / "Aircraft" / "Velko Trainer" / "panel" / "panel.cfg").string();
    const fs::path gauges = root / "SIM" / "Gauges";
    const std::string own = "drawn with panelhost's own build beside it (version 1.0.0, the folder's ";
    // The texts show how a version is printed: a last number of 0 is left out, so 1, 0, 0, 0 is
    // 1.0.0, while 1, 0, 0, 3 stays 1.0.0.3. A file with no version block "has none", both the
    // broken Windows program and the Linux one.
    struct Row {
        std::string bytes; // of SIM/Gauges/VELKOGAUGES1.GAU
        std::string says;
    } rows[] = {
        {pe_stub(0x14C, 0x10B, 0x00000009, 0x00020000), "is a Windows module; " + own + "is version 0.9.2)"},
        {pe_stub(0x14C, 0x10B, 0x00010000, 0x00000003), "is a Windows module; " + own + "is version 1.0.0.3)"},
        {pe_stub(0x8664, 0x20B, 0x00010000, 0), "is a 64-bit Windows module; " + own + "is version 1.0.0)"},
        {"MZ: a Windows program without its PE header", "is a Windows module; " + own + "has none)"},
        {elf_stub(1, 3), "is a 32-bit Linux module; " + own + "has none)"},
    };
    for (const Row& row : rows) {
        // Replaces the module in the simulator's folder with the row's bytes; truncating matters
        // because the file there before may be longer. Its resource file goes too, and in later
        // rows, when it is already gone, remove just returns false.
        std::ofstream(gauges / "VELKOGAUGES1.GAU", std::ios::binary | std::ios::trunc) << row.bytes;
        fs::remove(gauges / "VELKOGAUGES1.GAU.res");
        const std::string err = (root / "stderr.txt").string();
        // The configuration's path is quoted because the aircraft's folder has a space in its
        // name, which the shell would otherwise take as the end of the argument.
        const std::string command = host_fixture::bin_dir() + "panelhost render --panel \"" + cfg + "\" -o " +
                                    (root / "out.png").string() + " >/dev/null 2>" + err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << row.says;
        std::ifstream in(err);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string notice = cfg + ":31: warning: " + (gauges / "VELKOGAUGES1.GAU").string() + " " + row.says;
        EXPECT_NE(said.find(notice + "\n"), std::string::npos) << notice << "\nnot in:\n" << said;
        // The first and the last mention are at the same place, so there is just one, although
        // four gauges come from this module.
        EXPECT_EQ(said.find("VELKOGAUGES1.GAU"), said.rfind("VELKOGAUGES1.GAU")) << "said more than once:\n" << said;
        // Its four gauges drawn: the placeholders are the other makers' alone.
        EXPECT_NE(said.find(cfg + ": 16 of 25 gauges drawn, 9 placeholders: SimIcons!Kneeboard Icon"),
                  std::string::npos)
            << said;
    }
    // Beside panelhost there is no AcmeNav.gau: its gauge is a placeholder.
    std::ifstream in(root / "stderr.txt");
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads the messages of the last row's run, as that file was written last. The line is cut out
    // from its number to its end, and the text looked for must start exactly where "is a Windows
    // module" stops; a remark about an own build in between would move it.
    const size_t acme_nav = said.find(":75: warning: " + (gauges / "AcmeNav.gau").string() + " is a Windows module");
    ASSERT_NE(acme_nav, std::string::npos) << said;
    EXPECT_EQ(said.substr(acme_nav, said.find('\n', acme_nav) - acme_nav).find(
                  ", and beside panelhost (" + fs::canonical(host_fixture::bin_dir()).string() + "/" +
                  ") there is no build of it for this system: AcmeNav!GPS_500 is drawn as a placeholder"),
              (":75: warning: " + (gauges / "AcmeNav.gau").string() + " is a Windows module").size())
        << said;
    fs::remove_all(root);
}

// panelhost's command lines on the aircraft: what they draw, print and end with.
TEST(AircraftFolder, CommandLinesDrawEveryWindowAndTheScreenAndRefuseWhatTheyShould)
{
    const fs::path root = aircraft_copy();
    const std::string cfg = (root / "SIM" / "Aircraft" / "Velko Trainer" / "panel" / "panel.cfg").string();
    const std::string sizeless = (root / "sizeless.cfg").string();
    // Its second window has an ident but neither bitmap nor size, so the window can be chosen by
    // name but not drawn.
    std::ofstream(sizeless) << "[Window00]\nsize_mm=100\n[Window01]\nident=GPS\n";
    // A module only a --gauges folder has.
    const fs::path extra = root / "extra";
    fs::create_directories(extra);
    // A copy under a name that exists nowhere else: the script can load it only if the --gauges
    // folder is searched. The gauge inside keeps its own name, so the script clicks Velkoswitches
    // and not OtherSwitches.
    fs::copy_file(host_fixture::bin_dir() + "Velkoswitches.gau", extra / "OtherSwitches.gau");
    fs::copy_file(host_fixture::bin_dir() + "Velkoswitches.gau.res", extra / "OtherSwitches.gau.res");
    const std::string script = (root / "load.txt").string();
    std::ofstream(script) << "load otherswitches\nclick Velkoswitches 80 210\n";

    // The shell needs quotes around the path because of the space in it, while the messages show
    // it without them; hence q in the arguments and cfg in the texts expected.
    const std::string q = "\"" + cfg + "\"";
    const std::string out = (root / "out.png").string();
    // The status is 0 for a drawn picture, warnings or not. It is 2 for arguments that do not fit,
    // a window that is not there or a file refused by --strict, and 1 when the work itself fails,
    // as for a window without a size or a module that is not found.
    struct Row {
        std::string args;
        int status;
        std::string says; // on stderr ("" for nothing in particular)
        int width = 0, height = 0; // of out.png; 0: none written
    } rows[] = {
        {"render --panel " + q + " -o OUT", 0, ":15: warning: a title for Window09", 1280, 850},
        // Warnings of one kind as one line; each on its own with --verbose.
        {"render --panel " + q + " -o OUT", 0,
         ": SimIcons!Kneeboard Icon is drawn as a placeholder (and 2 more like it: lines 44, 45; --verbose lists "
         "each)\n"},
        {"render --verbose --panel " + q + " -o OUT", 0, ": SimIcons!Radio Stack Icon is drawn as a placeholder\n"},
        {"sheet --verbose --panel " + q + " -o OUT", 0,
         ":44: warning: no module 'SimIcons' (looked in " + (root / "SIM" / "Gauges").string() + "/, "},
        {"render --panel " + q + " --window 3 -o OUT", 0, "", 240, 100},
        {"render --panel " + q + " --window overhead --scale 2 -o OUT", 0, "", 480, 200},
        {"render --panel " + q + " --window 'Mini Panel' -o OUT", 0, "", 420, 140},
        {"render --panel " + q + " --screen 1280x1024 -o OUT", 0, "", 1280, 1024},
        {"render --panel " + q + " --screen 800X600 --all-windows --night -o OUT", 0, "", 800, 600},
        {"render --panel " + q + " --window 5 -o OUT", 0,
         "panel.cfg:104: warning: the background bitmap 'throttle.bmp' is neither beside the configuration nor beside "
         "panelhost: [Window05] (THROTTLE_QUADRANT) is drawn as a placeholder of 64 x 64 pixels",
         64, 64},
        {"render --panel " + sizeless + " --window GPS -o OUT", 1,
         "sizeless.cfg:3: [Window01] (GPS) has neither a background bitmap (file=) nor a size (size_mm=)"},
        {"render --panel " + q + " --window 7 -o OUT", 2, "no window '7' in " + cfg + " (0 MAIN_PANEL, 1 RADIO_STACK_PANEL"},
        {"render --panel " + q + " --all-windows -o OUT", 2, "--all-windows requires --screen"},
        {"render --panel " + q + " --screen 1280 -o OUT", 2, "--screen: bad value '1280' (WxH"},
        {"render --panel " + q + " --screen 640x480 --window 1 -o OUT", 2, "--window excludes --screen"},
        {"render --strict --panel " + q + " -o OUT", 2, cfg + ":111: [Vcockpit01]"},
        {"render --panel " + q + " --resolution 800 -o OUT", 2, "--resolution: bad value '800' (640 or 1024)"},
        {"sheet --panel " + q + " -o OUT", 0, "AcmeNav.gau is a Windows module, and beside panelhost"},
        {"run " + script + " --gauges " + extra.string(), 0, ""},
        {"run " + script, 1, "no such module file"},
    };
    for (const Row& row : rows) {
        fs::remove(out);
        std::string args = row.args;
        // The word OUT stands for the picture's path and is replaced once. The space in front is
        // part of the search, so the path goes in one place later and replaces three letters. The
        // two `run` rows have no such word and stay as they are.
        if (const size_t at = args.find(" OUT"); at != std::string::npos) {
            args.replace(at + 1, 3, out);
        }
        const std::string err = (root / "stderr.txt").string();
        const std::string command = host_fixture::bin_dir() + "panelhost " + args + " >/dev/null 2>" + err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << row.args;
        EXPECT_EQ(WEXITSTATUS(status), row.status) << row.args;
        std::ifstream in(err);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty text is found at position 0 of any string, so a row that expects nothing in
        // particular passes here without a special case.
        EXPECT_NE(said.find(row.says), std::string::npos) << row.args << " said:\n" << said;
        // Without a width the row ends here: it either writes no picture or leaves its size
        // unchecked. A scale of 2 on the 240 x 100 overhead window is expected as 480 x 200, and
        // with --screen the picture has the screen's size whatever the windows measure.
        if (row.width == 0) {
            continue;
        }
        std::ifstream png(out, std::ios::binary);
        unsigned char header[24] = {};
        png.read(reinterpret_cast<char*>(header), sizeof header);
        auto be32 = [&](int at) { return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 | header[at + 3]; };
        EXPECT_EQ(be32(16), row.width) << row.args;
        EXPECT_EQ(be32(20), row.height) << row.args;
    }
    fs::remove_all(root);
}

} // namespace
