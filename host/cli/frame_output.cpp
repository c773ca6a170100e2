// The frames' outputs and their label.
#include "cli/frame_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "draw/apng.h"
#include "draw/font.h"
#include "draw/video.h"

namespace velko {

namespace {

// The label: font pixels of margin around the text, on a dark field.
constexpr int LABEL_PADDING = 2;
constexpr uint8_t LABEL_FIELD[3] = {16, 16, 18};
constexpr uint8_t LABEL_INK[3] = {236, 236, 228};

class AnimationOutput : public FrameOutput {
public:
    AnimationOutput(const std::string& path, uint32_t frame_ms) : animation_(path), frame_ms_(frame_ms) {}
    void add(const Image& frame) override { animation_.add(frame, frame_ms_); }
    void finish() override { animation_.finish(); }

private:
    AnimationWriter animation_;
    uint32_t frame_ms_;
};

class FolderOutput : public FrameOutput {
public:
    explicit FolderOutput(std::string dir) : dir_(std::move(dir)) {}
    void add(const Image& frame) override
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05zu.png", count_++);
        write_png(frame, (std::filesystem::path(dir_) / name).string());
    }
    void finish() override {}

private:
    std::string dir_;
    size_t count_ = 0;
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

std::unique_ptr<FrameOutput> animation_output(const std::string& path, uint32_t frame_ms)
{
    return std::make_unique<AnimationOutput>(path, frame_ms);
}

std::unique_ptr<FrameOutput> folder_output(const std::string& dir) { return std::make_unique<FolderOutput>(dir); }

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
