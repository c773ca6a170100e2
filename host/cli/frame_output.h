// Where a command's frames go, one at a time as they are drawn: an animated
// PNG (-o), a folder of PNGs (--frames DIR) or a video through ffmpeg
// (--video), each written through the one safe writer (common/output_file.h):
// a run that fails or is stopped leaves no part of a file. `replay` and
// `live` both write through these, and label their frames the same way.
// Native builds only (the video).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "draw/render.h"

namespace velko {

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // Throws Error when the frame, or one added before it, cannot be
    // written (the system's reason).
    virtual void add(const Image& frame) = 0;
    // The file finished and renamed into place; throws Error as add().
    virtual void finish() = 0;
};

// The PNG outputs encode their frames on `threads` threads in all (0: one a
// core this process may run on), in batches written in the frames' order:
// the same bytes at any number of threads. A frame that cannot be encoded
// or written is reported by the add() or finish() after it.

// An animated PNG at `path`, each frame shown `frame_ms` milliseconds.
std::unique_ptr<FrameOutput> animation_output(const std::string& path, uint32_t frame_ms, unsigned threads = 0);
// DIR/frame-NNNNN.png, numbered from 0 (the folder readied by prepare_frames_folder).
std::unique_ptr<FrameOutput> folder_output(const std::string& dir, unsigned threads = 0);
// A video of frames of width x height at `fps` frames a second.
std::unique_ptr<FrameOutput> video_output(const std::string& path, int width, int height, double fps);

// "+5:07", "+1:02:03": seconds since the start, whole.
std::string elapsed_text(double seconds);

// `text` in the top right corner on a dark field, the 5 x 7 font at about 3
// font pixels a panel pixel (`scale`: output pixels per panel pixel).
void label_frame(Image& frame, double scale, const std::string& text);

} // namespace velko
