// Every refusal path of panelhost fed an overlong word: a script's command
// and numbers, a panel file's sections, keys, values, aliases, modules and
// gauges, a flight log's header and cells, a mapping's keys and strings,
// variable names and the options' values. Each message line stays short and
// quotes the word cut, with its length; a short word is quoted whole.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string LOG = "time,airspeed\n0,10\n1,20\n2,30\n";

// The longest line a message may have, whatever word it quotes; where the
// message lists the names it knows, 300 bytes more than with a short word.
// A message that also shows a path made from the word (a module's, the file
// an alias leads to) shows it cut at 160 bytes.
constexpr size_t MOST_LINE_BYTES = 300;
constexpr size_t MOST_PATH_LINE_BYTES = 500;

// The longest words each kind of input can carry: a line of a script or a
// panel file holds at most 64 KiB, a command-line argument 128 KiB, a
// mapping file 1 MiB; a flight log's lines have no limit of their own.
constexpr size_t IN_A_LINE = 60000;
constexpr size_t ON_THE_COMMAND_LINE = 100000;
constexpr size_t IN_A_MAPPING = 1000000;
constexpr size_t IN_A_LOG = 1 << 20;

std::string slurp(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string bin_folder() { return fs::absolute(host_fixture::bin_dir()).lexically_normal().parent_path().string(); }

// What a case runs: the files it writes into its folder and panelhost's
// arguments (split at spaces; the word is one argument wherever it stands).
struct Invocation {
    std::map<std::string, std::string> files;
    std::vector<std::string> arguments;
};

struct Path {
    const char* what;
    size_t longest; // the longest word this path can be given
    std::string mark; // the quotation marks around the word in its message
    std::function<Invocation(const std::string& word)> run;
    size_t most_line = MOST_LINE_BYTES;
};

size_t longest_line(const std::string& text)
{
    size_t longest = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        longest = std::max(longest, line.size());
    }
    return longest;
}

// A panel file with one window that can be drawn, and `lines` in it.
std::string panel(const std::string& lines)
{
    return "[Window00]\nsize_mm=100,100\ngauge00=" + bin_folder() + "/Velkogauges2.gau!Velkocht, 10, 10\n" + lines;
}

std::vector<std::string> words(const std::string& text, const std::string& word)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        out.push_back(w == "WORD" ? word : w);
    }
    return out;
}

Invocation script(const std::string& lines, const std::string& word)
{
    std::string text = lines;
    for (size_t at = text.find("WORD"); at != std::string::npos; at = text.find("WORD", at + word.size())) {
        text.replace(at, 4, word);
    }
    return {{{"s.txt", text}, {"p.cfg", panel("")}, {"log.csv", LOG}}, {"run", "s.txt"}};
}
Invocation render_panel(const std::string& lines, const std::vector<std::string>& more = {})
{
    Invocation run{{{"p.cfg", panel(lines)}}, {"render", "--panel", "p.cfg", "-o", "out.png"}};
    run.arguments.insert(run.arguments.end(), more.begin(), more.end());
    return run;
}
Invocation replay(const std::string& log, const std::string& mapping = "")
{
    Invocation run{{{"log.csv", log}}, {"replay", "log.csv", "--panel", "p.cfg", "-o", "out.png"}};
    run.files["p.cfg"] = panel("");
    if (!mapping.empty()) {
        run.files["m.toml"] = mapping;
        run.arguments.insert(run.arguments.end(), {"--map", "m.toml"});
    }
    return run;
}
Invocation command_line(const std::string& arguments, const std::string& word)
{
    Invocation run{{{"p.cfg", panel("")}}, words(arguments, word)};
    return run;
}

// replay of a good log with `option` given `value` (no -o).
Invocation replay_with(const std::string& option, const std::string& value)
{
    return {{{"log.csv", LOG}, {"p.cfg", panel("")}}, {"replay", "log.csv", "--panel", "p.cfg", option, value}};
}

const std::string CHT = "Velkocht --module " + bin_folder() + "/Velkogauges2.gau";

const Path PATHS[] = {
    // A script's words.
    {"script command", IN_A_LINE, "'", [](auto& w) { return script("WORD\n", w); }},
    {"script number", IN_A_LINE, "'", [](auto& w) { return script("update WORD\n", w); }},
    {"script extra argument", IN_A_LINE, "'", [](auto& w) { return script("update 1 WORD\n", w); }},
    {"script gauge", IN_A_LINE, "'", [](auto& w) { return script("load Velkogauges2\nshow WORD\n", w); }},
    {"script failure state", IN_A_LINE, "'", [](auto& w) { return script("fail 20 WORD\n", w); }},
    {"script light", IN_A_LINE, "'", [](auto& w) { return script("light WORD\n", w); }},
    {"script routine", IN_A_LINE, "'", [](auto& w) { return script("load Velkogauges2\ncall Velkocht WORD\n", w); }},
    {"script button", IN_A_LINE, "'",
     [](auto& w) { return script("load Velkogauges2\nclick Velkocht 1 1 WORD\n", w); }},
    {"script window", IN_A_LINE, "'", [](auto& w) { return script("panel p.cfg\nrender window WORD x.png\n", w); }},
    {"script scale", IN_A_LINE, "'", [](auto& w) { return script("panel p.cfg\nrender panel x.png WORD\n", w); }},
    {"script variable", IN_A_LINE, "'", [](auto& w) { return script("set WORD 1\n", w); }},
    {"script variable's number", IN_A_LINE, "'", [](auto& w) { return script("set 61 WORD\n", w); }},
    {"script seconds", IN_A_LINE, "'", [](auto& w) { return script("replay log.csv\nplay WORD\n", w); }},
    // A panel file's words.
    {"panel section", IN_A_LINE, "", [](auto& w) { return render_panel("[" + w + "]\n"); }},
    {"panel line", IN_A_LINE, "'", [](auto& w) { return render_panel(w + "\n"); }},
    {"panel key before a section", IN_A_LINE, "'",
     [](auto& w) {
         return Invocation{{{"p.cfg", w + "=1\n" + panel("")}}, {"render", "--panel", "p.cfg", "-o", "out.png"}};
     }},
    {"panel key twice", IN_A_LINE, "'", [](auto& w) { return render_panel(w + "=1\n" + w + "=2\n"); }},
    {"panel key without a value", IN_A_LINE, "'", [](auto& w) { return render_panel(w + "=\n"); }},
    {"panel window key", IN_A_LINE, "'", [](auto& w) { return render_panel(w + "=1\n"); }},
    {"panel title key", IN_A_LINE, "'", [](auto& w) { return render_panel("[Window Titles]\n" + w + "=x\n"); }},
    {"panel fltsim key", IN_A_LINE, "'", [](auto& w) { return render_panel("[fltsim]\n" + w + "=x\n"); }},
    {"panel size_mm", IN_A_LINE, "'",
     [](auto& w) {
         return Invocation{{{"p.cfg", "[Window00]\nsize_mm=" + w + "\n"}},
                           {"render", "--panel", "p.cfg", "-o", "out.png"}};
     }},
    {"panel position", IN_A_LINE, "'", [](auto& w) { return render_panel("position=" + w + "\n"); }},
    {"panel window_pos", IN_A_LINE, "'", [](auto& w) { return render_panel("window_pos=" + w + "\n"); }},
    {"panel zorder", IN_A_LINE, "'", [](auto& w) { return render_panel("zorder=" + w + "\n"); }},
    {"panel background_color", IN_A_LINE, "'", [](auto& w) { return render_panel("background_color=" + w + "\n"); }},
    {"panel visible", IN_A_LINE, "'", [](auto& w) { return render_panel("visible=" + w + "\n"); }},
    {"panel background bitmap", IN_A_LINE, "'", [](auto& w) { return render_panel("file=" + w + "\n"); }},
    {"panel gauge entry", IN_A_LINE, "'", [](auto& w) { return render_panel("gauge01=" + w + ", 1, 1\n"); }},
    {"panel gauge x", IN_A_LINE, "'", [](auto& w) { return render_panel("gauge01=a!b, " + w + ", 1\n"); }},
    {"panel module", IN_A_LINE, "'", [](auto& w) { return render_panel("gauge01=" + w + "!Velkocht, 1, 1\n"); },
     MOST_PATH_LINE_BYTES},
    {"panel gauge", IN_A_LINE, "'",
     [](auto& w) { return render_panel("gauge01=" + bin_folder() + "/Velkogauges2.gau!" + w + ", 1, 1\n"); },
     MOST_PATH_LINE_BYTES},
    {"panel alias", IN_A_LINE, "",
     [](auto& w) {
         return Invocation{{{"p.cfg", "[fltsim]\nalias=" + w + "\n"}}, {"render", "--panel", "p.cfg", "-o", "out.png"}};
     },
     MOST_PATH_LINE_BYTES},
    // A flight log's words, and its mapping's.
    {"log header cell", IN_A_LOG, "`", [](auto& w) { return replay("time,airspeed," + w + "\n0,1,2\n1,2,3\n"); }},
    {"log cell", IN_A_LOG, "`", [](auto& w) { return replay("time,airspeed\n0,1\n1," + w + "\n2,3\n"); }},
    {"log time unit", IN_A_LOG, "`", [](auto& w) { return replay("time[" + w + "],airspeed\n0,1\n1,2\n"); }},
    {"log column unit", IN_A_LOG, "`", [](auto& w) { return replay("time,airspeed[" + w + "]\n0,1\n1,2\n"); }},
    {"mapping key", IN_A_MAPPING, "`", [](auto& w) { return replay(LOG, w + " = 1\n"); }},
    {"mapping variable", IN_A_MAPPING, "`", [](auto& w) { return replay(LOG, "[variables]\n" + w + " = \"x\"\n"); }},
    {"mapping column", IN_A_MAPPING, "`",
     [](auto& w) { return replay(LOG, "[variables]\nairspeed = \"" + w + "\"\n"); }},
    {"mapping unit", IN_A_MAPPING, "`",
     [](auto& w) { return replay(LOG, "[variables]\nairspeed = { column = \"airspeed\", unit = \"" + w + "\" }\n"); }},
    {"mapping entry key", IN_A_MAPPING, "`",
     [](auto& w) { return replay(LOG, "[variables]\nairspeed = { column = \"airspeed\", " + w + " = 1 }\n"); }},
    {"mapping initial variable", IN_A_MAPPING, "`", [](auto& w) { return replay(LOG, "[initial]\n" + w + " = 1\n"); }},
    {"mapping initial word", IN_A_MAPPING, "`",
     [](auto& w) { return replay(LOG, "[initial]\nflaps = \"" + w + "\"\n"); }},
    // The options' values.
    {"unknown command", ON_THE_COMMAND_LINE, "'", [](auto& w) { return command_line("WORD", w); }},
    {"--update", ON_THE_COMMAND_LINE, "'",
     [](auto& w) { return command_line("render " + CHT + " -o out.png --update WORD", w); }},
    {"--scale", ON_THE_COMMAND_LINE, "'",
     [](auto& w) { return command_line("sheet --panel p.cfg -o out.png --scale WORD", w); }},
    {"--resolution", ON_THE_COMMAND_LINE, "'",
     [](auto& w) { return command_line("render --panel p.cfg -o out.png --resolution WORD", w); }},
    {"--screen", ON_THE_COMMAND_LINE, "'",
     [](auto& w) { return command_line("render --panel p.cfg -o out.png --screen WORD", w); }},
    {"--window", ON_THE_COMMAND_LINE, "'",
     [](auto& w) { return command_line("render --panel p.cfg -o out.png --window WORD", w); }},
    {"render's gauge", ON_THE_COMMAND_LINE, "'",
     [](auto& w) { return command_line("render WORD --module " + bin_folder() + "/Velkogauges2.gau -o out.png", w); }},
    {"--set's variable", ON_THE_COMMAND_LINE, "'",
     [](auto& w) { return command_line("render " + CHT + " -o out.png --set " + w + "=1", w); }},
    {"--set's number", ON_THE_COMMAND_LINE, "'",
     [](auto& w) { return command_line("render " + CHT + " -o out.png --set 61=" + w, w); }},
    {"--set's form", ON_THE_COMMAND_LINE, "'",
     [](auto& w) { return command_line("render " + CHT + " -o out.png --set WORD", w); }},
    // File names: where they cannot be opened, the message shows them cut.
    {"script's file", ON_THE_COMMAND_LINE, "", [](auto& w) { return command_line("run WORD", w); }},
    {"--panel's file", ON_THE_COMMAND_LINE, "",
     [](auto& w) { return command_line("render --panel WORD -o out.png", w); }},
    {"-o's file", ON_THE_COMMAND_LINE, "", [](auto& w) { return replay_with("-o", w + "/out.png"); }},
    {"a script's module", IN_A_LINE, "", [](auto& w) { return script("load WORD\n", w); }},
    {"a script's panel file", IN_A_LINE, "", [](auto& w) { return script("panel WORD\n", w); }},
    {"a script's flight log", IN_A_LINE, "", [](auto& w) { return script("replay WORD\n", w); }},
    {"replay's log", ON_THE_COMMAND_LINE, "", [](auto& w) { return command_line("replay WORD -o out.png", w); }},
    {"--map's file", ON_THE_COMMAND_LINE, "", [](auto& w) { return replay_with("--map", w); }},
    {"--video's file", ON_THE_COMMAND_LINE, "", [](auto& w) { return replay_with("--video", w + "/out.mp4"); }},
    {"--video's container", ON_THE_COMMAND_LINE, "", [](auto& w) { return replay_with("--video", w + ".avi"); }},
    {"--frames' folder", ON_THE_COMMAND_LINE, "", [](auto& w) { return replay_with("--frames", "p.cfg/" + w); }},
    {"serve's --address", ON_THE_COMMAND_LINE, "",
     [](auto& w) { return command_line("serve --port 0 --panel p.cfg --address WORD", w); }},
    {"--speed", ON_THE_COMMAND_LINE, "'",
     [](auto& w) {
         Invocation run = command_line("replay log.csv --panel p.cfg -o out.png --speed WORD", w);
         run.files["log.csv"] = LOG;
         return run;
     }},
};

class LongWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = host_fixture::private_dir(::testing::TempDir(), "long_words");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // panelhost's stderr for the run, after checking it ended on its own.
    std::string stderr_of(const Invocation& run)
    {
        for (const auto& [name, text] : run.files) {
            std::ofstream(dir_ / name, std::ios::binary) << text;
        }
        std::ofstream arguments(dir_ / "arguments", std::ios::binary);
        for (const std::string& argument : run.arguments) {
            arguments << argument << '\0';
        }
        arguments.close();
        // xargs hands each argument over whole, however long.
        const std::string command = "cd " + dir_.string() + " && timeout 60 xargs -0 " + bin_folder() +
                                    "/panelhost <arguments >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << "ended on a signal";
        return slurp(dir_ / "err.txt");
    }

    fs::path dir_;
};

TEST_F(LongWords, EveryRefusalQuotesALongWordCutAndAShortOneWhole)
{
    for (const Path& path : PATHS) {
        SCOPED_TRACE(path.what);
        const std::string short_err = stderr_of(path.run("zq"));
        EXPECT_NE(short_err.find(path.mark + "zq" + path.mark), std::string::npos) << short_err;

        const std::string word(path.longest, 'w');
        const std::string err = stderr_of(path.run(word));
        const size_t most =
            longest_line(short_err) > path.most_line ? longest_line(short_err) + MOST_LINE_BYTES : path.most_line;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), most) << line.substr(0, 600);
        }
        // The word's length after its excerpt (with what the message joins to
        // it: its brackets, the folder and extension of a module).
        bool length_shown = false;
        for (size_t at = err.find(" bytes)"); at != std::string::npos; at = err.find(" bytes)", at + 1)) {
            const size_t digits = err.find_last_not_of("0123456789", at - 1) + 1;
            length_shown = length_shown || (digits < at && err[digits - 1] == '(' &&
                                            std::stoull(err.substr(digits, at - digits)) >= path.longest);
        }
        EXPECT_TRUE(length_shown) << err.substr(0, 2000);
    }
}

// A word that would steer the terminal (clear the screen, ring the bell,
// return to the line's start) comes out escaped, every byte of it visible.
TEST_F(LongWords, ControlCharactersInAWordAreShownEscaped)
{
    struct Case {
        const char* what;
        Invocation run;
        std::string shown;
    };
    const Case cases[] = {
        {"a mapping's column", replay(LOG, "[variables]\nairspeed = \"a\\u001B[2Jb\\u0007\\r\"\n"),
         "`a\\x1B[2Jb\\x07\\r`"},
        {"a log's cell", replay("time,airspeed\n0,1\n1,\x1B[2J\xC2\x9B\n2,3\n"), "`\\x1B[2J\\u009B`"},
        {"a log's header cell", replay("time,airspeed,\x1BMx\x07\b\n0,1,2\n1,2,3\n"), "`\\x1BMx\\x07\\x08`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string err = stderr_of(c.run);
        EXPECT_NE(err.find(c.shown), std::string::npos) << err;
        for (const char raw : {'\x1B', '\x07', '\r', '\x9B'}) {
            EXPECT_EQ(err.find(raw), std::string::npos) << err;
        }
    }
}

} // namespace
