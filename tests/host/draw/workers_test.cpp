// The worker threads: every piece of a job runs exactly once, run() returns
// only when all have run, back-to-back jobs do not mix, and without helpers
// everything runs on the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "draw/workers.h"

namespace {

TEST(Workers, EveryPieceRunsOnceAndIsDoneWhenRunReturns)
{
    for (unsigned helpers : {0u, 1u, 3u, 7u}) {
        velko::Workers workers(helpers);
        ASSERT_EQ(workers.helpers(), helpers);
        uint32_t state = 12345;
        for (int job = 0; job < 2000; ++job) {
            // The state restarts for each helper count, so all four pools get the same sequence of
            // job sizes, empty jobs among them.
            state = state * 1664525u + 1013904223u;
            const size_t count = state >> 27; // 0 to 31 pieces
            // Lives for one job only: a piece still running after run() returned would touch
            // counters already destroyed.
            std::vector<std::atomic<int>> runs(count);
            workers.run(count, [&](size_t i) { runs[i].fetch_add(1); });
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(runs[i].load(), 1) << helpers << " helpers, job " << job << ", piece " << i << " of " << count;
            }
        }
    }
}

TEST(Workers, HelpersShareTheWork)
{
    velko::Workers workers(3);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> inside{0};
    std::atomic<int> most_inside{0};
    // The set is read without the lock because run() has returned and no piece is left to insert;
    // the loop stops as soon as two threads have been seen.
    for (int job = 0; job < 50 && threads.size() < 2; ++job) {
        workers.run(8, [&](size_t) {
            const int now = inside.fetch_add(1) + 1;
            // Raises the maximum without a lock: a failed exchange reloads seen. With now 3 and
            // seen 1, if another thread stores 2 first, the retry compares 3 with 2 and stores 3.
            for (int seen = most_inside.load(); now > seen && !most_inside.compare_exchange_weak(seen, now);) {
            }
            // Keeps the piece open long enough for another thread to enter; the lock comes after
            // it, since holding it here would make the pieces run one by one.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            inside.fetch_sub(1);
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
    }
    EXPECT_GE(threads.size(), 2u);
    EXPECT_GE(most_inside.load(), 2);
}

TEST(Workers, WithoutHelpersEverythingRunsOnTheCaller)
{
    velko::Workers workers(0);
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    workers.run(5, [&](size_t) { elsewhere = elsewhere || std::this_thread::get_id() != caller; });
    EXPECT_FALSE(elsewhere);
}

TEST(Workers, SuggestedHelpersLeaveACoreAndNeverExceedThePieces)
{
    EXPECT_EQ(velko::Workers::suggested(0, 8), 0u);
    EXPECT_EQ(velko::Workers::suggested(1, 8), 0u);
    // The caller works too, so three pieces need two helpers at most.
    EXPECT_LE(velko::Workers::suggested(3, 8), 2u);
    EXPECT_LE(velko::Workers::suggested(100, 3), 3u);
    // hardware_concurrency() may return 0 when the count is unknown; the bound is then 1, which
    // allows no helpers.
    EXPECT_LT(velko::Workers::suggested(100, 1000), std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace
