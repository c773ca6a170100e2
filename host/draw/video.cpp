// Videos through ffmpeg.
#include "draw/video.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/error.h"
#include "common/text.h"

// Encodes RGBA frames by running ffmpeg as a child process and feeding it raw pixels through a
// pipe. The constructor starts the child, add() sends one frame a call, and finish() ends the
// input, waits for ffmpeg and commits the file. Until that commit the output is a temporary, so a
// failed or abandoned run does not replace an existing video. pipe_ and pid_ track what is still
// open or running, with -1 for neither.
extern char** environ;

namespace velko {

namespace {

// The frame rate as ffmpeg takes it, in thousandths of a frame a second.
std::string rate_text(double fps) { return std::to_string(std::llround(fps * 1000.0)) + "/1000"; }

} // namespace

const char* video_muxer(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) {
        // tolower is undefined for negative values other than EOF, which a plain char can hold for
        // non-ASCII bytes.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    constexpr size_t COUNT = std::size(VIDEO_CONTAINERS);
    std::string known;
    for (size_t i = 0; i < COUNT; ++i) {
        if (extension == VIDEO_CONTAINERS[i].extension) {
            return VIDEO_CONTAINERS[i].muxer;
        }
        // Builds the list for the error message as it goes: three extensions read "a, b or c".
        known += std::string(i == 0 ? "" : i + 1 == COUNT ? " or " : ", ") + VIDEO_CONTAINERS[i].extension;
    }
    throw Error(quoted_word(path, "", QUOTED_PATH_MOST_BYTES) + ": not a video container (" + known + ")",
                Error::BAD_INPUT);
}

VideoWriter::VideoWriter(const std::string& path, int width, int height, double fps)
    : path_(path), width_(width), height_(height)
{
    // Looked up first, so an unsupported extension throws before any temporary is made.
    const char* muxer = video_muxer(path);
    output_ = std::make_unique<OutputFile>(path);
    // ffmpeg overwrites only the temporary, which is ours.
    const std::string target = "file:" + std::filesystem::absolute(output_->temporary()).string();
    // The input options must describe add()'s bytes exactly, since raw video has no header. The
    // pad filter rounds odd sides up to even, as yuv420p halves the colour planes: 641 x 480
    // becomes 642 x 480.
    const std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgba", "-s", std::to_string(width) + "x" + std::to_string(height),
        "-r", rate_text(fps), "-i", "pipe:0",
        "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p",
        "-f", muxer, target};
    // These pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        throw Error(path, std::string("cannot start ffmpeg: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child must not keep the write end: holding it, ffmpeg would never see the end of its
    // input and finish() would wait forever.
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // ffmpeg in a process group of its own: a Ctrl-C at the terminal reaches
    // panelhost alone, which ends the video itself (a run that is stopped
    // finishes its file, or abandons it), not the encoder under it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int failed = posix_spawnp(&pid_, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end closed, a write fails once ffmpeg is gone instead of blocking on
    // a full pipe.
    close(fds[0]);
    if (failed != 0) {
        // The destructor does not run when the constructor throws, so the write end is closed
        // here.
        close(fds[1]);
        pid_ = -1;
        throw Error(path, failed == ENOENT ? std::string("no ffmpeg on PATH: --video needs it (tools/install-deps.sh installs it)")
                                           : std::string("cannot start ffmpeg: ") + std::strerror(failed));
    }
    pipe_ = fds[1];
    // A write to an ffmpeg that has stopped fails with EPIPE instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
}

VideoWriter::~VideoWriter()
{
    if (pipe_ >= 0) {
        close(pipe_);
    }
    // Still set only when finish() has not reaped the child; waitpid then keeps it from staying a
    // zombie.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

void VideoWriter::add(const Image& frame)
{
    // ffmpeg cuts the stream by byte count alone, width x height x 4 a frame, so one frame of
    // another size would shift all that follow.
    if (frame.width != width_ || frame.height != height_) {
        throw Error(path_, "a frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                               " pixels in a video of " + std::to_string(width_) + " x " + std::to_string(height_));
    }
    if (pipe_ < 0) {
        throw Error(path_, "the video is finished");
    }
    const uint8_t* at = frame.rgba.data();
    size_t left = frame.rgba.size();
    // A pipe may take only part of a frame, so writing resumes where the last call stopped.
    while (left > 0) {
        const ssize_t written = write(pipe_, at, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            close(pipe_);
            // Cleared first so that finish() does not close the descriptor again. finish() throws
            // if ffmpeg failed; the throw below covers an exit with status 0.
            pipe_ = -1;
            finish(); // reports how ffmpeg ended
            throw Error(path_, "ffmpeg stopped reading the frames");
        }
        at += written;
        left -= size_t(written);
    }
    ++frames_;
}

void VideoWriter::finish()
{
    if (pipe_ >= 0) {
        // Closing the pipe is what tells ffmpeg that the frames are over, so it must come before
        // the wait.
        close(pipe_);
        pipe_ = -1;
    }
    if (pid_ <= 0) {
        return;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the process id may be reused, so the destructor must not signal it. It also
    // makes a second finish() return early.
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        output_.reset(); // the temporary removed, the video that was there kept
        throw Error(path_, WIFEXITED(status) ? "ffmpeg failed with status " + std::to_string(WEXITSTATUS(status))
                                             : std::string("ffmpeg was stopped by a signal"));
    }
    if (output_) {
        output_->commit();
        output_.reset();
    }
}

} // namespace velko
