// The live preview's pictures drawn a few at a time: a picture request
// waits for one of the pool's drawers (on its own connection's thread), so
// that however many clients ask at once, no more pictures are drawn, and no
// more of their memory is held, than the pool has drawers. A burst over,
// the memory the drawing freed goes back to the system.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

namespace velko {

// At most this many pictures drawn at once, and never more than the
// machine's cores less one (at least one), so that /state and the clock
// always have a core.
constexpr size_t LIVE_PICTURE_DRAWERS = 4;
// At most this many requests wait for a drawer; beyond, or after waiting
// LIVE_PICTURE_WAIT_SECONDS, a picture request is answered 503.
constexpr size_t LIVE_PICTURE_WAITING = 256;
constexpr int LIVE_PICTURE_WAIT_SECONDS = 5;
// The memory freed by drawing goes back to the system once no picture has
// been drawn for this long.
constexpr int LIVE_PICTURE_QUIET_MS = 500;

// The allocator in the preview: at most LIVE_MEMORY_ARENAS arenas (pools
// of memory its threads allocate from; one a thread would leave one behind
// per thread of a burst), blocks of LIVE_MEMORY_MAPPED_BYTES or more (a
// drawing's pixels) mapped on their own and given back when freed, and the
// free end of an arena given back beyond LIVE_MEMORY_TRIM_BYTES (the
// allocator would raise both figures after the first large block freed,
// keeping tens of megabytes a drawing in each arena).
constexpr int LIVE_MEMORY_ARENAS = 8;
constexpr int LIVE_MEMORY_MAPPED_BYTES = 4 << 20;
constexpr int LIVE_MEMORY_TRIM_BYTES = 1 << 20;
// Sets them; before the preview's threads start.
void bound_allocator();

// The drawers for this machine: LIVE_PICTURE_DRAWERS, or fewer on a
// machine with fewer cores (the cores this process may run on).
size_t live_picture_drawers();

// No drawer came free in time: the request is answered 503.
struct PicturesBusy : std::runtime_error {
    PicturesBusy() : std::runtime_error("the preview draws as many pictures as it can; try again") {}
};

class PicturePool {
public:
    using Clock = std::chrono::steady_clock;

    PicturePool(size_t drawers, size_t waiting, Clock::duration wait);
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // Runs `draw` on the calling thread once fewer than `drawers` pictures
    // are being drawn; false, and `draw` not run, when `waiting` requests
    // already wait or no drawer came free within the wait. An exception of
    // `draw` passes through (its drawer freed).
    bool run(const std::function<void()>& draw);
    // A picture's bytes drawn by one of the drawers; throws PicturesBusy when
    // run would refuse.
    std::string drawn(const std::function<std::string()>& draw);

    // The most pictures drawn at once so far.
    size_t most_at_once() const;
    size_t drawers() const { return drawers_; }
    // The requests waiting for a drawer now.
    size_t waiting() const;

    // When pictures were drawn and none has been for `quiet`: hands the
    // memory the process freed back to the system (once a burst) and says
    // so.
    bool give_back_when_quiet(Clock::duration quiet);

private:
    const size_t drawers_, waiting_most_;
    const Clock::duration wait_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    size_t drawing_ = 0, waiting_ = 0, most_ = 0;
    bool drawn_since_given_back_ = false;
    Clock::time_point last_done_{};
};

} // namespace velko
