// Sharing out the pieces of a job. A helper that has just finished a job
// looks for the next one for a short while before it sleeps, so frames that
// follow each other closely do not wait for threads to wake.
#include "draw/workers.h"

#include <algorithm>
#include <chrono>

#if defined(__linux__)
#include <sched.h>
#endif

namespace velko {

namespace {

// Runs the numbered pieces of one job on a fixed set of threads plus the calling one. run() sets
// the job's function and size under mutex_ and bumps job_ to call the helpers; then the caller and
// the helpers draw numbers from the shared counter next_ until they run out. The caller leaves
// only when done_ has reached the count and no helper is still inside. There is room for one job
// at a time, so one run() must end before another starts.
constexpr auto LOOK_BEFORE_SLEEPING = std::chrono::microseconds(200);

inline void pause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

Workers::Workers(unsigned helpers)
{
    threads_.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) {
        threads_.emplace_back([this] { help(); });
    }
}

Workers::~Workers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Helpers watch job_, not stopping_: the bump is what ends both their spinning and their
        // sleep.
        job_.fetch_add(1);
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

unsigned Workers::cores()
{
#if defined(__linux__)
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        return unsigned(std::max(1, CPU_COUNT(&cpus)));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned Workers::suggested(size_t pieces, unsigned most)
{
    const unsigned cores = Workers::cores();
    // With 4 cores, 10 pieces and most = 8 this is min(9, 3, 8) = 3 helpers. The caller takes a
    // piece too, hence pieces - 1, and no pieces give 0 instead of a wrapped-around size.
    const size_t wanted = std::min<size_t>({pieces > 0 ? pieces - 1 : 0, size_t(cores - 1), size_t(most)});
    return unsigned(wanted);
}

void Workers::take_pieces(const std::function<void(size_t)>& piece, size_t count)
{
    for (size_t i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) {
        piece(i);
        done_.fetch_add(1);
    }
}

void Workers::run(size_t count, const std::function<void(size_t)>& piece)
{
    if (count == 0) {
        return;
    }
    if (threads_.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i) {
            piece(i);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        piece_ = &piece;
        count_ = count;
        next_.store(0);
        done_.store(0);
        job_.fetch_add(1);
    }
    wake_.notify_all();
    take_pieces(piece, count);
    std::unique_lock<std::mutex> lock(mutex_);
    // The count alone is not enough: a helper that found no piece left may still be about to touch
    // next_, and if the next job reset it first, that helper would take a new number with the old
    // function.
    finished_.wait(lock, [&] { return done_.load() == count && busy_ == 0; });
    piece_ = nullptr;
    count_ = 0;
}

void Workers::help()
{
    uint64_t seen = 0;
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + LOOK_BEFORE_SLEEPING;
        for (int i = 1; job_.load(std::memory_order_relaxed) == seen; ++i) {
            pause();
            if (i % 64 == 0 && std::chrono::steady_clock::now() > until) {
                break;
            }
        }
        const std::function<void(size_t)>* piece;
        size_t count;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return job_.load() != seen; });
            seen = job_.load();
            if (stopping_) {
                return;
            }
            if (piece_ == nullptr) {
                continue; // that job is over already
            }
            piece = piece_;
            count = count_;
            ++busy_;
        }
        take_pieces(*piece, count);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        finished_.notify_one();
    }
}

} // namespace velko
