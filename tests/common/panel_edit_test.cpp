// A panel file saved with gauges moved: only the moved gauges' numbers
// change, every other byte of the file stays (line ends, comments, code
// page, UTF-16), and a file changed on disk since it was read is not saved
// over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/error.h"
#include "common/files.h"
#include "common/panel_config.h"
#include "common/panel_edit.h"

#include "scratch_files.h"

namespace {

namespace fs = std::filesystem;
using velko::FileStamp;
using velko::GaugeMove;

// Gives panel texts and lists of GaugeMove to moved_gauges and compares the rewritten bytes, then
// does the same on disk through save_moved_gauges. move() builds the requests, utf16() turns the
// same panels into Unicode files, and lines_of() lets the shipped panel be compared line by line.
// The disk tests put a panel into a scratch folder, take its FileStamp, then save or disturb the
// file and look at its contents and at what else lies in the folder. A save takes the stamp of the
// file as it was read and gives the stamp from which the next save starts.
GaugeMove move(const std::string& section, int number, int x, int y, std::optional<int> width = std::nullopt,
               std::optional<int> height = std::nullopt)
{
    GaugeMove m;
    m.section = section;
    m.number = number;
    m.x = x;
    m.y = y;
    // An empty width or height leaves that field of the line as it is. That differs from 0, which
    // is refused as beyond 1 to 8192.
    m.width = width;
    m.height = height;
    return m;
}

// The text (ASCII, or UTF-8 for the letters beyond) as UTF-16 with its byte order mark.
std::string utf16(const std::string& text, bool big_endian)
{
    // Decodes to code points first and then splits them into 16-bit units. Nothing is validated: a
    // sequence cut short at the end of the text would be read past its end, so callers pass whole
    // UTF-8 characters.
    std::u16string units;
    for (size_t i = 0; i < text.size();) {
        // char may be signed, and 0xC3 would then be negative and fail each comparison below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned code = c;
        size_t length = 1;
        // The lead byte gives the length, and the mask keeps its share of the code point. The
        // tests run from the largest down because a byte of 0xF0 or more would also pass the two
        // later ones.
        if (c >= 0xF0) {
            code = c & 0x07, length = 4;
        } else if (c >= 0xE0) {
            code = c & 0x0F, length = 3;
        } else if (c >= 0xC0) {
            code = c & 0x1F, length = 2;
        }
        for (size_t k = 1; k < length; ++k) {
            // Each continuation byte adds six bits: for E2 82 AC the code goes from 0x2 to 0x82 to
            // 0x20AC, the euro sign.
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        // Beyond U+FFFF a pair is needed. For U+1F6E9 the rest is 0xF6E9; its upper bits 0x3D give
        // D83D and its lower ten bits 0x2E9 give DEE9.
        if (code >= 0x10000) {
            units += char16_t(0xD800 + ((code - 0x10000) >> 10));
            units += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += char16_t(code);
        }
    }
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : units) {
        // The unit is split by shifting, so the bytes come out the same whatever the byte order of
        // the machine that runs the test.
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

// One rewrite: all the moves applied to the text before must give the text after, byte for byte.
struct Case {
    const char* what;
    std::string before;
    // When two moves name the same gauge, the last replaces the earlier one whole: sizes 30, 40 in
    // the first are not written if the second has none.
    std::vector<GaugeMove> moves;
    // Width and height come third and fourth after the gauge's name. What follows them, such as
    // FO, is a parameter and stays as written. A height given to a line without a width leaves an
    // empty field between them, as in "1, 2, , 50".
    std::string after;
};

// Gauges are matched by number and windows without regard to case, so gauge04 and gauge4 are the
// same gauge. Where a gauge or a window is there twice, the first must change, because that is the
// one the reader keeps; a change to another would not show when the panel is read again.
TEST(PanelEdit, OnlyTheMovedNumbersChange)
{
    const std::string head = "[Window00]\nsize_mm=640,400\n";
    // Two or more spaces before a number are taken as a column, and its right edge stays: eight
    // spaces and 222 become seven spaces and 1000, both 11 wide. If the new number does not fit,
    // one space is left and the line grows, as with -8000 in place of -1. A single space is only a
    // separator, so ", 10" becomes ", 100" or ", 3".
    const Case cases[] = {
        {"spaces after the commas, kept",
         head + "gauge00=M!G, 10, 20\n",
         {move("Window00", 0, 30, 40)},
         head + "gauge00=M!G, 30, 40\n"},
        {"no spaces, and a negative x",
         head + "gauge00=M!G,10,20\n",
         {move("Window00", 0, -5, 7)},
         head + "gauge00=M!G,-5,7\n"},
        {"tabs kept as written, spaces keeping a column",
         head + "gauge00=M!G,\t10 ,   20\t\n",
         {move("Window00", 0, 1, 2)},
         head + "gauge00=M!G,\t1 ,    2\t\n"},
        {"CRLF line ends",
         "[Window00]\r\nsize_mm=640,400\r\ngauge00=M!G, 10, 20\r\ngauge01=M!H, 1, 2\r\n",
         {move("Window00", 0, 11, 22)},
         "[Window00]\r\nsize_mm=640,400\r\ngauge00=M!G, 11, 22\r\ngauge01=M!H, 1, 2\r\n"},
        {"mixed line ends, each kept",
         "[Window00]\r\nsize_mm=640,400\ngauge00=M!G, 10, 20\r\ngauge01=M!H, 1, 2\n",
         {move("Window00", 0, 3, 4), move("Window00", 1, 5, 6)},
         "[Window00]\r\nsize_mm=640,400\ngauge00=M!G, 3, 4\r\ngauge01=M!H, 5, 6\n"},
        {"numbers lined up in columns keep their columns",
         head + "gauge00=Velkogauges2!Velkowiskey,        222,   4,  96, 101\n",
         {move("Window00", 0, 1000, 14, 9, 1010)},
         head + "gauge00=Velkogauges2!Velkowiskey,       1000,  14,   9, 1010\n"},
        {"a column too narrow for the number keeps one space",
         head + "gauge00=M!G,  -1,  2\n",
         {move("Window00", 0, -8000, 2000)},
         head + "gauge00=M!G, -8000, 2000\n"},
        {"sizes added to a line in columns after one space",
         head + "gauge00=M!G,   10,   20\n",
         {move("Window00", 0, 11, 22, 30, 40)},
         head + "gauge00=M!G,   11,   22, 30, 40\n"},
        {"a last line without a line end",
         head + "gauge00=M!G, 10, 20",
         {move("Window00", 0, 100, 200)},
         head + "gauge00=M!G, 100, 200"},
        {"a last line ending in CR alone",
         head + "gauge00=M!G, 10, 20\r",
         {move("Window00", 0, 1, 2)},
         head + "gauge00=M!G, 1, 2\r"},
        {"a comment after the line",
         head + "gauge01=M!G, 10,20 // clock, 10, 20\n",
         {move("Window00", 1, 7, 8)},
         head + "gauge01=M!G, 7,8 // clock, 10, 20\n"},
        {"a comment right after the number",
         head + "gauge01=M!G,10,20// clock\n",
         {move("Window00", 1, 7, 8)},
         head + "gauge01=M!G,7,8// clock\n"},
        {"comments, unknown sections and their order kept",
         "// the trainer's panel\n; made by hand\n[Views]\nview_forward_windows=Window00\n[Window Titles]\n"
         "Window00=Main\n\n[Window00]\n// the clock\nfile=panel.bmp\nsize_mm=640\nunknown_key=1\ngauge00=M!G, 10, 20\n"
         "[Vcockpit01]\ngauge00=M!G, 10, 20\n",
         {move("Window00", 0, 1, 2)},
         "// the trainer's panel\n; made by hand\n[Views]\nview_forward_windows=Window00\n[Window Titles]\n"
         "Window00=Main\n\n[Window00]\n// the clock\nfile=panel.bmp\nsize_mm=640\nunknown_key=1\ngauge00=M!G, 1, 2\n"
         "[Vcockpit01]\ngauge00=M!G, 10, 20\n"},
        {"the key's case, spaces around '=' and before the key",
         head + "  GAUGE03 =  M!G , 10 , 20\n",
         {move("Window00", 3, 9, 99)},
         head + "  GAUGE03 =  M!G , 9 , 99\n"},
        {"the section named as the file writes it",
         "[WINDOW 00]\nsize_mm=640\ngauge00=M!G,1,2\n",
         {move("[WINDOW 00]", 0, 3, 4)},
         "[WINDOW 00]\nsize_mm=640\ngauge00=M!G,3,4\n"},
        {"code-page letters in the name and a comment untouched",
         head +
             "// Pr\xFC"
             "fung\ngauge00=M\xE4ker\\Mod\xFCle!Uhr\xE9, 10, 20 // \xA9 \x80\n",
         {move("Window00", 0, 1, 2)},
         head +
             "// Pr\xFC"
             "fung\ngauge00=M\xE4ker\\Mod\xFCle!Uhr\xE9, 1, 2 // \xA9 \x80\n"},
        {"UTF-8 letters and a byte order mark",
         "\xEF\xBB\xBF[Window00]\nsize_mm=640\ngauge00=M\xC3\xA4!G, 1, 2\n",
         {move("Window00", 0, 3, 4)},
         "\xEF\xBB\xBF[Window00]\nsize_mm=640\ngauge00=M\xC3\xA4!G, 3, 4\n"},
        {"no width or height: none added",
         head + "gauge00=M!G, 10, 20\n",
         {move("Window00", 0, 1, 2)},
         head + "gauge00=M!G, 1, 2\n"},
        {"no width or height: added in the line's spacing",
         head + "gauge00=M!G, 10, 20 // clock\n",
         {move("Window00", 0, 1, 2, 30, 40)},
         head + "gauge00=M!G, 1, 2, 30, 40 // clock\n"},
        {"no width or height, no spaces: added so",
         head + "gauge00=M!G,10,20\n",
         {move("Window00", 0, 1, 2, 30, 40)},
         head + "gauge00=M!G,1,2,30,40\n"},
        {"a width alone added",
         head + "gauge00=M!G, 10, 20\n",
         {move("Window00", 0, 1, 2, 30)},
         head + "gauge00=M!G, 1, 2, 30\n"},
        {"a height added after the line's width",
         head + "gauge00=M!G, 10, 20, 50\n",
         {move("Window00", 0, 1, 2, std::nullopt, 60)},
         head + "gauge00=M!G, 1, 2, 50, 60\n"},
        {"width and height kept when the move has none",
         head + "gauge00=M!G, 10, 20, 50, 60\n",
         {move("Window00", 0, 1, 2)},
         head + "gauge00=M!G, 1, 2, 50, 60\n"},
        {"width and height written",
         head + "gauge00=M!G, 10, 20, 50, 60\n",
         {move("Window00", 0, 1, 2, 70, 80)},
         head + "gauge00=M!G, 1, 2, 70, 80\n"},
        {"a parameter after height kept",
         head + "gauge17=Maker\\Module!Gauge,  766,172,221,90,FO\n",
         {move("Window00", 17, 700, 100, 200, 80)},
         head + "gauge17=Maker\\Module!Gauge,  700,100,200,80,FO\n"},
        {"empty fields at the end filled",
         head + "gauge00=M!G, 10, 20, ,\n",
         {move("Window00", 0, 1, 2, 30, 40)},
         head + "gauge00=M!G, 1, 2, 30,40\n"},
        {"empty fields at the end kept when not written",
         head + "gauge00=M!G, 10, 20, ,\n",
         {move("Window00", 0, 1, 2)},
         head + "gauge00=M!G, 1, 2, ,\n"},
        {"an empty height before a parameter kept",
         head + "gauge17=Maker\\Module!Gauge,  766,172,221,,FO\n",
         {move("Window00", 17, 700, 100)},
         head + "gauge17=Maker\\Module!Gauge,  700,100,221,,FO\n"},
        {"an empty height before a parameter written",
         head + "gauge17=Maker\\Module!Gauge,  766,172,221,,FO\n",
         {move("Window00", 17, 700, 100, 200, 80)},
         head + "gauge17=Maker\\Module!Gauge,  700,100,200,80,FO\n"},
        {"an empty width kept, the height written",
         head + "gauge00=M!G, 10, 20, , 40\n",
         {move("Window00", 0, 1, 2, std::nullopt, 50)},
         head + "gauge00=M!G, 1, 2, , 50\n"},
        {"a height without a width: the width left empty",
         head + "gauge00=M!G, 10, 20\n",
         {move("Window00", 0, 1, 2, std::nullopt, 50)},
         head + "gauge00=M!G, 1, 2, , 50\n"},
        {"empty x and y written", head + "gauge00=M!G,,\n", {move("Window00", 0, 1, 2)}, head + "gauge00=M!G,1,2\n"},
        {"no x or y: added",
         head + "gauge00=M!G // later\n",
         {move("Window00", 0, 1, 2)},
         head + "gauge00=M!G,1,2 // later\n"},
        {"no y: added in the line's spacing",
         head + "gauge00=M!G, 5\n",
         {move("Window00", 0, 1, 2, 3, 4)},
         head + "gauge00=M!G, 1, 2, 3, 4\n"},
        {"a parameter with commas of its own kept",
         head + "gauge00=M!G,1,2,3,4, FO, 7,,\n",
         {move("Window00", 0, 10, 20, 30, 40)},
         head + "gauge00=M!G,10,20,30,40, FO, 7,,\n"},
        {"the same gauge moved twice: the last wins",
         head + "gauge00=M!G, 10, 20\n",
         {move("Window00", 0, 1, 2, 30, 40), move("Window00", 0, 5, 6)},
         head + "gauge00=M!G, 5, 6\n"},
        {"a gauge there twice: the first, which the reader keeps, changed",
         head + "gauge04=M!G, 10, 20\ngauge4=M!H, 10, 20\ngauge04=M!I, 10, 20\n",
         {move("Window00", 4, 1, 2)},
         head + "gauge04=M!G, 1, 2\ngauge4=M!H, 10, 20\ngauge04=M!I, 10, 20\n"},
        {"a window there twice: the first, which the reader keeps",
         head + "gauge00=M!G, 10, 20\n[Window00]\ngauge00=M!G, 10, 20\n",
         {move("Window00", 0, 1, 2)},
         head + "gauge00=M!G, 1, 2\n[Window00]\ngauge00=M!G, 10, 20\n"},
        {"the same number in another window untouched",
         head + "gauge00=M!G, 10, 20\n[Window01]\nsize_mm=10\ngauge00=M!G, 10, 20\n",
         {move("window01", 0, 1, 2)},
         head + "gauge00=M!G, 10, 20\n[Window01]\nsize_mm=10\ngauge00=M!G, 1, 2\n"},
        {"lines the reader passes over untouched, other gauges too",
         head + "gauge00=M!G, 10, 20\ngauge01=nonsense\n\x01 odd\ngauge02=M!G, 10, 20\n",
         {move("Window00", 2, 1, 2)},
         head + "gauge00=M!G, 10, 20\ngauge01=nonsense\n\x01 odd\ngauge02=M!G, 1, 2\n"},
        {"no moves: the same bytes",
         "[Window00]\r\nsize_mm=640\ngauge00=M!G, 1, 2",
         {},
         "[Window00]\r\nsize_mm=640\ngauge00=M!G, 1, 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the name that errors carry, as the test of refused moves checks
        // through error.file().
        EXPECT_EQ(velko::moved_gauges(c.before, c.moves, "panel.cfg"), c.after);
    }
}

// The lines of a text, each with its line end.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        // Without another line end, find gives npos and min turns that into the last index, so an
        // unfinished last line is taken whole. For "a\nb" the first end is 1 and gives "a\n"; the
        // next is 2 and gives "b". The subtraction cannot wrap, because the loop does not run on
        // an empty text.
        const size_t end = std::min(text.find('\n', at), text.size() - 1);
        lines.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    return lines;
}

// Each gauge is moved alone and from the original text, not from the last result, so a failure
// points at a single line of the panel.
TEST(PanelEdit, EveryGaugeOfTheShippedPanelMovesAlone)
{
    // The path is relative, so the test must run from the folder that holds panel/.
    const std::string text = velko::read_file("panel/panel.cfg", velko::FileKind::panel);
    const velko::PanelConfig config = velko::parse_panel_config(text, "panel/panel.cfg");
    const std::vector<std::string> before = lines_of(text);
    size_t moved = 0;
    for (const velko::PanelWindow& window : config.windows) {
        for (const velko::PanelGaugeEntry& gauge : window.gauges) {
            SCOPED_TRACE("line " + std::to_string(gauge.line));
            const std::string section = "Window" + std::to_string(window.number);
            const std::string saved = velko::moved_gauges(
                text, {move(section, gauge.number, gauge.x + 7, gauge.y - 3, gauge.width, gauge.height)}, "panel.cfg");
            const std::vector<std::string> after = lines_of(saved);
            // Stops here on a difference, since the loop below indexes both lists by the size of
            // the first.
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < before.size(); ++i) {
                // gauge.line counts from 1, the list from 0.
                if (int(i) + 1 != gauge.line) {
                    EXPECT_EQ(after[i], before[i]);
                }
            }
            const std::string& line = after[size_t(gauge.line - 1)];
            EXPECT_NE(line.find(gauge.module + "!" + gauge.gauge), std::string::npos) << line;
            EXPECT_NE(line, before[size_t(gauge.line - 1)]);
            // This holds only while the new numbers fit the spaces in front of them. A shipped
            // gauge written without spare spaces would fail here if +7 or -3 made a number longer,
            // even though the edit itself was right.
            EXPECT_EQ(line.size(), before[size_t(gauge.line - 1)].size()) << "its columns kept: " << line;
            ++moved;
        }
    }
    // Without this, a panel in which the parser found no gauges would pass with nothing checked.
    EXPECT_GT(moved, 10u);
}

TEST(PanelEdit, UnicodeFilesStayUnicode)
{
    const std::string before = "// \xC3\xA9t\xC3\xA9 \xF0\x9F\x9B\xA9\r\n[Window00]\r\nsize_mm=640\r\n"
                               "gauge00=M\xC3\xA4ker!G, 10, 20 // \xE2\x82\xAC\r\ngauge01=M!G,1,2";
    const std::string after = "// \xC3\xA9t\xC3\xA9 \xF0\x9F\x9B\xA9\r\n[Window00]\r\nsize_mm=640\r\n"
                              "gauge00=M\xC3\xA4ker!G, 5, 6, 70, 80 // \xE2\x82\xAC\r\ngauge01=M!G,-1,9";
    // The first move adds two sizes to a line that has none; the second changes the last line,
    // which has no line end.
    const std::vector<GaugeMove> moves = {move("Window00", 0, 5, 6, 70, 80), move("Window00", 1, -1, 9)};
    for (const bool big_endian : {false, true}) {
        SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
        EXPECT_EQ(velko::moved_gauges(utf16(before, big_endian), moves, "panel.cfg"), utf16(after, big_endian));
        // A surrogate without its pair, on a line of its own, and a stray last byte stay as they were.
        const std::string tail = big_endian ? std::string("\xD8\x01", 2) + "x" : "\x01\xD8x";
        // The tail is the high surrogate D801 without its partner and then half a unit. to_utf8
        // makes U+FFFD of such a surrogate and drops an odd last byte, so turning the whole file
        // into UTF-8 and back would change it; the edit has to keep these bytes from the original.
        const std::string odd = utf16(before + "\r\n", big_endian) + tail;
        EXPECT_EQ(velko::moved_gauges(odd, moves, "panel.cfg"), utf16(after + "\r\n", big_endian) + tail);
    }
}

TEST(PanelEdit, WhatCannotBeSavedIsRefusedNamingIt)
{
    // gauge02 has a line the reader passes over, and [window 1] is a window without gauges,
    // written in another form than the Window01 used to ask for it.
    const std::string text = "[Window00]\nsize_mm=640\ngauge00=M!G, 10, 20\ngauge01=M!G, 10, 20, 30, 40\n"
                             "gauge02=Bad line\n[window 1]\nident=RADIO\nsize_mm=10\n";
    struct Refusal {
        const char* what;
        std::string text;
        GaugeMove move;
        // Only a part of the message, looked for anywhere in it.
        std::string says;
    };
    std::vector<Refusal> refusals = {
        {"a section the file lacks", text, move("Window05", 0, 1, 2), "there is no section [Window05]"},
        {"a section that is no window", text, move("Window Titles", 0, 1, 2), "no section [Window Titles]"},
        {"a gauge the section lacks", text, move("Window01", 0, 1, 2),
         "no gauge00 the panel reads in [window 1] (RADIO)"},
        {"a gauge line the reader passes over", text, move("Window00", 2, 1, 2), "no gauge02"},
        {"x beyond the panel", text, move("Window00", 0, 8193, 2), "gauge00's x 8193 is beyond -8192 to 8192"},
        {"y beyond the panel", text, move("Window00", 0, 1, -9000), "gauge00's y -9000"},
        {"no width", text, move("Window00", 1, 1, 2, 0), "gauge01's width 0 is beyond 1 to 8192"},
        {"a height too large", text, move("Window00", 1, 1, 2, 5, 10000), "gauge01's height 10000"},
        {"a panel that is another's", "[fltsim]\nalias=Other\\panel\n", move("Window00", 0, 1, 2),
         "the panel is another's (alias=Other\\panel)"},
        {"no panel file", "just words\n", move("Window00", 0, 1, 2), "no [WindowNN] section"},
    };
    // A file at the most a panel file may have, which the new width and height would make longer.
    std::string full = "[Window00]\nsize_mm=640\ngauge00=M!G, 10, 20\n";
    // The comment line fills the file to exactly the limit: the 4 taken off are "// " and the line
    // end. Replacing ", 10, 20" (8 bytes) with ", 1, 2, 30, 40" (14 bytes) then gives 1048576 + 6
    // = 1048582.
    full += "// " + std::string(velko::max_file_bytes(velko::FileKind::panel) - full.size() - 4, '.') + "\n";
    refusals.push_back({"a file grown beyond a panel file's size", full, move("Window00", 0, 1, 2, 30, 40),
                        "rewritten it would have 1048582 bytes, more than the 1048576 a panel file may have"});
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        try {
            // The move under test comes second, after one that is fine for most of these texts: a
            // single bad move must refuse the whole list, not just be left out. In the rows that
            // use gauge00 of Window00 it also replaces the first move.
            velko::moved_gauges(r.text, {move("Window00", 0, 3, 3), r.move}, "aircraft/panel.cfg");
            ADD_FAILURE() << "saved";
        } catch (const velko::Error& error) {
            EXPECT_EQ(error.file(), "aircraft/panel.cfg");
            EXPECT_NE(error.message().find(r.says), std::string::npos) << error.what();
            EXPECT_EQ(error.exit_status(), velko::Error::BAD_INPUT);
        }
    }
}

// Saving to disk.

fs::path scratch(const std::string& name) { return scratch_files::scratch("velko_panel_edit", name); }

using scratch_files::contents;
using scratch_files::put;

// Counts one level only; the empty braces make the end iterator. After a save or a refusal, a
// count of 1 means that the panel is alone and no temporary was left beside it.
size_t entries(const fs::path& dir) { return size_t(std::distance(fs::directory_iterator(dir), {})); }

// CRLF line ends and a comment after the numbers let the disk tests show that a save keeps both.
const std::string PANEL = "[Window00]\r\nsize_mm=640\r\ngauge00=M!G, 10, 20 // clock\r\n";
// What PANEL becomes when gauge00 is moved to 1, 2.
const std::string MOVED = "[Window00]\r\nsize_mm=640\r\ngauge00=M!G, 1, 2 // clock\r\n";

TEST(PanelSave, WritesTheMovesAndGivesTheNewStamp)
{
    const fs::path dir = scratch("save");
    const fs::path panel = dir / "panel.cfg";
    put(panel, PANEL);
    // A mode other than the common 0644, so that a file newly made in place of the old one would
    // show in the check of the permissions below.
    fs::permissions(panel, fs::perms(0640));
    std::string bytes;
    // This form also hands out the bytes, so a caller can keep the text it works on together with
    // its stamp. The form without them must give an equal stamp for the same file.
    const FileStamp stamp = FileStamp::of(panel.string(), bytes);
    EXPECT_EQ(bytes, PANEL);
    EXPECT_EQ(stamp, FileStamp::of(panel.string()));

    const FileStamp saved = velko::save_moved_gauges(panel.string(), stamp, {move("Window00", 0, 1, 2)});
    EXPECT_EQ(contents(panel), MOVED);
    EXPECT_EQ(saved, FileStamp::of(panel.string()));
    EXPECT_EQ(saved.text(), FileStamp::of(panel.string()).text());
    EXPECT_NE(saved.text(), stamp.text());
    // The stamp's text starts with the size in bytes and a dash, here "55-".
    EXPECT_EQ(stamp.text().find(std::to_string(PANEL.size()) + "-"), 0u) << stamp.text();
    // From the last dash to the end are 17 characters: the dash and 16 more.
    EXPECT_EQ(stamp.text().size() - stamp.text().rfind('-'), 17u) << stamp.text();
    EXPECT_NE(saved, stamp);
    EXPECT_EQ(fs::status(panel).permissions(), fs::perms(0640));
    EXPECT_EQ(entries(dir), 1u); // no temporary left

    // The next save goes from the stamp the last one gave.
    velko::save_moved_gauges(panel.string(), saved, {move("Window00", 0, 5, 6)});
    EXPECT_NE(contents(panel).find("M!G, 5, 6 // clock"), std::string::npos);
}

TEST(PanelSave, AFileChangedOnDiskIsNotSavedOver)
{
    const fs::path dir = scratch("changed");
    const fs::path panel = dir / "panel.cfg";
    struct Change {
        const char* what;
        // A plain function pointer takes only lambdas without captures; the rows can use PANEL
        // because it stands at namespace scope.
        void (*change)(const fs::path&);
    };
    // Each row leaves a different sign of the change: another size, then other bytes with size and
    // time equal, then another time with the bytes equal. A stamp that left out the contents would
    // miss the second, and one that left out the time would miss the third.
    const Change changes[] = {
        {"other bytes", [](const fs::path& p) { put(p, PANEL + "gauge01=M!G, 1, 1\r\n"); }},
        {"the same size, the same time, other bytes",
         [](const fs::path& p) {
             // Taken before the write and put back after it, so that neither the time nor the size
             // (90 in place of 10) gives the change away.
             const auto time = fs::last_write_time(p);
             put(p, "[Window00]\r\nsize_mm=640\r\ngauge00=M!G, 90, 20 // clock\r\n");
             fs::last_write_time(p, time);
         }},
        {"the same bytes written again later",
         [](const fs::path& p) {
             const auto time = fs::last_write_time(p);
             put(p, PANEL);
             // The time is set two seconds on, so the difference does not depend on how fast the
             // test runs or how finely the file system keeps time.
             fs::last_write_time(p, time + std::chrono::seconds(2));
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Each row starts again from the same panel, as the row before left its change in the
        // file.
        put(panel, PANEL);
        const FileStamp stamp = FileStamp::of(panel.string());
        c.change(panel);
        const std::string changed = contents(panel);
        try {
            velko::save_moved_gauges(panel.string(), stamp, {move("Window00", 0, 1, 2)});
            ADD_FAILURE() << "saved over";
        } catch (const velko::Error& error) {
            EXPECT_EQ(error.what(),
                      panel.string() + ": changed on disk since it was read; read it again before saving");
        }
        // What was written in between must survive the refused save.
        EXPECT_EQ(contents(panel), changed);
        EXPECT_EQ(entries(dir), 1u);
    }
}

TEST(PanelSave, ARefusedMoveWritesNothing)
{
    const fs::path dir = scratch("refused");
    const fs::path panel = dir / "panel.cfg";
    put(panel, PANEL);
    const FileStamp stamp = FileStamp::of(panel.string());
    // The first move could be saved; gauge09 does not exist. Both belong to one save, so the first
    // must not reach the disk either.
    EXPECT_THROW(
        velko::save_moved_gauges(panel.string(), stamp, {move("Window00", 0, 1, 2), move("Window00", 9, 1, 2)}),
        velko::Error);
    EXPECT_EQ(contents(panel), PANEL);
    // Says more than equal contents: the same bytes written again later would give another stamp.
    EXPECT_EQ(FileStamp::of(panel.string()), stamp);
    EXPECT_EQ(entries(dir), 1u);
}

TEST(PanelSave, AReadOnlyFileIsNotSavedOver)
{
    const fs::path dir = scratch("read_only");
    const fs::path panel = dir / "panel.cfg";
    put(panel, PANEL);
    // The mode stops a write into the file but not a rename over it, which needs only a writable
    // folder, and the scratch folder is one. The save therefore has to look at the mode itself.
    fs::permissions(panel, fs::perms(0444));
    try {
        velko::save_moved_gauges(panel.string(), FileStamp::of(panel.string()), {move("Window00", 0, 1, 2)});
        ADD_FAILURE() << "saved over";
    } catch (const velko::Error& error) {
        EXPECT_EQ(error.what(), panel.string() + ": is read-only; it is not saved over");
    }
    EXPECT_EQ(contents(panel), PANEL);
    EXPECT_EQ(entries(dir), 1u);
}

TEST(PanelSave, ALinkStaysALink)
{
    const fs::path dir = scratch("link");
    fs::create_directories(dir / "real");
    put(dir / "real" / "panel.cfg", PANEL);
    // The target is relative and is resolved from the folder of the link, so it leads to
    // dir/real/panel.cfg.
    fs::create_symlink("real/panel.cfg", dir / "panel.cfg");
    const std::string path = (dir / "panel.cfg").string();
    velko::save_moved_gauges(path, FileStamp::of(path), {move("Window00", 0, 1, 2)});
    // A rename over the link's own path would put a regular file in its place and leave the real
    // panel with its old numbers.
    EXPECT_TRUE(fs::is_symlink(dir / "panel.cfg"));
    EXPECT_EQ(contents(dir / "real" / "panel.cfg"), MOVED);
    // Counted in the folder of the real file, where a temporary for a rename over that file would
    // lie.
    EXPECT_EQ(entries(dir / "real"), 1u);
}

TEST(PanelSave, AnAliasedPanelSaysWhichFileItWasRead)
{
    const fs::path root = scratch("alias");
    const fs::path aircraft = root / "SIM" / "Aircraft";
    fs::create_directories(aircraft / "Trainer" / "panel");
    fs::create_directories(aircraft / "Floats" / "panel");
    put(aircraft / "Trainer" / "panel" / "panel.cfg", PANEL);
    // The alias is written with a backslash and counts from the Aircraft folder, two levels above
    // the panel folder that holds it, so it leads to Trainer/panel/panel.cfg.
    put(aircraft / "Floats" / "panel" / "panel.cfg", "[fltsim]\nalias=Trainer\\panel\n");
    const velko::PanelConfig floats = velko::read_panel_config((aircraft / "Floats" / "panel" / "panel.cfg").string());
    // Compares the files and not the spelling, so the path may reach the trainer's panel by
    // another route.
    EXPECT_TRUE(fs::equivalent(floats.path, aircraft / "Trainer" / "panel" / "panel.cfg"));
    ASSERT_EQ(floats.aliases.size(), 1u);
    // aliases keeps the file that was asked for, while path names the one whose windows were read.
    // A caller that saves needs the second: moved_gauges refuses a text that is only an alias.
    EXPECT_EQ(floats.aliases[0], (aircraft / "Floats" / "panel" / "panel.cfg").string());
    const velko::PanelConfig trainer =
        velko::read_panel_config((aircraft / "Trainer" / "panel" / "panel.cfg").string());
    // A panel read directly passes through no alias, so the list stays empty.
    EXPECT_TRUE(trainer.aliases.empty());
}

} // namespace
