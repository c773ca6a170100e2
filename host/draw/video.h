// Videos through ffmpeg: frames of one size piped to an `ffmpeg` found on
// PATH (started without a shell) as raw RGBA, encoded by the container's
// usual codec (H.264 in .mp4, .mkv and .mov; VP9 in .webm) in yuv420p, an
// odd width or height padded by a pixel. Native builds only.
#pragma once

#include <string>
#include <sys/types.h>

#include "draw/render.h"

namespace velko {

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
    int width_, height_;
    pid_t pid_ = -1;
    int pipe_ = -1;
    size_t frames_ = 0;
};

} // namespace velko
