// A few threads that share out independent pieces of one job, such as
// composing each gauge of a panel frame: every piece runs exactly once, on
// one of the threads or on the caller's, and run() returns when all have
// run. The pieces must not touch each other's data.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velko {

class Workers {
public:
    // `helpers` threads besides the caller's; 0 runs every piece on the caller.
    explicit Workers(unsigned helpers);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs piece(0) .. piece(count - 1), lowest first as threads come free.
    void run(size_t count, const std::function<void(size_t)>& piece);

    unsigned helpers() const { return unsigned(threads_.size()); }

    // The cores this process may run on (at least 1).
    static unsigned cores();

    // The helpers worth having on this machine for a job of `pieces` pieces:
    // one core is left to the rest of the system, and at most `most`.
    static unsigned suggested(size_t pieces, unsigned most);

private:
    void help();
    void take_pieces(const std::function<void(size_t)>& piece, size_t count);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_; // a new job, or stopping
    std::condition_variable finished_; // the last piece done and every helper out of the job
    const std::function<void(size_t)>* piece_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0}; // the next piece to take
    std::atomic<size_t> done_{0}; // pieces done
    std::atomic<uint64_t> job_{0}; // counts jobs; a helper seeing a new one joins in
    unsigned busy_ = 0; // helpers inside the current job (under mutex_)
    bool stopping_ = false;
};

} // namespace velko
