// Hostile host values for the gauges' callbacks: a seeded source of the
// values that break arithmetic (NaN of either sign and any payload, the
// infinities, the largest and smallest doubles, denormals, -0.0, the ends of
// the 32-bit range, the thresholds the gauges test), the callbacks' results
// of a panel update as the host ran it, checked against rules, and a
// watchdog that turns a callback that never returns into a failure naming
// its inputs.
//
//     HostileValues values(SEED);
//     Watchdog watchdog;
//     for (...) {
//         host.set(74, values.next());
//         watchdog.beat([&] { return describe(host, tokens); });
//         host.update();
//         for (const Result& r : results(host.gauge(altimeter_gauge))) { ... }
//     }
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module_host.h"

namespace property {

inline const double NaN = std::numeric_limits<double>::quiet_NaN();
inline const double INF = std::numeric_limits<double>::infinity();

// Updates per property run; VELKO_PROPERTY_UPDATES sets a longer run.
inline long property_updates(long otherwise)
{
    const char* text = std::getenv("VELKO_PROPERTY_UPDATES");
    if (text == nullptr) {
        return otherwise;
    }
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 ? value : otherwise;
}

// The values that arithmetic on a host variable must survive.
inline std::vector<double> hostile_doubles()
{
    using limits = std::numeric_limits<double>;
    double negative_nan = -NaN;
    double signalling = limits::signaling_NaN();
    double payload_nan;
    const uint64_t payload_bits = 0x7FF0'0000'0000'BEEFull; // a NaN with a payload, quiet bit clear
    std::memcpy(&payload_nan, &payload_bits, sizeof payload_nan);
    return {
        NaN, negative_nan, signalling, payload_nan, INF, -INF, 1e308, -1e308, limits::max(), -limits::max(),
        limits::denorm_min(), -limits::denorm_min(), limits::min(), -limits::min(), 0.0, -0.0,
        double(INT32_MIN), double(INT32_MAX), double(INT32_MIN) - 1.0, double(INT32_MAX) + 1.0, 9007199254740993.0,
        1e16, -1e16, 1e20,
        // thresholds and boundaries of the gauges' tests
        1.0, 2.0, 5.0, 9.0, 10.0, -10.0, 100.0, 200.0, 300.0, std::nextafter(300.0, 0.0), 850.0, 1000.0,
        std::nextafter(1000.0, 0.0), 3500.0, 28.1, 31.5, 360.0, -180.0, 180.0, 169.0, 170.0, -170.0,
        1120.0, 750.0, 5250.0, 38500.0, 700.0, 80.0, 20.0,
    };
}

// A seeded, deterministic source of host values. std::mt19937_64's output is
// fixed by the standard; the mapping to values here uses nothing else.
class HostileValues {
public:
    explicit HostileValues(uint64_t seed) : rng_(seed), hostile_(hostile_doubles()) {}

    uint64_t bits() { return rng_(); }
    size_t below(size_t n) { return size_t(rng_() % n); }

    // Half hostile values, a quarter ordinary readings, a quarter random bit
    // patterns (which reach every NaN and denormal).
    double next()
    {
        switch (below(4)) {
        case 0:
        case 1:
            return hostile_[below(hostile_.size())];
        case 2:
            return (double(rng_() >> 11) / double(uint64_t(1) << 53)) * 8000.0 - 2000.0;
        default: {
            const uint64_t raw = rng_();
            double value;
            std::memcpy(&value, &raw, sizeof value);
            return value;
        }
        }
    }

    // A whole number for the tank selector: the ends of the range, the
    // selector's own values and their neighbours, or any 32-bit number.
    SINT32 next_selector()
    {
        static const SINT32 known[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 2, 3, 4, 5, 6, 7, INT32_MAX - 1, INT32_MAX};
        if (below(4) == 0) {
            return SINT32(uint32_t(rng_()));
        }
        return known[below(std::size(known))];
    }

private:
    std::mt19937_64 rng_;
    std::vector<double> hostile_;
};

// Exact text of a double, NaN payloads included, for failure messages.
inline std::string exact(double value)
{
    uint64_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016" PRIX64 ")", value, raw);
    return text;
}

// The values of the tokens as the host holds them, for failure messages.
inline std::string describe(const module_test::ModuleHost& host, std::vector<UINT32> tokens)
{
    std::sort(tokens.begin(), tokens.end());
    std::ostringstream out;
    for (UINT32 token : tokens) {
        out << " token " << token << " = " << exact(host.get(token)) << ";";
    }
    return out.str();
}

// Aborts the test program, naming the inputs of the last beat, when no beat
// comes for `budget`: a callback that loops for ever fails instead of hanging.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds budget = std::chrono::seconds(10)) : budget_(budget), thread_([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Called before each piece of work; `inputs` is built only when asked.
    void beat(const std::function<std::string()>& inputs)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++beats_;
        inputs_ = inputs;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        uint64_t seen = beats_;
        while (!stop_) {
            if (wake_.wait_for(lock, budget_, [this] { return stop_; })) {
                return;
            }
            if (beats_ == seen) {
                std::fprintf(stderr, "a callback did not return within %lld s; inputs:%s\n", (long long)budget_.count(),
                             inputs_ ? inputs_().c_str() : " (none)");
                std::fflush(stderr);
                std::abort();
            }
            seen = beats_;
        }
    }

    std::chrono::seconds budget_;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t beats_ = 0;
    bool stop_ = false;
    std::function<std::string()> inputs_;
    std::thread thread_;
};

// One callback result of the last update: list position, axis (0: needle,
// icon, x; 1: y; 2: rotation) and value.
struct Result {
    UINT32 position;
    int axis;
    double value;
};

// The results of every callback of the gauge at the last update, in list
// order, x before y before rotation.
inline std::vector<Result> results(const velko::GaugeState& gauge)
{
    std::vector<Result> found;
    for (const velko::ElementState& element : gauge.elements) {
        const PELEMENT_HEADER header = element.header;
        bool has[3] = {false, false, false};
        switch (header->element_type) {
        case ELEMENT_TYPE_NEEDLE:
            has[0] = reinterpret_cast<const ELEMENT_NEEDLE*>(header)->update_cb != nullptr;
            break;
        case ELEMENT_TYPE_ICON:
            has[0] = reinterpret_cast<const ELEMENT_ICON*>(header)->update_cb != nullptr;
            break;
        case ELEMENT_TYPE_MOVING_IMAGE: {
            const auto* moving = reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(header);
            has[0] = moving->x.update_cb != nullptr;
            has[1] = moving->y.update_cb != nullptr;
            break;
        }
        case ELEMENT_TYPE_SPRITE: {
            const auto* sprite = reinterpret_cast<const ELEMENT_SPRITE*>(header);
            has[0] = sprite->x.update_cb != nullptr;
            has[1] = sprite->y.update_cb != nullptr;
            has[2] = sprite->rotation.update_cb != nullptr;
            break;
        }
        default:
            break;
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (has[axis]) {
                found.push_back({element.position, axis, element.value[axis]});
            }
        }
    }
    return found;
}

// What a callback may return: a test of the value alone.
struct ResultRule {
    std::vector<UINT32> positions;
    int axis; // 0: needle, icon, x; 1: y; 2: rotation
    const char* what;
    std::function<bool(double)> holds;
};

// Within [lo, hi]; NaN only when `nan_passes`; a whole number when `whole`.
inline std::function<bool(double)> within(double lo, double hi, bool nan_passes = false, bool whole = false)
{
    return [=](double v) {
        if (std::isnan(v)) {
            return nan_passes;
        }
        return v >= lo && v <= hi && (!whole || v == std::trunc(v));
    };
}

inline std::function<bool(double)> one_of(std::vector<double> allowed)
{
    return [allowed](double v) {
        for (double a : allowed) {
            if (v == a) {
                return true;
            }
        }
        return false;
    };
}

// The image flags of a gauge's chain, to check that callbacks change no bit
// but IMAGE_HIDDEN.
inline std::vector<FLAGS32> chain_flags(GAUGEHDR& gauge)
{
    std::vector<FLAGS32> flags;
    for (PELEMENT_HEADER element = gauge_root(&gauge); element != nullptr;
         element = element->next_element == nullptr ? nullptr : element->next_element[0]) {
        flags.push_back(element->image_flags);
    }
    return flags;
}

// Runs `updates` panel updates of the module in the host with hostile values
// of `tokens` (token 307 as a whole number) and checks every callback result
// of the gauges against their rules; `after_update` checks module state.
// Stops at the first broken rule, naming the seed, the update and the inputs.
struct GaugeRules {
    GAUGEHDR* gauge;
    std::vector<ResultRule> rules;
};

inline void run_hostile(const velko::LoadedModule& module, uint64_t seed, long updates, const std::vector<UINT32>& tokens,
                        std::vector<GaugeRules> gauges,
                        const std::function<std::string(const module_test::ModuleHost&)>& after_update = nullptr)
{
    module_test::ModuleHost host(module);
    host.logging = false;
    HostileValues values(seed);
    Watchdog watchdog;
    std::vector<std::vector<FLAGS32>> saved;
    for (GaugeRules& g : gauges) {
        saved.push_back(chain_flags(*g.gauge));
    }
    std::string failure;
    for (long update = 0; update < updates && failure.empty(); ++update) {
        // Most values change every update; some stay, so that state built
        // over several updates (the hour meter) is reached too.
        for (UINT32 token : tokens) {
            if (update != 0 && values.below(3) == 0) {
                continue;
            }
            if (token == TOKEN_FUEL_TANK_SELECTOR) {
                host.set(token, double(values.next_selector()));
            } else {
                host.set(token, values.next());
            }
        }
        watchdog.beat([&host, &tokens] { return describe(host, tokens); });
        host.update();
        for (size_t g = 0; g < gauges.size() && failure.empty(); ++g) {
            GAUGEHDR& gauge = *gauges[g].gauge;
            for (const Result& result : results(host.gauge(gauge))) {
                bool ruled = false;
                for (const ResultRule& rule : gauges[g].rules) {
                    if (rule.axis != result.axis ||
                        std::find(rule.positions.begin(), rule.positions.end(), result.position) == rule.positions.end()) {
                        continue;
                    }
                    ruled = true;
                    if (!rule.holds(result.value)) {
                        failure = std::string(gauge.gauge_name) + " position " + std::to_string(result.position) + " (" +
                                  rule.what + ") returned " + exact(result.value);
                    }
                    break;
                }
                if (!ruled) {
                    failure = std::string(gauge.gauge_name) + " position " + std::to_string(result.position) + " axis " +
                              std::to_string(result.axis) + ": a callback without a rule";
                }
                if (!failure.empty()) {
                    break;
                }
            }
            const std::vector<FLAGS32> flags = chain_flags(gauge);
            for (size_t i = 0; i < flags.size() && failure.empty(); ++i) {
                if ((flags[i] & ~IMAGE_HIDDEN) != (saved[g][i] & ~IMAGE_HIDDEN)) {
                    failure = std::string(gauge.gauge_name) + " position " + std::to_string(i) + ": image flags other than hidden changed";
                }
            }
        }
        if (failure.empty() && after_update) {
            failure = after_update(host);
        }
        if (!failure.empty()) {
            failure = "seed " + std::to_string(seed) + ", update " + std::to_string(update) + ": " + failure +
                      "; inputs:" + describe(host, tokens);
        }
        host.clear_logs();
    }
    // Restore the records' flags for the tests that follow.
    for (size_t g = 0; g < gauges.size(); ++g) {
        size_t i = 0;
        for (PELEMENT_HEADER element = gauge_root(gauges[g].gauge); element != nullptr;
             element = element->next_element == nullptr ? nullptr : element->next_element[0]) {
            element->image_flags = saved[g][i++];
        }
    }
    EXPECT_EQ(failure, "");
}

} // namespace property
