// Videos through ffmpeg: frames of one size piped to an `ffmpeg` found on
// PATH (started without a shell) as raw RGBA, encoded by the container's
// usual codec (H.264 in .mp4, .mkv and .mov; VP9 in .webm) in yuv420p, an
// odd width or height padded by a pixel. Native builds only.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

#include "common/output_file.h"
#include "draw/render.h"

namespace velko {

// The containers a video may be written in, by the name's extension, and
// the ffmpeg muxer of each.
struct VideoContainer {
    const char* extension;
    const char* muxer;
};
constexpr VideoContainer VIDEO_CONTAINERS[] = {{".mp4", "mp4"}, {".mkv", "matroska"}, {".mov", "mov"}, {".webm", "webm"}};

// The muxer of the name's extension (in any case). Throws Error
// (Error::BAD_INPUT) for any other: "x.avi: not a video container (.mp4,
// .mkv, .mov or .webm)".
const char* video_muxer(const std::string& path);

// The name is a file path and nothing else: ffmpeg is given "file:" and the
// absolute path of a temporary beside it, with the muxer named, and the
// temporary is renamed over the video only when ffmpeg has finished well,
// so a failed run leaves a video that was there as it was.
class VideoWriter {
public:
    // Starts ffmpeg writing `path` at `fps` frames a second. Throws Error
    // when there is no ffmpeg on PATH or it cannot be started.
    VideoWriter(const std::string& path, int width, int height, double fps);
    ~VideoWriter(); // a video not finished is abandoned: ffmpeg is stopped
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Throws Error for a frame of another size, and when ffmpeg has gone.
    void add(const Image& frame);
    size_t frames() const { return frames_; }
    // Ends the input and waits for ffmpeg; throws Error when it failed.
    void finish();

private:
    std::string path_;
    std::unique_ptr<OutputFile> output_;
    int width_, height_;
    pid_t pid_ = -1;
    int pipe_ = -1;
    size_t frames_ = 0;
};

} // namespace velko
