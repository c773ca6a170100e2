// The flight log reader against logs written the way avionics and people
// write them: padding, `#` lines, a units line, empty cells while sensors
// come up, CR LF, a truncated last line, gaps, bad cells, a monitor's
// fillers for probes it lacks, a header padded to a spreadsheet's last
// column; and files that are not flight logs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

#include "common/error.h"
#include "replay/flight_log.h"
#include "replay/log_mapping.h"
#include "replay/replay.h"

namespace {

using namespace velko::replay;

constexpr const char* AVIONICS = "tests/host/replay/fixtures/avionics-short.csv";
constexpr const char* PLAIN = "tests/host/replay/fixtures/plain.csv";
// An engine monitor's log with the largest float in the columns of the
// probes it lacks (E1 CHT5, E1 CHT6), and a garbled stretch where the
// heading and the manifold pressure read 1e+308 and -1e+308.
constexpr const char* FILLERS = "tests/host/replay/fixtures/avionics-fillers.csv";

// Reads a cell by its column's name. An unknown column is reported here and gives NAN, so that -1
// is never turned into a huge index. The report matters: a caller that expects NaN would otherwise
// pass on a misspelt name.
double cell(const FlightLog& log, std::size_t row, const char* column)
{
    const int k = log.find_column(column);
    EXPECT_GE(k, 0) << column;
    return k < 0 ? NAN : log.cell(row, static_cast<std::size_t>(k));
}

TEST(ReplayFlightLog, AvionicsLog)
{
    const FlightLog log = FlightLog::read(AVIONICS);
    EXPECT_EQ(log.format(), LogFormat::avionics);
    EXPECT_EQ(log.header_line(), 3);
    ASSERT_EQ(log.rows(), 8u);
    // Times from the date and time columns, gaps kept.
    const double times[] = {0, 1, 2, 3, 4, 12, 13, 14};
    for (std::size_t row = 0; row < log.rows(); ++row) {
        EXPECT_EQ(log.time(row), times[row]) << row;
        EXPECT_EQ(log.line(row), static_cast<int>(row) + 4);
    }
    EXPECT_EQ(log.duration(), 14);
    // Seconds since midnight: 10 * 3600 is 10:00:00. Adding 12.5 seconds gives the clock text
    // below, which shows whole seconds.
    EXPECT_EQ(log.start_clock(), 36000);
    EXPECT_EQ(log.clock_text(12.5), "10:00:12");

    // Padding gone from names, units from the units line.
    const LogColumn& map = log.columns()[log.find_column("E1 MAP")];
    EXPECT_EQ(map.name, "E1 MAP");
    EXPECT_EQ(map.unit, "Hg");
    EXPECT_EQ(log.columns()[0].unit, "yyy-mm-dd");
    EXPECT_EQ(log.columns()[log.find_column("BaroA")].unit, "inch");
    // Names are matched whatever their case, and a name that no column has gives -1 instead of an
    // error.
    EXPECT_EQ(log.find_column("e1 oilt"), log.find_column("E1 OilT"));
    EXPECT_EQ(log.find_column("E1 FPres"), -1);

    // Cells: numbers through the padding, empty while the sensors come up,
    // words and NaN counted as bad with the first of them.
    EXPECT_EQ(cell(log, 0, "volt1"), 12.4);
    EXPECT_TRUE(std::isnan(cell(log, 0, "E1 RPM")));
    EXPECT_EQ(cell(log, 2, "E1 RPM"), 1000);
    EXPECT_EQ(cell(log, 6, "Roll"), -170);
    EXPECT_TRUE(std::isnan(cell(log, 3, "E1 OilP")));
    const LogColumn& oil = log.columns()[log.find_column("E1 OilP")];
    EXPECT_EQ(oil.bad_cells, 1u);
    EXPECT_EQ(oil.first_bad_line, 7);
    EXPECT_EQ(oil.first_bad_text, "----");
    const LogColumn& rpm = log.columns()[log.find_column("E1 RPM")];
    EXPECT_EQ(rpm.bad_cells, 1u);
    EXPECT_EQ(rpm.first_bad_line, 10);
    EXPECT_EQ(log.columns()[log.find_column("E1 OilT")].bad_cells, 0u); // empty cells are not bad

    // The airframe line, unquoted.
    ASSERT_GE(log.airframe_info().size(), 2u);
    EXPECT_EQ(log.airframe_info()[0].first, "log_version");
    EXPECT_EQ(log.airframe_info()[0].second, "1.00");
    EXPECT_EQ(log.airframe_info()[1].second, "Velko 180");

    // The truncated last line has no time.
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_EQ(log.warnings()[0], std::string(AVIONICS) + ":12: warning: a row without a time is skipped");
}

TEST(ReplayFlightLog, PlainLog)
{
    const FlightLog log = FlightLog::read(PLAIN);
    EXPECT_EQ(log.format(), LogFormat::plain);
    ASSERT_EQ(log.rows(), 4u);
    EXPECT_EQ(log.time(3), 3);
    const LogColumn& airspeed = log.columns()[log.find_column("airspeed")];
    EXPECT_EQ(airspeed.unit, "kt");
    EXPECT_EQ(log.columns()[log.find_column("rpm")].unit, "");
    EXPECT_EQ(cell(log, 0, "battery"), 0); // off
    EXPECT_EQ(cell(log, 1, "battery"), 1); // on
    EXPECT_TRUE(std::isnan(cell(log, 2, "airspeed")));
    // A cell without a number does not drop its row, and it adds no warning to the log.
    EXPECT_TRUE(log.warnings().empty());
}

// Line ends, a byte order mark, page breaks, quotes, tabs, skipped rows.
TEST(ReplayFlightLog, TextQuirks)
{
    const struct {
        const char* name;
        std::string text;
        std::size_t rows;
        double last_rpm;
        std::size_t warnings;
    } cases[] = {
        {"LF", "time,rpm\n0,1000\n1,1100\n", 2, 1100, 0},
        {"CR LF", "time,rpm\r\n0,1000\r\n1,1100\r\n", 2, 1100, 0},
        {"CR", "time,rpm\r0,1000\r1,1100\r", 2, 1100, 0},
        {"no end", "time,rpm\n0,1000\n1,1100", 2, 1100, 0},
        {"blank lines", "\n# a comment\ntime,rpm\n\n0,1000\n  \n1,1100\n", 2, 1100, 0},
        {"page breaks", "\f\n# a comment\r\n\f\r\ntime,rpm\r\n0,1000\r\n\f\r\n\v\t\r\n1,1100\r\n\f", 2, 1100, 0},
        {"byte order mark", "\xEF\xBB\xBFtime,rpm\n0,1000\n1,1100\n", 2, 1100, 0},
        {"quotes and tabs", "\"time\",\t\"rpm\"\n0,\t\" 1000 \"\n1 ,\"1100\"\n", 2, 1100, 0},
        {"time goes back", "time,rpm\n0,1000\n5,1100\n3,1200\n5,1300\n", 2, 1100, 1},
        {"no time", "time,rpm\n0,1000\n,1200\nx,1300\n1,1100\n", 2, 1100, 1},
        {"short and long rows", "time,rpm,cht\n0,1000\n1,1100,300,7,8\n", 2, 1100, 0},
    };
    for (const auto& c : cases) {
        const FlightLog log = FlightLog::parse(c.text, "log.csv");
        ASSERT_EQ(log.rows(), c.rows) << c.name;
        EXPECT_EQ(cell(log, log.rows() - 1, "rpm"), c.last_rpm) << c.name;
        EXPECT_EQ(log.warnings().size(), c.warnings) << c.name;
    }
    const FlightLog skipped = FlightLog::parse("time,rpm\n0,1000\n,1\n,2\n1,1100\n", "log.csv");
    ASSERT_EQ(skipped.warnings().size(), 1u);
    EXPECT_EQ(skipped.warnings()[0], "log.csv:3: warning: a row without a time is skipped (and 1 more after it)");
}

// A row whose time leaves the log's clock while the rows after it keep to
// it is dropped, at the start, in the middle and at the end; a jump the rows
// after it go on from is a gap and stays. A jump is more than 5 s; a last
// row with nothing after it leaves the clock when it is a day or more on
// from two or more rows.
TEST(ReplayFlightLog, ARowThatLeavesTheClockIsDroppedAGapStays)
{
    const std::string STRAY = "warning: a row whose time leaves the log's clock, the rows after it going on from the row "
                              "before it, is dropped";
    const std::string BACK = "warning: a row whose time is not after the row before is skipped";
    struct Case {
        const char* name;
        std::string rows; // time,rpm from line 2
        std::vector<double> times;
        std::vector<double> rpm;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"a year on in the middle", "0,1\n1,2\n31536001,3\n2,4\n3,5\n", {0, 1, 2, 3}, {1, 2, 4, 5}, {"j.csv:4: " + STRAY}},
        {"just over 5 s on, then back", "0,1\n1,2\n6.5,3\n2,4\n", {0, 1, 2}, {1, 2, 4}, {"j.csv:4: " + STRAY}},
        {"5 s on is no jump: the row after it goes back", "0,1\n1,2\n6,3\n2,4\n", {0, 1, 6}, {1, 2, 3}, {"j.csv:5: " + BACK}},
        {"a gap the rows go on from", "0,1\n1,2\n100,3\n101,4\n", {0, 1, 100, 101}, {1, 2, 3, 4}, {}},
        {"rows back before the stray's return", "0,1\n1,2\n500,3\n0.5,4\n2,5\n", {0, 1, 2}, {1, 2, 5},
         {"j.csv:5: " + BACK, "j.csv:4: " + STRAY}},
        {"two strays, one after the other", "0,1\n1,2\n900,3\n800,4\n2,5\n", {0, 1, 2}, {1, 2, 5},
         {"j.csv:4: " + STRAY + " (and 1 more after it)"}},
        {"the first row a year on", "31536000,1\n0,2\n1,3\n2,4\n", {0, 1, 2}, {2, 3, 4}, {"j.csv:2: " + STRAY}},
        {"the second row before the first, the third after it", "10,1\n5,2\n11,3\n", {0, 1}, {1, 3}, {"j.csv:3: " + BACK}},
        {"the second row before the first, the log ends", "10,1\n5,2\n", {0}, {1}, {"j.csv:3: " + BACK}},
        {"the last row a day on", "0,1\n1,2\n2,3\n86402,4\n", {0, 1, 2}, {1, 2, 3}, {"j.csv:5: " + STRAY}},
        {"two rows, the second a day on, are a gap", "0,1\n86400,2\n", {0, 86400}, {1, 2}, {}},
        {"the last row just under a day on stays a gap", "0,1\n1,2\n2,3\n86401.5,4\n", {0, 1, 2, 86401.5}, {1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases) {
        const FlightLog log = FlightLog::parse("time,rpm\n" + c.rows, "j.csv");
        ASSERT_EQ(log.times(), c.times) << c.name;
        std::vector<double> rpm;
        for (std::size_t row = 0; row < log.rows(); ++row) {
            rpm.push_back(cell(log, row, "rpm"));
        }
        EXPECT_EQ(rpm, c.rpm) << c.name;
        EXPECT_EQ(log.warnings(), c.warnings) << c.name;
    }
    // The dropped first row leaves the clock to the row after it.
    const FlightLog late_start = FlightLog::parse("Lcl Date,Lcl Time,IAS\n2025-05-18,09:46:03,1\n2024-05-18,09:46:03,2\n"
                                                  "2024-05-18,09:46:04,3\n2024-05-18,09:46:05,4\n",
                                                  "a.csv");
    EXPECT_EQ(late_start.clock_text(0), "09:46:03");
    EXPECT_EQ(late_start.duration(), 2);
    // A stray row's cells are not the log's: its bad cell is not counted.
    const FlightLog bad_stray = FlightLog::parse("time,rpm\n0,1\n1,x\n700,y\n2,z\n", "j.csv");
    ASSERT_EQ(bad_stray.columns()[1].bad_cells, 2u);
    EXPECT_EQ(bad_stray.columns()[1].first_bad_line, 3);
    EXPECT_EQ(bad_stray.columns()[1].first_bad_text, "x");
}

TEST(ReplayFlightLog, CellsPartedBySemicolonsOrTabsAsSpreadsheetsSaveThem)
{
    // The same flight saved three ways: commas; semicolons with decimal
    // commas (where a comma is the decimal point); tabs. Padding, quoted
    // names, CR LF, an empty cell.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"commas", "time,airspeed[kt],\"oil temp, sump\",rpm\r\n0,0,20.5,0\r\n0.5,12.25,,800\r\n1.5,40,21,2300\r\n"},
        {"semicolons", "time;airspeed[kt];\"oil temp, sump\";rpm\r\n0;0;20,5;0\r\n0,5; 12,25 ;;800\r\n1,5;40;21;2300\r\n"},
        {"tabs", "time\tairspeed[kt]\t\"oil temp, sump\"\trpm\r\n0\t0\t20.5\t0\r\n0.5\t 12.25 \t\t800\r\n1.5\t40\t21\t2300\r\n"},
        {"tabs with decimal commas", "time\tairspeed[kt]\toil temp, sump\trpm\n0\t0\t20,5\t0\n0,5\t12,25\t\t800\n1,5\t40\t21\t2300\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightLog log = FlightLog::parse(c.text, "log.csv");
        ASSERT_EQ(log.rows(), 3u);
        EXPECT_EQ(log.times()[1], 0.5);
        EXPECT_EQ(log.times()[2], 1.5);
        EXPECT_EQ(cell(log, 1, "airspeed"), 12.25);
        EXPECT_EQ(cell(log, 0, "oil temp, sump"), 20.5);
        EXPECT_TRUE(std::isnan(cell(log, 1, "oil temp, sump")));
        EXPECT_EQ(cell(log, 2, "rpm"), 2300);
        EXPECT_TRUE(log.warnings().empty());
    }
    // Tabs that pad commas are padding.
    const FlightLog padded = FlightLog::parse("time,\t\trpm,\t\tcht\n0,\t\t1,\t\t2\n", "log.csv");
    EXPECT_EQ(cell(padded, 0, "cht"), 2);
    // With commas between cells a comma is never a decimal point, and with
    // semicolons a number of two commas is no number.
    const FlightLog commas = FlightLog::parse("time,rpm\n0,1\n1,\"2,5\"\n", "log.csv");
    EXPECT_TRUE(std::isnan(cell(commas, 1, "rpm")));
    const FlightLog semicolons = FlightLog::parse("time;rpm\n0;1\n1;2,5,0\n", "log.csv");
    EXPECT_TRUE(std::isnan(cell(semicolons, 1, "rpm")));
}

TEST(ReplayFlightLog, APlainTimeColumnInAnotherTimeUnitCountsSeconds)
{
    const struct {
        const char* header;
        const char* rows;
    } cases[] = {
        {"time[s]", "0,1\n1.5,2\n90,3\n"},
        {"time", "0,1\n1.5,2\n90,3\n"},
        {"time[ms]", "0,1\n1500,2\n90000,3\n"},
        {"Time [Milliseconds]", "0,1\n1500,2\n90000,3\n"},
        {"time[min]", "0,1\n0.025,2\n1.5,3\n"},
        {"time[h]", "0,1\n0.000416666666666666666,2\n0.025,3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const FlightLog log = FlightLog::parse(std::string(c.header) + ",rpm\n" + c.rows, "log.csv");
        ASSERT_EQ(log.rows(), 3u);
        EXPECT_DOUBLE_EQ(log.times()[1], 1.5);
        EXPECT_DOUBLE_EQ(log.times()[2], 90.0);
    }
    // Milliseconds in a `time` without a unit are read as seconds, with a word.
    const FlightLog ms = FlightLog::parse("time,rpm\n0,1\n1000,2\n2000,3\n3000,4\n", "log.csv");
    ASSERT_EQ(ms.warnings().size(), 1u);
    EXPECT_EQ(ms.warnings()[0], "log.csv:1: warning: the rows are 1000 s apart (the median); if `time` counts "
                                "milliseconds, name the column `time[ms]`");
    EXPECT_EQ(ms.duration(), 3000.0);
}

TEST(ReplayFlightLog, APlainTimeOfClockTimesWithOrWithoutDatesAsEngineMonitorsWriteThem)
{
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"dated", "INDEX,DATE,TIME,E1,E2,C1,C2,OAT,MAP,RPM,OILT\r\n"
                  "1,05/18/2024,23:59:58,1210,1190,350,340,12,24.1,2350,180\r\n"
                  "2,05/18/2024,23:59:59,1212,1191,351,340,12,24.1,2350,180\r\n"
                  "3,05/19/2024,00:00:04,1215,1193,352,341,12,24.0,2340,181\r\n"},
        {"without dates, past midnight", "TIME,E1,E2,C1,C2,OAT,MAP,RPM,OILT\n"
                                         "23:59:58,1210,1190,350,340,12,24.1,2350,180\n"
                                         "23:59:59,1212,1191,351,340,12,24.1,2350,180\n"
                                         "00:00:04,1215,1193,352,341,12,24.0,2340,181\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightLog log = FlightLog::parse(c.text, "monitor.csv");
        EXPECT_EQ(log.format(), LogFormat::plain);
        ASSERT_EQ(log.rows(), 3u);
        EXPECT_EQ(log.times()[1], 1.0);
        EXPECT_EQ(log.times()[2], 6.0);
        EXPECT_EQ(log.clock_text(0), "23:59:58");
        EXPECT_EQ(log.clock_text(6), "00:00:04");
        EXPECT_EQ(cell(log, 2, "C1"), 352);
        EXPECT_TRUE(log.warnings().empty());
    }
    // A row whose date cannot be read has no time.
    const FlightLog bad_date =
        FlightLog::parse("DATE,TIME,RPM\n05/18/2024,10:00:00,1\n18.5.2024,10:00:01,2\n05/18/2024,10:00:02,3\n", "m.csv");
    EXPECT_EQ(bad_date.rows(), 2u);
    ASSERT_EQ(bad_date.warnings().size(), 1u);
    EXPECT_EQ(bad_date.warnings()[0], "m.csv:3: warning: a row without a time is skipped");
}

TEST(ReplayFlightLog, ALogSavedAsUnicodeOrInTheWindowsCodePageReads)
{
    // A spreadsheet's "Unicode text": UTF-16 after its byte order mark, tabs between cells.
    const std::u16string text = u"time\tairspeed[kt]\toil_temperature[\u00B0F]\r\n0\t0\t100\r\n1\t12,5\t101\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char16_t unit : text) {
        utf16 += char(unit & 0xFF);
        utf16 += char(unit >> 8);
    }
    // A units line's degree sign in the Windows code page (0xB0).
    const std::string cp1252 = "time,oil_temperature[\xB0" "F]\r\n0,100\r\n1,101\r\n";
    for (const std::string& log_text : {utf16, cp1252}) {
        const FlightLog log = FlightLog::parse(log_text, "log.csv");
        ASSERT_EQ(log.rows(), 2u);
        const int k = log.find_column("oil_temperature");
        ASSERT_GE(k, 0);
        EXPECT_EQ(log.columns()[static_cast<std::size_t>(k)].unit, "\xC2\xB0" "F");
        EXPECT_EQ(log.cell(1, static_cast<std::size_t>(k)), 101);
    }
}

TEST(ReplayFlightLog, APlainColumnsUnitInParenthesesWhereTheyHoldAUnit)
{
    const FlightLog log =
        FlightLog::parse("Time (ms),Airspeed (kt),oil_temperature (\xC2\xB0" "C),CHT (max),rpm,"
                         "IAS (pitot) (kt),OAT (kt) (probe)\n0,0,20,300,0,0,0\n500,40,21,310,900,40,3\n",
                         "log.csv");
    ASSERT_EQ(log.rows(), 2u);
    EXPECT_EQ(log.times()[1], 0.5);
    const struct {
        const char* name;
        const char* unit;
    } columns[] = {{"Airspeed", "kt"}, {"oil_temperature", "\xC2\xB0" "C"}, {"CHT (max)", ""}, {"rpm", ""},
                   // Of several parentheses, the last holds the unit.
                   {"IAS (pitot)", "kt"}, {"OAT (kt) (probe)", ""}};
    for (const auto& c : columns) {
        const int k = log.find_column(c.name);
        ASSERT_GE(k, 0) << c.name;
        EXPECT_EQ(log.columns()[static_cast<std::size_t>(k)].unit, c.unit) << c.name;
    }
}

TEST(ReplayFlightLog, TitleLinesBeforeTheHeaderArePassedOver)
{
    // An export's name and date above its header.
    const FlightLog log = FlightLog::parse("Engine data export\r\nN12345, 05/18/2024\r\n\r\n"
                                           "DATE,TIME,RPM\r\n05/18/2024,10:00:00,2300\r\n05/18/2024,10:00:01,2310\r\n",
                                           "export.csv");
    ASSERT_EQ(log.rows(), 2u);
    EXPECT_EQ(cell(log, 1, "RPM"), 2310);
    EXPECT_EQ(log.header_line(), 4);
    ASSERT_EQ(log.warnings().size(), 1u);
    EXPECT_EQ(log.warnings()[0], "export.csv:1: warning: 2 lines before the header (line 4) name no time column: passed over");
    // Any number of them: twelve lines of prose, then the header.
    std::string prose;
    for (int i = 0; i < 12; ++i) {
        prose += "a line of prose, not a header\n";
    }
    const FlightLog after_prose = FlightLog::parse(prose + "time,rpm\n0,1\n", "prose.txt");
    EXPECT_EQ(after_prose.header_line(), 13);
    EXPECT_EQ(after_prose.warnings(),
              std::vector<std::string>{"prose.txt:1: warning: 12 lines before the header (line 13) name no time column: passed over"});
    // Text with no header at all is no log, named at its first line.
    try {
        FlightLog::parse(prose + "rpm\n1\n", "prose.txt");
        ADD_FAILURE() << "read prose";
    } catch (const velko::Error& e) {
        EXPECT_NE(std::string(e.what()).find("prose.txt: not a flight log: its header (line 1)"), std::string::npos)
            << e.what();
    }
}

// Recorders' files as they write them: the header found past titles and
// descriptor rows by one rule (the first line that names the rows' times
// and has a row of numbers after it), what was passed over said once.
TEST(ReplayFlightLog, TheHeaderIsFoundPastTitlesAndDescriptorRows)
{
    // An engine monitor: 13 title lines and a blank one, `NAME;UNIT` cells
    // parted by commas, three rows in each clock second at the stated 0.3 s.
    const FlightLog monitor = FlightLog::read("tests/host/replay/fixtures/engine-monitor.csv");
    EXPECT_EQ(monitor.header_line(), 15);
    EXPECT_EQ(monitor.format(), LogFormat::plain);
    ASSERT_EQ(monitor.rows(), 9u);
    EXPECT_EQ(monitor.times(), (std::vector<double>{0, 0.3, 0.6, 1, 1.3, 1.6, 2, 2.3, 2.6}));
    EXPECT_EQ(monitor.clock_text(0), "10:24:52");
    EXPECT_EQ(cell(monitor, 4, "OIL P"), 64);
    EXPECT_EQ(monitor.columns()[static_cast<std::size_t>(monitor.find_column("OIL P"))].unit, "PSI");
    EXPECT_EQ(monitor.columns()[static_cast<std::size_t>(monitor.find_column("RPM"))].unit, "***");
    // `TOTAL   : 23.54` and ` 99:59` are no readings and no faults either.
    EXPECT_TRUE(std::isnan(cell(monitor, 4, "FUEL USED")));
    EXPECT_EQ(cell(monitor, 5, "FUEL USED"), 23.55);
    EXPECT_TRUE(std::isnan(cell(monitor, 0, "FLT TIME")));
    for (const LogColumn& column : monitor.columns()) {
        EXPECT_EQ(column.bad_cells, 0u) << column.name;
    }
    EXPECT_EQ(monitor.warnings(),
              std::vector<std::string>{"tests/host/replay/fixtures/engine-monitor.csv:1: warning: 13 lines before the header (line 15) name no time column: passed over"});

    // An EFIS export: five descriptor rows of numbers before the `"Label"`
    // row, semicolons and decimal commas, the clock in three columns going
    // past a minute.
    const FlightLog efis = FlightLog::read("tests/host/replay/fixtures/efis-export.csv");
    EXPECT_EQ(efis.header_line(), 6);
    ASSERT_EQ(efis.rows(), 4u);
    EXPECT_EQ(efis.times(), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(efis.clock_text(2), "14:07:00");
    EXPECT_EQ(cell(efis, 0, "fuel pres"), 29.875);
    EXPECT_EQ(cell(efis, 3, "MAN PRES"), 25);
    EXPECT_EQ(cell(efis, 0, "amps"), -1.5);
    EXPECT_EQ(efis.warnings(),
              std::vector<std::string>{"tests/host/replay/fixtures/efis-export.csv:1: warning: 5 lines before the header (line 6) name no time column: passed over"});

    // An experimental display: the airframe line, a line of long names
    // whose parentheses give the units, the short names, empty header cells.
    const FlightLog display = FlightLog::read("tests/host/replay/fixtures/experimental-display.csv");
    EXPECT_EQ(display.header_line(), 3);
    EXPECT_EQ(display.format(), LogFormat::avionics);
    ASSERT_EQ(display.rows(), 3u);
    EXPECT_EQ(display.airframe_info().at(1).second, "Velko RV");
    const struct {
        const char* column;
        const char* unit;
    } units[] = {{"AltInd", "ft"},  {"Baro", "inch Hg"},  {"E1 OilT", "deg C"},
                 {"FQty1", "L"},    {"E1 FPres", "psi"},  {"E1 CHT2", "deg C"}};
    for (const auto& u : units) {
        EXPECT_EQ(display.columns()[static_cast<std::size_t>(display.find_column(u.column))].unit, u.unit) << u.column;
    }
    EXPECT_TRUE(display.warnings().empty());

    // The same rules on texts that vary the order, case and set of columns.
    const struct {
        const char* name;
        std::string text;
        int header;
        std::vector<double> times;
        std::vector<std::string> units; // of the columns, in order
        std::size_t warnings;
    } cases[] = {
        {"twenty titles", [] {
             std::string t;
             for (int i = 0; i < 20; ++i) {
                 t += "Title " + std::to_string(i) + ": something\r\n";
             }
             return t;
         }() + "rpm,TIME\r\n1,0\r\n2,1\r\n", 21, {0, 1}, {"", ""}, 1},
        {"a units row after the header", "Time,Oil_Temperature,RPM\ns,degC,rpm\n0,20,0\n1,21,900\n", 1, {0, 1},
         {"s", "degC", "rpm"}, 0},
        {"long names naming the time, then the short ones",
         "Time (s),Engine Speed (rpm)\ntime,rpm\n0,900\n1,910\n", 2, {0, 1}, {"s", "rpm"}, 0},
        {"every cell NAME;UNIT, commas between", "TIME;S,RPM;RPM,OIL P;PSI\n0,900,60\n1,910,61\n", 1, {0, 1},
         {"S", "RPM", "PSI"}, 0},
        {"a descriptor row of numbers before the header",
         "\"Byte\";1;2\n\"zulu hour\";\"Zulu Min\";\"ZULU SEC\"\n23;59;59,5\n0;0;0,5\n", 2, {0, 1}, {"", "", ""}, 1},
        {"two rows in one second, the third in the next", "time,rpm\n0,1\n0,2\n1,3\n", 1, {0, 0.5, 1}, {"", ""}, 0},
        {"rows stamped hh:mm, several a minute",
         "DATE,TIME,RPM\n2026-05-29,10:24,1\n2026-05-29,10:24,2\n2026-05-29,10:25,3\n", 1, {0, 0.5, 60}, {"", "", ""}, 0},
    };
    for (const auto& c : cases) {
        const FlightLog log = FlightLog::parse(c.text, "v.csv");
        EXPECT_EQ(log.header_line(), c.header) << c.name;
        EXPECT_EQ(log.times(), c.times) << c.name;
        std::vector<std::string> got;
        for (const LogColumn& column : log.columns()) {
            got.push_back(column.unit);
        }
        EXPECT_EQ(got, c.units) << c.name;
        EXPECT_EQ(log.warnings().size(), c.warnings) << c.name;
    }
}

// A monitor that writes no time in its rows: the title lines' start and
// logging interval time them; without either it is no log.
TEST(ReplayFlightLog, RowsWithoutTimesAreTimedByTheTitlesStartAndInterval)
{
    const std::string titles = "VELKOTRONIC ENGINE MONITOR\r\nLocal Time: 2026/05/29 23:59:59\r\n";
    const std::string interval = "Data Logging Interval: 0.3 sec\r\n\r\n";
    const std::string rows = "Oil P;PSI,RPM;***\r\n60,2400\r\n61,2410\r\n62,2420\r\n63,2430\r\n";
    const FlightLog log = FlightLog::parse(titles + interval + rows, "m.csv");
    EXPECT_EQ(log.header_line(), 5);
    ASSERT_EQ(log.rows(), 4u);
    for (std::size_t row = 0; row < log.rows(); ++row) {
        EXPECT_NEAR(log.time(row), 0.3 * static_cast<double>(row), 1e-9) << row;
    }
    EXPECT_EQ(cell(log, 3, "OIL P"), 63);
    EXPECT_EQ(log.clock_text(0), "23:59:59");
    EXPECT_EQ(log.clock_text(0.9), "23:59:59");
    EXPECT_EQ(log.clock_text(1.2), "00:00:00"); // past midnight
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"m.csv:1: warning: 3 lines before the header (line 5) name no time column: passed over"});
    for (const std::string& text : {titles + rows, "VELKOTRONIC ENGINE MONITOR\r\n" + interval + rows}) {
        try {
            FlightLog::parse(text, "m.csv");
            ADD_FAILURE() << "read without a start or an interval";
        } catch (const velko::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("m.csv: not a flight log: its header (line 1) has neither", 0), 0u)
                << e.what();
        }
    }
}

TEST(ReplayFlightLog, Cells)
{
    const struct {
        const char* text;
        double value; // NaN: no number
        bool bad;
    } cases[] = {
        {"  12.4 ", 12.4, false}, {"+3", 3, false}, {"-0.5", -0.5, false}, {"1e3", 1000, false},
        {"", NAN, false},         {"   ", NAN, false}, {"ON", 1, false},    {"off", 0, false},
        {"True", 1, false},       {"no", 0, false},  {"NaN", NAN, true},   {"inf", NAN, true},
        {"----", NAN, true},      {"12,4", NAN, true}, {"3D", NAN, true},  {"1e999", NAN, true},
        // Within the largest a cell may hold, and beyond: a float filler, garbage.
        {"1e15", 1e15, false},    {"-1e15", -1e15, false}, {"1.0000001e15", NAN, true},
        {"3.4028235e+38", NAN, true}, {"-3.4028235e+38", NAN, true}, {"1e308", NAN, true},
    };
    for (const auto& c : cases) {
        bool bad = false;
        const double v = parse_cell(c.text, bad);
        EXPECT_EQ(bad, c.bad) << c.text;
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v)) << c.text;
        } else {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Fillers and garbled numbers are no numbers: the replay holds the value
// before them, as for `----`, and every value it gives stays a reading.
TEST(ReplayFlightLog, FillersAndGarbledNumbersAreNoNumbers)
{
    const FlightLog log = FlightLog::read(FILLERS);
    ASSERT_EQ(log.rows(), 5u);
    const struct {
        const char* column;
        std::size_t bad_cells;
        int first_bad_line;
        const char* first_bad_text;
    } columns[] = {
        {"E1 CHT5", 5, 4, "3.4028235e+38"},
        {"E1 CHT6", 5, 4, "3.4028235e+38"},
        {"HDG", 2, 6, "1e+308"},
        {"E1 MAP", 2, 6, "1e+308"},
        {"E1 CHT4", 0, 0, ""},
    };
    for (const auto& c : columns) {
        const LogColumn& column = log.columns()[log.find_column(c.column)];
        EXPECT_EQ(column.bad_cells, c.bad_cells) << c.column;
        EXPECT_EQ(column.first_bad_line, c.first_bad_line) << c.column;
        EXPECT_EQ(column.first_bad_text, c.first_bad_text) << c.column;
    }
    EXPECT_TRUE(std::isnan(cell(log, 0, "E1 CHT5")));
    EXPECT_TRUE(std::isnan(cell(log, 3, "E1 MAP")));

    const Replay replay(log, mapping_for(log));
    const auto dial = [&](double t, const char* name) -> double {
        for (const HostValue& v : replay.values_at(t)) {
            if (v.variable->name == name) {
                return from_host(*v.variable, v.value);
            }
        }
        ADD_FAILURE() << name << " is not driven";
        return NAN;
    };
    for (double t = 0.0; t <= replay.duration(); t += 0.25) {
        for (const HostValue& v : replay.values_at(t)) {
            EXPECT_TRUE(std::isfinite(v.value)) << v.variable->name << " at " << t;
        }
    }
    // The hottest of the four probes fitted, not the fillers.
    EXPECT_EQ(dial(0, "cylinder_head_temperature"), 310);
    EXPECT_EQ(dial(4, "cylinder_head_temperature"), 314);
    // Over the garbled rows the value before them, then on to the next row.
    EXPECT_DOUBLE_EQ(dial(2.5, "manifold_pressure"), 24.1);
    EXPECT_DOUBLE_EQ(dial(3.5, "manifold_pressure"), 24.25);
    EXPECT_DOUBLE_EQ(dial(2.5, "heading"), 359);
    EXPECT_DOUBLE_EQ(dial(3.5, "heading"), 0.5); // 359 to 2 across north
}

// The resident memory of this process, in bytes.
std::size_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A log saved from a spreadsheet with its header row selected to the
// sheet's last column: the header names 16384 columns, the rows have three
// cells. The rows keep only the cells they have: the log takes memory in
// proportion to its text (a cell for every column of every row would be
// 1 GiB here), and the columns beyond a row's cells read empty.
TEST(ReplayFlightLog, AHeaderPaddedToASpreadsheetsLastColumn)
{
    constexpr std::size_t ROWS = 8192;
    std::string text = "# exported from the sheet\r\ntime,airspeed[kt],rpm" + std::string(MAX_LOG_COLUMNS - 3, ',') + "\r\n";
    for (std::size_t row = 0; row < ROWS; ++row) {
        text += std::to_string(row) + "," + std::to_string(row % 100) + ",2400\r\n";
    }
    const std::size_t before = resident_bytes();
    const FlightLog log = FlightLog::parse(text, "wide.csv");
    const std::size_t grown = resident_bytes() - std::min(before, resident_bytes());
    ASSERT_EQ(log.columns().size(), MAX_LOG_COLUMNS);
    ASSERT_EQ(log.rows(), ROWS);
    EXPECT_EQ(log.duration(), ROWS - 1);
    EXPECT_EQ(cell(log, ROWS - 1, "airspeed"), (ROWS - 1) % 100);
    EXPECT_EQ(cell(log, 5, "rpm"), 2400);
    EXPECT_TRUE(std::isnan(log.cell(5, 3)));
    EXPECT_TRUE(std::isnan(log.cell(ROWS - 1, MAX_LOG_COLUMNS - 1)));
    EXPECT_LT(grown, std::size_t(64) << 20) << "the log took " << (grown >> 20) << " MiB";

    // Cells beyond the header are not kept either: a row of commas.
    const FlightLog commas = FlightLog::parse("time,rpm\n0,1000" + std::string(1 << 20, ',') + "\n1,1100\n", "commas.csv");
    EXPECT_EQ(commas.rows(), 2u);
    EXPECT_EQ(cell(commas, 0, "rpm"), 1000);
}

TEST(ReplayFlightLog, DatesAndTimes)
{
    // Builds a log of two rows and gives the second one's time, counted in seconds from the first.
    // -1 means that a row was dropped; it cannot be mistaken for a time, as the second row is
    // always later than the first at 0.
    const auto times = [](const std::string& date0, const std::string& time0, const std::string& date1,
                          const std::string& time1) {
        const FlightLog log = FlightLog::parse("Lcl Date,Lcl Time,IAS\n" + date0 + "," + time0 + ",1\n" + date1 + "," +
                                                   time1 + ",2\n",
                                               "log.csv");
        return log.rows() == 2 ? log.time(1) : -1.0;
    };
    // Two seconds to midnight and three after it: the date takes part in the difference, or the
    // time would go backwards.
    EXPECT_EQ(times("2024-05-18", "23:59:58", "2024-05-19", "00:00:03"), 5); // past midnight
    EXPECT_EQ(times("05/18/2024", "10:00:00", "05/18/2024", "10:01:00"), 60);
    EXPECT_EQ(times("2024/05/18", "10:00:00.5", "2024/05/18", "10:00:01"), 0.5);
    EXPECT_EQ(times("2024-05-18", "10:00", "2024-05-18", "10:02"), 120);
    EXPECT_EQ(times("2024-05-18", "10:00:00", "2024-13-18", "10:00:01"), -1); // no such month: skipped
    EXPECT_EQ(times("2024-05-18", "10:00:00", "2024-05-18", "25:00:01"), -1);
}

TEST(ReplayFlightLog, NotAFlightLog)
{
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"empty", "", "x.csv: not a flight log: the file is empty"},
        {"blank", " \r\n\r\n", "x.csv: not a flight log: the file is empty"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "x.csv: not a flight log: it holds binary data"},
        {"comments", "#airframe_info, log_version=\"1.00\"\n# nothing else\n", "x.csv: not a flight log: it has only comment lines"},
        {"other CSV", "Date,Speed,Height\n2024-05-18,3,4\n", "x.csv: not a flight log: its header (line 1) has neither"},
        {"a script", "load Velkoswitches\nupdate 10\n", "x.csv: not a flight log: its header (line 1) has neither"},
        {"no rows", "time,airspeed[kt]\n", "x.csv: not a flight log: no row after the header (line 1) has a time"},
        {"no times", "  Lcl Date, Lcl Time, IAS\r\n,,12\r\n,,13\r\n", "x.csv: not a flight log: no row after the header (line 1)"},
        {"too wide", "# units\r\ntime" + std::string(MAX_LOG_COLUMNS, ',') + "\r\n0\r\n",
         "x.csv:2: the header has more than 16384 columns; a flight log has a few hundred at most"},
    };
    for (const auto& c : cases) {
        try {
            FlightLog::parse(c.text, "x.csv");
            ADD_FAILURE() << "read as a log: " << c.name;
        } catch (const velko::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
            EXPECT_EQ(e.file(), "x.csv");
            EXPECT_EQ(e.exit_status(), 2);
        }
    }
    try {
        FlightLog::read("tests/host/replay/fixtures/no-such-log.csv");
        ADD_FAILURE() << "read a missing file";
    } catch (const velko::Error& e) {
        EXPECT_STREQ(e.what(), "tests/host/replay/fixtures/no-such-log.csv: no such file");
        EXPECT_EQ(e.exit_status(), 2);
    }
    try {
        FlightLog::parse("time[kt],rpm\n0,1000\n", "x.csv");
        ADD_FAILURE() << "read a time in knots";
    } catch (const velko::Error& e) {
        EXPECT_STREQ(e.what(), "x.csv:1: the `time` column is in `kt`; it must be a time: s, ms, min or h");
    }
}

} // namespace
