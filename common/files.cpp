// Reading files: regular files only, and at most their kind's size.
#include "common/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "common/error.h"
#include "common/text.h"

namespace velko {

namespace {

// Loads a file whole into a string, checks one that something else will open, and looks up names
// regardless of case. A row of limits per FileKind drives the first two: info() supplies it,
// check_kind_and_size() holds a file's type and size against it, and refuse() turns a breach into
// an Error with the kind's exit status. Each platform has its own read_regular(), which gives
// nothing when the file cannot be opened, with the cause left in errno, and throws for trouble
// after that. find_in_any_case() stands apart and uses neither the limits nor the contents.
constexpr uint64_t KIB = 1024;
constexpr uint64_t MIB = 1024 * KIB;

// The largest BMP file the host can use: the 14-byte file header, the largest
// kind of bitmap header (124 bytes), a 256-entry colour table and 8192 x 8192
// pixels of 32 bits.
constexpr uint64_t MAX_BITMAP_FILE_BYTES = 14 + 124 + 256 * 4 + uint64_t(8192) * 8192 * 4;

// The name is worded to fit into a message after "the most a"; max_bytes is inclusive, so a file
// of exactly that size passes.
struct KindInfo {
    const char* name;
    uint64_t max_bytes;
    int exit_status;
};

// The rows are static, so the returned reference stays valid. A kind added to the enum needs a row
// and a case here: without a case it falls through to the mapping file's limits.
const KindInfo& info(FileKind kind)
{
    static const KindInfo SCRIPT{"script", 4 * MIB, Error::BAD_INPUT};
    static const KindInfo PANEL{"panel file", 1 * MIB, Error::BAD_INPUT};
    static const KindInfo BITMAP{"bitmap", MAX_BITMAP_FILE_BYTES, Error::FAILED};
    static const KindInfo RESOURCES{"module's bitmap resources", 256 * MIB, Error::FAILED};
    static const KindInfo MODULE{"module", 64 * MIB, Error::FAILED};
    static const KindInfo FLIGHT_LOG{"flight log", 256 * MIB, Error::BAD_INPUT};
    static const KindInfo MAPPING{"mapping file", 1 * MIB, Error::BAD_INPUT};
    switch (kind) {
    case FileKind::script:
        return SCRIPT;
    case FileKind::panel:
        return PANEL;
    case FileKind::bitmap:
        return BITMAP;
    case FileKind::resources:
        return RESOURCES;
    case FileKind::module:
        return MODULE;
    case FileKind::flight_log:
        return FLIGHT_LOG;
    case FileKind::mapping:
        break;
    }
    return MAPPING;
}

// Whole mebibytes are given exactly, others rounded to the nearest: 4194304 gives "4194304 bytes
// (4 MiB)", and the bitmap limit of 268436618 gives "268436618 bytes (about 256 MiB)". Below 1 MiB
// the byte count stands alone.
std::string size_text(uint64_t bytes)
{
    std::string text = std::to_string(bytes) + " bytes";
    if (bytes >= MIB && bytes % MIB == 0) {
        text += " (" + std::to_string(bytes / MIB) + " MiB)";
    } else if (bytes >= MIB) {
        text += " (about " + std::to_string((bytes + MIB / 2) / MIB) + " MiB)";
    }
    return text;
}

[[noreturn]] void refuse(const std::string& path, FileKind kind, const std::string& message)
{
    throw Error(path, message, info(kind).exit_status);
}

// What a path that is not a regular file is, in words; nullptr for a
// regular file.
const char* not_a_file(unsigned mode)
{
    // The mask drops the permission bits and leaves the file type. The guarded cases are types
    // that not every platform defines.
    switch (mode & S_IFMT) {
    case S_IFREG:
        return nullptr;
    case S_IFDIR:
        return "a folder";
    case S_IFCHR:
        return "a device";
#if defined(S_IFBLK)
    case S_IFBLK:
        return "a device";
#endif
#if defined(S_IFIFO)
    case S_IFIFO:
        return "a FIFO";
#endif
#if defined(S_IFSOCK)
    case S_IFSOCK:
        return "a socket";
#endif
    default:
        return "not a regular file";
    }
}

// The type is tested first, so a folder or device is refused as what it is, whatever size the
// system reports for it.
void check_kind_and_size(const std::string& path, FileKind kind, unsigned mode, uint64_t size)
{
    if (const char* what = not_a_file(mode)) {
        refuse(path, kind, std::string("not a file (") + what + ")");
    }
    if (size > info(kind).max_bytes) {
        refuse(path, kind, "more than " + size_text(info(kind).max_bytes) + ", the most a " + info(kind).name +
                               " may have");
    }
}

#if defined(_WIN32)

std::optional<std::string> read_regular(const std::string& path, FileKind kind)
{
    struct _stat64 status;
    if (_stat64(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    check_kind_and_size(path, kind, unsigned(status.st_mode), uint64_t(status.st_size));
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    const uint64_t limit = info(kind).max_bytes;
    std::string bytes;
    // The size is checked after each append, so the bytes held pass the limit by at most one
    // buffer before the file is refused.
    std::vector<char> buffer(64 * KIB);
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        bytes.append(buffer.data(), got);
        if (bytes.size() > limit) {
            // Closed by hand because the check below throws: S_IFREG passes its type test and the
            // size is already known to be over the limit.
            std::fclose(file);
            check_kind_and_size(path, kind, S_IFREG, bytes.size());
        }
        // A short read means the end of the file or an error; ferror tells them apart after the
        // loop, and has to be asked before fclose ends the stream.
        if (got < buffer.size()) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        refuse(path, kind, "cannot be read");
    }
    return bytes;
}

#else

std::optional<std::string> read_regular(const std::string& path, FileKind kind)
{
    // Not blocking on open: a FIFO without a writer would wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Closes the descriptor on every way out from here, the throws of refuse() and
    // check_kind_and_size() included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status;
    // Asks about the open descriptor rather than the path, so the checks hold for the very file
    // that is read, even if the name is given to another one meanwhile.
    if (::fstat(fd, &status) != 0) {
        refuse(path, kind, std::string("cannot be read (") + std::strerror(errno) + ")");
    }
    check_kind_and_size(path, kind, unsigned(status.st_mode), uint64_t(status.st_size));
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode was wanted for the open alone; the reads below expect to wait for their
    // data.
    if (flags != -1) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // A file that grows while it is read (or says it is smaller than it is,
    // as some of /proc does) is read up to one byte past the limit.
    const uint64_t limit = info(kind).max_bytes;
    std::string bytes;
    // Cannot ask for an absurd amount of memory, as the size has just been held against the kind's
    // limit.
    bytes.reserve(size_t(status.st_size));
    std::vector<char> buffer(64 * KIB);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            // A signal interrupted the read before any data came; nothing is lost by asking again.
            if (errno == EINTR) {
                continue;
            }
            refuse(path, kind, std::string("cannot be read (") + std::strerror(errno) + ")");
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer.data(), size_t(got));
        if (bytes.size() > limit) {
            check_kind_and_size(path, kind, S_IFREG, bytes.size());
        }
    }
    return bytes;
}

#endif

} // namespace

const char* file_kind_name(FileKind kind) { return info(kind).name; }

uint64_t max_file_bytes(FileKind kind) { return info(kind).max_bytes; }

int file_exit_status(FileKind kind) { return info(kind).exit_status; }

std::optional<std::string> read_file_if_there(const std::string& path, FileKind kind)
{
    return read_regular(path, kind);
}

// An error of 0 means that no cause was recorded, and the message then gives none.
std::string unopened_reason(int error)
{
    if (error == ENOENT) {
        return "no such file";
    }
    return error != 0 ? std::string("cannot be read (") + std::strerror(error) + ")" : std::string("cannot be read");
}

std::string read_file(const std::string& path, FileKind kind)
{
    // Cleared so that a failure which sets no errno is not reported with the cause of some earlier
    // call.
    errno = 0;
    std::optional<std::string> bytes = read_regular(path, kind);
    if (!bytes) {
        refuse(path, kind, unopened_reason(errno));
    }
    return std::move(*bytes);
}

// Only looks at the path's status and opens nothing. Any failure of that look-up gives false, not
// just a missing name.
bool check_file(const std::string& path, FileKind kind)
{
#if defined(_WIN32)
    struct _stat64 status;
    if (_stat64(path.c_str(), &status) != 0) {
        return false;
    }
#else
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
#endif
    check_kind_and_size(path, kind, unsigned(status.st_mode), uint64_t(status.st_size));
    return true;
}

std::optional<std::string> find_in_any_case(const std::string& folder, const std::string& name, bool want_folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // As written first (all a system that ignores case needs; an absolute
    // name stands for itself).
    const fs::path written = folder.empty() ? fs::path(name) : fs::path(folder) / name;
    // An empty name would otherwise stand for the folder itself; it skips this test, yields no
    // parts and ends as nothing.
    if (!name.empty()) {
        const fs::file_status status = fs::status(written, error);
        if (fs::exists(status) && (!want_folder || fs::is_directory(status))) {
            return written.string();
        }
    }
    if (fs::path(name).has_root_name()) {
        return std::nullopt; // a drive: where there are drives, case does not matter
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs of separators and those at either end give no empty parts: "\Gauges\\a.bmp" becomes
    // "Gauges" and "a.bmp". When no separator is left, end is the name's size and start passes it,
    // which ends the loop.
    while (start <= name.size()) {
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (end > start) {
            parts.push_back(name.substr(start, end - start));
        }
        start = end + 1;
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    // The split dropped a leading separator, so it is looked at again here; name[0] exists because
    // there is at least one part.
    const bool absolute = name[0] == '/' || name[0] == '\\';
    fs::path at = absolute ? fs::path("/") : fs::path(folder);
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // Every part before the last has to be a folder, or the search could not go on below it.
        const bool folder_wanted = !last || want_folder;
        const std::string& part = parts[i];
        // These are steps rather than names to look up, and a directory listing does not contain
        // them.
        if (part == "." || part == "..") {
            at /= part;
            continue;
        }
        const fs::path exact = at / part;
        const fs::file_status status = fs::status(exact, error);
        // A last part there as written is taken whatever it is (a folder
        // named as a file is then refused as one, not passed over).
        if (fs::exists(status) && (!folder_wanted || fs::is_directory(status))) {
            at = exact;
            continue;
        }
        const std::string wanted = lower_case(part);
        std::vector<fs::path> matches;
        // An empty path stands for the working folder but cannot be listed, so "." is listed
        // instead; the matches are still built on the empty path, which keeps the result free of a
        // "./". A folder that cannot be opened lists as empty.
        for (const auto& entry : fs::directory_iterator(at.empty() ? fs::path(".") : at, error)) {
            // Unlike the exact match above, this one asks for the right type too: looking for a
            // file "panel", it passes over a folder "PANEL".
            if (lower_case(entry.path().filename().string()) == wanted && entry.is_directory(error) == folder_wanted) {
                matches.push_back(at / entry.path().filename());
            }
        }
        if (matches.empty()) {
            return std::nullopt;
        }
        // The listing comes in no particular order; taking the smallest path gives the same choice
        // on each run.
        at = *std::min_element(matches.begin(), matches.end());
    }
    return at.string();
}

} // namespace velko
