// panelhost replay --check on the recorders' own files: the format and kind
// of log, its rows and time, a column and its unit, a reading without data,
// an assumption and what was passed over, as one JSON object and no frame;
// and the same summary heading a replay's stderr.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_fixture.h"
#include "panelhost_run.h"

namespace {

namespace fs = std::filesystem;

const std::string FIXTURES = "tests/host/replay/fixtures/"; // the tests run in the source folder

// The folder is emptied and created once, at the first call; later calls return the same path.
// Tests in one process therefore see the files left by those before them.
std::string work_dir()
{
    static const std::string dir = [] {
        const std::string path = host_fixture::private_dir(::testing::TempDir(), "replay_check");
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return dir;
}

using velko::cli_test::Outcome;
using velko::cli_test::slurp;

// panelhost with these arguments, run in `dir` (the log's paths absolute).
Outcome panelhost(const std::string& args, const std::string& dir)
{
    // Each call overwrites run.out and run.err in work_dir(), but their text is already copied
    // into the Outcome, so earlier results stay valid.
    return velko::cli_test::run_panelhost(work_dir(), args, dir);
}

// The path is made absolute against the test's own folder, because panelhost is started after a
// `cd` and would look for a relative path there.
std::string fixture(const std::string& name) { return fs::absolute(FIXTURES + name).string(); }

// Returns a pointer into `check`, valid only as long as that object lives, or nullptr when no
// entry has the name. `check` must have a "variables" key, since operator[] on a const json cannot
// add one.
const nlohmann::json* variable(const nlohmann::json& check, const std::string& name)
{
    for (const nlohmann::json& v : check["variables"]) {
        if (v["name"] == name) {
            return &v;
        }
    }
    return nullptr;
}

} // namespace

// Each log is run once and its JSON compared with one row of the table. A variable without data is
// looked up twice, in "variables" by its name and in "no_data" by its spoken form.
TEST(ReplayCheck, TellsWhatEachRecordersLogGivesAndLacks)
{
    const struct {
        const char* log;
        const char* format;
        const char* recorder;
        const char* matched; // one of the things the reader met
        std::size_t rows;
        const char* variable; // read from `column` in `unit`
        const char* column;
        const char* unit;
        const char* no_data; // a reading the log does not give
        const char* assumption; // the start of one assumption; "": none
    } cases[] = {
        {"avionics-short.csv", "avionics", "glass-cockpit avionics log", "a line of units (line 2)", 8, "oil_pressure",
         "E1 OilP", "psi", "fuel_pressure",
         "no tank capacity in the log: the left tank and right tank taken as 28 gal"},
        {"experimental-display.csv", "avionics", "experimental-aircraft display log",
         "long names with their units (line 2)", 3, "oil_temperature", "E1 OilT", "degC", "manifold_pressure",
         "no electrical column"},
        {"engine-monitor.csv", "plain", "engine monitor recording", "units in the header's cells (NAME;UNIT)", 9,
         "oil_pressure", "OIL P", "psi", "airspeed", "no tank capacity in the log: the left tank and right tank"},
        {"efis-export.csv", "plain", "EFIS datalog export", "cells parted by `;`, decimal commas", 4, "fuel_pressure",
         "fuel pres", "psi", "cylinder_head_temperature", "no tank capacity in the log: the left tank taken"},
        {"monitor.csv", "plain", "engine monitor export", "clock times in the time column", 4, "manifold_pressure",
         "MAP", "inHg", "oil_temperature", "no electrical column"},
        {"plain.csv", "plain", "plain CSV", "units in the header's cells (NAME[unit])", 4, "oil_temperature",
         "oil_temperature", "degC", "fuel_pressure", ""},
    };
    for (const auto& c : cases) {
        const Outcome run = panelhost("replay " + fixture(c.log) + " --check", work_dir());
        // ASSERT rather than EXPECT: after a failed run there may be no JSON to parse, and parse
        // would throw. It ends the whole test, so later logs are not tried.
        ASSERT_EQ(run.status, 0) << c.log << "\n" << run.err;
        EXPECT_EQ(run.err, "") << c.log; // all of it in the object
        const nlohmann::json check = nlohmann::json::parse(run.out);
        EXPECT_EQ(check["format"], c.format) << c.log;
        EXPECT_EQ(check["recorder"], c.recorder) << c.log;
        const std::vector<std::string> matched = check["matched"];
        // The row names just one of the things met, so the list is searched and may hold more.
        EXPECT_NE(std::find(matched.begin(), matched.end(), c.matched), matched.end()) << c.log << " " << run.out;
        EXPECT_EQ(check["rows"], c.rows) << c.log;
        const nlohmann::json* read = variable(check, c.variable);
        // The pointer is dereferenced below, so a missing variable has to stop the test here.
        ASSERT_NE(read, nullptr) << c.log;
        EXPECT_EQ((*read)["from"], "columns") << c.log;
        EXPECT_EQ((*read)["columns"][0]["column"], c.column) << c.log;
        EXPECT_EQ((*read)["columns"][0]["unit"], c.unit) << c.log;
        // A variable without data still has its entry in "variables", marked by its "from", which
        // is why the pointer is not checked for null first.
        EXPECT_EQ((*variable(check, c.no_data))["from"], "no data") << c.log;
        // The "no_data" list uses spaces where the names have underscores: "fuel_pressure" is
        // looked for as "fuel pressure".
        std::string spoken = c.no_data;
        std::replace(spoken.begin(), spoken.end(), '_', ' ');
        const std::vector<std::string> no_data = check["no_data"];
        EXPECT_NE(std::find(no_data.begin(), no_data.end(), spoken), no_data.end()) << c.log;
        const std::vector<std::string> assumptions = check["assumptions"];
        // An empty text needs its own branch: as a prefix it would fit any entry, while any_of on
        // the expected empty list would give false.
        if (*c.assumption == '\0') {
            EXPECT_TRUE(assumptions.empty()) << c.log;
        } else {
            // rfind with position 0 can match only at the start, so this tests a prefix and leaves
            // the rest of the sentence free.
            EXPECT_TRUE(std::any_of(assumptions.begin(), assumptions.end(),
                                    [&](const std::string& a) { return a.rfind(c.assumption, 0) == 0; }))
                << c.log << " " << run.out;
        }
        // Every variable of the table, once.
        EXPECT_EQ(check["variables"].size(), 24u) << c.log;
    }
    // No frame was drawn.
    for (const auto& entry : fs::directory_iterator(work_dir())) {
        // The scan covers everything in the shared folder, so it has to come before a test that
        // asks for a picture there, as ASummaryHeadsAReplay does with monitor.png.
        EXPECT_NE(entry.path().extension(), ".png") << entry.path();
    }
}

// The time span, the rows a second, and what the reader passed over.
TEST(ReplayCheck, TimeRowsAndWhatWasPassedOver)
{
    // The rates fit the intervals between rows, not the rows: engine-monitor.csv has 9 rows, so 8
    // / 2.6 s = 3.08, and monitor.csv has 4 rows, so 3 / 3 s = 1. The span of monitor.csv also
    // crosses midnight: 23:59:58 to 00:00:01 must give 3 s, not a negative time.
    const struct {
        const char* log;
        const char* start;
        const char* end;
        double seconds;
        double rows_per_second;
        int title_lines, descriptor_rows;
        std::size_t label_cells, empty_header_cells;
        std::vector<std::string> columns; // that drive nothing
    } cases[] = {
        // Three rows a second at the stated 0.3 s; `TOTAL   : 23.54` and ` 99:59` passed over.
        {"engine-monitor.csv", "10:24:52", "10:24:54", 2.6, 3.08, 13, 0, 10, 0, {"FUEL USED", "FLT TIME"}},
        {"efis-export.csv", "14:06:58", "14:07:01", 3, 1, 0, 5, 0, 0, {"Label", "amps"}},
        {"experimental-display.csv", "10:30:10", "10:30:12", 2, 1, 0, 0, 0, 2, {}},
        {"monitor.csv", "23:59:58", "00:00:01", 3, 1, 0, 0, 0, 0, {"INDEX", "E1", "E2", "OAT", "OILT"}},
    };
    for (const auto& c : cases) {
        const Outcome run = panelhost("replay " + fixture(c.log) + " --check", work_dir());
        ASSERT_EQ(run.status, 0) << c.log << "\n" << run.err;
        const nlohmann::json check = nlohmann::json::parse(run.out);
        EXPECT_EQ(check["time"]["start"], c.start) << c.log;
        EXPECT_EQ(check["time"]["end"], c.end) << c.log;
        EXPECT_DOUBLE_EQ(check["time"]["seconds"].get<double>(), c.seconds) << c.log;
        // The comparison allows only a tiny rounding error, so the JSON must carry the rate
        // already rounded to two decimals; 3.0769 would fail.
        EXPECT_DOUBLE_EQ(check["rows_per_second"].get<double>(), c.rows_per_second) << c.log;
        const nlohmann::json& passed = check["passed_over"];
        EXPECT_EQ(passed["title_lines"], c.title_lines) << c.log;
        EXPECT_EQ(passed["descriptor_rows"], c.descriptor_rows) << c.log;
        EXPECT_EQ(passed["label_or_duration_cells"], c.label_cells) << c.log;
        EXPECT_EQ(passed["empty_header_cells"], c.empty_header_cells) << c.log;
        // The whole list is compared, so the order of the columns counts and an extra one fails.
        EXPECT_EQ(passed["columns"].get<std::vector<std::string>>(), c.columns) << c.log;
    }
}

// A mapping file's own capacity is no assumption; its column and unit are
// what --check names.
TEST(ReplayCheck, AMappingFilesCapacityAndUnit)
{
    const std::string map = work_dir() + "/map.toml";
    // The temporary stream closes at the end of the statement, so the mapping is on disk before
    // panelhost reads it. It gives a capacity for the left tank only, which leaves the right tank
    // to be assumed.
    std::ofstream(map) << "[variables]\nleft_tank = { column = \"FQtyL\", capacity = 24 }\n"
                          "oil_temperature = { column = \"E1 OilT\", unit = \"degC\" }\n";
    const Outcome run = panelhost("replay " + fixture("avionics-short.csv") + " --map " + map + " --check", work_dir());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json check = nlohmann::json::parse(run.out);
    const nlohmann::json& left = *variable(check, "left_tank");
    // Whole objects are compared, so an added key would fail, while the order of the keys does not
    // matter.
    EXPECT_EQ(left["capacity"], nlohmann::json::parse(R"({"full":24,"unit":"gal","assumed":false})"));
    EXPECT_EQ((*variable(check, "right_tank"))["capacity"]["assumed"], true);
    EXPECT_EQ((*variable(check, "oil_temperature"))["columns"][0]["unit"], "degC");
    // Without a mapping the same log's assumption names both tanks; here the left one must have
    // dropped out of the sentence.
    EXPECT_EQ(check["assumptions"][0], "no tank capacity in the log: the right tank taken as 28 gal full (a mapping "
                                       "file's `capacity` gives the real one)");
}

// Two refusals concern the input, a CSV that is no flight log and a file that does not exist; two
// concern options that cannot go with --check. All must end with status 2, leave stdout empty and
// put the message first on stderr.
TEST(ReplayCheck, RefusesWhatIsNoLogAndFrameOptions)
{
    const std::string notes = work_dir() + "/notes.csv";
    // The file is well-formed CSV with a header and a data row, so the refusal has to come from
    // what the header names.
    std::ofstream(notes) << "Date,Speed,Height\n2024-05-18,3,4\n";
    const struct {
        std::string args;
        std::string message; // stderr's start
    } cases[] = {
        {"replay " + notes + " --check", notes + ": not a flight log: its header (line 1) has neither"},
        {"replay " + work_dir() + "/none.csv --check", work_dir() + "/none.csv: no such file"},
        {"replay " + fixture("plain.csv") + " --check -o a.png", "panelhost: -o excludes --check"},
        {"replay " + fixture("plain.csv") + " --check --from 1", "panelhost: --from excludes --check"},
    };
    for (const auto& c : cases) {
        const Outcome run = panelhost(c.args, work_dir());
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.args;
        // Only the start is compared, so the message may go on with further advice.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.args << "\n" << run.err;
    }
}

// The same summary heads a replay's stderr, before the warnings.
TEST(ReplayCheck, ASummaryHeadsAReplay)
{
    const std::string log = fixture("engine-monitor.csv");
    // Without --check a picture is asked for, and the summary is expected on stderr as lines of
    // text instead of a JSON object.
    const Outcome run = panelhost("replay " + log + " -o " + work_dir() + "/monitor.png", work_dir());
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream text(run.err);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 6u) << run.err;
    EXPECT_EQ(lines[0].rfind(log + ": engine monitor recording (plain format: 13 title lines before the header;", 0),
              0u)
        << lines[0];
    // These are the numbers that TimeRowsAndWhatWasPassedOver expects from the JSON for this log,
    // so both forms of the summary have to agree.
    EXPECT_NE(lines[0].find("9 rows from 10:24:52 to 10:24:54 (2.6 s, 3.08 rows a second)"), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind(log + ": reads engine rpm `RPM` rpm, manifold pressure `MAP` inHg, ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("left tank `FUEL L` gal (28 gal full, assumed)"), std::string::npos) << lines[1];
    // Compared as a whole line: a variable more or less, or another order, fails.
    EXPECT_EQ(lines[2], log + ": no data for airspeed, altitude, bank, heading, fuel pressure, center tank");
    EXPECT_EQ(lines[3].rfind(log + ": assumed: no tank capacity in the log", 0), 0u) << lines[3];
    // Only what occurred is listed: this log has no descriptor rows and no empty header cells, and
    // the line does not mention them.
    EXPECT_EQ(lines[4], log + ": passed over: 13 title lines, 10 label or duration cells, 2 columns that drive "
                              "nothing (`FUEL USED`, `FLT TIME`)");
    // A warning carries a line number after the path, here 1, which tells it from the summary
    // lines above, where the path is followed by a colon and a space.
    EXPECT_EQ(lines[5].rfind(log + ":1: warning: ", 0), 0u) << lines[5]; // then the warnings
    // What the summary says is not said again among them.
    for (std::size_t k = 5; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].find("no data"), std::string::npos) << lines[k];
        EXPECT_EQ(lines[k].find("no tank capacity"), std::string::npos) << lines[k];
    }
    // Searched in the whole of stderr, since the place of this warning among the others is not
    // fixed.
    EXPECT_NE(run.err.find("warning: column `RPM` is in `***`"), std::string::npos) << run.err;
}
