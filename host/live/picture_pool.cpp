// The live preview's picture drawers and the memory they give back.
#include "live/picture_pool.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>

namespace velko {

// Bounds the number of pictures drawn at once and gives a burst's memory back to the system.
// Callers draw on their own threads: run counts one in under the mutex, draws with the mutex free,
// and counts it out through a destructor. The counters, the finish time and the drawn flag share
// that mutex; give_back_when_quiet reads them to decide when to trim.
void bound_allocator()
{
    mallopt(M_ARENA_MAX, LIVE_MEMORY_ARENAS);
    mallopt(M_MMAP_THRESHOLD, LIVE_MEMORY_MAPPED_BYTES);
    mallopt(M_TRIM_THRESHOLD, LIVE_MEMORY_TRIM_BYTES);
}

size_t live_picture_drawers()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // A failed affinity query counts as one core. With 8 usable cores, 7 is clamped to 4 drawers;
    // with 3 the result is 2.
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return std::clamp<size_t>(size_t(std::max(cores - 1, 1)), 1, LIVE_PICTURE_DRAWERS);
}

PicturePool::PicturePool(size_t drawers, size_t waiting, Clock::duration wait)
    : drawers_(std::max<size_t>(drawers, 1)), waiting_most_(waiting), wait_(wait)
{
}

bool PicturePool::run(const std::function<void()>& draw)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (drawing_ >= drawers_) {
            if (waiting_ >= waiting_most_) {
                return false;
            }
            ++waiting_;
            const bool free = freed_.wait_for(lock, wait_, [&] { return drawing_ < drawers_; });
            --waiting_;
            if (!free) {
                return false;
            }
        }
        ++drawing_;
        most_ = std::max(most_, drawing_);
    }
    // Runs on a normal return and on an exception alike, so a drawer is counted out exactly once.
    struct Release {
        PicturePool& pool;
        ~Release()
        {
            {
                std::lock_guard<std::mutex> guard(pool.mutex_);
                --pool.drawing_;
                pool.drawn_since_given_back_ = true;
                pool.last_done_ = Clock::now();
            }
            pool.freed_.notify_one();
        }
    } release{*this};
    draw();
    return true;
}

std::string PicturePool::drawn(const std::function<std::string()>& draw)
{
    std::string png;
    if (!run([&] { png = draw(); })) {
        throw PicturesBusy();
    }
    return png;
}

size_t PicturePool::most_at_once() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return most_;
}

size_t PicturePool::waiting() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return waiting_;
}

bool PicturePool::give_back_when_quiet(Clock::duration quiet)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!drawn_since_given_back_ || drawing_ > 0 || Clock::now() - last_done_ < quiet) {
            return false;
        }
        // Cleared under the mutex before the trim, so that a second caller does not trim for the
        // same burst.
        drawn_since_given_back_ = false;
    }
    // The freed pages of every arena, also those inside the heap.
    malloc_trim(0);
    return true;
}

} // namespace velko
