// The host never trusts what it is given: broken module files, broken
// bitmap resources beside a good module, and hostile host values through the
// real modules each end in a clear message and an exit status, never a
// crash, and nothing is written outside the paths the script names.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/bitmap.h"
#include "host_fixture.h"
#include "core/module.h"

namespace {

namespace fs = std::filesystem;

// What one finished panelhost run leaves to check: its status and both output streams, read back
// from files once the process has ended.
struct RunResult {
    int status; // the exit status; -1 when the program did not exit (a signal)
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// need the content check for emptiness themselves.
std::string slurp(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Goes through slurp, so a missing file gives an empty vector here too.
std::vector<uint8_t> read_bytes(const fs::path& path)
{
    const std::string text = slurp(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A fresh folder of this test's own.
fs::path scratch(const std::string& name)
{
    const fs::path dir = host_fixture::private_dir(::testing::TempDir(), "robust_" + name);
    // Tests call this again with the same name for each case, so what the case before left behind
    // must go first. Removing a folder that does not exist is no error.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Paths relative to dir, subfolders included as entries of their own. Sorted, because directory
// iteration has no fixed order.
std::vector<std::string> folder_listing(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `panelhost run` on the script from an empty working folder, which
// must still be empty afterwards.
RunResult run_script(const std::string& name, const std::string& script)
{
    // The script and the captured output lie in dir, beside work and not inside it; otherwise the
    // check that work stayed empty would trip over them.
    const fs::path dir = scratch(name);
    const fs::path work = dir / "work";
    fs::create_directories(work);
    const fs::path path = dir / "script.txt";
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before the command starts. Binary mode keeps NUL bytes and broken UTF-8 as given.
    std::ofstream(path, std::ios::binary) << script;
    // The cd holds only for the shell that std::system starts, not for the test process. With && a
    // failed cd keeps panelhost from running and gives a nonzero status. Only panelhost's output
    // is redirected.
    const std::string command = "cd " + work.string() + " && " + host_fixture::bin_dir() + "panelhost run " + path.string() + " >" +
                                (dir / "out").string() + " 2>" + (dir / "err").string();
    const int status = std::system(command.c_str());
    // EXPECT and not ASSERT, since a fatal assertion can only stand in a function returning void.
    EXPECT_EQ(folder_listing(work), std::vector<std::string>{}) << name << ": wrote into the working folder";
    // std::system gives a wait status, not an exit code: an exit with 1 is usually the raw value
    // 256 until WEXITSTATUS unpacks it. It describes the shell, which commonly reports a child
    // killed by a signal as 128 plus the signal number, so a segmentation fault can show as 139
    // rather than -1. Neither equals a status the tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

const std::string FIXTURES = VELKO_FIXTURE_DIR;

TEST(HostRobustness, BrokenModuleFilesAreRefusedWithTheirFault)
{
    struct Case {
        std::string module;
        std::string reason;
    };
    const Case cases[] = {
        {FIXTURES + "/nowhere.gau", "no such module file"},
        {FIXTURES + "/not_a_module.gau", "cannot be loaded as a module"},
        {FIXTURES + "/broken_no_linkage.gau", "no Linkage export"},
        {FIXTURES + "/broken_null_table.gau", "empty gauge table"},
        {FIXTURES + "/broken_chain_loop.gau", "element chain does not end within 1024 elements"},
        {FIXTURES + "/broken_version.gau", "header version 699, not 700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Each module is tried twice: directly through open_module, where the fault must arrive as
        // a velko::Error, then through the program, where the same reason must reach stderr.
        try {
            velko::open_module(c.module);
            ADD_FAILURE() << "opened";
        } catch (const velko::Error& e) {
            // rfind with start 0 can only match at position 0, so this tests that the message
            // begins with the module's path.
            EXPECT_EQ(std::string(e.what()).rfind(c.module + ": ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        const RunResult run = run_script("module", "load " + c.module + "\nupdate\n");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("script.txt:1: " + c.module + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// The built switch panel module with its bitmap resources broken in one way.
// Each breaks the first 8-bit bitmap of the file, found by its bytes.
TEST(HostRobustness, BrokenBitmapResourcesAreRefused)
{
    const fs::path module = host_fixture::bin_dir() + "Velkoswitches.gau";
    const std::vector<uint8_t> res = read_bytes(module.string() + ".res");
    ASSERT_FALSE(res.empty());
    std::map<uint32_t, std::vector<uint8_t>> dibs;
    std::string error;
    ASSERT_TRUE(velko::parse_res(res.data(), res.size(), dibs, error)) << error;
    // Stays 0 when no 8-bit bitmap turns up, which the first assertion below catches. A search
    // without a match gives res.size(), which the second catches.
    size_t dib_at = 0;
    for (const auto& [id, dib] : dibs) {
        // Byte 14 is the low byte of the header's bits per pixel; the size test comes first so
        // that it can be read. The map runs in order of id, so the bitmap chosen is the one with
        // the lowest id.
        if (dib.size() > 40 && dib[14] == 8) {
            dib_at = size_t(std::search(res.begin(), res.end(), dib.begin(), dib.end()) - res.begin());
            break;
        }
    }
    ASSERT_GT(dib_at, 0u);
    ASSERT_LT(dib_at, res.size());
    // Writes little-endian as the file stores it: 8000 is 0x1F40 and becomes 40 1F 00 00.
    auto put_u32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
        }
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> breaks;
        const char* reason;
    };
    // Offsets from dib_at follow the bitmap header: 0 its size, 4 width, 8 height, 14 bits per
    // pixel, 16 compression, 32 colours used. The lambdas hold dib_at and put_u32 by reference, so
    // both must outlive the table.
    const Case cases[] = {
        {"truncated file", [](std::vector<uint8_t>& b) { b.resize(b.size() * 3 / 5); }, "runs past the end"},
        {"header size 0", [&](std::vector<uint8_t>& b) { put_u32(b, dib_at, 0); }, "bad bitmap header size 0"},
        {"header beyond the data", [&](std::vector<uint8_t>& b) { put_u32(b, dib_at, 0x7FFFFFF0); }, "bad bitmap header size"},
        {"width 0", [&](std::vector<uint8_t>& b) { put_u32(b, dib_at + 4, 0); }, "out of range"},
        {"huge width", [&](std::vector<uint8_t>& b) { put_u32(b, dib_at + 4, 0x7FFFFFFF); }, "out of range"},
        {"height INT32_MIN", [&](std::vector<uint8_t>& b) { put_u32(b, dib_at + 8, 0x80000000u); }, "out of range"},
        {"more rows than bytes", [&](std::vector<uint8_t>& b) { put_u32(b, dib_at + 8, 8000); }, "truncated in its pixels"},
        {"palette beyond 256", [&](std::vector<uint8_t>& b) { put_u32(b, dib_at + 32, 257); }, "palette of 257 colours"},
        {"index beyond the palette", [&](std::vector<uint8_t>& b) { put_u32(b, dib_at + 32, 1); }, "beyond a palette of 1"},
        {"JPEG inside", [&](std::vector<uint8_t>& b) { put_u32(b, dib_at + 16, 4); }, "JPEG compression"},
        {"2 bits", [&](std::vector<uint8_t>& b) { b[dib_at + 14] = 2; }, "2 bits per pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratch("res");
        const fs::path copy = dir / "Velkoswitches.gau";
        // The resources are found beside the module as its path plus ".res", so a copy of the
        // module gets the broken file and the built pair stays untouched.
        fs::copy_file(module, copy);
        // Each case starts from the good bytes, so the faults do not add up.
        std::vector<uint8_t> broken = res;
        c.breaks(broken);
        host_fixture::write_file(copy.string() + ".res", broken);
        // The name must differ from "res" above: run_script empties its own folder first and would
        // delete the copied module.
        const RunResult run = run_script("res_run", "load " + copy.string() + "\nupdate\nshow Velkoswitches\n");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(copy.string() + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

TEST(HostRobustness, NonsenseScriptsAreRefusedNamingTheLine)
{
    struct Case {
        const char* what;
        std::string script;
        std::string line_and_reason;
    };
    // The NUL case gives its length, since a plain literal would end at the NUL. The long lines
    // straddle the limit: 7 + 65536 + 3 = 65546 bytes is refused for its length, while 7 + 65526 +
    // 2 = 65535 passes that check and fails as a number too large for a double.
    const Case cases[] = {
        {"a NUL byte", std::string("update\nup\0date\n", 14), ":2: unreadable bytes"},
        {"bytes that are not UTF-8", "update\n\xC0\xAF\n", ":2: unreadable bytes"},
        {"a number beyond a double", "set 61 1e999999\n", ":1: bad number"},
        {"a bare 0x", "set 0x 1\n", ":1: bad number"},
        {"a count beyond 32 bits", "update 4294967296\n", ":1: bad number"},
        {"a hex number beyond 64 bits", "set 61 0x10000000000000000\n", ":1: bad number"},
        {"a gauge never loaded", "show Velkoairspeed\n", ":1: unknown gauge"},
        {"a line of a megabyte", std::string(1 << 20, 'x') + "\n", ":1: a line longer than 65536 bytes"},
        {"an endless word", "set 61 " + std::string(1 << 16, '9') + "9.5\n", ":1: a line longer than 65536 bytes"},
        {"a word just short of the longest line", "set 61 " + std::string((1 << 16) - 10, '9') + ".5\n", ":1: bad number"},
        {"a surrogate", "update\n\xED\xA0\x80\n", ":2: unreadable bytes"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80\n", ":1: unreadable bytes"},
        {"an overlong form of three bytes", "\n\n\xE0\x80\x80\n", ":3: unreadable bytes"},
        {"an overlong form of four bytes", "\xF0\x80\x80\xAF\n", ":1: unreadable bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = run_script("nonsense", c.script);
        // A script that cannot be understood ends with 2, where a module that cannot be loaded
        // ends with 1 in the tests above.
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("script.txt" + c.line_and_reason), std::string::npos) << run.err.substr(0, 300);
    }
}

// Every host variable of every gauge at each hostile value, through the real
// modules: updates, shows and renders end normally, and the pictures land
// where the script says.
TEST(HostRobustness, HostileValuesThroughTheRealModules)
{
    const char* modules[] = {"Velkogauges1", "Velkogauges2", "Velkoswitches"};
    const char* gauges[] = {"Velkoairspeed", "Velkopressures", "Velkoaltimeter", "Velkotachometer", "Velkofuel",
                            "Velkomanpress", "Velkocht", "Velkowiskey", "Velkoinclinometer", "Velkoswitches", "Velkolowfuel"};
    const int tokens[] = {5, 10, 11, 13, 61, 74, 76, 80, 83, 146, 147, 303, 304, 305, 307, 328, 363, 364, 367, 390, 391, 418, 425, 619};
    // Chosen at the edges of conversions: not finite, close to overflow when doubled, the smallest
    // subnormal, negative zero, one past either end of a 32-bit int, and at or beyond the end of a
    // 64-bit one.
    const char* values[] = {"nan", "inf", "-inf", "1e308", "-1e308", "4.9e-324", "-0", "2147483648", "-2147483649", "1e20", "0x7FFFFFFFFFFFFFFF"};
    for (const char* module : modules) {
        // Checked before anything is run, so an incomplete build skips the test instead of failing
        // it.
        if (!fs::exists(host_fixture::bin_dir() + module + ".gau")) {
            GTEST_SKIP() << module << " is not built";
        }
    }
    const fs::path out_dir = scratch("hostile_renders");
    std::string script;
    for (const char* module : modules) {
        script += std::string("load ") + module + "\n";
    }
    // Counts on across all values, so no picture overwrites another and the final count of files
    // can be compared with it.
    int picture = 0;
    for (const char* value : values) {
        // All variables take the hostile value before the update, so callbacks that combine
        // several see them together. The values share one run, so state left by one carries into
        // the next.
        for (int token : tokens) {
            script += "set " + std::to_string(token) + " " + value + "\n";
        }
        script += "update 3\nlight night\n";
        for (const char* gauge : gauges) {
            script += std::string("show ") + gauge + "\n";
            script += std::string("render ") + gauge + " " + (out_dir / (std::to_string(picture++) + ".png")).string() + "\n";
        }
        script += "click Velkofuel 170 390\nhover Velkoaltimeter 50 300\nevents\n";
    }
    const RunResult run = run_script("hostile", script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // One line for each show and each render, and three more per value for the click, hover and
    // events: 11 * (2 * 11 + 3) = 275. A command that printed nothing or too much would shift the
    // count.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), long(std::size(values) * (2 * std::size(gauges) + 3)));
    // 11 values by 11 gauges make 121 pictures, with no other file beside them.
    EXPECT_EQ(folder_listing(out_dir).size(), size_t(picture));
}

} // namespace
