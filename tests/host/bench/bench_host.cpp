// Microbenchmarks of the stand-in host: the gauges' callbacks and the value
// mapping, and the script runner's growth with the script's length. Built
// with the tests, run by hand (build/native/tests/bench_host); nothing here
// is timed by ctest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "built_modules.h"
#include "core/host.h"
#include "host_fixture.h"
#include "common/mapping.h"
#include "core/module.h"

namespace {


// One panel update of all eleven gauges: gauge callbacks, element callbacks,
// failure lists and mapping; no drawing.
void BM_PanelUpdate(benchmark::State& state)
{
    velko::Host host;
    for (const auto& module : host_fixture::built_modules()) {
        host.load(*module);
    }
    for (auto [token, value] : std::vector<std::pair<UINT32, double>>{{364, 1}, {363, 1}, {390, 1800}, {307, 2}}) {
        host.set_variable(token, value);
    }
    double t = 0;
    for (auto _ : state) {
        host.set_variable(61, 100 + 50 * std::sin(t));
        host.set_variable(74, 3000 + 2000 * std::sin(t * 0.1));
        t += 0.01;
        host.update(1);
    }
}
BENCHMARK(BM_PanelUpdate);

// Calibration tables of the three kinds: ascending, descending, and a full
// turn whose first and last points coincide.
const NONLINEARITY ASCENDING[] = {{{76, 111}, 0, 0},    {{108, 80}, 50, 0},  {{149, 60}, 100, 0},
                                  {{213, 61}, 150, 0},  {{269, 101}, 200, 0}, {{289, 152}, 250, 0}};
const NONLINEARITY DESCENDING[] = {{{203, 163}, 40, 0}, {{248, 184}, 30, 0}, {{265, 230}, 20, 0},
                                   {{247, 275}, 10, 0}, {{200, 295}, 0, 0}};
const NONLINEARITY FULL_TURN[] = {{{175, 25}, 0, 0},   {{325, 175}, 250, 0}, {{175, 325}, 500, 0},
                                  {{25, 175}, 750, 0}, {{175, 25}, 1000, 0}};

struct TableCase {
    const NONLINEARITY* table;
    UINT32 count;
    double low, high;
};
const TableCase TABLES[] = {{ASCENDING, 6, -20, 270}, {DESCENDING, 5, -5, 45}, {FULL_TURN, 5, -50, 1050}};

void BM_NeedleAngle(benchmark::State& state)
{
    const TableCase& c = TABLES[state.range(0)];
    const velko::NeedleScale scale = velko::needle_scale(c.table, c.count, PIXPOINT{175, 175});
    double value = c.low;
    const double step = (c.high - c.low) / 997.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velko::needle_angle(scale, value));
        value = value + step > c.high ? c.low : value + step;
    }
}
BENCHMARK(BM_NeedleAngle)->ArgName("table")->Arg(0)->Arg(1)->Arg(2);

void BM_StripOffset(benchmark::State& state)
{
    double value = -10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velko::moving_offset(value, 0.0, 360.0, 651, 75));
        value = value > 370 ? -10 : value + 0.37;
    }
}
BENCHMARK(BM_StripOffset);

void BM_IconPicture(benchmark::State& state)
{
    double value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velko::icon_picture(ICON_SWITCH_TYPE_SCALED, 3, 16383.0, value));
        value = value > 16383 ? 0 : value + 97;
    }
}
BENCHMARK(BM_IconPicture);

// `panelhost run` on a script of N updates (each after a new airspeed), all
// three modules loaded. The time per update must not grow with N.
void BM_ScriptRun(benchmark::State& state)
{
    const long updates = state.range(0);
    const std::string path = "/tmp/velko_bench_script_" + std::to_string(::getpid()) + "_" + std::to_string(updates) + ".txt";
    {
        std::ofstream script(path);
        script << "load Velkogauges1\nload Velkoswitches\nload Velkogauges2\nset 364 1\nset 390 1800\n";
        for (long i = 0; i < updates; ++i) {
            script << "set 61 " << (i % 200) << "\nupdate\n";
        }
        script << "show Velkoairspeed\n";
    }
    const std::string command = host_fixture::bin_dir() + "panelhost run " + path + " >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("panelhost run failed");
            break;
        }
    }
    std::remove(path.c_str());
    state.counters["ns_per_update"] =
        benchmark::Counter(double(updates), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptRun)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
