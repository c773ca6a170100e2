// The one way files are read (regular files only, at most their kind's
// size) and the text readers' limits: strict UTF-8, the longest line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/files.h"
#include "common/lines.h"

namespace {

namespace fs = std::filesystem;

// Checks how velko reads, limits and finds files, using real files in a scratch folder and system
// files under /dev and /proc, and how its text helpers treat strings in memory. scratch() wipes
// and remakes one folder per process, so a test calls it once and keeps the path; a second call
// would delete what the first one held. refusal() turns the error thrown by read_file into a
// message that the tests can compare.
fs::path scratch()
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("velko_files_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The message read_file refuses the path with, or nothing when it reads it.
std::optional<std::string> refusal(const std::string& path, velko::FileKind kind, int* status = nullptr)
{
    // Only velko::Error becomes a message; another exception passes through and fails the test.
    // When the file is read, status keeps the value the caller gave it.
    try {
        velko::read_file(path, kind);
        return std::nullopt;
    } catch (const velko::Error& e) {
        if (status != nullptr) {
            *status = e.exit_status();
        }
        return std::string(e.what());
    }
}

TEST(Files, ReadsARegularFileWhole)
{
    const fs::path dir = scratch();
    // Six bytes of text, then LF, NUL, CR, LF and 0xFF make 11. The explicit length keeps what
    // follows the NUL, and the readers must change neither the line ends nor the byte that is not
    // UTF-8.
    const std::string bytes("load x\n\0\r\n\xFF", 11);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is read back.
    std::ofstream(dir / "a.txt", std::ios::binary) << bytes;
    EXPECT_EQ(velko::read_file((dir / "a.txt").string(), velko::FileKind::script), bytes);
    EXPECT_EQ(velko::read_file_if_there((dir / "a.txt").string(), velko::FileKind::panel), bytes);
    EXPECT_TRUE(velko::check_file((dir / "a.txt").string(), velko::FileKind::module));
}

TEST(Files, RefusesWhatIsNotARegularFileBeforeReadingIt)
{
    const fs::path dir = scratch();
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string what;
    };
    const Case cases[] = {
        {dir.string(), "a folder"},
        {"/dev/zero", "a device"},
        {"/dev/null", "a device"},
        {fifo, "a FIFO"}, // no writer: opening it must not wait for one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto start = std::chrono::steady_clock::now();
        for (velko::FileKind kind : {velko::FileKind::script, velko::FileKind::panel, velko::FileKind::bitmap,
                                     velko::FileKind::resources, velko::FileKind::flight_log, velko::FileKind::mapping}) {
            int status = 0;
            EXPECT_EQ(refusal(c.path, kind, &status), c.path + ": not a file (" + c.what + ")");
            EXPECT_EQ(status, velko::file_exit_status(kind));
            // "If there" forgives only a missing file: a path that exists but is no regular file
            // still throws.
            EXPECT_THROW(velko::read_file_if_there(c.path, kind), velko::Error);
        }
        EXPECT_THROW(velko::check_file(c.path, velko::FileKind::module), velko::Error);
        // One clock covers all 13 calls on a path, two for each of the six kinds and check_file.
        // It fails a refusal that comes only after much reading or waiting.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(Files, RefusesMoreThanItsKindMayHave)
{
    const fs::path dir = scratch();
    struct Case {
        velko::FileKind kind;
        const char* words; // of the message
    };
    // The bitmap figure is 14 + 124 + 1024 = 1162 bytes before the pixels and 268435456 bytes of
    // pixels, hence "about" 256 MiB.
    const Case cases[] = {
        {velko::FileKind::script, "more than 4194304 bytes (4 MiB), the most a script may have"},
        {velko::FileKind::panel, "more than 1048576 bytes (1 MiB), the most a panel file may have"},
        {velko::FileKind::bitmap, "more than 268436618 bytes (about 256 MiB), the most a bitmap may have"},
        {velko::FileKind::mapping, "the most a mapping file may have"},
    };
    for (const Case& c : cases) {
        const uint64_t limit = velko::max_file_bytes(c.kind);
        // Each pass uses the same two names again. In the resize calls the comma operator opens
        // the stream first, which creates or empties the file, because resize_file needs one that
        // exists.
        const fs::path at_limit = dir / "at_limit", beyond = dir / "beyond";
        // Sparse files: the size is what counts, and nothing beyond the limit is read.
        fs::resize_file((std::ofstream(at_limit), at_limit), limit);
        fs::resize_file((std::ofstream(beyond), beyond), limit + 1);
        EXPECT_EQ(velko::read_file(at_limit.string(), c.kind).size(), limit);
        const auto message = refusal(beyond.string(), c.kind);
        ASSERT_TRUE(message);
        // rfind with position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(message->rfind(beyond.string() + ": more than ", 0), 0u) << *message;
        EXPECT_NE(message->find(c.words), std::string::npos) << *message;
        EXPECT_FALSE(velko::check_file((dir / "missing").string(), c.kind));
    }
    // The bitmap limit is the largest legal BMP file: 8192 x 8192 pixels of
    // 32 bits with the largest header and a colour table.
    EXPECT_EQ(velko::max_file_bytes(velko::FileKind::bitmap), 14u + 124u + 1024u + 8192u * 8192u * 4u);
}

// A file that says it holds nothing (st_size 0, as /proc's do) is read to
// its end, and refused once it holds more than its kind may have: its size
// is what is read, not what it reports.
TEST(Files, AFileThatReportsNoSizeIsReadUpToItsLimit)
{
    struct stat status {};
    // The test needs a file that exists, reports size 0 and may be read. Where the system does not
    // offer that, it is skipped and not failed.
    if (::stat("/proc/self/pagemap", &status) != 0 || status.st_size != 0 || ::access("/proc/self/pagemap", R_OK) != 0) {
        GTEST_SKIP() << "no /proc/self/pagemap that reports size 0";
    }
    // A few lines, though its size reads 0.
    const std::string text = velko::read_file("/proc/self/status", velko::FileKind::script);
    EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
    // Eight bytes a page of the address space: far more than a mapping file's 1 MiB.
    const auto message = refusal("/proc/self/pagemap", velko::FileKind::mapping);
    // At eight bytes a page the limit is passed after 131072 pages, which is 512 MiB of address
    // space with 4 KiB pages.
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "/proc/self/pagemap: more than 1048576 bytes (1 MiB), the most a mapping file may have");
}

TEST(Files, AMissingFileIsNothingOrCannotBeRead)
{
    const std::string missing = (scratch() / "missing.txt").string();
    EXPECT_EQ(velko::read_file_if_there(missing, velko::FileKind::script), std::nullopt);
    EXPECT_EQ(refusal(missing, velko::FileKind::script), missing + ": no such file");
}

TEST(TextLines, StrictUtf8)
{
    struct Case {
        const char* what;
        std::string text;
        // Where the bad sequence starts, not the byte that breaks it: E2 82 'x' gives 0 although
        // the 'x' is at 2. Empty for valid text.
        std::optional<size_t> bad_at;
    };
    // The rows sit on both sides of the borders: ED 9F BF is U+D7FF and ED A0 80 would be U+D800;
    // F4 8F BF BF is U+10FFFF and F4 90 80 80 would be U+110000.
    const Case cases[] = {
        {"ASCII", "update 3 # ok\n", std::nullopt},
        {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
        {"the last code point", "\xF4\x8F\xBF\xBF", std::nullopt},
        {"the last before the surrogates", "\xED\x9F\xBF", std::nullopt},
        {"a surrogate", "ab\xED\xA0\x80", 2},
        {"the last surrogate", "\xED\xBF\xBF", 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"F5 and above", "x\xF5\x80\x80\x80", 1},
        {"an overlong two bytes", "\xC0\xAF", 0},
        {"an overlong C1", "\xC1\xBF", 0},
        {"an overlong three bytes", "\xE0\x80\x80", 0},
        {"an overlong four bytes", "\xF0\x80\x80\xAF", 0},
        {"a lone continuation byte", "a\x80", 1},
        {"cut short", "\xE2\x82", 0},
        {"a bad third byte", "\xE2\x82x", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velko::not_utf8_at(c.text), c.bad_at) << c.what;
    }
}

TEST(TextLines, ALineBeyondTheLimitIsFlaggedNotCopied)
{
    const std::string text = "short\r\n" + std::string(velko::MAX_LINE_BYTES, 'x') + "\r\n" +
                             std::string(velko::MAX_LINE_BYTES + 1, 'y') + "\nlast";
    velko::TextLines lines(text);
    std::string line;
    ASSERT_TRUE(lines.next(line));
    EXPECT_EQ(line, "short");
    ASSERT_TRUE(lines.next(line));
    EXPECT_FALSE(lines.too_long()); // exactly the limit, its CR not counted
    EXPECT_EQ(line.size(), velko::MAX_LINE_BYTES);
    ASSERT_TRUE(lines.next(line));
    // A line that is too long still counts as a line: next() gives true with an empty string, and
    // the following call goes on after its line end.
    EXPECT_TRUE(lines.too_long());
    EXPECT_EQ(line, "");
    ASSERT_TRUE(lines.next(line));
    // The flag belongs to the current line, so a short line after a long one clears it.
    EXPECT_FALSE(lines.too_long());
    EXPECT_EQ(line, "last");
    EXPECT_EQ(lines.number(), 4);
}

} // namespace

namespace {

TEST(Files, ANameFromAPanelFileIsFoundInAnyCaseWithEitherSeparator)
{
    const fs::path root = scratch();
    fs::create_directories(root / "Panel" / "sub");
    fs::create_directories(root / "Gauges");
    // x.bmp and X.bmp can exist side by side only on a case-sensitive file system. They separate a
    // match as written from a match in another case.
    for (const fs::path& file : {root / "Panel" / "PANEL.BMP", root / "Panel" / "sub" / "Bg.bmp", root / "x.bmp",
                                 root / "X.bmp", root / "gauges.txt"}) {
        std::ofstream(file) << "x";
    }
    const std::string r = root.string();
    struct Case {
        const char* what;
        std::string folder;
        std::string name;
        bool want_folder;
        std::optional<std::string> found;
    };
    // X.BMP matches both bitmaps in the root, and X.bmp wins because 'X' (0x58) sorts before 'x'
    // (0x78). A ".." in the name stays in the path found; it is not folded away.
    const Case cases[] = {
        {"the name in another case", r + "/Panel", "panel.bmp", false, r + "/Panel/PANEL.BMP"},
        {"folders and file in other cases, parted by backslashes", r, "PANEL\\SUB\\bg.BMP", false, r + "/Panel/sub/Bg.bmp"},
        {"a folder up and down again", r + "/Panel/sub", "..\\panel.bmp", false, r + "/Panel/sub/../PANEL.BMP"},
        {"as written wins", r, "x.bmp", false, r + "/x.bmp"},
        {"of two in other cases the first in sorted order", r, "X.BMP", false, r + "/X.bmp"},
        {"a folder", r, "GAUGES", true, r + "/Gauges"},
        {"a folder is not a file in another case", r, "GAUGES", false, std::nullopt},
        {"a file is not a folder", r, "x.bmp", true, std::nullopt},
        {"a folder as written is taken for a file (and refused when read)", r, "Gauges", false, r + "/Gauges"},
        {"absolute, whatever the folder", "elsewhere", r + "/panel/Panel.bmp", false, r + "/Panel/PANEL.BMP"},
        {"not there", r, "panel\\missing.bmp", false, std::nullopt},
        {"under a file", r, "x.bmp/y", false, std::nullopt},
        {"no name", r, "", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(velko::find_in_any_case(c.folder, c.name, c.want_folder), c.found);
    }
}

} // namespace
