// The frames' outputs and their label.
#include "cli/frame_output.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "common/error.h"
#include "common/output_file.h"
#include "draw/apng.h"
#include "draw/font.h"
#include "draw/png.h"
#include "draw/video.h"
#include "draw/workers.h"

namespace velko {

namespace {

// The label: font pixels of margin around the text, on a dark field.
constexpr int LABEL_PADDING = 2;
constexpr uint8_t LABEL_FIELD[3] = {16, 16, 18};
constexpr uint8_t LABEL_INK[3] = {236, 236, 228};

// Frames encoded a batch at a time on the workers and written in their
// order. The caller's frames fill one batch while a thread of the pipeline
// has the one before encoded (itself and the workers' helpers taking a
// frame each as they come free) and then writes its frames one after the
// other: what is written, and every byte of it, does not depend on the
// number of threads. Each frame is encoded against the frame before it (the
// animated PNG stores what changed). The memory held is two batches of
// frames (at most 2 x BATCH_BYTES, or two frames) and their encodings,
// however many frames the run has.
template <class Encoded>
class FramePipeline {
public:
    using Encode = std::function<Encoded(const Image& frame, const Image* before)>;
    using Write = std::function<void(Encoded& encoded)>;

    // `threads` encode in all; 1 encodes and writes each frame as it comes.
    FramePipeline(unsigned threads, Encode encode, Write write)
        : encode_(std::move(encode)), write_(std::move(write)), threads_(std::max(1u, threads))
    {
        if (threads_ > 1) {
            workers_ = std::make_unique<Workers>(threads_ - 1);
            thread_ = std::thread([this] { encode_batches(); });
        }
    }

    // A run that ends without finish() stops at the next frame.
    ~FramePipeline()
    {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
            }
            changed_.notify_all();
            thread_.join();
        }
    }
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Throws what encoding or writing a frame before threw.
    void add(const Image& frame)
    {
        if (threads_ == 1) {
            Encoded encoded = encode_(frame, last_.rgba.empty() ? nullptr : &last_);
            last_ = frame;
            write_(encoded);
            return;
        }
        if (filling_.frames.empty()) {
            // Batches of FRAMES_A_THREAD frames a thread, fewer where the
            // frames are large.
            const size_t bytes = std::max<size_t>(1, frame.rgba.size());
            const size_t size = std::clamp<size_t>(BATCH_BYTES / bytes, 1, size_t(threads_) * FRAMES_A_THREAD);
            for (Batch* b : {&filling_, &handed_}) {
                b->frames.resize(size);
                b->encoded.resize(size);
            }
        }
        filling_.frames[filling_.count++] = frame;
        if (filling_.count == filling_.frames.size()) {
            hand_over();
        }
    }

    // Every frame encoded and written; throws as add().
    void finish()
    {
        if (threads_ == 1) {
            return;
        }
        hand_over();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        rethrow();
    }

private:
    static constexpr size_t FRAMES_A_THREAD = 2;
    static constexpr size_t BATCH_BYTES = size_t(96) << 20; // of frames in a batch, at least one frame

    struct Batch {
        std::vector<Image> frames;
        std::vector<Encoded> encoded;
        std::vector<std::exception_ptr> failed;
        size_t count = 0;
        Image before; // the frame before the first
    };

    void rethrow()
    {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

    // Waits for the batch before to be written, then gives the thread this
    // one; the next is filled after this one's last frame.
    void hand_over()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !busy_; });
        rethrow();
        if (filling_.count == 0) {
            return;
        }
        std::swap(filling_, handed_);
        filling_.count = 0;
        filling_.before = handed_.frames[handed_.count - 1];
        busy_ = true;
        lock.unlock();
        changed_.notify_all();
    }

    void encode_batches()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return busy_ || stopping_; });
                if (stopping_) {
                    return;
                }
            }
            Batch& b = handed_;
            b.failed.assign(b.count, nullptr);
            workers_->run(b.count, [&](size_t i) {
                const Image* before = i > 0 ? &b.frames[i - 1] : b.before.rgba.empty() ? nullptr : &b.before;
                try {
                    b.encoded[i] = encode_(b.frames[i], before);
                } catch (...) {
                    b.failed[i] = std::current_exception();
                }
            });
            std::exception_ptr error;
            for (size_t i = 0; i < b.count && !error; ++i) {
                try {
                    if (b.failed[i]) {
                        std::rethrow_exception(b.failed[i]);
                    }
                    write_(b.encoded[i]);
                } catch (...) {
                    error = std::current_exception();
                }
                b.encoded[i] = Encoded(); // its memory given back
                if (stopping()) {
                    break;
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                busy_ = false;
                if (error && !error_) {
                    error_ = error;
                }
            }
            changed_.notify_all();
        }
    }

    bool stopping()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

    Encode encode_;
    Write write_;
    const unsigned threads_;
    std::unique_ptr<Workers> workers_;
    Image last_; // one thread: the frame before
    Batch filling_; // the caller's
    Batch handed_; // the thread's while busy_
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false; // handed_ is being encoded and written
    bool stopping_ = false;
    std::exception_ptr error_; // the first frame that could not be encoded or written
    std::thread thread_;
};

class AnimationOutput : public FrameOutput {
public:
    AnimationOutput(const std::string& path, uint32_t frame_ms, unsigned threads)
        : animation_(path),
          pipeline_(
              threads,
              [frame_ms](const Image& frame, const Image* before) { return animation_frame(frame, before, frame_ms); },
              [this](AnimationFrame& frame) { animation_.add(std::move(frame)); })
    {
    }
    void add(const Image& frame) override { pipeline_.add(frame); }
    void finish() override
    {
        pipeline_.finish();
        animation_.finish();
    }

private:
    AnimationWriter animation_; // before the pipeline, which writes to it
    FramePipeline<AnimationFrame> pipeline_;
};

// A frame's PNG; empty when it could not be encoded.
struct FolderFrame {
    std::vector<uint8_t> png;
};

class FolderOutput : public FrameOutput {
public:
    FolderOutput(std::string dir, unsigned threads)
        : dir_(std::move(dir)),
          pipeline_(
              threads, [](const Image& frame, const Image*) { return encode(frame); },
              [this](FolderFrame& frame) { write(frame); })
    {
    }
    void add(const Image& frame) override { pipeline_.add(frame); }
    void finish() override { pipeline_.finish(); }

private:
    static FolderFrame encode(const Image& frame)
    {
        FolderFrame f;
        try {
            f.png = png_file(frame);
        } catch (const Error&) {
            f.png.clear();
        }
        return f;
    }
    // In the frames' order: each is named as it is written.
    void write(const FolderFrame& frame)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05zu.png", count_++);
        const std::string path = (std::filesystem::path(dir_) / name).string();
        if (frame.png.empty()) {
            throw Error(path + ": the picture could not be encoded");
        }
        write_output_file(path, frame.png.data(), frame.png.size());
    }

    std::string dir_;
    size_t count_ = 0; // frames written
    FramePipeline<FolderFrame> pipeline_;
};

class VideoOutput : public FrameOutput {
public:
    VideoOutput(const std::string& path, int width, int height, double fps) : video_(path, width, height, fps) {}
    void add(const Image& frame) override { video_.add(frame); }
    void finish() override { video_.finish(); }

private:
    VideoWriter video_;
};

} // namespace

unsigned frame_threads(unsigned threads) { return threads > 0 ? threads : Workers::cores(); }

std::unique_ptr<FrameOutput> animation_output(const std::string& path, uint32_t frame_ms, unsigned threads)
{
    return std::make_unique<AnimationOutput>(path, frame_ms, frame_threads(threads));
}

std::unique_ptr<FrameOutput> folder_output(const std::string& dir, unsigned threads)
{
    return std::make_unique<FolderOutput>(dir, frame_threads(threads));
}

std::unique_ptr<FrameOutput> video_output(const std::string& path, int width, int height, double fps)
{
    return std::make_unique<VideoOutput>(path, width, height, fps);
}

std::string elapsed_text(double seconds)
{
    const long long s = std::llround(std::floor(seconds));
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "+%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "+%lld:%02lld", s / 60, s % 60);
    }
    return text;
}

void label_frame(Image& frame, double scale, const std::string& text)
{
    const int size = std::max(1, int(std::lround(scale * 3.0)));
    const int pad = LABEL_PADDING * size;
    const int width = text_width(text, size) + 2 * pad;
    const int height = GLYPH_HEIGHT * size + 2 * pad;
    const int left = std::max(0, frame.width - width);
    for (int y = 0; y < std::min(height, frame.height); ++y) {
        for (int x = left; x < frame.width; ++x) {
            uint8_t* p = &frame.rgba[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
            p[0] = LABEL_FIELD[0];
            p[1] = LABEL_FIELD[1];
            p[2] = LABEL_FIELD[2];
            p[3] = 255;
        }
    }
    draw_text(frame, left + pad, pad, text, size, LABEL_INK[0], LABEL_INK[1], LABEL_INK[2]);
}

} // namespace velko
