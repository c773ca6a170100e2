// The script reader (good lines, each kind of malformed line), panelhost
// run end to end (output lines and exit statuses), and the Simulation that
// runs scripts for every front end.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_fixture.h"
#include "script/answers.h"
#include "script/script.h"
#include "script/simulation.h"

namespace {

namespace fs = std::filesystem;

// A copy of the switch panel module with the fixture bitmaps, for gauge names.
std::string fixture_module()
{
    // A static local runs the lambda on the first call alone, so the tests of one process share
    // one copied module and later calls just return its path.
    static const std::string path = [] {
        const fs::path dir = fs::path(host_fixture::private_dir(::testing::TempDir(), "host_script"));
        fs::create_directories(dir);
        const std::string module = (dir / "Velkoswitches.gau").string();
        // Without overwrite_existing, copy_file reports an error when the target is already there,
        // so a copy left in the directory would stop the fixture from being built.
        fs::copy_file(host_fixture::bin_dir() + "Velkoswitches.gau", module, fs::copy_options::overwrite_existing);
        // The bitmaps go into a second file whose name is the module's full name plus ".res", so
        // the two must stay side by side in the same directory.
        host_fixture::write_file(module + ".res", host_fixture::res_file(host_fixture::switches_bitmaps()));
        return module;
    }();
    return path;
}

TEST(HostScript, Numbers)
{
    // An empty optional stands for text that must be refused, so one table holds both accepted and
    // rejected spellings.
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The near misses matter most here: a sign may precede hex digits (-0x10 is -16), "inf" is
    // taken but "infinity" is not, "nan" but not "NaN", and 1e999, too large for a double, is
    // refused instead of turning into infinity.
    const Case cases[] = {
        {"0", 0.0},     {"-2.5", -2.5},  {"+3", 3.0},     {"1e3", 1000.0}, {"1.5E-2", 0.015}, {".5", 0.5},
        {"5.", 5.0},    {"0x1F", 31.0},  {"0XaB", 171.0}, {"-0x10", -16.0}, {"inf", HUGE_VAL}, {"-inf", -HUGE_VAL},
        {"", {}},       {"1e", {}},      {"0x", {}},      {"1.2.3", {}},    {"abc", {}},       {"1e999", {}},
        {"0x1G", {}},   {"--1", {}},     {"infinity", {}}, {"NaN", {}},     {"1,5", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velko::parse_value(c.text), c.value) << "'" << c.text << "'";
    }
    // NaN compares unequal even to itself, so this case cannot sit in the table above and is
    // checked with isnan.
    EXPECT_TRUE(std::isnan(*velko::parse_value("nan")));

    struct Whole {
        const char* text;
        std::optional<int64_t> value;
    };
    // The limits passed below are 0 and UINT32_MAX, both inclusive: 0xFFFFFFFF gives 4294967295,
    // while 0x100000000 is one too many. The form does not matter, only the value, so 1e3 is the
    // whole number 1000 and 1.5 is refused. The last entry is 2 to the 64th, which must be refused
    // and not wrap round to 0.
    const Whole wholes[] = {
        {"7", 7},       {"1e3", 1000},        {"0xFFFFFFFF", 4294967295}, {"-3", {}},  {"1.5", {}},
        {"nan", {}},    {"0x100000000", {}},  {"4294967296", {}},         {"inf", {}}, {"0x10000000000000000", {}},
    };
    for (const Whole& c : wholes) {
        EXPECT_EQ(velko::parse_whole(c.text, 0, UINT32_MAX), c.value) << "'" << c.text << "'";
    }
}

TEST(HostScript, ReadsGoodLines)
{
    velko::ModuleCache modules;
    // Beyond one line for each kind of command, the text mixes in what a reader must tolerate: a
    // comment line, a blank line, a carriage return before the newline, a comment after arguments,
    // a gauge name in other letter case, tabs as separators, and a last line with no newline.
    const std::string script = "# a comment\n\nload " + fixture_module() +
                               "\r\nset 364 1 # battery on\nset 0x102 -inf\nfail 20 on\nlight night\nupdate\nupdate 0\n"
                               "service velkoSWITCHES -3\ncall Velkolowfuel install 77\ncall Velkoswitches kill\n"
                               "click Velkoswitches 30 -40 double\nhover Velkoswitches 1 2\nshow Velkolowfuel\nevents\n"
                               "render Velkoswitches out.png\n\tupdate\t18";
    const std::vector<velko::Command> commands = velko::parse_script(script, modules);
    // Comment and blank lines yield no command, so the indices below count commands, not lines: 0
    // is the load, 1 and 2 the two sets, 6 is "update 0", 10 the click and 15 the final update.
    ASSERT_EQ(commands.size(), 16u);
    EXPECT_EQ(commands[1].number, 364u);
    EXPECT_EQ(commands[1].line, 4);
    EXPECT_EQ(commands[2].value, -HUGE_VAL);
    // An explicit 0 is kept as a count of zero and is not treated like a missing argument.
    EXPECT_EQ(commands[6].count, 0u);
    EXPECT_EQ(commands[7].service_id, -3);
    EXPECT_EQ(commands[8].number, 77u);
    EXPECT_EQ(commands[10].y, -40);
    EXPECT_EQ(commands[10].button, velko::Button::double_left);
    EXPECT_EQ(commands[15].count, 18u);
}

// The panel file is read while the script is checked: the refusal of one
// that is not there names the file as the line gave it.
TEST(HostScript, APanelFileIsTheRestOfTheLineSpacesAndAll)
{
    struct Case {
        std::string line;
        std::string file;
    };
    // Blanks around the path are trimmed and those inside it kept. A final word "strict" is taken
    // off as an option, even with a comment after it, but "strict" inside the path, as in "strict
    // folder", stays part of the name.
    const Case cases[] = {
        {"panel /nowhere/Velko Trainer/panel/panel.cfg\n", "/nowhere/Velko Trainer/panel/panel.cfg"},
        {"panel \t /nowhere/a b/panel.cfg \t\n", "/nowhere/a b/panel.cfg"},
        {"panel\t/nowhere/a b/panel.cfg\tstrict # read strictly\n", "/nowhere/a b/panel.cfg"},
        {"panel /nowhere/a b/panel.cfg  strict\n", "/nowhere/a b/panel.cfg"},
        {"panel /nowhere/strict folder/panel.cfg\n", "/nowhere/strict folder/panel.cfg"},
    };
    for (const Case& c : cases) {
        velko::ModuleCache modules;
        try {
            velko::parse_script(c.line, modules);
            ADD_FAILURE() << c.line << " read a panel file that is not there";
        } catch (const velko::Error& e) {
            EXPECT_EQ(e.message(), c.file + ": no such file") << c.line;
        }
    }
}

TEST(HostScript, RefusesMalformedLinesNamingTheLine)
{
    // Prefixing this line makes the gauge names known, so the refusal comes from the bad argument
    // and not from an unknown gauge. It also moves the bad line to 2.
    const std::string load = "load " + fixture_module() + "\n";
    struct Case {
        std::string script;
        int line;
    };
    const Case cases[] = {
        {"bogus 1\n", 1},
        {"update\nupdate 1.5\n", 2},
        {"update -1\n", 1},
        {"update 1 2\n", 1},
        {"set 364\n", 1},
        {"set 364 1 2\n", 1},
        {"set -1 1\n", 1},
        {"set 364 one\n", 1},
        {"fail 20 maybe\n", 1},
        {"light dusk\n", 1},
        {"events now\n", 1},
        {"show Velkoswitches\n", 1}, // no load before it
        {load + "show Velkofuel\n", 2},
        {load + "service Velkoswitches\n", 2},
        {load + "service Velkoswitches 1.5\n", 2},
        {load + "call Velkoswitches fly\n", 2},
        {load + "call Velkoswitches query 5\n", 2},
        {load + "call Velkoswitches install -1\n", 2},
        {load + "click Velkoswitches 1\n", 2},
        {load + "click Velkoswitches 1 2 middle\n", 2},
        {load + "click Velkoswitches 0x80000000 2\n", 2},
        {load + "hover Velkoswitches 1 2 left\n", 2},
        {load + "render Velkoswitches\n", 2},
        {"load\n", 1},
        {"update\n\nupdate \x01\n", 3},
        {"update\nupdate # \xC3\x28\n", 2},
        {"update\nset 5 1\x7F\n", 2},
    };
    for (const Case& c : cases) {
        // A fresh cache for each case keeps a module loaded by one script from affecting the next.
        velko::ModuleCache modules;
        try {
            velko::parse_script(c.script, modules);
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const velko::Error& e) {
            EXPECT_EQ(e.line(), c.line) << c.script << " -> " << e.message();
            EXPECT_FALSE(e.message().empty());
            EXPECT_EQ(e.exit_status(), velko::Error::BAD_INPUT);
        }
    }
}

// A script takes every button and light by the word its answer writes, and
// a refusal lists the words.
TEST(HostScript, ButtonsAndLightsByTheWordsTheAnswersWrite)
{
    const std::string load = "load " + fixture_module() + "\n";
    // Looping over the table the answers use, both ways (word to button, then button to word),
    // means a word added there is tested here without a change.
    for (const velko::answers::ButtonWord& b : velko::answers::BUTTON_WORDS) {
        velko::ModuleCache modules;
        const auto commands = velko::parse_script(load + "click Velkoswitches 1 2 " + b.word + "\n", modules);
        ASSERT_EQ(commands.size(), 2u) << b.word;
        // Index 1 is the click, since the load in front of it is command 0.
        EXPECT_EQ(commands[1].button, b.button) << b.word;
        EXPECT_STREQ(velko::answers::button_name(commands[1].button), b.word);
    }
    for (const velko::answers::LightWord& l : velko::answers::LIGHT_WORDS) {
        velko::ModuleCache modules;
        const auto commands = velko::parse_script(std::string("light ") + l.word + "\n", modules);
        ASSERT_EQ(commands.size(), 1u) << l.word;
        EXPECT_EQ(commands[0].light, l.light) << l.word;
        EXPECT_STREQ(velko::answers::light_name(commands[0].light), l.word);
    }
    struct Refused {
        std::string script;
        std::string message;
    };
    // Each message is searched for as a part of the error text, so the wording around it may
    // change. The last case is one above the largest update count, and its refusal must state the
    // range.
    const Refused refused[] = {
        {load + "click Velkoswitches 1 2 middle\n", "unknown button 'middle' (left, right, double)"},
        {"light dusk\n", "'dusk' is neither day nor night"},
        {"light\n", "missing argument: light day|night"},
        {"update 1000000001\n", "N (0 to 1000000000)"},
    };
    for (const Refused& r : refused) {
        velko::ModuleCache modules;
        try {
            velko::parse_script(r.script, modules);
            ADD_FAILURE() << "accepted: " << r.script;
        } catch (const velko::Error& e) {
            EXPECT_NE(e.message().find(r.message), std::string::npos) << e.message();
        }
    }
}

// A module that cannot be read is not a malformed line: the load is kept as a command, and gauge
// names after it are no longer refused as unknown, because nobody can tell which gauges it would
// have brought. The failure comes when the load runs, with exit status 1 and not 2.
TEST(HostScript, NamesAfterALoadThatFailsAreLeftToTheRun)
{
    velko::ModuleCache modules;
    const auto commands = velko::parse_script("load /nowhere/Missing.gau\nshow Velkomissing\n", modules);
    EXPECT_EQ(commands.size(), 2u);
}

// panelhost run, end to end.
struct RunResult {
    // The exit status, or -1 when the process did not exit normally, for instance when a signal
    // ended it.
    int status;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes the script under the given name, runs panelhost on it through the shell and collects both
// streams from files next to it. The name becomes part of the shell command, so it must be a
// single plain word, and unique among tests whose files should not be overwritten.
RunResult run_script(const std::string& name, const std::string& script)
{
    const fs::path dir = fs::path(host_fixture::private_dir(::testing::TempDir(), "host_script"));
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    host_fixture::write_file(path, std::vector<uint8_t>(script.begin(), script.end()));
    const std::string command = host_fixture::bin_dir() + "panelhost run " + path + " >" + path + ".out 2>" + path + ".err";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(path + ".out"), slurp(path + ".err")};
}

TEST(HostScript, RunPrintsOneJsonObjectALine)
{
    const RunResult run = run_script("good.txt", "load " + fixture_module() +
                                               "\nclick Velkoswitches 80 200\nclick velkoswitches 80 200 right\n"
                                               "hover Velkoswitches 30 40\nupdate\ncall Velkolowfuel install 77\n"
                                               "call Velkoswitches query\nevents\nshow Velkolowfuel\nevents\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // Ten commands give eight lines, as load and update answer nothing. The right click hits the
    // same spot but raises no event, a gauge typed in lower case is answered in the module's own
    // spelling, and the second events list is empty because the first has already listed the
    // click.
    EXPECT_EQ(run.out,
              "{\"click\":\"Velkoswitches\",\"x\":80,\"y\":200,\"button\":\"left\",\"events\":[\"0x102C1\"]}\n"
              "{\"click\":\"Velkoswitches\",\"x\":80,\"y\":200,\"button\":\"right\",\"events\":[]}\n"
              "{\"hover\":\"Velkoswitches\",\"x\":30,\"y\":40,\"help\":\"0xAB25\",\"cursor\":5}\n"
              "{\"call\":\"install\",\"gauge\":\"Velkolowfuel\",\"op\":\"element_list_install\",\"root_of\":\"Velkoswitches\",\"arg\":77}\n"
              "{\"call\":\"query\",\"gauge\":\"Velkoswitches\",\"op\":\"element_list_query\",\"root_of\":\"Velkoswitches\"}\n"
              "{\"events\":[{\"id\":\"0x102C1\",\"param\":0,\"source\":\"mouse\"}]}\n"
              "{\"show\":\"Velkolowfuel\",\"elements\":[{\"pos\":0,\"kind\":\"static\",\"bitmap\":\"0x2000\",\"hidden\":false,\"failed\":null},"
              "{\"pos\":1,\"kind\":\"moving\",\"bitmap\":\"0x2100\",\"hidden\":false,\"x\":0,\"y\":1,\"dx\":0,\"dy\":80,\"failed\":null}]}\n"
              "{\"events\":[]}\n");
}

TEST(HostScript, RunRefusesAMalformedScriptBeforeAnythingRuns)
{
    const RunResult run = run_script("bad.txt", "load " + fixture_module() + "\nevents\nclick Velkoswitches 1 2 3\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string prefix = (fs::path(host_fixture::private_dir(::testing::TempDir(), "host_script")) / "bad.txt").string() + ":3: ";
    EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

TEST(HostScript, RunStopsAtACommandThatFails)
{
    // Output from before the failure stays, and the events after it never runs: one line is
    // printed, not two.
    const RunResult missing = run_script("missing.txt", "events\nload /nowhere/Missing.gau\nevents\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "{\"events\":[]}\n");
    EXPECT_NE(missing.err.find("missing.txt:2: "), std::string::npos) << missing.err;

    const RunResult unwritable = run_script("unwritable.txt", "load " + fixture_module() + "\nrender Velkoswitches /nowhere/x.png\n");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("unwritable.txt:2: "), std::string::npos) << unwritable.err;

    // The file named here is the script text written by the test above, which is no module. If
    // that test has not run and the file is absent, the load still fails with status 1.
    const RunResult not_a_module = run_script("notmodule.txt", "load " + (fs::path(host_fixture::private_dir(::testing::TempDir(), "host_script")) / "bad.txt").string() + "\n");
    EXPECT_EQ(not_a_module.status, 1);
}

// ---------------------------------------------------------------------------
// The Simulation behind the front ends
// ---------------------------------------------------------------------------

TEST(Simulation, ALineAtATimeAnswersAsTheWholeScript)
{
    // The two clicks turn the same switch on and then off, with an update between them, so a
    // stepped run that lost its state from one line to the next would give different answers.
    const std::vector<std::string> lines = {
        "load " + fixture_module(), "click Velkoswitches 80 200", "update", "hover Velkoswitches 30 40",
        "click Velkoswitches 80 200", "events", "show Velkolowfuel", "events"};
    std::string script;
    for (const std::string& line : lines) {
        script += line + "\n";
    }
    velko::ModuleCache modules;
    velko::Simulation whole(modules);
    const std::string expected = whole.run(script);
    velko::Simulation stepped(modules);
    std::string answers;
    // Each line is read as a script of its own, so the gauge names after the load must be
    // remembered by the simulation.
    for (const std::string& line : lines) {
        answers += stepped.run(line);
    }
    EXPECT_EQ(answers, expected);
    // Guards against two runs that agree only because both are empty: the events answer must list
    // both clicks.
    EXPECT_NE(expected.find("{\"events\":[{\"id\":\"0x102C1\",\"param\":0,\"source\":\"mouse\"},{\"id\":\"0x102C1\""),
              std::string::npos)
        << expected;
    EXPECT_EQ(stepped.host().variable(364), 0.0); // BATT on and off again
}

TEST(Simulation, TheEventLogKeepsWhatItsViewerNeeds)
{
    velko::ModuleCache modules;
    const std::string load = "load " + fixture_module() + "\n";
    const std::string clicks = "click Velkoswitches 80 200\nclick Velkoswitches 80 200\nclick Velkoswitches 80 200\n";

    // A script's log: only what `events` has not listed yet.
    velko::Simulation script(modules);
    script.run(load + clicks);
    EXPECT_EQ(script.events().size(), 3u);
    script.run("events");
    EXPECT_TRUE(script.events().empty());
    // The total goes on counting events that have left the log, so it stays at 3 while the log is
    // empty.
    EXPECT_EQ(script.events_logged(), 3u);

    // A viewer's: the latest two, listed or not; `events` lists those after
    // list_events_from_now().
    velko::Simulation viewer(modules, 2);
    viewer.run(load + clicks);
    ASSERT_EQ(viewer.events().size(), 2u);
    // Events are numbered from 1 in the order they are logged. With room for two, the third click
    // pushes out number 1 and leaves 2 and 3.
    EXPECT_EQ(viewer.events().front().number, 2u);
    EXPECT_EQ(viewer.events().back().number, 3u);
    viewer.list_events_from_now();
    // Clicks 2 and 3 are still in the log but came before the mark, so only the new click is
    // listed.
    EXPECT_EQ(viewer.run("click Velkoswitches 80 200\nevents"),
              "{\"click\":\"Velkoswitches\",\"x\":80,\"y\":200,\"button\":\"left\",\"events\":[\"0x102C1\"]}\n"
              "{\"events\":[{\"id\":\"0x102C1\",\"param\":0,\"source\":\"mouse\"}]}\n");
    // Listing does not empty a viewer's log: it still holds its latest two, now numbers 3 and 4.
    EXPECT_EQ(viewer.events().size(), 2u);
    EXPECT_EQ(viewer.events().back().number, 4u);
}

TEST(Simulation, AFailingCommandNamesTheScriptAndItsLine)
{
    velko::Simulation simulation;
    const velko::Script script =
        simulation.read("load " + fixture_module() + "\nevents\nrender Velkoswitches /nowhere/x.png\nevents\n", "s.txt");
    std::string out;
    try {
        // Answers go into the caller's string as the commands run, so those given before the
        // failing line are still there after the exception. A returned string would be lost.
        simulation.run(script, out);
        ADD_FAILURE() << "ran";
    } catch (const velko::Error& e) {
        EXPECT_EQ(e.file(), "s.txt");
        EXPECT_EQ(e.line(), 3);
        EXPECT_EQ(e.exit_status(), velko::Error::FAILED);
        EXPECT_EQ(e.message(), "/nowhere/x.png: cannot be written (No such file or directory)");
        EXPECT_EQ(std::string(e.what()), "s.txt:3: /nowhere/x.png: cannot be written (No such file or directory)");
    }
    EXPECT_EQ(out, "{\"events\":[]}\n");
    // Reading refuses a malformed line of it with its line and status 2.
    try {
        // This script has no load of its own: the two gauges named in the message are known from
        // the script that ran before it in the same simulation.
        simulation.read("events\nshow Velkonothing\n", "t.txt");
        ADD_FAILURE() << "read";
    } catch (const velko::Error& e) {
        EXPECT_EQ(std::string(e.what()), "t.txt:2: unknown gauge 'Velkonothing' (gauges: Velkolowfuel, Velkoswitches)");
        EXPECT_EQ(e.exit_status(), velko::Error::BAD_INPUT);
    }
}

} // namespace
