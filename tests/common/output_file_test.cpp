// Outputs written whole or not at all: the old file stays until the new one
// is whole, a temporary never stays behind (not on a failure, not on
// SIGINT or SIGTERM), and a file that cannot be written says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "common/error.h"
#include "common/output_file.h"

#include "scratch_files.h"

namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) { return scratch_files::scratch("velko_output", name); }

using scratch_files::contents;
using scratch_files::put;

std::vector<std::string> entries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OutputFile, WritesANewFileAndReplacesAnOldOneWithNothingElseLeft)
{
    const fs::path dir = scratch("replace");
    const std::string out = (dir / "out.png").string();
    velko::write_output_file(out, "first", 5);
    EXPECT_EQ(contents(out), "first");
    velko::write_output_file(out, "second, longer", 14);
    EXPECT_EQ(contents(out), "second, longer");
    velko::write_output_file(out, "", 0);
    EXPECT_EQ(contents(out), "");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"out.png"});
}

TEST(OutputFile, TheOldFileStaysUntilTheNewOneIsCommitted)
{
    const fs::path dir = scratch("keep");
    const fs::path out = dir / "out.png";
    put(out, "good");
    {
        velko::OutputFile file(out.string());
        file.write("half of a", 9);
        EXPECT_EQ(contents(out), "good"); // written beside it, not into it
        EXPECT_EQ(fs::path(file.temporary()).parent_path(), dir);
        EXPECT_TRUE(fs::exists(file.temporary()));
    } // abandoned: the run failed
    EXPECT_EQ(contents(out), "good");
    EXPECT_EQ(entries(dir), std::vector<std::string>{"out.png"});
}

TEST(OutputFile, AFileThatCannotBeWrittenGivesTheSystemsReason)
{
    const fs::path dir = scratch("refused");
    put(dir / "plain", "a file, not a folder");
    fs::create_directories(dir / "folder");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir / "missing" / "x.png").string(), "No such file or directory"},
        {(dir / "plain" / "x.png").string(), "Not a directory"},
        {(dir / "folder").string(), "Is a directory"}, // the rename over a folder
    };
    for (const auto& c : cases) {
        try {
            velko::write_output_file(c.path, "x", 1);
            ADD_FAILURE() << c.path << " was written";
        } catch (const velko::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.path + ": cannot be written (" + c.reason + ")");
        }
    }
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(OutputFile, AnInterruptedRunLeavesTheOldFileAndNoTemporary)
{
    for (const int signal_number : {SIGINT, SIGTERM}) {
        // A signal ignored where the tests run (SIGINT in a background job)
        // does not interrupt the run, and the writer leaves it ignored.
        struct sigaction now { };
        sigaction(signal_number, nullptr, &now);
        if (now.sa_handler == SIG_IGN) {
            continue;
        }
        const fs::path dir = scratch("signal" + std::to_string(signal_number));
        const fs::path out = dir / "out.png";
        put(out, "good");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            velko::OutputFile file(out.string());
            file.write("half of a", 9);
            std::raise(signal_number);
            _exit(0); // not reached: the signal ends the child
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        EXPECT_EQ(contents(out), "good");
        EXPECT_EQ(entries(dir), std::vector<std::string>{"out.png"}) << signal_number;
    }
}

} // namespace
