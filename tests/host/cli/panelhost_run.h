// panelhost run from a test as a shell runs a command line, its output and
// status kept, for the test files of the commands.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host_fixture.h"

namespace velko::cli_test {

// A file's whole text; "" when it cannot be read.
inline std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Outcome {
    int status; // the exit status; -1 when it did not exit
    std::string out, err;
};

// The built panelhost with these arguments (already quoted where needed),
// run in `in_dir` when one is given; its stdout and stderr go through files
// in `work_dir`.
inline Outcome run_panelhost(const std::string& work_dir, const std::string& args, const std::string& in_dir = "")
{
    const std::string out = work_dir + "/run.out", err = work_dir + "/run.err";
    const std::string program = std::filesystem::absolute(host_fixture::bin_dir() + "panelhost").string();
    const std::string command =
        (in_dir.empty() ? "" : "cd " + in_dir + " && ") + program + " " + args + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

} // namespace velko::cli_test
