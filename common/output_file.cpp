// Outputs written whole or not at all.
#include "common/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#endif

#include "common/error.h"
#include "common/text.h"

namespace velko {

namespace {

#ifdef _WIN32
// Writes an output to a temporary file beside its final path and renames it into place on
// commit(), so an unfinished output does not appear under the real name. An OutputFile is
// constructed, written to and committed, in that order; destroyed uncommitted, it removes its
// temporary. The members fd_, temporary_ and slot_ say what is still to be cleaned up, and
// discard() resets them. The slot table repeats the temporaries' names outside the objects, where
// the handler for SIGINT and SIGTERM can reach them.
constexpr int OPEN_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
int process_id() { return _getpid(); }
long long seek(int fd, uint64_t offset, int whence) { return _lseeki64(fd, static_cast<long long>(offset), whence); }
#else
// O_EXCL makes the open fail where the name is already taken, so a file of someone else's is not
// overwritten; the constructor then tries another name.
constexpr int OPEN_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
int process_id() { return int(getpid()); }
long long seek(int fd, uint64_t offset, int whence) { return ::lseek(fd, static_cast<off_t>(offset), whence); }
#endif

// The temporaries being written, for the signal handler: a slot is filled
// before it is marked in use, and the handler reads only slots in use.
// Outputs written at once are few (a run writes one at a time); one beyond
// the table is still written, but not removed on a signal.
constexpr int SLOTS = 16;
// Counts the terminating zero, so the longest path a slot holds is 4095 bytes.
constexpr size_t SLOT_BYTES = 4096;
char slot_paths[SLOTS][SLOT_BYTES];
std::atomic<bool> slot_used[SLOTS];
// Held while a slot is sought and filled, so two threads cannot take the same one. The signal
// handler does without it.
std::mutex slot_lock;

// May run at any moment, even while a thread holds slot_lock or is allocating memory, so it must
// neither lock nor allocate: it reads fixed arrays and atomic flags and calls unlink.
extern "C" void remove_temporaries(int signal_number)
{
    for (int i = 0; i < SLOTS; ++i) {
        if (slot_used[i].load()) {
            unlink(slot_paths[i]);
        }
    }
    // Ends as the signal would have: the parent sees it.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void install_handler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int s : {SIGINT, SIGTERM}) {
            // std::signal reveals the earlier handler only by replacing it, so this one goes in
            // first and comes out again if anything but the default was set, an ignored signal
            // included.
            const auto before = std::signal(s, remove_temporaries);
            if (before != SIG_DFL) {
                std::signal(s, before); // the program's own handling stays
            }
        }
    });
}

// Gives -1 when the path is too long or all slots are in use; that is no error, and give_slot()
// accepts it.
int take_slot(const std::string& path)
{
    if (path.size() >= SLOT_BYTES) {
        return -1;
    }
    std::lock_guard<std::mutex> hold(slot_lock);
    for (int i = 0; i < SLOTS; ++i) {
        if (!slot_used[i].load()) {
            std::memcpy(slot_paths[i], path.c_str(), path.size() + 1);
            slot_used[i].store(true);
            return i;
        }
    }
    return -1;
}

void give_slot(int slot)
{
    if (slot >= 0) {
        slot_used[slot].store(false);
    }
}

// For "out/map.bmp" in process 1234 with n = 0 this is "out/.map.bmp.1234-0.part". Staying in the
// same folder keeps the later rename within one file system.
std::string temporary_beside(const std::string& path, unsigned n)
{
    const std::filesystem::path p(path);
    std::string name(1, '.');
    name += p.filename().string();
    name += '.';
    name += std::to_string(process_id());
    name += '-';
    name += std::to_string(n);
    name += ".part";
    return (p.parent_path() / name).string();
}

} // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    install_handler();
    // Shared by all outputs of the process, so two of them get different names even for the same
    // path.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = temporary_beside(path_, counter++);
        // Taken before the file is made, so that a signal arriving just after the open already
        // finds its name.
        slot_ = take_slot(temporary_);
        fd_ = ::open(temporary_.c_str(), OPEN_FLAGS, 0666);
        if (fd_ < 0) {
            const int error = errno;
            give_slot(slot_);
            slot_ = -1;
            // Only a taken name is worth another try, and after 101 tries that is given up too.
            if (error != EEXIST || attempt >= 100) {
                // Forgotten before fail(), whose discard() would otherwise delete a file that this
                // object did not make.
                temporary_.clear();
                fail(error);
            }
        }
    }
}

OutputFile::~OutputFile() { discard(); }

// Can be called repeatedly, as each step resets its member. The file is closed before it is
// removed, since Windows does not delete an open one, and the slot is kept until the file is gone.
void OutputFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    give_slot(slot_);
    slot_ = -1;
}

// Always throws. The error comes in as a value because the close and unlink in discard() may
// change errno.
void OutputFile::fail(int error)
{
    discard();
    throw Error(quoted_word(path_, "", QUOTED_PATH_MOST_BYTES) + ": cannot be written (" + std::strerror(error) + ")");
}

void OutputFile::write(const void* data, size_t size)
{
    if (fd_ < 0) {
        fail(EBADF);
    }
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        // At most 1 GiB a call, so the count fits the cast to unsigned below: 2.5 GiB goes out as
        // 1, 1 and 0.5 GiB if each call takes its whole chunk. A call that takes less is continued
        // from where it stopped.
        const size_t chunk = size < (size_t(1) << 30) ? size : (size_t(1) << 30);
        const auto written = ::write(fd_, at, static_cast<unsigned>(chunk));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of 0 bytes is treated as a full disk; retrying it could loop forever.
            fail(written < 0 ? errno : ENOSPC);
        }
        at += written;
        size -= size_t(written);
    }
}

void OutputFile::write_at(uint64_t offset, const void* data, size_t size)
{
    if (fd_ < 0) {
        fail(EBADF);
    }
    if (seek(fd_, offset, SEEK_SET) < 0) {
        fail(errno);
    }
    write(data, size);
    // Back to the end, so that a following write() appends: with 100 bytes written, write_at(4,
    // ...) of 4 bytes replaces bytes 4 to 7 and the next write starts at 100.
    if (seek(fd_, 0, SEEK_END) < 0) {
        fail(errno);
    }
}

void OutputFile::commit()
{
    // Already committed or discarded: there is nothing left to rename.
    if (fd_ < 0 && temporary_.empty()) {
        fail(EBADF);
    }
    if (fd_ >= 0) {
        // Some file systems report a failed write only at close, so its result counts. fd_ is
        // reset first, or discard() would close the descriptor again.
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) {
            fail(errno);
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary_, path_, error);
    if (error) {
        discard();
        // Takes the error_code's own message rather than calling fail(), as its number need not be
        // an errno value.
        throw Error(quoted_word(path_, "", QUOTED_PATH_MOST_BYTES) + ": cannot be written (" + error.message() + ")");
    }
    // The temporary's name no longer exists; with it cleared, the destructor has nothing to
    // remove.
    temporary_.clear();
    give_slot(slot_);
    slot_ = -1;
}

void check_output(const std::string& path, const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs) {
        std::error_code error;
        // Compares the files themselves, not their spelling, so "a.bmp" and "./a.bmp" count as
        // one. An output that does not exist yet matches no input.
        if (!input.empty() && std::filesystem::equivalent(path, input, error) && !error) {
            throw Error(quoted_word(path, "", QUOTED_PATH_MOST_BYTES) + ": is the same file as the input " +
                            quoted_word(input, "", QUOTED_PATH_MOST_BYTES) + "; name another output",
                        Error::BAD_INPUT);
        }
    }
    std::error_code error;
    // Caught here because a temporary beside the folder could well be made, and the failure would
    // then show only at the rename.
    if (std::filesystem::is_directory(path, error)) {
        throw Error(quoted_word(path, "", QUOTED_PATH_MOST_BYTES) + ": cannot be written (" + std::strerror(EISDIR) +
                    ")");
    }
    OutputFile probe(path); // made and removed: a file can be made there
}

// If a step throws, the temporary is removed and an earlier file at the path stays as it was.
void write_output_file(const std::string& path, const void* data, size_t size)
{
    OutputFile file(path);
    file.write(data, size);
    file.commit();
}

} // namespace velko
