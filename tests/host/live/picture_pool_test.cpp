// The preview's picture drawers: never more pictures drawn at once than the
// pool has drawers, a bounded queue and wait behind them, a drawer freed
// whatever the drawing does, and the memory given back once a burst.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "live/picture_pool.h"

namespace {

using velko::PicturePool;
using namespace std::chrono_literals;

// Holds every drawing until opened.
struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool open = false;
    // Counts arrivals and is not lowered when a drawing leaves, so wait_inside(n) asks whether n
    // drawings have entered so far, not how many are held now.
    int inside = 0;
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++inside;
        cond.notify_all();
        // The wait releases the mutex, so a held drawing blocks neither wait_inside nor let_go.
        // The gate stays open afterwards: a drawing that arrives late passes at once.
        cond.wait(lock, [&] { return open; });
    }
    void wait_inside(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return inside >= n; });
    }
    void let_go()
    {
        std::lock_guard<std::mutex> guard(mutex);
        open = true;
        cond.notify_all();
    }
};

TEST(PicturePool, DrawsNoMoreAtOnceThanItHasDrawers)
{
    for (const size_t drawers : {size_t(1), size_t(3)}) {
        // With one drawer, 23 of the 24 clients may queue, which fits the 64 places, and 24
        // drawings of 5 ms take about 120 ms, far below the 30 s wait; so no run should be
        // refused.
        PicturePool pool(drawers, 64, 30s);
        std::atomic<int> now{0}, most{0}, drawn{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 24; ++i) {
            clients.emplace_back([&] {
                EXPECT_TRUE(pool.run([&] {
                    const int at = ++now;
                    int seen = most;
                    // A failed exchange loads the newer peak into `seen`; the loop ends once this
                    // thread's count is stored or another thread has recorded one at least as
                    // high.
                    while (at > seen && !most.compare_exchange_weak(seen, at)) {
                    }
                    std::this_thread::sleep_for(5ms);
                    --now;
                    ++drawn;
                }));
            });
        }
        for (std::thread& t : clients) {
            t.join();
        }
        EXPECT_EQ(drawn, 24);
        // Equal, not merely at most: the sleep makes the drawings overlap, so the pool must also
        // fill its drawers.
        EXPECT_EQ(size_t(most), drawers) << "drawers " << drawers;
        EXPECT_EQ(pool.most_at_once(), drawers);
    }
}

TEST(PicturePool, RefusesBeyondItsQueueAndAfterItsWait)
{
    PicturePool pool(1, 2, 30s);
    Gate gate;
    std::thread drawing([&] { pool.run([&] { gate.pass(); }); });
    gate.wait_inside(1);
    // Two wait for the drawer; a third is refused at once, not run.
    std::vector<std::thread> waiting;
    std::atomic<int> waited{0};
    for (int i = 0; i < 2; ++i) {
        waiting.emplace_back([&] { EXPECT_TRUE(pool.run([&] { ++waited; })); });
    }
    // The third call may come only when both queue places are taken; earlier it would find one and
    // wait behind the gate.
    while (pool.waiting() < 2) {
        std::this_thread::sleep_for(1ms);
    }
    bool ran = false;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.run([&] { ran = true; }));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s) << "refused at once, not after the wait";
    EXPECT_FALSE(ran);
    gate.let_go();
    drawing.join();
    for (std::thread& t : waiting) {
        t.join();
    }
    EXPECT_EQ(waited, 2);

    // A wait that ends without a drawer: refused after it, not run.
    PicturePool slow(1, 8, 50ms);
    // The queue has room for eight here, so the refusal below comes from the 50 ms running out,
    // not from a full queue.
    Gate held;
    std::thread busy([&] { slow.run([&] { held.pass(); }); });
    held.wait_inside(1);
    const auto timed = std::chrono::steady_clock::now();
    bool late = false;
    EXPECT_FALSE(slow.run([&] { late = true; }));
    EXPECT_GE(std::chrono::steady_clock::now() - timed, 50ms);
    EXPECT_FALSE(late);
    held.let_go();
    busy.join();
}

TEST(PicturePool, AFailedDrawingFreesItsDrawer)
{
    PicturePool pool(1, 4, 100ms);
    // The exception must reach the caller through run. Had the drawer stayed taken, the next run
    // would wait its 100 ms and return false.
    EXPECT_THROW(pool.run([] { throw std::runtime_error("no picture"); }), std::runtime_error);
    bool drawn = false;
    EXPECT_TRUE(pool.run([&] { drawn = true; }));
    EXPECT_TRUE(drawn);
}

TEST(PicturePool, GivesMemoryBackOnceABurstIsOver)
{
    PicturePool pool(2, 4, 1s);
    EXPECT_FALSE(pool.give_back_when_quiet(0ms)) << "nothing drawn yet";
    pool.run([] {});
    // A refused call does not use up the burst: the next one, with 0 ms, still gives back.
    EXPECT_FALSE(pool.give_back_when_quiet(1h)) << "not quiet long enough";
    EXPECT_TRUE(pool.give_back_when_quiet(0ms));
    EXPECT_FALSE(pool.give_back_when_quiet(0ms)) << "once a burst";
    // Not while a picture is drawn.
    Gate gate;
    std::thread drawing([&] { pool.run([&] { gate.pass(); }); });
    gate.wait_inside(1);
    EXPECT_FALSE(pool.give_back_when_quiet(0ms));
    gate.let_go();
    drawing.join();
    EXPECT_TRUE(pool.give_back_when_quiet(0ms));
}

TEST(PicturePool, LeavesACoreToTheRestOfThePreview)
{
    // The loop narrows the calling thread to its first cores; this mask is put back at the end.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &all)) {
            cores.push_back(c);
        }
    }
    struct Case {
        size_t cores, drawers;
    };
    // The expected count is the cores less one, at least one and at most four: 2 cores give 1, 4
    // give 3, 6 give 4.
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{4, 3}, Case{5, 4}, Case{6, 4}}) {
        if (c.cores > cores.size()) {
            continue;
        }
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < c.cores; ++i) {
            CPU_SET(cores[i], &some);
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(velko::live_picture_drawers(), c.drawers) << c.cores << " cores";
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

} // namespace
