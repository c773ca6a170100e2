// panelhost's command line: what each command line exits with, that a bad
// one names what was wrong and a good one does its work, every command's
// --help, and how errors name their place (a file the user wrote with its
// line, or the program).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

// One finished run of panelhost: its exit status, or -1 if the shell ended without exiting
// normally, with everything it printed on stdout and stderr kept apart. The tests compare these
// texts literally, down to the final newline.
struct Ran {
    int status;
    std::string out, err;
};

// Reads a whole file byte for byte, so a newline expected by a test is the newline that was
// written. A file that cannot be opened reads as an empty string, with no error raised.
std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folder is made on the first call and shared by the tests of this program from then on. It is
// not emptied here, so a file from an earlier test or run may still be in it; a test that takes a
// file's existence as evidence has to remove it first.
std::string work_dir()
{
    static const std::string dir = [] {
        const std::string d = host_fixture::private_dir(::testing::TempDir(), "cli");
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Puts an input file in the work folder, replacing one of the same name, and returns its full path
// for use in a command line. The temporary stream is destroyed at the end of its statement, so the
// text is flushed and the file closed before panelhost can be started on it.
std::string write(const std::string& name, const std::string& text)
{
    const std::string path = (fs::path(work_dir()) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Runs the built program through the shell and waits for it. The arguments are pasted in unquoted:
// the shell splits them at spaces, so a path with a space or a shell character would break the
// command. Standard input is /dev/null, which gives a command that reads it an immediate end of
// file.
Ran panelhost(const std::string& args)
{
    // These two names are the same for each call and the shell truncates them each time. The texts
    // must therefore be read before the next run, and two runs must not overlap.
    const std::string out = (fs::path(work_dir()) / "out.txt").string();
    const std::string err = (fs::path(work_dir()) / "err.txt").string();
    const std::string command = host_fixture::bin_dir() + "panelhost " + args + " >" + out + " 2>" + err + " </dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, and WEXITSTATUS means something only
    // after a normal exit. A shell that reports its child's death by signal exits with 128 plus
    // the signal number, so a crash cannot pass for the 0, 1 or 2 the tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// The shipped panel file, from the checkout (the tests run at its root).
const std::string PANEL = fs::absolute("panel/panel.cfg").string();

TEST(CommandLine, BadUsageExitsTwoNamingWhatWasWrong)
{
    // A script that exists and names a real panel, so the animate cases below are refused for
    // their missing output and not for their input.
    const std::string script = write("frames.txt", "panel " + PANEL + "\nframe\n");
    struct Case {
        std::string args;
        // A fragment looked for anywhere in stderr. The quotes in '61' or '0' tie it to the value
        // as the message repeats it, not to the same digits elsewhere in the text.
        std::string says; // in the message
    };
    // Most of these lines have a single slip. Some options depend on the others: --scale is
    // refused for a lone gauge but belongs with --panel, where 17 and 0 are out of range, and
    // --module is refused beside --panel.
    const Case cases[] = {
        {"", "no command"},
        {"nonsense", "unknown command 'nonsense'"},
        {"run", "SCRIPT"},
        {"run a.txt b.txt", "b.txt"},
        {"render", "GAUGE or --panel"},
        {"render Velkoairspeed", "-o"},
        {"render --bogus Velkoairspeed -o x.png", "--bogus"},
        {"render Velkoairspeed -o x.png --scale 2", "--scale"},
        {"render --panel " + PANEL + " --module Velkogauges1 -o x.png", "--module"},
        {"render --panel " + PANEL + " Velkoairspeed -o x.png", "--panel"},
        {"render Velkoairspeed -o x.png --set 61", "'61'"},
        {"render Velkoairspeed -o x.png --set x=1", "'x=1'"},
        {"render Velkoairspeed -o x.png --update 1.5", "'1.5'"},
        {"render Velkoairspeed -o x.png --update", "--update"},
        {"render --panel " + PANEL + " -o x.png --scale 17", "'17'"},
        {"render --panel " + PANEL + " -o x.png --scale 0", "'0'"},
        {"sheet -o x.png", "--panel"},
        {"sheet --panel " + PANEL, "-o"},
        {"animate -o x.png", "SCRIPT"},
        {"animate " + script, "-o OUT.png or --frames DIR"},
        {"animate " + script + " -o x.png --frames", "--frames"},
        {"bench --scale 1.5", "'1.5'"},
        {"bench --scale 9", "'9'"},
        {"bench --panel " + PANEL + " --scale 17", "'17'"},
        {"bench --threads 0", "'0'"},
        {"bench --frames many", "'many'"},
        {"serve --port 70000", "'70000'"},
        {"serve --panel " + PANEL + " --module Velkogauges1", "--module"},
        {"serve --listen", "--listen"},
    };
    for (const Case& c : cases) {
        const Ran run = panelhost(c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        // Nothing may reach stdout on a refusal, since a caller may be reading results from there.
        EXPECT_EQ(run.out, "") << c.args;
        // rfind with start position 0 can match only at the very beginning, so this checks the
        // prefix without searching the rest.
        EXPECT_EQ(run.err.rfind("panelhost: ", 0), 0u) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find("Usage: panelhost"), std::string::npos) << c.args << "\n" << run.err;
    }
}

// A command or an option mistyped is named as unknown with the names it
// may be a slip for; an unknown option is reported as such whatever else
// the words after it would have made of the line.
TEST(CommandLine, TyposAreNamedWithWhatWasMeant)
{
    struct Case {
        std::string args;
        // Given without the "panelhost: " prefix, which the loop adds before comparing.
        std::string says; // the first line of stderr
    };
    // Shared by three cases: the slip after --panel, before it, and joined to its value by '='. In
    // the last there is no --panel, so even a correct --scale would be refused, yet the
    // misspelling is what gets reported.
    const std::string scale = "unknown option '--scal' for render; did you mean '--scale'?";
    // The comparison is exact, so 'fly' and '--frobnicate', which resemble no known name, also
    // show that no suggestion is added when nothing is near.
    const Case cases[] = {
        {"rendr Velkoairspeed -o x.png", "unknown command 'rendr'; did you mean 'render'?"},
        {"Render", "unknown command 'Render'; did you mean 'render'?"},
        {"replya x.csv", "unknown command 'replya'; did you mean 'replay'?"},
        {"hlep", "unknown command 'hlep'; did you mean 'help'?"},
        {"help shet", "unknown command 'shet'; did you mean 'sheet'?"},
        {"fly", "unknown command 'fly'"},
        {"render --panel " + PANEL + " --scal 2 -o x.png", scale},
        {"render --scal 2 --panel " + PANEL + " -o x.png", scale},
        {"render Velkoairspeed --scal=2 -o x.png", scale},
        {"render Velkoairspeed -scale 2 -o x.png", "unknown option '-scale' for render; did you mean '--scale'?"},
        {"render Velkoairspeed --nigth -o x.png", "unknown option '--nigth' for render; did you mean '--night'?"},
        {"sheet --panle " + PANEL + " -o x.png", "unknown option '--panle' for sheet; did you mean '--panel'?"},
        {"animate x.txt --frame d", "unknown option '--frame' for animate; did you mean '--frames'?"},
        {"bench --thread 2", "unknown option '--thread' for bench; did you mean '--threads'?"},
        {"replay x.csv --vidoe x.mp4", "unknown option '--vidoe' for replay; did you mean '--video'?"},
        {"run --gauge d x.txt", "unknown option '--gauge' for run; did you mean '--gauges'?"},
        {"render Velkoairspeed --frobnicate -o x.png", "unknown option '--frobnicate' for render"},
        {"--verison", "unknown option '--verison'; did you mean '--version'?"},
        // A negative number is a value, not an option.
        {"render Velkoairspeed --update -1 -o x.png", "--update: bad value '-1' (a whole number, 0 to 1000000000)"},
    };
    for (const Case& c : cases) {
        const Ran run = panelhost(c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
        // Takes stderr up to its first newline, leaving the usage text to the next check. Without
        // a newline, find gives npos and substr keeps the whole text.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "panelhost: " + c.says) << c.args;
        EXPECT_NE(run.err.find("Usage: panelhost"), std::string::npos) << c.args;
    }
}

// A wrong gauge, variable or log column is refused with the name it may be
// a slip for and the valid ones: all of a few, the nearest of many.
TEST(CommandLine, WrongNamesListTheValidOnes)
{
    const std::string log = fs::absolute("panel/sample-flight.csv").string();
    // The wrong name is on the second line, hence ":2" in the expected message. Only Velkogauges1
    // is loaded, so its four gauges are few enough to be listed in full.
    const std::string gauge = write("gauge.txt", "load Velkogauges1\nshow velkoairsped\n");
    const std::string set = write("set.txt", "set oil_presure 60\n");
    // The two map files are wrong on opposite sides: this one in the variable's name, the next in
    // the log column it is mapped to.
    const std::string variable = write("variable.toml", "[variables]\nairsped = \"IAS\"\n");
    const std::string column = write("column.toml", "[variables]\nairspeed = \"IASS\"\n");
    // Ends with "--map " so that a case only has to append the path of its map file.
    const std::string replay = "replay " + log + " --panel " + PANEL + " --to 1 -o x.png --map ";
    // Five names are shown and the rest counted: 5 + 19 makes 24 variables. Adding a variable to
    // the program changes the 19 here and in the map file's case; the 36 more columns likewise
    // depend on the sample log's header.
    const std::string variables =
        "oil_pressure, fuel_pressure, oil_temperature, manifold_pressure, airspeed and 19 more";
    struct Case {
        std::string args;
        // Includes the place at its start, because some cases name a file and line and others the
        // program.
        std::string err; // the first line of stderr
    };
    const Case cases[] = {
        {"render airspeed -o x.png",
         "panelhost: no loaded module has a gauge 'airspeed'; did you mean 'Velkoairspeed'? (gauges: Velkoairspeed, "
         "Velkofuel, Velkocht, Velkowiskey, Velkopressures and 6 more)"},
        {"run " + gauge, gauge + ":2: unknown gauge 'velkoairsped'; did you mean 'Velkoairspeed'? (gauges: "
                                 "Velkoairspeed, Velkoaltimeter, Velkopressures, Velkotachometer)"},
        {"render Velkoairspeed --set oil_presure=60 -o x.png",
         "panelhost: --set: bad --set 'oil_presure=60': unknown variable 'oil_presure'; did you mean 'oil_pressure'? "
         "(a token, or a variable's name: " + variables + ")"},
        {"run " + set, set + ":1: unknown variable 'oil_presure'; did you mean 'oil_pressure'? (a token, or a "
                             "variable's name: " + variables + ")"},
        {replay + variable, variable + ":2: unknown variable `airsped`; did you mean `airspeed`? (variables: airspeed, "
                                       "altitude, flaps, bank, heading and 19 more)"},
        {replay + column, column + ":2: no column `IASS` in " + log + "; did you mean `IAS`? (its columns: IAS, OAT, "
                                   "AltB, BaroA, VSpd and 36 more)"},
    };
    for (const Case& c : cases) {
        const Ran run = panelhost(c.args);
        // Any failing status will do here; the exact first line is what this test holds fixed.
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err) << c.args;
    }
}

TEST(CommandLine, EveryCommandHasItsHelp)
{
    // The output of --help is the reference: the two other ways of asking must print the same
    // text.
    const Ran all = panelhost("--help");
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(panelhost("help").out, all.out);
    EXPECT_EQ(panelhost("help --help").out, all.out);
    EXPECT_NE(all.out.find("panelhost help COMMAND"), std::string::npos) << all.out;
    for (const std::string command : {"run", "render", "sheet", "animate", "bench", "serve", "replay"}) {
        // The newline and two spaces before the name, and the space after it, match an entry of
        // the command list and not a mention within a sentence.
        EXPECT_NE(all.out.find("\n  " + command + " "), std::string::npos) << command << " is not listed:\n" << all.out;
        const Ran help = panelhost(command + " --help");
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find("Usage: panelhost " + command), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "") << command;
        const Ran asked = panelhost("help " + command); // the same words
        EXPECT_EQ(asked.status, 0) << command;
        EXPECT_EQ(asked.out, help.out) << command;
        EXPECT_EQ(asked.err, "") << command;
    }
    // A second command name is refused as bad usage, not silently dropped.
    const Ran two = panelhost("help render sheet");
    EXPECT_EQ(two.status, 2);
    EXPECT_NE(two.err.find("help takes one command"), std::string::npos) << two.err;
    const Ran render = panelhost("render --help");
    for (const char* option : {"--panel", "-o", "--module", "--set", "--night", "--update", "--scale"}) {
        EXPECT_NE(render.out.find(option), std::string::npos) << option;
    }
}

// The counterpart to the refusals: these lines must succeed. In the first, 0x3D=1.2e2 sets token
// 61 to 120 and --update 0x12 asks for 18; the gauge's name following --set's value must still be
// read as the gauge.
TEST(CommandLine, OptionsTakeTheScriptsNumbersAndDoTheirWork)
{
    const std::string picture = (fs::path(work_dir()) / "airspeed.png").string();
    // Removed first, so that finding the picture afterwards shows this run wrote it.
    fs::remove(picture);
    // --set before the gauge takes one value; hex tokens and exponents as in scripts.
    const Ran run = panelhost("render --set 0x3D=1.2e2 Velkoairspeed --night --update 0x12 -o " + picture);
    EXPECT_EQ(run.status, 0) << run.err;
    // A successful render of a gauge is also silent on stderr, so a stray warning fails the test.
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(picture));

    const std::string panel = (fs::path(work_dir()) / "panel.png").string();
    const Ran whole = panelhost("render --panel " + PANEL + " --scale 0.25 --set 364=1 -o " + panel);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_TRUE(fs::exists(panel));
}

// Every command that writes a file says so with one JSON line on stdout, as
// run's render lines do; its warnings and progress stay on stderr.
TEST(CommandLine, EveryWrittenFileIsNamedOnStdout)
{
    const std::string dir = work_dir() + "/written";
    // Clears what an earlier run of the tests left, so the frame looked for at the end must come
    // from this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The cases share these two targets and write over one another's output; those that use the
    // frames folder pass --overwrite.
    const std::string png = dir + "/out.png", frames = dir + "/frames";
    // Two frame commands with an update between them, hence "frames":2 in both of animate's lines.
    const std::string script = write("two-frames.txt", "panel " + PANEL + "\nframe\nupdate 2\nframe\n");
    const std::string log = fs::absolute("panel/sample-flight.csv").string();
    const std::string replay = "replay " + log + " --panel " + PANEL + " --from 180 --to 181 --scale 0.1 ";
    // The tail common to the JSON lines that name a picture. The path goes in unescaped, so it
    // must hold no quote or backslash.
    const std::string file = ",\"file\":\"" + png + "\"";
    struct Case {
        std::string args;
        std::string out; // the whole of stdout
    };
    // With both -o and --frames, animate prints two lines, the picture's before the folder's. A
    // window's number is printed as a bare number, and the replay from 180 to 181 counts three
    // frames whichever output it has.
    const Case cases[] = {
        {"render Velkoairspeed -o " + png, "{\"render\":\"Velkoairspeed\"" + file + "}\n"},
        {"render velkoairspeed -o " + png, "{\"render\":\"Velkoairspeed\"" + file + "}\n"}, // the name as stored
        {"render --panel " + PANEL + " --scale 0.25 -o " + png, "{\"render\":\"panel\"" + file + "}\n"},
        {"render --panel " + PANEL + " --window 0 --scale 0.25 -o " + png,
         "{\"render\":\"window\",\"window\":0" + file + "}\n"},
        {"render --panel " + PANEL + " --screen 320x240 -o " + png, "{\"render\":\"screen\"" + file + "}\n"},
        {"render --panel " + PANEL + " --screen 320x240 --all-windows -o " + png,
         "{\"render\":\"screen\"" + file + "}\n"},
        {"sheet --panel " + PANEL + " --scale 0.1 -o " + png, "{\"sheet\":\"" + PANEL + "\"" + file + "}\n"},
        {"animate " + script + " --scale 0.1 -o " + png + " --frames " + frames + " --overwrite",
         "{\"animate\":\"" + script + "\"" + file + ",\"frames\":2}\n{\"animate\":\"" + script + "\",\"folder\":\"" +
             frames + "\",\"frames\":2}\n"},
        {replay + "-o " + png, "{\"replay\":\"" + log + "\"" + file + ",\"frames\":3}\n"},
        {replay + "--frames " + frames + " --overwrite",
         "{\"replay\":\"" + log + "\",\"folder\":\"" + frames + "\",\"frames\":3}\n"},
    };
    for (const Case& c : cases) {
        const Ran run = panelhost(c.args);
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.err;
        // The whole of stdout must match, so progress or a warning printed there fails the case;
        // stderr is only shown to explain a failure.
        EXPECT_EQ(run.out, c.out) << c.args;
    }
    // Counting from 00000 this is the third frame, one beyond the two that animate wrote to the
    // same folder, so it stands for the replay case.
    EXPECT_TRUE(fs::exists(frames + "/frame-00002.png"));
}

// An error in a file the user wrote names the file and its line once (a
// whole file: no line); any other names the program. A script's line that
// brings in a panel file's error says both places.
TEST(CommandLine, ErrorsNameTheirPlaceOnce)
{
    // This file and the next are named but not created by the test.
    const std::string missing_cfg = (fs::path(work_dir()) / "none.cfg").string();
    const std::string missing_script = (fs::path(work_dir()) / "none.txt").string();
    const std::string bad_cfg = write("bad.cfg", "[Window00]\nsize_mm=100\ngauge00=Velkogauges2!Velkocht,0\n");
    const std::string uses_missing = write("uses_missing.txt", "update\npanel " + missing_cfg + "\n");
    const std::string uses_bad = write("uses_bad.txt", "\n\npanel " + bad_cfg + "\n");
    // The events command comes before the failing render so that there is output to find on stdout
    // after the failure. The test relies on /nowhere not existing.
    const std::string fails = write("fails.txt", "load Velkoswitches\nevents\nrender Velkoswitches /nowhere/x.png\n");
    struct Case {
        std::string args;
        int status;
        std::string err; // the whole of stderr
    };
    // Status 2 goes with an input file that is missing or, read strictly, malformed; 1 with work
    // that fails later, such as an unknown gauge or a picture that cannot be written; 0 with the
    // panel read leniently.
    const Case cases[] = {
        {"run " + missing_script, 2, missing_script + ": no such file\n"},
        {"animate " + missing_script + " -o x.png", 2, missing_script + ": no such file\n"},
        {"sheet --panel " + missing_cfg + " -o x.png", 2, missing_cfg + ": no such file\n"},
        {"render --panel " + missing_cfg + " -o x.png", 2, missing_cfg + ": no such file\n"},
        {"render --strict --panel " + bad_cfg + " -o x.png", 2,
         bad_cfg + ":3: no y (Module!Gauge, x, y[, width[, height]])\n"},
        // Not read strictly, a warning, and the gauge drawn at y 0.
        {"render --panel " + bad_cfg + " -o " + (fs::path(work_dir()) / "bad.png").string(), 0,
         bad_cfg + ":3: warning: no y (Module!Gauge, x, y[, width[, height]]): y is taken as 0\n" + bad_cfg +
             ": the one gauge drawn\n"},
        {"run " + uses_missing, 2, uses_missing + ":2: " + missing_cfg + ": no such file\n"},
        {"run --strict " + uses_bad, 2, uses_bad + ":3: " + bad_cfg + ":3: no y (Module!Gauge, x, y[, width[, height]])\n"},
        {"run " + fails, 1, fails + ":3: /nowhere/x.png: cannot be written (No such file or directory)\n"},
        {"render Velkonothing -o x.png", 1,
         "panelhost: no loaded module has a gauge 'Velkonothing' (gauges: Velkocht, Velkolowfuel, Velkofuel, "
         "Velkowiskey, Velkoswitches and 6 more)\n"},
        {"render Velkoairspeed -o /nowhere/x.png", 1,
         "panelhost: /nowhere/x.png: cannot be written (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        const Ran run = panelhost(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        // Comparing all of stderr catches a place named twice, and also usage text, which belongs
        // to a bad command line and not to a bad file.
        EXPECT_EQ(run.err, c.err) << c.args;
    }
    // What ran before the failing line is printed.
    EXPECT_EQ(panelhost("run " + fails).out, "{\"events\":[]}\n");
}

} // namespace
