// panelhost as a hostile or careless user runs it: a folder, a device or a
// FIFO where a file belongs, files that name such things, absurd sizes and
// counts, endless lines. Every case ends quickly with its exit status and a
// short message naming what was wrong; none ends on a signal (an uncaught
// exception aborts with status 134) or writes a picture.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host_fixture.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr double MOST_SECONDS = 10; // the sanitizers' build loads and checks slowly
#else
constexpr double MOST_SECONDS = 1;
#endif

std::string slurp(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folder of the built program and modules, without a trailing '/' (a
// "//" would start a comment in a panel file).
std::string bin_folder() { return fs::absolute(host_fixture::bin_dir()).lexically_normal().parent_path().string(); }

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class HostileInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = host_fixture::private_dir(::testing::TempDir(), "hostile");
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "a_folder");
        ASSERT_EQ(mkfifo((dir_ / "a_fifo").c_str(), 0600), 0);
        const std::string bin = bin_folder();
        const std::string gauge = "gauge00=" + bin + "/Velkogauges2.gau!Velkocht, 10, 10\n";
        write(dir_ / "folder_background.cfg", "[Window00]\nfile=a_folder\n" + gauge);
        write(dir_ / "device_background.cfg", "[Window00]\nfile=/dev/zero\n" + gauge);
        write(dir_ / "huge_mm.cfg", "[Window00]\nsize_mm=1e9\n" + gauge);
        write(dir_ / "tiny_mm.cfg", "[Window00]\nsize_mm=0.3\n" + gauge);
        write(dir_ / "shipped.cfg", "[Window00]\nfile=" + bin + "/Velkopanel.bmp\nsize_mm=640,425\n" + gauge);
        write(dir_ / "tab_dot.txt", "panel\t.\n");
        write(dir_ / "panel_device.txt", "panel /dev/zero\n");
        write(dir_ / "endless_count.txt", "load Velkoswitches\nupdate 4294967295\n");
        write(dir_ / "long_line.txt", "set 61 " + std::string(100000, '9') + "\n");
        write(dir_ / "long_token.txt", "set 61 " + std::string(60000, '9') + "x\n");
        write(dir_ / "surrogate.txt", "update\n\xED\xA0\x80\n");
        fs::resize_file((std::ofstream(dir_ / "sparse.txt"), dir_ / "sparse.txt"), 5 << 20);
        // A module beside a folder where its bitmap resources belong, and a
        // folder named as a module.
        fs::create_directories(dir_ / "module");
        fs::copy_file(bin + "/Velkoswitches.gau", dir_ / "module" / "Velkoswitches.gau");
        fs::create_directories(dir_ / "module" / "Velkoswitches.gau.res");
        fs::create_directories(dir_ / "folder.gau");
        write(dir_ / "res_folder.txt", "load module/Velkoswitches.gau\n");
        write(dir_ / "module_folder.txt", "load folder.gau\n");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(HostileInput, EveryCaseEndsQuicklyWithAMessageAndItsStatus)
{
    struct Case {
        const char* what;
        std::string arguments;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"run a folder", "run a_folder", 2, "a_folder: not a file (a folder)"},
        {"run /dev/zero", "run /dev/zero", 2, "/dev/zero: not a file (a device)"},
        {"run a FIFO", "run a_fifo", 2, "a_fifo: not a file (a FIFO)"},
        {"run a script beyond 4 MiB", "run sparse.txt", 2, "sparse.txt: more than 4194304 bytes (4 MiB)"},
        {"a script's panel a folder", "run tab_dot.txt", 2, "tab_dot.txt:1: .: not a file (a folder)"},
        {"a script's panel a device", "run panel_device.txt", 2, "/dev/zero: not a file (a device)"},
        {"a module's resources a folder", "run res_folder.txt", 1, "Velkoswitches.gau.res: not a file (a folder)"},
        {"a folder as a module", "run module_folder.txt", 1, "folder.gau: not a file (a folder)"},
        {"an endless update", "run endless_count.txt", 2, ":2: bad number '4294967295' for N (0 to 1000000000)"},
        {"a line of 100 kB", "run long_line.txt", 2, ":1: a line longer than 65536 bytes"},
        {"a token of 60 kB", "run long_token.txt", 2, ":1: bad number '9999999999999999999999999999999999999999...'"},
        {"a surrogate", "run surrogate.txt", 2, ":2: unreadable bytes (not UTF-8 text)"},
        {"render a folder", "render --panel a_folder -o out.png", 2, "a_folder: not a file (a folder)"},
        {"render /dev/zero", "render --panel /dev/zero -o out.png", 2, "/dev/zero: not a file (a device)"},
        {"a folder as a background", "render --panel folder_background.cfg -o out.png", 1,
         "folder_background.cfg:2: a_folder: not a file (a folder)"},
        {"a device as a background", "render --panel device_background.cfg -o out.png", 1,
         "/dev/zero: not a file (a device)"},
        // Passed over with a warning, the window then has no size to be drawn at.
        {"size_mm=1e9", "render --panel huge_mm.cfg -o out.png", 1, "huge_mm.cfg:2: warning: bad size_mm '1e9'"},
        {"size_mm=1e9 read strictly", "render --strict --panel huge_mm.cfg -o out.png", 2,
         "huge_mm.cfg:2: bad size_mm '1e9'"},
        {"a window below a pixel", "render --panel tiny_mm.cfg -o out.png", 1, "1 to 8192 a side, not 0 x 0"},
        {"--scale 16", "render --panel shipped.cfg --scale 16 -o out.png", 1,
         "20480 x 13600 pixels, beyond the 67108864 pixels (16384 a side) a picture may have; the largest scale that "
         "fits is 7.85"},
        {"--scale 0.0001", "render --panel shipped.cfg --scale 0.0001 -o out.png", 1,
         "the smallest scale that gives a picture is 0.01"},
        {"a sheet at --scale 16", "sheet --panel shipped.cfg --scale 16 -o out.png", 1, "the largest scale that fits is"},
        {"--update beyond 10^9", "render Velkocht --module " + bin_folder() + "/Velkogauges2.gau --update 4294967295 -o out.png",
         2, "--update: bad value '4294967295' (a whole number, 0 to 1000000000)"},
        {"animate a folder", "animate a_folder -o out.png", 2, "a_folder: not a file (a folder)"},
        {"animate a FIFO", "animate a_fifo -o out.png", 2, "a_fifo: not a file (a FIFO)"},
#if !defined(_WIN32)
        {"serve a folder", "serve --port 0 --panel a_folder", 2, "a_folder: not a file (a folder)"},
        {"serve /dev/zero", "serve --port 0 --panel /dev/zero", 2, "/dev/zero: not a file (a device)"},
#endif
    };
    const std::string panelhost = bin_folder() + "/panelhost";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        // `timeout` stops a case that would hang; its status (124) fails the case.
        const std::string command = "cd " + dir_.string() + " && timeout 60 " + panelhost + " " + c.arguments +
                                    " </dev/null >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(WIFEXITED(status)) << "ended on a signal";
        const std::string err = slurp(dir_ / "err.txt");
        EXPECT_EQ(WEXITSTATUS(status), c.status) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 2000);
        EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
        // A short message: usage text at most, never the input echoed.
        EXPECT_LT(err.size(), 4000u);
        EXPECT_LT(seconds, MOST_SECONDS);
        EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    }
}

} // namespace
